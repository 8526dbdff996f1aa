/*
 * Checks that a clipboard takes segments together with a sample rate and a channel count, reports
 * their summed length, and replaces or refuses content as a whole. Two helpers build silent
 * in-memory stores and the segments that view them, which the tests hand to put_segments. Segments
 * share ownership of their store, so a store's lifetime shows who still refers to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "common/block.h"
#include "nodes/clipboard.h"
#include "sample_store/memory_store.h"

namespace pellisar {
namespace {

std::shared_ptr<const Store> clipboard_store_of(int channels, int64_t frames) {
    return std::make_shared<MemoryStore>(Block::zeros(channels, frames));
}

Segment segment_of(std::shared_ptr<const Store> store, int64_t offset, int64_t length) {
    Segment s;
    s.store = std::move(store);
    s.offset = offset;
    s.length = length;
    return s;
}

TEST(AudioClipboard, StartsEmpty) {
    const AudioClipboard clip;
    EXPECT_FALSE(clip.has_data());
    EXPECT_TRUE(clip.segments().empty());
    EXPECT_EQ(clip.sample_rate(), 0);
    EXPECT_EQ(clip.channels(), 0);
    EXPECT_EQ(clip.frames(), 0);
}

TEST(AudioClipboard, HoldsTheSegmentsWithTheirRateAndChannels) {
    AudioClipboard clip;
    const auto store = clipboard_store_of(2, 100);
    // Two separate ranges of one store, frames 10 to 40 and 60 to 80: the length is 30 + 20 = 50,
    // not the store's 100.
    clip.put_segments({segment_of(store, 10, 30), segment_of(store, 60, 20)}, 48000, 2);
    EXPECT_TRUE(clip.has_data());
    ASSERT_EQ(clip.segments().size(), 2u);
    EXPECT_EQ(clip.segments()[1].offset, 60);
    EXPECT_EQ(clip.sample_rate(), 48000);
    EXPECT_EQ(clip.channels(), 2);
    EXPECT_EQ(clip.frames(), 50);
}

TEST(AudioClipboard, EmptyOrZeroLengthContentHasNoData) {
    AudioClipboard clip;
    clip.put_segments({}, 44100, 1);
    EXPECT_FALSE(clip.has_data());
    // A segment with a store but no frames counts as no content, just like an empty list.
    clip.put_segments({segment_of(clipboard_store_of(1, 10), 0, 0)}, 44100, 1);
    EXPECT_FALSE(clip.has_data());
    EXPECT_EQ(clip.frames(), 0);
}

TEST(AudioClipboard, NewContentReplacesTheOldAndReleasesItsStores) {
    AudioClipboard clip;
    // Watches the store without owning it. The inner scope ends the local owner, so expiry then
    // depends on the clipboard.
    std::weak_ptr<const Store> first;
    {
        auto store = clipboard_store_of(1, 64);
        first = store;
        clip.put_segments({segment_of(store, 0, 64)}, 44100, 1);
    }
    EXPECT_FALSE(first.expired());  // the clipboard alone keeps the store alive
    clip.put_segments({segment_of(clipboard_store_of(2, 8), 0, 8)}, 96000, 2);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(clip.segments().size(), 1u);
    EXPECT_EQ(clip.sample_rate(), 96000);
    EXPECT_EQ(clip.channels(), 2);
    EXPECT_EQ(clip.frames(), 8);
}

TEST(AudioClipboard, RefusesMismatchedContentAndKeepsWhatItHad) {
    AudioClipboard clip;
    clip.put_segments({segment_of(clipboard_store_of(1, 10), 0, 10)}, 44100, 1);
    // Each call breaks one rule: a stereo store declared as one channel, a rate of zero, a segment
    // without a store.
    EXPECT_THROW(clip.put_segments({segment_of(clipboard_store_of(2, 10), 0, 10)}, 44100, 1), std::invalid_argument);
    EXPECT_THROW(clip.put_segments({segment_of(clipboard_store_of(1, 10), 0, 10)}, 0, 1), std::invalid_argument);
    EXPECT_THROW(clip.put_segments({Segment{}}, 44100, 1), std::invalid_argument);
    EXPECT_EQ(clip.frames(), 10);
    EXPECT_EQ(clip.channels(), 1);
    EXPECT_EQ(clip.sample_rate(), 44100);
}

}  // namespace
}  // namespace pellisar
