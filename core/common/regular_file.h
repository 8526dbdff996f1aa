#pragma once
// Only regular files are read as a user's files or replaced by a write. A FIFO would
// hold a reader until some writer came (for ever, on the GUI thread), a device or a
// socket gives endless bytes or none, a folder none; and renaming a written file over
// a device node or a FIFO puts a file where the system had its node.

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace pellisar {

// "'{name}' is not a regular file", {name} the file's name without folders.
class NotRegularFileError : public std::runtime_error {
public:
    explicit NotRegularFileError(const std::filesystem::path& path);
};

// Raises NotRegularFileError for `path` unless `st` (its stat, links followed) is a
// regular file's.
void require_regular_file(const struct stat& st, const std::filesystem::path& path);

// Opens `path` read-only (links followed, close-on-exec) and returns the descriptor,
// which the caller closes. Never waits and never opens anything but a regular file:
// such a path is refused before it is opened, and what it names once open is checked
// again. Raises NotRegularFileError for anything else, std::system_error ("Cannot open
// {path}") when it cannot be opened.
int open_regular_file(const std::filesystem::path& path);

// Opens `path` write-only for appending (links followed, close-on-exec), creating it
// with mode 0666 less the umask when nothing is there, and returns the descriptor, which
// the caller closes. Never waits and never opens anything but a regular file, as
// open_regular_file; a FIFO with no reader, which refuses the open itself, counts as
// what it is. Raises NotRegularFileError or std::system_error ("Cannot open {path}").
int open_regular_file_to_append(const std::filesystem::path& path);

}  // namespace pellisar
