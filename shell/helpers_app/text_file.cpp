#include "helpers_app/text_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "common/regular_file.h"

#include "common/printable_name.h"

namespace pellisar {
namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + printable_path(path) + "'"; }

int open_for_reading(const std::filesystem::path& path) {
    try {
        return open_regular_file(path);
    } catch (const std::system_error& error) {
        throw std::runtime_error("Cannot open " + quoted(path) + ": " + std::strerror(error.code().value()));
    }
}

struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
};

}  // namespace

std::string read_file_capped(const std::filesystem::path& path, std::int64_t max_bytes) {
    const ClosedAtEnd file{open_for_reading(path)};
    // Read in pieces up to one byte past the cap, so an oversized file costs no more
    // than the cap and is told apart from one of exactly the cap.
    std::string bytes;
    char piece[65536];
    while (static_cast<std::int64_t>(bytes.size()) <= max_bytes) {
        const ssize_t n = ::read(file.fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("Cannot read " + quoted(path) + ": " + std::strerror(errno));
        if (n == 0) break;
        bytes.append(piece, static_cast<size_t>(n));
    }
    if (static_cast<std::int64_t>(bytes.size()) > max_bytes) {
        throw std::runtime_error(quoted(path) + " is larger than " + std::to_string(max_bytes) + " bytes");
    }
    return bytes;
}

}  // namespace pellisar
