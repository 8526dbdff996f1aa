#pragma once
// The temporary files and folders of this program's writers. Each one is made beside
// its target under a name of its own, ".pellisar-<16 random hex digits>.tmp": short
// whatever the target's name (so a name of 255 bytes still has one), created
// exclusively (so nothing already there is touched or shared with another writer) and
// locked with flock while its writer lives. A writer killed outright leaves its
// temporary unlocked; the next writer in that folder removes such stale ones, and only
// names of this pattern whose lock it can take. Where the file system allows, a file
// is written unnamed (O_TMPFILE) and gets its name only for the rename at the end, so
// a killed write leaves nothing at all. Qt-free.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pellisar {

// Whether `name` (a file name, no folder) has the pattern of a writer's temporary.
bool is_writer_temporary(std::string_view name);

// Removes the stale temporaries of `folder`: entries of the pattern that no live
// writer holds locked (a folder with what is in it). Never raises.
void remove_stale_writer_temporaries(const std::filesystem::path& folder) noexcept;

// The file that a write to `path` replaces: a symbolic link followed to the file it
// names (which may not exist yet), so that the link stays a link; `path` itself
// otherwise. Raises std::system_error for a loop of links.
std::filesystem::path followed_link(const std::filesystem::path& path);

// A descriptor open for writing on a new file in `folder` that no one else can see,
// locked: unnamed where the file system allows (`path` empty), else under a fresh
// name of the pattern (`path`). Raises std::system_error ("Cannot create a temporary
// file in {folder}: ...").
struct WriterTemporary {
    int fd = -1;
    std::filesystem::path path;
};
WriterTemporary create_writer_temporary(const std::filesystem::path& folder);

// Gives the unnamed file of `fd` a fresh name of the pattern in `folder` and returns
// it; raises std::system_error.
std::filesystem::path name_writer_temporary(int fd, const std::filesystem::path& folder);

// Moves `from` to `to` in one step unless something already stands at `to`; raises
// std::system_error (EEXIST when something does).
void move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Syncs the folder's entries to the device (after renames into it); best effort.
void sync_folder(const std::filesystem::path& folder) noexcept;

// A folder of the pattern made in `parent` and locked while the object lives, where a
// batch gathers its files before they go to their places together. Destroying it
// removes it with whatever is still in it. Raises std::system_error when it cannot be
// made.
class StagingFolder {
public:
    explicit StagingFolder(const std::filesystem::path& parent);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
    int _fd = -1;
};

// For tests: makes every writer name its temporary file from the start, as on a file
// system without unnamed files, or lets it use unnamed files again.
void use_named_writer_temporaries_only(bool only_named);

// For tests: how many temporary files create_writer_temporary has made in this process,
// named or unnamed (an unnamed one never shows in its folder's listing).
int64_t writer_temporaries_created();

}  // namespace pellisar
