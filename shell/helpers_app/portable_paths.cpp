#include "helpers_app/portable_paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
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

std::vector<std::string> stored_components(std::string stored) {
    std::replace(stored.begin(), stored.end(), '\\', '/');
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= stored.size()) {
        size_t end = stored.find('/', start);
        if (end == std::string::npos) end = stored.size();
        std::string part = stored.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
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

std::string resolve_portable_path(const std::string& stored, const std::string& base) {
    if (stored.empty()) return {};
    const fs::path stored_path = path_of(stored);
    fs::path candidate;
    if (stored_path.is_absolute()) {
        candidate = stored_path;
    } else if (!base.empty()) {
        candidate = resolved(path_of(base) / stored_path);
        if (candidate.empty()) candidate = (path_of(base) / stored_path).lexically_normal();
    } else {
        return stored;
    }
    if (exists_quietly(candidate)) return text_of(candidate);
    const std::string recovered = recover_portable_path(stored, base);
    return recovered.empty() ? text_of(candidate) : recovered;
}

std::string recover_portable_path(const std::string& stored, const std::string& base) {
    const std::vector<std::string> found = tail_recovery_candidates(stored, base);
    return found.empty() ? std::string() : found.front();
}

std::vector<std::string> tail_recovery_candidates(const std::string& stored, const std::string& base) {
    std::vector<std::string> found;
    if (stored.empty() || base.empty()) return found;
    const std::vector<std::string> parts = stored_components(stored);
    const fs::path folder = path_of(base);
    std::vector<fs::path> seen;
    for (size_t start = 0; start < parts.size(); ++start) {
        fs::path candidate = folder;
        for (size_t i = start; i < parts.size(); ++i) candidate /= path_of(parts[i]);
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec) || ec) continue;
        const fs::path identity = resolved(candidate);
        if (std::find(seen.begin(), seen.end(), identity) != seen.end()) continue;
        seen.push_back(identity);
        found.push_back(text_of(candidate));
    }
    return found;
}

}  // namespace pellisar
