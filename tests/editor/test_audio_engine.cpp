// The engine against SDL's "disk" driver (output written to a file, capture read from
// one, unpaced) and the "dummy" driver, with real documents opened from fixture files.
// Each test sets the driver before the engine starts the audio subsystem (lazily) and
// shuts the engine down before the next one.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "audio_engine/audio_engine.h"
#include "audio_engine/capture_frames.h"
#include "engine_test_support.h"
#include "nodes/open_document.h"
#include "temp_dir.h"

using namespace pellisar;
using namespace engine_fixture;

namespace {

// A test writes its files into the directory, lets the engine play or record through the disk
// driver, shuts it down and compares raw floats with sample_at(). No real device takes part, which
// is why samples can be compared exactly instead of within a tolerance.
class DiskDriver : public ::testing::Test {
protected:
    // SDL reads these variables when the driver starts or a device opens, so they must be in place
    // before a test's first engine call. The empty input file is needed because the driver opens
    // it for reading along with a capture device, and a missing file would make that fail.
    void SetUp() override {
        _env.set("SDL_AUDIODRIVER", "disk");
        _env.set("SDL_DISKAUDIOFILE", out_path().string());
        _env.set("SDL_DISKAUDIOFILEIN", in_path().string());
        _env.set("SDL_DISKAUDIODELAY", "0");
        write_floats(in_path(), {});
    }
    std::filesystem::path out_path() const { return _dir.path() / "out.raw"; }
    std::filesystem::path in_path() const { return _dir.path() / "in.raw"; }
    std::shared_ptr<const WaveDocument> document(int channels, int64_t frames, int rate = 44100) {
        const auto path = _dir.path() / ("doc" + std::to_string(++_docs) + ".wav");
        write_float_wav(path, channels, frames, rate);
        return open_document(path);
    }
    // Plays until the engine reports the end, then shuts it down (closing the file).
    void play_out(AudioEngine& engine) {
        ASSERT_TRUE(poll_until([&] { return !engine.is_playing(); }));
        engine.shutdown();
    }

    // Declared first and therefore destroyed last, after the environment object whose values name
    // files in this directory.
    TempDir _dir;
    ScopedEnv _env;
    int _docs = 0;
};

}  // namespace

// The file must hold exactly end - start audible frames: 14000, 150000 and 19700 for the three
// rows. Samples can be compared for equality because the gains are powers of two, which scale a
// float without rounding.
TEST_F(DiskDriver, OutputFileHoldsTheRangeTimesTheGainOnBothChannels) {
    const struct {
        int channels;
        int64_t start, end;
        double gain;
    } cases[] = {
        {1, 1000, 15000, 0.5},     // mono on both channels, within the prefill
        {2, 0, 150000, 0.25},      // longer than the ring: the prefetch refills it
        {6, 300, 20000, 1.0},      // channels 1 and 2 of six
    };
    for (const auto& c : cases) {
        std::filesystem::remove(out_path());
        AudioEngine engine;
        engine.set_master_gain(c.gain);
        const auto doc = document(c.channels, 200000);
        // No open() came before: play() opens the device itself at the document's rate, which the
        // next check reads back.
        ASSERT_TRUE(engine.play(source_from_document(doc, c.start, c.end))) << engine.last_error().toStdString();
        EXPECT_EQ(engine.spec_rate(), 44100);
        play_out(engine);
        const StereoFrames out = audible_frames(read_floats(out_path()));
        const auto g = static_cast<float>(c.gain);
        ASSERT_EQ(static_cast<int64_t>(out.left.size()), c.end - c.start) << c.channels;
        for (int64_t i = 0; i < c.end - c.start; ++i) {
            ASSERT_EQ(out.left[i], sample_at(c.start + i, 0) * g) << i;
            ASSERT_EQ(out.right[i], sample_at(c.start + i, c.channels == 1 ? 0 : 1) * g) << i;
        }
    }
}

// Playback enters the loop at 1600, so the first pass has 2000 - 1600 = 400 frames and each later
// one 1000. A playback that ends on a pass boundary therefore has 400 + 1000 * n frames, which is
// what the remainder check tests.
TEST_F(DiskDriver, LoopingPlaybackRepeatsTheRangeAndLoopOffEndsOnAPassBoundary) {
    AudioEngine engine;
    engine.set_master_gain(1.0);
    const auto doc = document(1, 5000);
    ASSERT_TRUE(engine.open(QString(), 44100, 256));
    ASSERT_TRUE(engine.play(source_from_document(doc, 1000, 2000, true, 1600)));
    ASSERT_TRUE(poll_until([&] { return engine.playback_stats().played > 5000; }));
    EXPECT_TRUE(engine.is_playing());
    engine.set_loop(false);
    play_out(engine);

    const StereoFrames out = audible_frames(read_floats(out_path()));
    // The loop was turned off after more than 5000 played frames, and the first pass end beyond
    // that is 400 + 5 * 1000 = 5400.
    ASSERT_GE(out.left.size(), 5400u);
    // It ends exactly at the end of a pass, also when the callback was inside a buffer
    // that reached into the next pass as the loop turned off.
    EXPECT_EQ((out.left.size() - 400) % 1000, 0u);
    for (size_t i = 0; i < out.left.size(); ++i) {
        // Output frame 399 is document frame 1999, frame 400 wraps to 1000, 1399 is 1999 again and
        // 1400 is back at 1000.
        const int64_t frame = i < 400 ? 1600 + static_cast<int64_t>(i) : 1000 + static_cast<int64_t>(i - 400) % 1000;
        ASSERT_EQ(out.left[i], sample_at(frame, 0)) << i;
    }
}

TEST_F(DiskDriver, PlayStopAndPositionOnTheOpenDevice) {
    AudioEngine engine;
    const auto doc = document(2, 400000, 48000);
    ASSERT_TRUE(engine.open(QString(), 44100, 512));
    EXPECT_EQ(engine.buffer_frames(), 512);
    // Another rate re-opens the device with the same name and buffer size.
    ASSERT_TRUE(engine.play(source_from_document(doc, 0, 400000)));
    EXPECT_EQ(engine.spec_rate(), 48000);
    EXPECT_EQ(engine.buffer_frames(), 512);
    ASSERT_TRUE(poll_until([&] { return engine.position_frames() > 1000; }));
    engine.stop();
    EXPECT_FALSE(engine.is_playing());
    EXPECT_TRUE(engine.is_open());
    const int64_t stopped_at = engine.position_frames();
    EXPECT_GT(stopped_at, 1000);
    EXPECT_EQ(engine.position_frames(), stopped_at) << "the source stays installed after a stop";
    // Stop cleared the meters.
    EXPECT_EQ(engine.take_levels().peaks, (std::vector<double>{0.0, 0.0}));
    engine.close();
    EXPECT_FALSE(engine.is_open());
    EXPECT_EQ(engine.spec_rate(), 0);
    EXPECT_EQ(engine.buffer_frames(), 0);
    engine.close();
    engine.shutdown();
    engine.shutdown();
}

// The first playback's reader is blocked, a second playback starts, and then the old read is let
// go while the new one is installed. If late frames could reach the new playback, they would turn
// up among frames 100000 to 109999.
TEST_F(DiskDriver, PrefetchThatOutlivesItsJoinTouchesOnlyItsOwnPlayback) {
    // Paced, so the second of silence while the reader hangs stays a small file.
    _env.set("SDL_DISKAUDIODELAY", "5");
    AudioEngine engine;
    engine.set_master_gain(1.0);
    const auto doc = document(1, 200000);
    // The first playback's reader hangs inside a prefetch read until released.
    std::atomic<bool> release{false};
    std::atomic<bool> hanging{false};
    PlaybackSource stuck = source_from_document(doc, 0, 200000);
    auto inner = stuck.read_fn;
    // Held through a shared pointer because std::function needs a callable it can copy, and an
    // atomic cannot be copied; copies of the source count their calls together.
    auto calls = std::make_shared<std::atomic<int>>(0);
    stuck.read_fn = [inner, calls, &release, &hanging](int64_t a, int64_t b) {
        // The first six reads go through, so play() can fill its start and return; from the
        // seventh on a read waits. Were play() itself to need a seventh, it would hang, as release
        // is set only after the second play().
        if (++*calls > 6) {
            hanging = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return inner(a, b);
    };
    ASSERT_TRUE(engine.play(stuck));
    ASSERT_TRUE(poll_until([&] { return hanging.load(); }));
    // The next play gives up on the hanging thread after its wait and starts afresh.
    ASSERT_TRUE(engine.play(source_from_document(doc, 100000, 110000)));
    release = true;
    play_out(engine);

    const StereoFrames out = audible_frames(read_floats(out_path()));
    ASSERT_GE(out.left.size(), 10000u);
    // The file may begin with what the first playback got out and the silence after it, in amounts
    // that depend on timing, so only the last 10000 frames are compared.
    const size_t tail = out.left.size() - 10000;
    for (size_t i = 0; i < 10000; ++i) ASSERT_EQ(out.left[tail + i], sample_at(100000 + i, 0)) << i;
}

// Two ranges without frames: start equal to end, and start past end. play() returns false yet
// leaves last_error() empty, so a caller must go by the return value and not take an empty text
// for success.
TEST_F(DiskDriver, EmptyRangeFailsWithoutAnError) {
    AudioEngine engine;
    const auto doc = document(1, 1000);
    EXPECT_FALSE(engine.play(source_from_document(doc, 500, 500)));
    EXPECT_FALSE(engine.play(source_from_document(doc, 800, 200)));
    EXPECT_TRUE(engine.last_error().isEmpty());
    EXPECT_TRUE(engine.is_open()) << "the device was opened for the source's rate";
}

TEST_F(DiskDriver, LevelsFollowTheGain) {
    AudioEngine engine;
    // The gain is kept as a float and 0.8 has no exact binary form, so comparing with the double
    // 0.8 would fail.
    EXPECT_EQ(engine.master_gain(), static_cast<float>(0.8));
    engine.set_master_gain(-1.0);
    EXPECT_EQ(engine.master_gain(), 0.0);
    Levels nothing = engine.take_levels();
    EXPECT_EQ(nothing.peaks, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(nothing.rms, (std::vector<double>{0.0, 0.0}));

    const auto doc = document(2, 20000);
    ASSERT_TRUE(engine.play(source_from_document(doc, 0, 20000)));
    ASSERT_TRUE(poll_until([&] { return !engine.is_playing(); }));
    EXPECT_EQ(engine.take_levels().peaks, (std::vector<double>{0.0, 0.0})) << "gain 0 gives zero levels";

    engine.set_master_gain(1.0);
    ASSERT_TRUE(engine.play(source_from_document(doc, 0, 20000)));
    ASSERT_TRUE(poll_until([&] { return !engine.is_playing(); }));
    // Taken after the playback ran to its end: unlike stop(), a natural end leaves the levels to
    // be read. At gain 1.0 the expected peak is the unscaled sample of frame 4095.
    const Levels levels = engine.take_levels();
    EXPECT_FLOAT_EQ(static_cast<float>(levels.peaks[0]), sample_at(4095, 0));
    EXPECT_FLOAT_EQ(static_cast<float>(levels.peaks[1]), sample_at(4095, 1));
    EXPECT_GT(levels.rms[0], 0.0);
    engine.reset_levels();
    EXPECT_EQ(engine.take_levels().peaks, (std::vector<double>{0.0, 0.0}));
}

TEST_F(DiskDriver, CaptureReturnsTheInputFileExactly) {
    for (int channels : {1, 2}) {
        std::vector<float> input;
        for (int i = 0; i < 6000 * channels; ++i) input.push_back(sample_at(i, 0) - 0.25f);
        write_floats(in_path(), input);
        AudioEngine engine;
        ASSERT_TRUE(engine.open_input(QString(), 44100, channels, 256)) << engine.last_error().toStdString();
        EXPECT_TRUE(engine.input_open());
        EXPECT_EQ(engine.input_channels(), channels);
        std::vector<float> got;  // re-interleaved
        // The last argument drains the input while the condition is polled. read_input() may have
        // no block yet, and the final block may carry got past the size of the input: the driver
        // gives silence once the file is used up, so only the first input.size() values are
        // compared.
        ASSERT_TRUE(poll_until(
            [&] { return got.size() >= input.size(); }, 20.0,
            [&] {
                if (auto block = engine.read_input()) {
                    ASSERT_EQ(block->channels(), channels);
                    for (int64_t f = 0; f < block->frames(); ++f)
                        for (int c = 0; c < channels; ++c) got.push_back(block->at(c, f));
                }
            }));
        for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(got[i], input[i]) << i;
        double peak = 0.0;
        for (float v : got) peak = std::max(peak, std::fabs(static_cast<double>(v)));
        EXPECT_EQ(engine.input_peak(), peak);
        // Holds because the input file is used up: only silence can arrive between the two calls.
        EXPECT_EQ(engine.input_peak(), 0.0) << "asking clears the peak";
        engine.close_input();
        EXPECT_FALSE(engine.input_open());
        EXPECT_FALSE(engine.read_input().has_value());
        engine.shutdown();
    }
}

TEST(AudioEngineDrivers, DummyDriverListsDevicesAndOpens) {
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");
    AudioEngine engine;
    EXPECT_TRUE(engine.is_available());
    EXPECT_TRUE(engine.import_error().isEmpty());
    EXPECT_FALSE(engine.list_output_devices().isEmpty());
    EXPECT_FALSE(engine.input_devices().isEmpty());
    for (const QString& name : engine.list_output_devices()) EXPECT_FALSE(name.isEmpty());
    ASSERT_TRUE(engine.open(engine.list_output_devices().front(), 44100, 1024));
    EXPECT_EQ(engine.device_name(), engine.list_output_devices().front());
    EXPECT_EQ(engine.spec_rate(), 44100);
    EXPECT_FALSE(engine.is_playing());
    EXPECT_EQ(engine.position_frames(), 0);
    engine.close();
    // The rate and the buffer size read 0 after a close, but the name stays.
    EXPECT_EQ(engine.device_name(), engine.list_output_devices().front()) << "kept after close";
    engine.shutdown();
}

TEST(AudioEngineDrivers, UnknownDriverFailsWithAReasonAndNothingBlocks) {
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "no-such-driver");
    AudioEngine engine;
    EXPECT_TRUE(engine.list_output_devices().isEmpty());
    EXPECT_TRUE(engine.input_devices().isEmpty());
    EXPECT_FALSE(engine.open(QString(), 44100, 1024));
    EXPECT_FALSE(engine.last_error().isEmpty());
    EXPECT_FALSE(engine.is_open());

    PlaybackSource source;
    source.read_fn = [](int64_t a, int64_t b) { return Block::zeros(1, b - a); };
    source.channels = 1;
    source.sample_rate = 44100;
    source.end = 1000;
    EXPECT_FALSE(engine.play(source));
    EXPECT_FALSE(engine.open_input(QString(), 44100, 1, 256));
    EXPECT_FALSE(engine.input_open());
    engine.stop();
    engine.shutdown();
}

// The machine's own driver with a device that is not there: the library is present
// but nothing opens (on a machine without sound hardware even the default fails).
// The reason belongs to that failure only: whatever runs next, succeeding or failing
// for a reason of its own, never reports it again.
TEST(AudioEngineDrivers, DeviceThatDoesNotOpenLeavesTheReasonUntilTheNextOperation) {
    // Leaves the engine with an error text and no device, and the environment set to a driver that
    // works. The text must survive the shutdown, or the rows below could not show that their own
    // operation clears it.
    const auto fail_to_open = [](AudioEngine& engine, ScopedEnv& env) {
        env.set("SDL_AUDIODRIVER", "alsa");
        EXPECT_FALSE(engine.open(QStringLiteral("pellisar-no-such-device"), 44100, 1024));
        EXPECT_FALSE(engine.last_error().isEmpty());
        EXPECT_FALSE(engine.is_open());
        engine.shutdown();
        EXPECT_FALSE(engine.last_error().isEmpty()) << "a shutdown is no operation that can fail";
        // After a shutdown the subsystem starts again lazily, here on another driver.
        env.set("SDL_AUDIODRIVER", "dummy");
    };
    PlaybackSource source;
    source.read_fn = [](int64_t a, int64_t b) { return Block::zeros(1, b - a); };
    source.channels = 1;
    source.sample_rate = 44100;
    // Copied before source.end is set, so its end keeps the default and the range stays empty.
    PlaybackSource empty = source;
    source.end = 1000;
    const struct {
        const char* name;
        std::function<bool(AudioEngine&)> then;
        bool succeeds;
    } cases[] = {
        {"open", [](AudioEngine& e) { return e.open(QString(), 44100, 1024); }, true},
        {"play", [&](AudioEngine& e) { return e.play(source); }, true},
        {"play of an empty range", [&](AudioEngine& e) { return e.play(empty); }, false},
        {"open_input", [](AudioEngine& e) { return e.open_input(QString(), 44100, 1, 256); }, true},
        {"device list", [](AudioEngine& e) { return !e.list_output_devices().isEmpty(); }, true},
        {"input device list", [](AudioEngine& e) { return !e.input_devices().isEmpty(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env;
        AudioEngine engine;
        fail_to_open(engine, env);
        EXPECT_EQ(c.then(engine), c.succeeds);
        // Also for the empty range, which fails without a reason: the old text must not pass for
        // its cause.
        EXPECT_TRUE(engine.last_error().isEmpty()) << engine.last_error().toStdString();
        engine.shutdown();
    }
}

TEST(CaptureFrames, OnlyWholeFramesCount) {
    const float data[3] = {0.5f, -0.25f, 0.75f};
    const auto mono = deinterleave_whole_frames(data, 10, 1);  // 2 floats and 2 stray bytes
    ASSERT_TRUE(mono.has_value());
    EXPECT_EQ(mono->channels(), 1);
    EXPECT_EQ(mono->frames(), 2);
    EXPECT_EQ(mono->at(0, 1), -0.25f);
    // 12 bytes are three floats; a stereo frame takes 8 bytes, so the third float is dropped and
    // data[1] becomes the second channel of frame 0.
    const auto stereo = deinterleave_whole_frames(data, 12, 2);
    ASSERT_TRUE(stereo.has_value());
    EXPECT_EQ(stereo->frames(), 1);
    EXPECT_EQ(stereo->at(1, 0), -0.25f);
    // Less than one frame gives no block instead of an empty one: 3 bytes are short of a float, 4
    // bytes short of a stereo pair.
    EXPECT_FALSE(deinterleave_whole_frames(data, 3, 1).has_value());
    EXPECT_FALSE(deinterleave_whole_frames(data, 4, 2).has_value());
    EXPECT_EQ(deinterleave_whole_frames(data, 8, 0)->channels(), 1) << "no channel count counts as one";
}
