#pragma once
// Scratch files as the disk sees them: a folder of the test's own that new scratch files
// go to while it stands, and the bytes on disk (st_blocks) of those the process holds
// open there. Scratch files are unlinked the moment they are made, so they are found
// through /proc/self/fd. A peak watch weighs them at every write, hole and cut while the
// work runs; a small tmpfs stands for a nearly full disk; and scratch files can be made
// to act as on a file system without holes.

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "common/scratch_file.h"
#include "temp_dir.h"

// The bytes on disk of the scratch files the process holds open under `folder`.
inline int64_t scratch_bytes_on_disk_under(const std::filesystem::path& folder_path) {
    int64_t bytes = 0;
    const std::string folder = folder_path.string() + "/";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (ec || target.rfind(folder, 0) != 0) continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0) bytes += static_cast<int64_t>(st.st_blocks) * 512;
    }
    return bytes;
}

// Points TMPDIR at `folder` while it stands.
class TmpdirAt {
public:
    explicit TmpdirAt(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) _old_tmpdir = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TmpdirAt() {
        if (_old_tmpdir)
            ::setenv("TMPDIR", _old_tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TmpdirAt(const TmpdirAt&) = delete;
    TmpdirAt& operator=(const TmpdirAt&) = delete;

private:
    std::optional<std::string> _old_tmpdir;
};

class ScratchFolder {
public:
    ScratchFolder() : _tmpdir(_dir.path()) {}
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    int64_t bytes_on_disk() const { return scratch_bytes_on_disk_under(_dir.path()); }
    const std::filesystem::path& path() const { return _dir.path(); }
    // Whether scratch files made here can have holes, and the unit they are freed in.
    static bool punches_holes() { return pellisar::ScratchFile("kzwave_scratch_").can_punch(); }
    static int64_t block_bytes() { return pellisar::ScratchFile("kzwave_scratch_").block_bytes(); }

private:
    TempDir _dir;
    TmpdirAt _tmpdir;
};

// The most bytes the scratch files under a folder held on disk, weighed after every
// write to one, every hole punched in one and every cut, from `reset` on.
class ScratchDiskPeak : public pellisar::ScratchDiskWatch {
public:
    explicit ScratchDiskPeak(std::filesystem::path folder) : _folder(std::move(folder)) {
        pellisar::_watch_scratch_disk(this);
    }
    ~ScratchDiskPeak() override { pellisar::_watch_scratch_disk(nullptr); }
    ScratchDiskPeak(const ScratchDiskPeak&) = delete;
    ScratchDiskPeak& operator=(const ScratchDiskPeak&) = delete;

    // On the writing thread (a job's, too).
    void changed() override {
        const int64_t now = scratch_bytes_on_disk_under(_folder);
        int64_t peak = _peak.load();
        while (now > peak && !_peak.compare_exchange_weak(peak, now)) {
        }
        ++_samples;
    }
    // Starts a new peak from what the files hold now.
    void reset() {
        _peak = scratch_bytes_on_disk_under(_folder);
        _samples = 0;
    }
    int64_t peak() const { return _peak.load(); }
    int64_t samples() const { return _samples.load(); }

private:
    std::filesystem::path _folder;
    std::atomic<int64_t> _peak{0};
    std::atomic<int64_t> _samples{0};
};

// Scratch files made while it stands act as on a file system without holes: dead audio
// is copied away as before, never freed in place.
class ScratchWithoutHoles {
public:
    ScratchWithoutHoles() { pellisar::_refuse_hole_punching(true); }
    ~ScratchWithoutHoles() { pellisar::_refuse_hole_punching(false); }
    ScratchWithoutHoles(const ScratchWithoutHoles&) = delete;
    ScratchWithoutHoles& operator=(const ScratchWithoutHoles&) = delete;
};

// A tmpfs of `bytes` mounted on a folder of the test's own, unmounted when it goes: a
// disk that fills. Mounting needs the right to (root); where it is refused, `mounted`
// is false and `why_not` says why.
class SmallTmpfs {
public:
    explicit SmallTmpfs(int64_t bytes) {
        _mount_point = _dir.path() / "small";
        std::filesystem::create_directory(_mount_point);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", _mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            _mounted = true;
        else
            _why_not = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
    }
    ~SmallTmpfs() {
        if (_mounted) ::umount2(_mount_point.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return _mounted; }
    const std::string& why_not() const { return _why_not; }
    const std::filesystem::path& path() const { return _mount_point; }

private:
    TempDir _dir;
    std::filesystem::path _mount_point;
    bool _mounted = false;
    std::string _why_not;
};
