#pragma once
// A file's bytes, whole, for the tests that write fixtures and read back what was stored.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The file's bytes; empty when it cannot be read. Copied buffer by buffer, not character
// by character: the tests read files of many megabytes through it, unoptimised and
// under the sanitizers.
inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Replaces the file's bytes; its folder must exist.
inline void write_all(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
