#pragma once
// What every driver operation shares: timing a phase, opening and scanning the input,
// saving the result, the edited range and pushing a planned edit with its undo/redo.

#include <chrono>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "driver_ops.h"
#include "nodes/wave_document.h"

namespace pellisar::bench {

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

// Key groups: the edited range (`start=`, `end=`), a save's format change (`bits=`,
// `float=`, `dither=`), and an edit's (`undo=` and the save's).
extern const Keys RANGE_KEYS;
extern const Keys SAVE_KEYS;
extern const Keys EDIT_KEYS;
// The groups and lists of keys as one list.
Keys keys_of(std::initializer_list<std::span<const std::string>> groups);
Keys keys_of(std::span<const char* const> keys);

WaveDocumentPtr open_input(const RunArgs& args, Timings& timings);
void scan_all(const WaveDocument& doc, Timings& timings);
// Saves in the document's own format, or with `bits=` / `float=` / `dither=` as a
// format change written straight through the writer.
void save_output(const WaveDocument& doc, const RunArgs& args, Timings& timings);
// The edited range: `start=` and `end=` in frames, by default the middle third.
std::pair<int64_t, int64_t> edit_range(const WaveDocument& doc, const RunArgs& args);

// Pushes the planned edit, then undoes and redoes it when `undo=1`, timing each step,
// and saves when an output is given.
template <class Plan>
void run_edit(const RunArgs& args, Timings& t, Plan&& plan) {
    const auto doc = open_input(args, t);
    // Planners see the document read-only, as a job thread does.
    const WaveDocument& planned = *doc;
    timed(t, "edit", [&] { doc->edits().push(plan(planned), *doc); });
    if (args.flag("undo", false)) {
        timed(t, "undo", [&] { doc->edits().undo(*doc); });
        timed(t, "redo", [&] { doc->edits().redo(*doc); });
    }
    save_output(*doc, args, t);
}

// Operations of each family, merged by operations().
std::map<std::string, Operation> filter_operations();
std::map<std::string, Operation> loop_operations();
std::map<std::string, Operation> conversion_operations();
std::map<std::string, Operation> restore_operations();
std::map<std::string, Operation> level_operations();

}  // namespace pellisar::bench
