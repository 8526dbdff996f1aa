/*
 * Compares a version stamp with the running version and, when they differ, rebuilds the target
 * folder from the source. The stamp is read first and written last, so it names the last version
 * whose copy completed. File operations in the copy throw, and the public function turns those
 * exceptions into WARN lines. A false result therefore covers a missing source, a matching stamp
 * and a failure alike.
 */
#include "helpers_app/factory_sync.h"

#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/atomic_file.h"
#include "common/printable_name.h"
#include "helpers_app/text_file.h"

namespace fs = std::filesystem;

namespace pellisar {
namespace {

constexpr char WHITE_SPACE[] = " \t\r\n\f\v";

// The stamp's text without surrounding white space; none when missing or unreadable.
std::optional<std::string> read_stamp(const fs::path& stamp_file) {
    std::error_code ec;
    if (!fs::exists(stamp_file, ec)) return std::nullopt;
    std::string text;
    try {
        text = read_file_capped(stamp_file, FACTORY_STAMP_MAX_BYTES);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    const size_t first = text.find_first_not_of(WHITE_SPACE);
    // A blank stamp gives an empty text, not none, so it is reported as a version change and not
    // as a first installation.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(WHITE_SPACE) - first + 1);
}

// Copies the tree below `src` to `dst`, keeping each file's permissions and time.
void copy_tree(const fs::path& src, const fs::path& dst) {
    fs::create_directories(dst);
    // The iterator yields a folder before its contents, so the target's parent exists by the time
    // a file is copied.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
        const fs::path target = dst / fs::relative(entry.path(), src);
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
            // Copying a file does not carry its modification time over, so it is set separately.
            fs::last_write_time(target, fs::last_write_time(entry.path()));
        }
    }
}

void replace_with_copy(const fs::path& src, const fs::path& dst_dir, const fs::path& stamp_file,
                       const std::string& version) {
    // Removing the old tree first keeps files that are gone from the source from lingering;
    // changes made inside the target are lost with it.
    fs::remove_all(dst_dir);
    copy_tree(src, dst_dir);
    // A bare file name has an empty parent, which cannot be created.
    if (stamp_file.has_parent_path()) fs::create_directories(stamp_file.parent_path());
    write_file_atomically(stamp_file, version);
}

}  // namespace

bool sync_factory_folder(const fs::path& src, const fs::path& dst_dir, const fs::path& stamp_file,
                         const std::string& version, const LogFn& log, const std::string& label,
                         bool dev_launch) {
    try {
        std::error_code ec;
        if (!fs::is_directory(src, ec)) return false;
        const std::optional<std::string> stamped = read_stamp(stamp_file);
        // Plain equality, not an ordering: a stamp of 1.3 with version 1.2 copies too. A missing
        // stamp never equals a version. The stamp is trimmed but the version is not, so it must
        // come without surrounding white space.
        if (stamped == version) return false;
        if (!stamped) {
            log_if(log, "Installing " + label + " (version " + version + ")...", LOG_LEVEL_INFO);
        } else {
            const std::string note =
                dev_launch ? " (dev launch: version auto-increment forces a resync)" : "";
            // The stamp is the file's own text: a damaged one may hold anything.
            log_if(log,
                   "New version detected (" + escaped_controls(*stamped) + " -> " + version + ") — syncing " + label +
                       "..." + note,
                   LOG_LEVEL_INFO);
        }
        try {
            // A failure in here leaves the new version unstamped, even if the old tree is already
            // removed.
            replace_with_copy(src, dst_dir, stamp_file, version);
        } catch (const std::system_error& exc) {
            log_if(log, label + " sync failed: " + exc.what(), LOG_LEVEL_WARN);
            return false;
        }
        // Reached only after the stamp has been written.
        return true;
    } catch (const std::exception& exc) {
        log_if(log, label + " sync error: " + exc.what(), LOG_LEVEL_WARN);
        return false;
    }
}

}  // namespace pellisar
