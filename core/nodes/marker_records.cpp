#include "nodes/marker_records.h"

#include <limits>
#include <map>
#include <set>

#include "helpers_dsp/wav_codec/byte_cursor.h"

namespace pellisar {
namespace {

constexpr size_t CUE_ID_SIZE = 4;

bool names_a_cue(const AdtlRecord& record) { return record.body.size() >= CUE_ID_SIZE; }

uint32_t cue_id_of(const AdtlRecord& record) { return ByteCursor(record.body).u32(0); }

AdtlRecord with_cue_id(AdtlRecord record, uint32_t id) {
    for (size_t i = 0; i < CUE_ID_SIZE; ++i) record.body[i] = static_cast<uint8_t>(id >> (8 * i));
    return record;
}

// Records about no cue point of the file keep their ids, except those the fresh cue
// chunk (ids 1 … written) now uses: each of those moves to the lowest id above it
// that no other record keeps, the same id for every record that shared one.
std::vector<AdtlRecord> unlinked_out_of_the_way(std::vector<AdtlRecord> unlinked, uint64_t written) {
    const auto collides = [written](uint32_t id) { return id >= 1 && id <= written; };
    std::set<uint64_t> taken;
    for (const AdtlRecord& record : unlinked)
        if (names_a_cue(record) && !collides(cue_id_of(record))) taken.insert(cue_id_of(record));
    std::map<uint32_t, uint32_t> moved;
    uint64_t next = written + 1;
    std::vector<AdtlRecord> out;
    for (AdtlRecord& record : unlinked) {
        if (names_a_cue(record) && collides(cue_id_of(record))) {
            const uint32_t id = cue_id_of(record);
            if (!moved.count(id)) {
                while (taken.count(next)) ++next;
                if (next > std::numeric_limits<uint32_t>::max()) continue;  // no id left to take
                moved[id] = static_cast<uint32_t>(next);
                taken.insert(next++);
            }
            record = with_cue_id(std::move(record), moved[id]);
        }
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace

std::vector<AdtlRecord> records_for_markers(const std::vector<Marker>& markers,
                                            const std::vector<uint32_t>& file_cue_ids,
                                            const std::vector<AdtlRecord>& records) {
    const std::set<uint32_t> file_ids(file_cue_ids.begin(), file_cue_ids.end());
    // The position of the first marker that came from each cue point of the file.
    std::map<uint32_t, size_t> position_of;
    for (size_t i = 0; i < markers.size(); ++i)
        if (markers[i].source_cue && file_ids.count(*markers[i].source_cue))
            position_of.emplace(*markers[i].source_cue, i);

    std::vector<std::vector<AdtlRecord>> by_marker(markers.size());
    std::vector<AdtlRecord> unlinked;
    for (const AdtlRecord& record : records) {
        if (!names_a_cue(record) || !file_ids.count(cue_id_of(record))) {
            unlinked.push_back(record);
            continue;
        }
        const auto found = position_of.find(cue_id_of(record));
        if (found == position_of.end() || record.id == "labl") continue;
        by_marker[found->second].push_back(with_cue_id(record, static_cast<uint32_t>(found->second + 1)));
    }

    std::vector<AdtlRecord> out;
    for (std::vector<AdtlRecord>& of_marker : by_marker)
        for (AdtlRecord& record : of_marker) out.push_back(std::move(record));
    for (AdtlRecord& record : unlinked_out_of_the_way(std::move(unlinked), markers.size()))
        out.push_back(std::move(record));
    return out;
}

}  // namespace pellisar
