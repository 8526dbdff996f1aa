#pragma once
// Folders nested as deep as a real path can go, made one at a time through descriptors
// (mkdirat, openat): std::filesystem::create_directories refuses to make a thousand at
// once, though the system takes a path of them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

// Makes `depth` folders named `name` below `base`, each inside the one before (those that
// exist are kept), and gives the innermost one's path. Raises std::system_error.
inline std::filesystem::path make_nested_folders(const std::filesystem::path& base, const std::string& name,
                                                 int depth) {
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) throw std::system_error(errno, std::generic_category(), base.string());
    std::filesystem::path path = base;
    for (int i = 0; i < depth; ++i) {
        if (::mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(folder);
            throw std::system_error(error, std::generic_category(), "mkdirat " + name);
        }
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(folder);
        if (inner < 0) throw std::system_error(error, std::generic_category(), "openat " + name);
        folder = inner;
        path /= name;
    }
    ::close(folder);
    return path;
}
