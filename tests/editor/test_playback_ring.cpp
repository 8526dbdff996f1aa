// The playback ring without a device: the pump, the callback's render, loop changes and
// the position arithmetic, driven buffer by buffer from the test.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "audio_engine/level_meters.h"
#include "audio_engine/playback_constants.h"
#include "audio_engine/playback_ring.h"
#include "engine_test_support.h"

using namespace pellisar;
using engine_fixture::sample_at;

namespace {

// A reader over an endless pattern of `channels` channels, counting its calls.
PlaybackSource pattern_source(int channels, int64_t start, int64_t end, bool loop,
                              std::optional<int64_t> begin = std::nullopt, std::atomic<int>* calls = nullptr) {
    PlaybackSource source;
    source.channels = channels;
    source.sample_rate = 48000;
    source.start = start;
    source.end = end;
    source.loop = loop;
    source.begin = begin;
    source.read_fn = [channels, calls](int64_t a, int64_t b) {
        if (calls) ++*calls;
        Block block(channels, b - a);
        for (int c = 0; c < channels; ++c)
            for (int64_t f = a; f < b; ++f) block.at(c, f - a) = sample_at(f, c);
        return block;
    };
    return source;
}

// Plays `frames` frames in buffers of `buffer`, topping the ring up after each buffer as
// the prefetch would; returns the interleaved output.
struct Played {
    std::vector<float> out;
    PlaybackRing::Render last = PlaybackRing::Render::Idle;
};
Played play_frames(PlaybackRing& ring, int64_t frames, int64_t buffer = 100, float gain = 1.0f,
                   LevelMeters* meters = nullptr) {
    Played played;
    std::vector<float> buf(static_cast<size_t>(buffer * 2));
    while (frames > 0) {
        const int64_t n = std::min(buffer, frames);
        played.last = ring.render(buf.data(), n, gain, meters);
        played.out.insert(played.out.end(), buf.begin(), buf.begin() + n * 2);
        ring.pump(PLAYBACK_RING_FRAMES);
        frames -= n;
        if (played.last == PlaybackRing::Render::Ended) break;
    }
    return played;
}

// Plays until the ring reports the end (at most `limit` frames); frames played.
int64_t play_to_end(PlaybackRing& ring, int64_t limit = 10'000'000) {
    std::vector<float> buf(200);
    while (ring.played() < limit) {
        if (ring.render(buf.data(), 100, 1.0f, nullptr) == PlaybackRing::Render::Ended) break;
        ring.pump(PLAYBACK_RING_FRAMES);
    }
    return ring.played();
}

std::shared_ptr<PlaybackRing> started(PlaybackSource source) {
    auto ring = std::make_shared<PlaybackRing>(std::move(source));
    ring->pump(PLAYBACK_PREFILL_FRAMES);
    ring->set_playing(true);
    return ring;
}

}  // namespace

TEST(PlaybackRing, LoopingRangeStartedMidwayFollowsThePassArithmetic) {
    // Range [1000, 2000) from 1600: the first pass is 400 frames, then whole passes.
    auto ring = started(pattern_source(1, 1000, 2000, true, 1600));
    const struct {
        int64_t played;
        int64_t position;
    } steps[] = {{300, 1900}, {400, 2000}, {500, 1100}, {1450, 1050}};
    for (const auto& step : steps) {
        play_frames(*ring, step.played - ring->played());
        EXPECT_EQ(ring->played(), step.played);
        EXPECT_EQ(ring->position_frames(), step.position) << "after " << step.played;
    }
}

TEST(PlaybackRing, PlayedSamplesFollowTheLoopedRangeOnBothChannels) {
    auto ring = started(pattern_source(1, 1000, 2000, true, 1600));
    const Played played = play_frames(*ring, 2600);
    ASSERT_EQ(played.out.size(), 2600u * 2);
    for (int64_t i = 0; i < 2600; ++i) {
        const int64_t frame = i < 400 ? 1600 + i : 1000 + (i - 400) % 1000;
        ASSERT_EQ(played.out[i * 2], sample_at(frame, 0)) << i;
        ASSERT_EQ(played.out[i * 2 + 1], sample_at(frame, 0)) << i;
    }
}

TEST(PlaybackRing, LoopOffEndsAtTheEndOfTheCurrentPass) {
    const struct {
        int64_t off_at;
        int64_t total;
    } cases[] = {
        {300, 400},    // first pass: 100 left
        {900, 1400},   // second pass, 500 into it: 500 left
        {1400, 2400},  // at a pass boundary the next pass has begun: it plays to its end
    };
    for (const auto& c : cases) {
        auto ring = started(pattern_source(1, 1000, 2000, true, 1600));
        play_frames(*ring, c.off_at);
        ASSERT_GT(ring->buffered(), 1000) << "the prefill reached well into later passes";
        ring->set_loop(false);
        EXPECT_FALSE(ring->loop());
        EXPECT_EQ(play_to_end(*ring), c.total) << "off at " << c.off_at;
        EXPECT_FALSE(ring->playing());
        // Within the first pass the position stops at the end; after a wrap the pass
        // arithmetic counts a finished pass as the start of the next.
        EXPECT_EQ(ring->position_frames(), c.total == 400 ? 2000 : 1000);
    }
}

TEST(PlaybackRing, LoopOffBetweenTheCallbacksReadAndItsAdvancePlaysNothingPastThePassEnd) {
    // The callback has read the counters and copied a buffer that reaches into the next
    // pass when looping turns off; only then does it advance. The playback still ends at
    // the end of the pass that was playing, with silence after it.
    const struct {
        int64_t start, end;
        std::optional<int64_t> begin;
        int64_t off_at, buffer, total;
    } cases[] = {
        {1000, 2000, 1600, 300, 256, 400},    // first pass: 100 left, the buffer holds 156 more
        {1000, 2000, 1600, 900, 600, 1400},   // second pass: 500 left, the buffer holds 100 more
        {1000, 2000, 1600, 300, 50, 400},     // a buffer inside the pass: it plays on to the end
        {1000, 1100, std::nullopt, 50, 1024, 100},  // one buffer spans several short passes
    };
    for (const auto& c : cases) {
        auto ring = started(pattern_source(1, c.start, c.end, true, c.begin));
        Played played = play_frames(*ring, c.off_at);
        std::vector<float> buf(static_cast<size_t>(c.buffer * 2));
        const PlaybackRing::RenderStep step = ring->begin_render(buf.data(), c.buffer, 1.0f);
        ring->set_loop(false);
        ring->finish_render(step, buf.data(), nullptr);
        played.out.insert(played.out.end(), buf.begin(), buf.end());
        ring->pump(PLAYBACK_RING_FRAMES);
        const Played rest = play_frames(*ring, 4000);
        played.out.insert(played.out.end(), rest.out.begin(), rest.out.end());

        EXPECT_EQ(ring->played(), c.total) << "off at " << c.off_at << ", buffer " << c.buffer;
        EXPECT_FALSE(ring->playing());
        const int64_t first = c.begin.value_or(c.start);
        const int64_t head = c.end - first;
        const int64_t length = c.end - c.start;
        const auto frames = static_cast<int64_t>(played.out.size() / 2);
        for (int64_t i = 0; i < frames; ++i) {
            const float expected =
                i >= c.total ? 0.0f : sample_at(i < head ? first + i : c.start + (i - head) % length, 0);
            ASSERT_EQ(played.out[static_cast<size_t>(i * 2)], expected)
                << "frame " << i << " of a playback that ends after " << c.total;
        }
    }
}

TEST(PlaybackRing, LoopOnBeforeTheEndWasReadMakesItWrap) {
    // Longer than the prefill: the pump has not reached the end when looping turns on.
    auto ring = started(pattern_source(2, 0, 100000, false));
    ring->set_loop(true);
    const Played played = play_frames(*ring, 100500, 512);
    EXPECT_NE(played.last, PlaybackRing::Render::Ended);
    EXPECT_EQ(ring->position_frames(), 500);
    EXPECT_EQ(played.out[100000 * 2], sample_at(0, 0));
    EXPECT_EQ(played.out[100499 * 2 + 1], sample_at(499, 1));
}

TEST(PlaybackRing, NonLoopingRangePlaysOnceThenEndsWithSilence) {
    auto ring = started(pattern_source(2, 10, 70010, false));
    const Played played = play_frames(*ring, 80000, 1024);
    EXPECT_EQ(played.last, PlaybackRing::Render::Ended);
    EXPECT_EQ(ring->played(), 70000);
    EXPECT_EQ(ring->position_frames(), 70010);
    EXPECT_EQ(ring->underruns(), 0);
    for (int64_t i = 0; i < 70000; i += 997) {
        ASSERT_EQ(played.out[i * 2], sample_at(10 + i, 0));
        ASSERT_EQ(played.out[i * 2 + 1], sample_at(10 + i, 1));
    }
    // The tail of the last buffer is zero.
    for (size_t i = 70000 * 2; i < played.out.size(); ++i) ASSERT_EQ(played.out[i], 0.0f);
}

TEST(PlaybackRing, ChannelLayouts) {
    // Mono on both output channels; more than two channels play the first two.
    for (int channels : {1, 2, 6}) {
        auto ring = started(pattern_source(channels, 0, 5000, false));
        const Played played = play_frames(*ring, 5000);
        for (int64_t f = 0; f < 5000; f += 101) {
            EXPECT_EQ(played.out[f * 2], sample_at(f, 0));
            EXPECT_EQ(played.out[f * 2 + 1], sample_at(f, channels == 1 ? 0 : 1)) << channels;
        }
    }
}

TEST(PlaybackRing, GainAndMetersAreAppliedAfterTheGain) {
    LevelMeters meters;
    auto ring = started(pattern_source(2, 0, 3000, false));
    const Played played = play_frames(*ring, 3000, 100, 0.5f, &meters);
    EXPECT_EQ(played.out[2 * 7], sample_at(7, 0) * 0.5f);
    const Levels levels = meters.take();
    ASSERT_EQ(levels.peaks.size(), 2u);
    double expected_peak = 0.0, sumsq = 0.0;
    for (int64_t f = 0; f < 3000; ++f) {
        const double v = sample_at(f, 1) * 0.5f;
        expected_peak = std::max(expected_peak, v);
        sumsq += v * v;
    }
    EXPECT_DOUBLE_EQ(levels.peaks[1], expected_peak);
    EXPECT_NEAR(levels.rms[1], std::sqrt(sumsq / 3000), 1e-9);
    // Taken: the next reading has nothing.
    const Levels again = meters.take();
    EXPECT_EQ(again.peaks, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(again.rms, (std::vector<double>{0.0, 0.0}));

    auto silent = started(pattern_source(2, 0, 3000, false));
    play_frames(*silent, 3000, 100, 0.0f, &meters);
    EXPECT_EQ(meters.take().peaks, (std::vector<double>{0.0, 0.0}));
}

TEST(PlaybackRing, EmptyRingBeforeTheEndIsAnUnderrunOfSilence) {
    auto ring = std::make_shared<PlaybackRing>(pattern_source(1, 0, 100000, false));
    ring->set_playing(true);
    std::vector<float> buf(512, 1.0f);
    EXPECT_EQ(ring->render(buf.data(), 256, 1.0f, nullptr), PlaybackRing::Render::Underrun);
    for (float v : buf) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(ring->underruns(), 1);
    EXPECT_TRUE(ring->playing());
}

TEST(PlaybackRing, NotPlayingRendersSilenceAndTouchesNoCounter) {
    auto ring = std::make_shared<PlaybackRing>(pattern_source(1, 0, 1000, false));
    ring->pump(1000);
    std::vector<float> buf(200, 1.0f);
    EXPECT_EQ(ring->render(buf.data(), 100, 1.0f, nullptr), PlaybackRing::Render::Idle);
    for (float v : buf) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(ring->played(), 0);
}

TEST(PlaybackRing, ReadFailureEndsTheStreamAfterWhatWasRead) {
    PlaybackSource source = pattern_source(1, 0, 1'000'000, false);
    auto inner = source.read_fn;
    int calls = 0;
    source.read_fn = [inner, &calls](int64_t a, int64_t b) {
        if (++calls > 2) throw std::runtime_error("disk gone");
        return inner(a, b);
    };
    auto ring = std::make_shared<PlaybackRing>(std::move(source));
    ring->pump_or_end(PLAYBACK_PREFILL_FRAMES);
    EXPECT_TRUE(ring->eof());
    ring->set_playing(true);
    EXPECT_EQ(play_to_end(*ring), 2 * PLAYBACK_PREFETCH_CHUNK);
    EXPECT_FALSE(ring->playing());
}

TEST(PlaybackRing, ReadersThatGiveTooMuchOrNothingAreHandled) {
    PlaybackSource greedy = pattern_source(1, 0, 20000, false);
    greedy.read_fn = [](int64_t a, int64_t b) {
        Block block(1, (b - a) * 2);
        for (int64_t f = 0; f < block.frames(); ++f) block.at(0, f) = sample_at(a + f, 0);
        return block;
    };
    auto ring = started(std::move(greedy));
    EXPECT_EQ(play_to_end(*ring), 20000);

    PlaybackSource empty = pattern_source(1, 0, 20000, false);
    empty.read_fn = [](int64_t, int64_t) { return Block(1, 0); };
    auto dry = started(std::move(empty));
    EXPECT_TRUE(dry->eof());
    EXPECT_EQ(play_to_end(*dry), 0);
}

TEST(PlaybackRing, PumpReadsBoundedChunksAndStopsWhenTheRingIsFull) {
    std::atomic<int> calls{0};
    auto ring = std::make_shared<PlaybackRing>(pattern_source(1, 0, 10'000'000, false, std::nullopt, &calls));
    ring->pump(PLAYBACK_PREFILL_FRAMES);
    EXPECT_EQ(ring->buffered(), PLAYBACK_PREFILL_FRAMES);
    EXPECT_EQ(calls.load(), PLAYBACK_PREFILL_FRAMES / PLAYBACK_PREFETCH_CHUNK);
    ring->pump(10'000'000);
    EXPECT_EQ(ring->buffered(), PLAYBACK_RING_FRAMES);
    EXPECT_EQ(calls.load(), PLAYBACK_RING_FRAMES / PLAYBACK_PREFETCH_CHUNK);
}

TEST(PlaybackSource, FirstFrameIsTheClampedBegin) {
    PlaybackSource s;
    s.start = 100;
    s.end = 200;
    EXPECT_EQ(s.first_frame(), 100);
    s.begin = 150;
    EXPECT_EQ(s.first_frame(), 150);
    EXPECT_EQ(s.head(), 50);
    s.begin = 500;
    EXPECT_EQ(s.first_frame(), 200);
    s.begin = -5;
    EXPECT_EQ(s.first_frame(), 100);
    s.end = 50;
    EXPECT_EQ(s.length(), 0);
}

TEST(PlaybackRing, PositionWithoutLengthIsZero) {
    PlaybackRing ring(pattern_source(1, 500, 500, true));
    EXPECT_EQ(ring.position_frames(), 0);
    ring.pump(1000);
    EXPECT_TRUE(ring.eof());
}
