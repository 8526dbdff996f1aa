#pragma once
// Small stores and list helpers for the segment-list, compaction and document tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/block.h"
#include "computed_store.h"
#include "sample_store/memory_store.h"
#include "sample_store/peak_pyramid.h"
#include "sample_store/segment_list.h"
#include "sample_store/store.h"

namespace segment_test {

using pellisar::Block;
using pellisar::Segment;
using pellisar::SegmentList;
using pellisar::SegmentListPtr;

// The value a ramp store holds at (channel, frame): exact in float for small frames.
inline float ramp_value(int64_t channel, int64_t frame) { return static_cast<float>(channel * 1000 + frame); }

// A memory store of `frames` ramp values per channel.
inline std::shared_ptr<const pellisar::MemoryStore> ramp_store(int channels, int64_t frames) {
    Block b(channels, frames);
    for (int64_t c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) b.at(c, f) = ramp_value(c, f);
    return std::make_shared<const pellisar::MemoryStore>(std::move(b));
}

// A memory store holding exactly `rows` (one vector per channel, equal lengths).
inline std::shared_ptr<const pellisar::MemoryStore> store_of(const std::vector<std::vector<float>>& rows) {
    Block b(static_cast<int64_t>(rows.size()), rows.empty() ? 0 : static_cast<int64_t>(rows[0].size()));
    for (size_t c = 0; c < rows.size(); ++c)
        for (size_t f = 0; f < rows[c].size(); ++f) b.at(static_cast<int64_t>(c), static_cast<int64_t>(f)) = rows[c][f];
    return std::make_shared<const pellisar::MemoryStore>(std::move(b));
}

inline SegmentListPtr list_of(std::vector<Segment> segments, int channels) {
    return std::make_shared<const SegmentList>(std::move(segments), channels);
}

inline std::vector<float> row(const Block& b, int64_t c) {
    return std::vector<float>(b.row(c), b.row(c) + b.frames());
}

// Every sample of two blocks equal, shape included.
inline void expect_same_audio(const Block& got, const Block& want) {
    ASSERT_EQ(got.channels(), want.channels());
    ASSERT_EQ(got.frames(), want.frames());
    for (int64_t c = 0; c < got.channels(); ++c)
        for (int64_t f = 0; f < got.frames(); ++f)
            if (got.at(c, f) != want.at(c, f)) {
                ADD_FAILURE() << "channel " << c << " frame " << f << ": " << got.at(c, f) << " vs " << want.at(c, f);
                return;
            }
}

using store_test::ComputedStore;

}  // namespace segment_test
