#pragma once
// A small process declaration and file helpers shared by the preset tests.

#include <filesystem>
#include <fstream>
#include <string>

#include "process_ui/declarations/process_declaration.h"

namespace preset_test {

// A Gain-like process: one decimal number, one choice and one flag.
inline pellisar::ProcessSpec gain_spec() {
    using namespace pellisar;
    ProcessSpec spec;
    spec.key = "gain";
    spec.title = "Gain";
    spec.description = "Change the level.";
    spec.params = {
        ParamSpec{.key = "gain_db", .label = "Gain", .kind = std::string(KIND_FLOAT), .default_value = 0.0,
                  .minimum = -60.0, .maximum = 24.0},
        ParamSpec{.key = "shape", .label = "Shape", .kind = std::string(KIND_CHOICE), .default_value = "Linear",
                  .choices = {"Linear", "Sine"}},
        ParamSpec{.key = "dither", .label = "Dither", .kind = std::string(KIND_BOOL), .default_value = true},
    };
    return spec;
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace preset_test
