#pragma once
// Scratch files as the disk sees them: a folder of the test's own that new scratch files
// go to while it stands, and the bytes on disk (st_blocks) of those the process holds
// open there. Scratch files are unlinked the moment they are made, so they are found
// through /proc/self/fd.

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "temp_dir.h"

class ScratchFolder {
public:
    ScratchFolder() {
        if (const char* old = std::getenv("TMPDIR")) _old_tmpdir = old;
        ::setenv("TMPDIR", _dir.path().c_str(), 1);
    }
    ~ScratchFolder() {
        if (_old_tmpdir)
            ::setenv("TMPDIR", _old_tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    int64_t bytes_on_disk() const {
        int64_t bytes = 0;
        const std::string folder = _dir.path().string() + "/";
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
            if (ec || target.rfind(folder, 0) != 0) continue;
            struct stat st {};
            if (::stat(entry.path().c_str(), &st) == 0) bytes += static_cast<int64_t>(st.st_blocks) * 512;
        }
        return bytes;
    }

private:
    TempDir _dir;
    std::optional<std::string> _old_tmpdir;
};
