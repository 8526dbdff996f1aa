#include "driver_ops.h"

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "helpers_dsp/wav_writer.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"
#include "sample_store/file_store.h"

namespace pellisar::bench {
namespace {

template <class Fn>
auto timed(Timings& timings, const std::string& phase, Fn&& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        timings.emplace_back(phase, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    } else {
        auto result = fn();
        timings.emplace_back(phase, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return result;
    }
}

WaveDocumentPtr open_input(const RunArgs& args, Timings& timings) {
    return timed(timings, "open", [&] { return open_document(args.input); });
}

void scan_all(const WaveDocument& doc, Timings& timings) {
    timed(timings, "scan", [&] {
        for (const auto& store : doc.scanning_stores()) store->scan_pyramid();
    });
}

// Saves in the document's own format, or with `bits=` / `float=` / `dither=` as a
// format change written straight through the writer.
void save_output(const WaveDocument& doc, const RunArgs& args, Timings& timings) {
    if (args.output.empty()) return;
    const bool reformat = args.params.count("bits") || args.params.count("float");
    timed(timings, "save", [&] {
        if (!reformat) {
            save_document(doc, args.output);
            return;
        }
        WriteOptions options;
        options.bits = static_cast<int>(args.number("bits", doc.fmt().bit_depth));
        options.is_float = args.flag("float", false);
        options.dither = args.flag("dither", false);
        options.extra_chunks = save_chunks(doc);
        const auto content = doc.content();
        write_wav_stream(
            args.output, [&](int64_t start, int64_t count) { return content->read(start, start + count); },
            content->frames(), doc.fmt(), options);
    });
}

}  // namespace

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
    return it->second == "1" || it->second == "true" || it->second == "yes";
}

std::map<std::string, Operation> operations() {
    return {
        {"open", [](const RunArgs& args, Timings& t) { open_input(args, t); }},
        {"scan",
         [](const RunArgs& args, Timings& t) {
             const auto doc = open_input(args, t);
             scan_all(*doc, t);
         }},
        {"save",
         [](const RunArgs& args, Timings& t) {
             const auto doc = open_input(args, t);
             save_output(*doc, args, t);
         }},
    };
}

std::string timings_json(const std::string& op, const RunArgs& args, const Timings& timings,
                         const ProcessStats& before, const ProcessStats& after) {
    std::ostringstream out;
    out.precision(6);
    out << "{\"op\": \"" << op << "\", \"input\": \"" << args.input.filename().string() << "\"";
    double total = 0.0;
    out << ", \"seconds\": {";
    for (size_t i = 0; i < timings.size(); ++i) {
        out << (i ? ", " : "") << "\"" << timings[i].first << "\": " << std::fixed << timings[i].second;
        total += timings[i].second;
    }
    out << "}, \"total_seconds\": " << total;
    out << ", \"rss_mb_start\": " << before.rss_kb / 1024.0 << ", \"rss_mb_end\": " << after.rss_kb / 1024.0
        << ", \"peak_rss_growth_mb\": " << (after.peak_rss_kb - before.rss_kb) / 1024.0 << "}";
    return out.str();
}

}  // namespace pellisar::bench
