/*
 * Appends an id after a linear search finds none equal, keeping first-seen order.
 */
#include "nks_tags/payload/id3_carried_frames.h"

#include <algorithm>

namespace pellisar {

void add_dropped_id(std::vector<std::string>& ids, const std::string& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace pellisar
