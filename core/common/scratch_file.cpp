#include "common/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pellisar {

ScratchFile::ScratchFile(std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) throw std::system_error(ec, "temporary folder");
    std::string path = (folder / (std::string(prefix) + "XXXXXX")).string();
    // mkostemp creates the name exclusively (O_EXCL) with mode 0600.
    _fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (_fd < 0) throw std::system_error(errno, std::generic_category(), path);
    // From here on only the descriptor keeps the data alive.
    if (::unlink(path.c_str()) != 0) {
        const int err = errno;
        close();
        throw std::system_error(err, std::generic_category(), path);
    }
}

ScratchFile::~ScratchFile() { close(); }

void ScratchFile::close() noexcept {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

void _pwrite_all(int fd, const void* data, size_t n, int64_t offset) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (w < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "scratch store");
        }
        if (w == 0) throw std::runtime_error("short write to the scratch store");
        done += static_cast<size_t>(w);
    }
}

size_t _pread_all(int fd, void* out, size_t n, int64_t offset) {
    char* p = static_cast<char*>(out);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "scratch store");
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

}  // namespace pellisar
