#include "common/writer_temporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>
#include <vector>

#include "common/printable_name.h"

namespace pellisar {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view NAME_PREFIX = ".pellisar-";
constexpr std::string_view NAME_SUFFIX = ".tmp";
constexpr size_t NAME_RANDOM_DIGITS = 16;
// Fresh names tried before giving up; a clash of 64 random bits is already unheard of.
constexpr int NAME_ATTEMPTS = 16;
// Links followed before a chain counts as a loop (the kernel's own limit).
constexpr int LINK_HOPS_MAX = 40;

std::atomic<bool> g_only_named{false};
std::atomic<int64_t> g_temporaries_created{0};

[[noreturn]] void raise_error(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::string fresh_name() {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        std::random_device device;
        bits = (static_cast<uint64_t>(device()) << 32) ^ device();
    }
    char digits[NAME_RANDOM_DIGITS + 1] = {};
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
    std::string name(NAME_PREFIX);
    name += digits;
    name += NAME_SUFFIX;
    return name;
}

fs::path folder_or_here(const fs::path& folder) { return folder.empty() ? fs::path(".") : folder; }

bool same_file(int fd, const fs::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Locks a temporary just created under `path`; false when the name no longer holds it
// (a cleaner took the lock first and removed it as stale). Where the file system has
// no locks, the temporary goes unlocked: its cleaners cannot lock anything either.
bool lock_new_entry(int fd, const fs::path& path) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) break;
    }
    return same_file(fd, path);
}

// Unnamed files get their name for the rename through /proc (linkat with AT_EMPTY_PATH
// needs a privilege a user does not have).
bool unnamed_files_can_be_named() { return ::access("/proc/self/fd", X_OK) == 0; }

}  // namespace

bool is_writer_temporary(std::string_view name) {
    if (name.size() != NAME_PREFIX.size() + NAME_RANDOM_DIGITS + NAME_SUFFIX.size()) return false;
    if (!name.starts_with(NAME_PREFIX) || !name.ends_with(NAME_SUFFIX)) return false;
    for (const char c : name.substr(NAME_PREFIX.size(), NAME_RANDOM_DIGITS))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void remove_stale_writer_temporaries(const fs::path& folder) noexcept {
    std::vector<fs::path> candidates;
    std::error_code error;
    for (fs::directory_iterator it(folder_or_here(folder), error), end; !error && it != end; it.increment(error))
        if (is_writer_temporary(it->path().filename().string())) candidates.push_back(it->path());
    for (const fs::path& path : candidates) {
        // A link of the pattern is no temporary of ours (O_NOFOLLOW refuses it).
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, path) && ::fstat(fd, &st) == 0) {
            std::error_code ignored;
            if (S_ISDIR(st.st_mode))
                fs::remove_all(path, ignored);
            else if (S_ISREG(st.st_mode))
                ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

fs::path followed_link(const fs::path& path) {
    fs::path current = path;
    for (int hops = 0; hops < LINK_HOPS_MAX; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(current, error)) return current;
        const fs::path next = fs::read_symlink(current, error);
        if (error) throw std::system_error(error, "Cannot follow the link " + printable_path(path));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    raise_error(ELOOP, "Cannot follow the link " + printable_path(path));
}

WriterTemporary create_writer_temporary(const fs::path& folder) {
    const fs::path dir = folder_or_here(folder);
    if (!g_only_named.load(std::memory_order_relaxed) && unnamed_files_can_be_named()) {
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Locked before it has a name, so no cleaner can ever take it for stale.
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            g_temporaries_created.fetch_add(1, std::memory_order_relaxed);
            return {fd, {}};
        }
        // Refused (a file system without unnamed files, or a real error that the
        // named try below reports in its own words).
    }
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        fs::path path = dir / fresh_name();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            raise_error(errno, "Cannot create a temporary file in " + printable_path(dir));
        }
        g_temporaries_created.fetch_add(1, std::memory_order_relaxed);
        if (lock_new_entry(fd, path)) return {fd, std::move(path)};
        ::close(fd);
    }
    raise_error(EEXIST, "Cannot create a temporary file in " + printable_path(dir));
}

fs::path name_writer_temporary(int fd, const fs::path& folder) {
    const fs::path dir = folder_or_here(folder);
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        fs::path path = dir / fresh_name();
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return path;
        if (errno != EEXIST) raise_error(errno, "Cannot name the temporary file in " + printable_path(dir));
    }
    raise_error(EEXIST, "Cannot name the temporary file in " + printable_path(dir));
}

void move_without_replacing(const fs::path& from, const fs::path& to) {
    const auto refuse = [&to](int error) {
        if (error == EEXIST) raise_error(error, "'" + printable_name(to) + "' already exists");
        raise_error(error, "Cannot create " + printable_path(to));
    };
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) refuse(errno);
    // A file system without the exclusive rename: a hard link is just as exclusive.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return;
    }
    if (errno == EEXIST) refuse(errno);
    // Nor hard links (FAT): look first, then rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) refuse(EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) refuse(errno);
}

void sync_folder(const fs::path& folder) noexcept {
    const int dfd = ::open(folder_or_here(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;  // best effort: the renames themselves already happened
    ::fsync(dfd);
    ::close(dfd);
}

StagingFolder::StagingFolder(const fs::path& parent) {
    remove_stale_writer_temporaries(parent);
    const fs::path dir = folder_or_here(parent);
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        fs::path path = dir / fresh_name();
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            raise_error(errno, "Cannot write into " + printable_path(dir));
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            ::rmdir(path.c_str());
            raise_error(error, "Cannot write into " + printable_path(dir));
        }
        if (lock_new_entry(fd, path)) {
            _path = std::move(path);
            _fd = fd;
            return;
        }
        ::close(fd);
    }
    raise_error(EEXIST, "Cannot write into " + printable_path(dir));
}

StagingFolder::~StagingFolder() {
    std::error_code ignored;
    fs::remove_all(_path, ignored);
    ::close(_fd);
}

void use_named_writer_temporaries_only(bool only_named) { g_only_named.store(only_named, std::memory_order_relaxed); }

int64_t writer_temporaries_created() { return g_temporaries_created.load(std::memory_order_relaxed); }

}  // namespace pellisar
