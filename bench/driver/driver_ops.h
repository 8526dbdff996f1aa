#pragma once
// The driver's operations: each opens the input, runs one step of the model and
// records how long each phase took.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "process_stats.h"

namespace pellisar::bench {

struct RunArgs {
    std::filesystem::path input;
    std::filesystem::path output;  // empty: nothing is saved
    std::map<std::string, std::string> params;

    double number(const std::string& key, double fallback) const;
    bool flag(const std::string& key, bool fallback) const;
};

// Phase name and seconds, in the order they ran.
using Timings = std::vector<std::pair<std::string, double>>;

// The `key=value` parameters an operation reads.
using Keys = std::vector<std::string>;

// An operation and the keys it knows: the driver refuses any other before it runs, so
// a mistyped or unsupported key never leaves a run measuring the defaults.
struct Operation {
    std::function<void(const RunArgs&, Timings&)> run;
    Keys keys;
};
std::map<std::string, Operation> operations();

// The given keys that `op` does not know, in order.
Keys unknown_keys(const Operation& op, const RunArgs& args);

std::string timings_json(const std::string& op, const RunArgs& args, const Timings& timings,
                         const ProcessStats& before, const ProcessStats& after);

}  // namespace pellisar::bench
