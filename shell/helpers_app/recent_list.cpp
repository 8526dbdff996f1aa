/*
 * Rebuilds a recent list around one path, so a path used again moves to the front instead of
 * appearing twice.
 */
#include "helpers_app/recent_list.h"

namespace pellisar {

std::vector<std::string> add_recent(const std::vector<std::string>& recent, const std::string& path,
                                    std::size_t cap) {
    std::vector<std::string> result;
    if (cap == 0) return result;
    result.push_back(path);
    for (const std::string& entry : recent) {
        if (result.size() >= cap) break;
        // Adding b to {a, b, c} with a cap of 3 gives {b, a, c}.
        if (entry != path) result.push_back(entry);
    }
    return result;
}

}  // namespace pellisar
