#include "helpers_app/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "common/printable_name.h"

namespace pellisar {
namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + printable_path(path) + "'"; }

}  // namespace

std::string read_file_capped(const std::filesystem::path& path, std::int64_t max_bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open " + quoted(path) + ": " + std::strerror(errno));
    // Read in pieces up to one byte past the cap, so an oversized (or endless) file
    // costs no more than the cap and is told apart from one of exactly the cap.
    std::string bytes;
    char piece[65536];
    while (in && static_cast<std::int64_t>(bytes.size()) <= max_bytes) {
        in.read(piece, sizeof piece);
        bytes.append(piece, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw std::runtime_error("Cannot read " + quoted(path) + ": " + std::strerror(errno));
    if (static_cast<std::int64_t>(bytes.size()) > max_bytes) {
        throw std::runtime_error(quoted(path) + " is larger than " + std::to_string(max_bytes) + " bytes");
    }
    return bytes;
}

}  // namespace pellisar
