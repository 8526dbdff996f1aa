#include "common/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "common/printable_name.h"

namespace pellisar {
namespace {

std::string name_of(const std::filesystem::path& path) {
    // A folder given with a trailing slash has an empty last component.
    const std::filesystem::path named = path.has_filename() ? path : path.parent_path();
    return named.has_filename() ? printable_name(named) : printable_path(path);
}

[[noreturn]] void raise_cannot_open(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), "Cannot open " + printable_path(path));
}

// What `fd`, opened non-blocking, names must be a regular file; it is then made blocking
// again. Closes `fd` and raises otherwise.
int checked_regular_descriptor(int fd, const std::filesystem::path& path) {
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0) raise_cannot_open(errno, path);
        require_regular_file(st, path);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) raise_cannot_open(errno, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

}  // namespace

NotRegularFileError::NotRegularFileError(const std::filesystem::path& path)
    : std::runtime_error("'" + name_of(path) + "' is not a regular file") {}

void require_regular_file(const struct stat& st, const std::filesystem::path& path) {
    if (!S_ISREG(st.st_mode)) throw NotRegularFileError(path);
}

int open_regular_file(const std::filesystem::path& path) {
    // Refused before the open, which has effects of its own on some devices; checked
    // again on what was opened, in case the path changed in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) raise_cannot_open(errno, path);
    require_regular_file(st, path);
    // Without O_NONBLOCK, a FIFO put there in between would hold the open until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) raise_cannot_open(errno, path);
    return checked_regular_descriptor(fd, path);
}

int open_regular_file_to_append(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        require_regular_file(st, path);
    } else if (errno != ENOENT) {
        raise_cannot_open(errno, path);
    }
    // Without O_NONBLOCK, a FIFO put there in between would hold the open until a reader
    // came; with it, a FIFO without a reader refuses the open (ENXIO) and one with a
    // reader opens, and the check of what was opened refuses it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0 && errno == ENXIO) throw NotRegularFileError(path);
    if (fd < 0) raise_cannot_open(errno, path);
    return checked_regular_descriptor(fd, path);
}

}  // namespace pellisar
