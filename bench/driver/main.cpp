// Headless driver: runs the audio model on a real file and prints its timings as one
// JSON line. Usage:
//   pellisar_bench_driver list
//   pellisar_bench_driver <operation> <input.wav> [output.wav] [key=value ...]
// Every operation opens the input first; those that produce audio save it to the
// output when one is given. A key the operation does not read is refused before
// anything runs (exit status 2).

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>

#include "common/atomic_file.h"
#include "driver_ops.h"
#include "process_stats.h"

using namespace pellisar::bench;

namespace {

int usage() {
    std::cerr << "usage: pellisar_bench_driver list | <operation> <input.wav> [output.wav] [key=value ...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    pellisar::ignore_file_size_signal();
    if (argc < 2) return usage();
    const std::string op_name = argv[1];
    if (op_name == "list") {
        for (const auto& [name, op] : operations()) std::cout << name << "\n";
        return 0;
    }
    const auto ops = operations();
    const auto it = ops.find(op_name);
    if (it == ops.end() || argc < 3) return usage();

    RunArgs args;
    args.input = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const auto eq = a.find('=');
        if (eq == std::string::npos) {
            if (!args.output.empty()) return usage();
            args.output = a;
        } else {
            args.params[a.substr(0, eq)] = a.substr(eq + 1);
        }
    }

    if (const Keys unknown = unknown_keys(it->second, args); !unknown.empty()) {
        std::cerr << op_name << " does not know the key" << (unknown.size() > 1 ? "s" : "");
        for (size_t i = 0; i < unknown.size(); ++i) std::cerr << (i ? ", " : " ") << unknown[i];
        std::cerr << "; it reads";
        if (it->second.keys.empty()) std::cerr << " none";
        for (size_t i = 0; i < it->second.keys.size(); ++i) std::cerr << (i ? ", " : " ") << it->second.keys[i];
        std::cerr << "\n";
        return 2;
    }

    try {
        const ProcessStats before = read_process_stats();
        Timings timings;
        it->second.run(args, timings);
        const ProcessStats after = read_process_stats();
        std::cout << timings_json(op_name, args, timings, before, after) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << op_name << " failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
