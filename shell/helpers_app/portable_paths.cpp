#include "helpers_app/portable_paths.h"

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace pellisar {
namespace {

fs::path path_of(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string text_of(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string generic_text_of(const fs::path& path) {
    const std::u8string u8 = path.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

// Absolute with links and ".." resolved as far as the path exists; empty on failure.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return {};
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? fs::path() : canonical;
}

bool lies_inside(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;  // a trailing separator of the base
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

bool exists_quietly(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

// The stored text's components (backslashes count as separators; empty components, "."
// components and the root dropped) joined by "/" once, with where each one starts: the
// tail from component i is the text from starts[i] on, so no tail is built on its own.
struct StoredTails {
    std::string joined;
    std::vector<size_t> starts;

    std::string_view component(size_t i) const {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : joined.size();
        return std::string_view(joined).substr(starts[i], end - starts[i]);
    }
};

StoredTails stored_tails(std::string_view stored) {
    StoredTails tails;
    tails.joined.reserve(stored.size());
    size_t start = 0;
    while (start <= stored.size()) {
        size_t end = stored.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = stored.size();
        const std::string_view part = stored.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!tails.joined.empty()) tails.joined += '/';
            tails.starts.push_back(tails.joined.size());
            tails.joined += part;
        }
        start = end + 1;
    }
    return tails;
}

// Whether the base holds a folder of a name, asked of the system once per name: a tail of
// several components names a file only below such a folder, and a hostile text repeats
// one name thousands of times. `prefix` is the base's path with its closing "/".
class BaseFolders {
public:
    explicit BaseFolders(std::string prefix) : _path(std::move(prefix)), _prefix_size(_path.size()) {}

    bool holds(std::string_view name) {
        const auto [known, fresh] = _known.try_emplace(name, false);
        if (fresh) {
            _path.resize(_prefix_size);
            _path.append(name);
            struct stat status {};
            known->second = ::stat(_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        return known->second;
    }

private:
    std::string _path;
    size_t _prefix_size;
    std::unordered_map<std::string_view, bool> _known;
};

// Calls `visit(path, status)` for each tail of `stored` that names an existing regular
// file under `base`, longest tail first, until it returns false. A tail whose path would
// not fit in PATH_MAX (which counts the closing zero), that holds a zero byte (the system
// would test only the text before it), or whose first folder the base does not hold,
// names no file and is not tested.
void visit_tail_files(const std::string& stored, const std::string& base,
                      const std::function<bool(const std::string&, const struct stat&)>& visit) {
    if (stored.empty() || base.empty() || base.find('\0') != std::string::npos) return;
    const StoredTails tails = stored_tails(stored);
    const size_t last_zero = tails.joined.rfind('\0');
    std::string candidate = base;
    if (candidate.back() != '/') candidate += '/';
    const size_t folder_size = candidate.size();
    BaseFolders folders(candidate);
    for (size_t i = 0; i < tails.starts.size(); ++i) {
        const size_t start = tails.starts[i];
        if (last_zero != std::string::npos && start <= last_zero) continue;
        if (folder_size + (tails.joined.size() - start) >= PATH_MAX) continue;
        if (i + 1 < tails.starts.size() && !folders.holds(tails.component(i))) continue;
        candidate.resize(folder_size);
        candidate.append(tails.joined, start);
        struct stat status {};
        // A candidate whose test fails (missing, unreadable folder) is passed over.
        if (::stat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (!visit(candidate, status)) return;
    }
}

}  // namespace

std::string relativize_path(const std::string& path, const std::string& base) {
    if (base.empty() || path.empty()) return path;
    const fs::path full = resolved(path_of(path));
    const fs::path folder = resolved(path_of(base));
    if (full.empty() || folder.empty() || !lies_inside(full, folder)) return path;
    const fs::path relative = full.lexically_relative(folder);
    if (relative.empty() || relative == ".") return path;
    return generic_text_of(relative);
}

bool could_name_a_file(const std::string& stored) { return stored.size() < PATH_MAX; }

std::string resolve_portable_path(const std::string& stored, const std::string& base) {
    if (stored.empty()) return {};
    const bool absolute = stored.front() == '/';
    if (!absolute && base.empty()) return stored;
    // Joined as text: a path object of a text no file could have (100 KB of folders)
    // would cost more to build than all the rest.
    if (!could_name_a_file(stored)) return absolute ? stored : base + (base.back() == '/' ? "" : "/") + stored;
    const fs::path stored_path = path_of(stored);
    const fs::path joined = absolute ? stored_path : path_of(base) / stored_path;
    fs::path candidate = stored_path;
    if (!absolute) {
        candidate = resolved(joined);
        if (candidate.empty()) candidate = joined.lexically_normal();
    }
    if (exists_quietly(candidate)) return text_of(candidate);
    const std::string recovered = recover_portable_path(stored, base);
    return recovered.empty() ? text_of(candidate) : recovered;
}

std::string recover_portable_path(const std::string& stored, const std::string& base) {
    std::string found;
    visit_tail_files(stored, base, [&](const std::string& path, const struct stat&) {
        found = path;
        return false;
    });
    return found;
}

std::vector<std::string> tail_recovery_candidates(const std::string& stored, const std::string& base) {
    std::vector<std::string> found;
    std::set<std::pair<dev_t, ino_t>> seen;
    visit_tail_files(stored, base, [&](const std::string& path, const struct stat& status) {
        if (seen.emplace(status.st_dev, status.st_ino).second) found.push_back(path);
        return true;
    });
    return found;
}

}  // namespace pellisar
