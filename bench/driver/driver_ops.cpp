/*
 * Builds the table that maps an operation's name to its function and accepted keys, and supplies
 * what surrounds a run: typed parameters, the check for unknown keys and the JSON result. The
 * editing entries hand run_edit a lambda that plans an edit from the read-only document; run_edit
 * pushes it and records the phases that timings_json later prints. Call unknown_keys before run,
 * because the entries defined here ignore surplus keys.
 */
#include "driver_ops.h"

#include "driver_common.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include "helpers_dsp/decibels.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "nodes/plans/plan_combine.h"
#include "nodes/plans/plan_structural.h"
#include "operations/level_hearts.h"
#include "process_ui/declarations/level_constants.h"
#include "nodes/save_document.h"
#include "sample_store/file_store.h"

namespace pellisar::bench {

// The fallback serves only an absent key. Text with no leading number makes stod throw, and the
// length check refuses a number with a tail, so 12x is an error and not 12.
double RunArgs::number(const std::string& key, double fallback) const {
    const auto it = params.find(key);
    if (it == params.end()) return fallback;
    size_t used = 0;
    const double value = std::stod(it->second, &used);
    if (used != it->second.size()) throw std::invalid_argument("not a number: " + key + "=" + it->second);
    return value;
}

bool RunArgs::flag(const std::string& key, bool fallback) const {
    const auto it = params.find(key);
    if (it == params.end()) return fallback;
    // Once the key is given the fallback no longer counts: any other text, such as on, reads as
    // false.
    return it->second == "1" || it->second == "true" || it->second == "yes";
}

std::map<std::string, Operation> operations() {
    std::map<std::string, Operation> ops = {
        {"open", {[](const RunArgs& args, Timings& t) { open_input(args, t); }, {}}},
        {"scan",
         {[](const RunArgs& args, Timings& t) {
              const auto doc = open_input(args, t);
              scan_all(*doc, t);
          },
          {}}},
        {"save",
         {[](const RunArgs& args, Timings& t) {
              const auto doc = open_input(args, t);
              save_output(*doc, args, t);
          },
          SAVE_KEYS}},
        {"cut",
         {[](const RunArgs& args, Timings& t) {
              // The lambda may hold args by reference because run_edit calls it before returning.
              // It runs inside the timed edit phase, so planning is measured together with the
              // push.
              run_edit(args, t, [&](const WaveDocument& doc) {
                  const auto [start, end] = edit_range(doc, args);
                  return plan_replace(doc, start, end, {}, "Cut");
              });
          },
          keys_of({RANGE_KEYS, EDIT_KEYS})}},
        {"paste",
         {[](const RunArgs& args, Timings& t) {
              run_edit(args, t, [&](const WaveDocument& doc) {
                  const auto [start, end] = edit_range(doc, args);
                  // By default the copied range is appended: with 9 frames, frames 3 to 6 go in at
                  // 9. The clip comes from this same document, so the document's own rate and
                  // channel count describe it.
                  const auto at = static_cast<int64_t>(args.number("at", static_cast<double>(doc.frames())));
                  const auto copied = doc.content()->slice(start, end);
                  ProcessValues values;
                  values[COMBINE_KEY_MODE] = COMBINE_INSERT;
                  return plan_combine(doc, at, copied, doc.sample_rate(), doc.channels(), values, "Paste");
              });
          },
          keys_of({RANGE_KEYS, Keys{"at"}, EDIT_KEYS})}},
        {"reverse",
         {[](const RunArgs& args, Timings& t) {
              run_edit(args, t, [&](const WaveDocument& doc) {
                  const auto [start, end] = edit_range(doc, args);
                  return plan_reverse(doc, start, end);
              });
          },
          keys_of({RANGE_KEYS, EDIT_KEYS})}},
        {"gain",
         {[](const RunArgs& args, Timings& t) {
              run_edit(args, t, [&](const WaveDocument& doc) {
                  // Unlike the other edits here, gain covers the whole file when neither bound is
                  // given. With only one given, the other falls back to edit_range's default: for
                  // 9 frames, start=1 means 1 to 6.
                  const bool whole = !args.params.count("start") && !args.params.count("end");
                  const auto [start, end] = whole ? std::pair<int64_t, int64_t>{0, doc.frames()} : edit_range(doc, args);
                  HeartCall call;
                  call.range = {start, end};
                  call.values[std::string(GAIN_KEY_DB)] = args.number("db", -3.0);
                  call.label = "Gain";
                  return gain_heart(doc, call).edit;
              });
          },
          keys_of({RANGE_KEYS, Keys{"db"}, EDIT_KEYS})}},
        {"trim",
         {[](const RunArgs& args, Timings& t) {
              run_edit(args, t, [&](const WaveDocument& doc) {
                  const auto [start, end] = edit_range(doc, args);
                  return plan_trim(doc, start, end);
              });
          },
          keys_of({RANGE_KEYS, EDIT_KEYS})}},
    };
    // A family's entry replaces one already in the table under the same name, and a later family
    // wins over an earlier one. Each returned map is a temporary, so its operations can be moved
    // out.
    for (auto family : {filter_operations, loop_operations, conversion_operations, restore_operations,
                        level_operations})
        for (auto& [name, op] : family()) ops.insert_or_assign(name, std::move(op));
    return ops;
}

Keys unknown_keys(const Operation& op, const RunArgs& args) {
    Keys unknown;
    // The parameters are a sorted map, so the result is in key order, not command-line order, and
    // names a key once.
    for (const auto& [key, value] : args.params)
        if (std::find(op.keys.begin(), op.keys.end(), key) == op.keys.end()) unknown.push_back(key);
    return unknown;
}

std::string timings_json(const std::string& op, const RunArgs& args, const Timings& timings,
                         const ProcessStats& before, const ProcessStats& after) {
    std::ostringstream out;
    out.precision(6);
    out << "{\"op\": \"" << op << "\", \"input\": \"" << args.input.filename().string() << "\"";
    double total = 0.0;
    out << ", \"seconds\": {";
    for (size_t i = 0; i < timings.size(); ++i) {
        // The fixed format stays set on the stream, so the total and the memory figures after it
        // also get six decimals: 1.5 prints as 1.500000.
        out << (i ? ", " : "") << "\"" << timings[i].first << "\": " << std::fixed << timings[i].second;
        // The total is the sum of the phases; time spent between them is not in it.
        total += timings[i].second;
    }
    out << "}, \"total_seconds\": " << total;
    // Kilobytes become megabytes by 1024. Growth is the final peak less the resident size at the
    // start: 2048 before and a peak of 5120 give 3.
    out << ", \"rss_mb_start\": " << before.rss_kb / 1024.0 << ", \"rss_mb_end\": " << after.rss_kb / 1024.0
        << ", \"peak_rss_growth_mb\": " << (after.peak_rss_kb - before.rss_kb) / 1024.0 << "}";
    return out.str();
}

}  // namespace pellisar::bench
