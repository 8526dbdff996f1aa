// The level, fade, trim and format appliers through a fake editor: what each pushes, the
// line it logs, its refusals (which push nothing), the values it stores, and the
// measurements behind Kill DC and Trim Silence.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "commands/level_processes.h"
#include "commands/process_card_entry.h"
#include "fake_command_host.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "operations/level_hearts.h"
#include "process_ui/declarations/level_catalogue.h"

namespace {

using namespace pellisar;
using commands_test::FakeHost;
using commands_test::Json;
using Sample = std::function<float(int channel, int64_t frame)>;

// Runs each applier on a small in-memory document and judges it by what the fake host recorded:
// calls, log lines, stored settings and the samples read back. The helper below fills a document
// from a function of channel and frame, and the fixture's add() registers it as node 1, which the
// appliers then look up by id. A document must therefore be added before an applier runs, and
// again whenever a table test replaces the host. Most documents run at 1000 frames per second, so
// one frame is one millisecond and lengths can be checked by eye.
WaveDocumentPtr document(int64_t frames, int channels, int64_t rate, const Sample& sample) {
    Block samples = Block::zeros(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) samples.row(c)[f] = sample(c, f);
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(samples));
    return std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), rate);
}

// The test framework builds a new fixture for each test, so every test starts with an empty host.
// Tests that loop over a table have to reset it themselves.
class LevelProcesses : public ::testing::Test {
protected:
    // The host's node shares ownership of the document, so the returned reference stays valid
    // until node 1 or the whole host is replaced.
    WaveDocument& add(WaveDocumentPtr doc) {
        host.nodes[1] = CommandNode{1, doc, QStringLiteral("kick.wav"), 0};
        return *doc;
    }
    // Reads one frame through the node's current document, so the value includes the edits applied
    // so far.
    float at(int channel, int64_t frame) { return host.nodes.at(1).doc->read(frame, frame + 1).row(channel)[0]; }
    // Needs at least one logged line, since back() on an empty list is undefined.
    const std::string& last_line() const { return host.lines.back(); }
    // Counts the recorded calls that begin with "push "; rfind with position 0 can match only at
    // the start. An unchanged count is how the tests show that an applier refused.
    int steps() const {
        int n = 0;
        for (const std::string& call : host.calls) n += call.rfind("push ", 0) == 0;
        return n;
    }
    FakeHost host;
};

TEST_F(LevelProcesses, GainPushesALazyGainOnTheSelectedChannelsAndRefusesUnity) {
    WaveDocument& doc = add(document(100, 2, 1000, [](int, int64_t) { return 0.25f; }));
    // A gain this small is not exactly zero but still counts as unity, so the refusal works with a
    // tolerance.
    _apply_gain(host, 1, 0, 100, ProcessValues{{"gain_db", 0.0000001}});
    EXPECT_EQ(last_line(), "INFO Gain: 0.0 dB leaves the audio unchanged.");
    EXPECT_EQ(steps(), 0);
    // Stored before anything else, so the refused value is remembered too.
    EXPECT_DOUBLE_EQ(_process_params(host, GAIN_SPEC)["gain_db"].get<double>(), 0.0000001);

    // Selects the second channel only, over frames 10 up to but not including 20; the checks below
    // probe one frame outside each limit.
    doc.set_selection(10, 20, std::vector<int>{1});
    _apply_gain(host, 1, 10, 20, ProcessValues{{"gain_db", 6.0}});
    EXPECT_EQ(last_line(), "INFO Gain +6.0 dB applied.");
    EXPECT_EQ(doc.edits().commands().back()->label(), "Gain +6.0 dB");
    EXPECT_FLOAT_EQ(at(1, 15), static_cast<float>(0.25 * std::pow(10.0, 6.0 / 20.0)));
    EXPECT_FLOAT_EQ(at(0, 15), 0.25f);  // outside the selected channel
    EXPECT_FLOAT_EQ(at(1, 25), 0.25f);  // outside the range
}

TEST_F(LevelProcesses, NormalizeTable) {
    // Constant levels make each channel's peak equal to its level, so the expected gain can be
    // worked out by hand. No channel list means that no selection is set.
    struct Case {
        const char* what;
        float left, right;  // constant levels
        std::optional<std::vector<int>> channels;
        ProcessValues values;
        std::string line;
        float left_after, right_after;
    };
    // About 0.891, the linear level of -1 dBFS.
    const double minus1 = std::pow(10.0, -1.0 / 20.0);
    // Ceiling only lowers, and 0.7 is already under 0.891. Set to brings 1.0 down to 0.891, and
    // linked channels share that gain, so 0.5 becomes about 0.446. Per channel, 0.5 needs +6.02 dB
    // to reach 1.0, while the unselected channel is reported with +0.00. Silence has no peak to
    // scale from and is refused.
    const Case cases[] = {
        {"ceiling already below", 0.7f, 0.5f, std::nullopt,
         {{"target_db", -1.0}, {"mode", "Ceiling"}, {"per_channel", false}},
         "INFO Normalize: already at or below -1.0 dBFS — nothing to do.", 0.7f, 0.5f},
        {"set to lowers a full-scale peak", 1.0f, 0.5f, std::nullopt,
         {{"target_db", -1.0}, {"mode", "Set to"}, {"per_channel", false}},
         "INFO Normalized to -1.0 dBFS (Set to, linked): -1.00 dB", static_cast<float>(minus1),
         static_cast<float>(0.5 * minus1)},
        {"per channel on the left alone", 0.5f, 0.25f, std::vector<int>{0},
         {{"target_db", 0.0}, {"mode", "Set to"}, {"per_channel", true}},
         "INFO Normalized to 0.0 dBFS (Set to, per channel): ch1 +6.02 dB, ch2 +0.00 dB", 1.0f, 0.25f},
        {"silent range", 0.0f, 0.0f, std::nullopt, {{"target_db", 0.0}}, "INFO Normalize: the range is silent.", 0.0f,
         0.0f},
        {"silent selected channel", 0.5f, 0.0f, std::vector<int>{1}, {{"target_db", 0.0}},
         "INFO Normalize: the selected channel is silent.", 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        // Drops the lines and calls of the previous case, so that the job check below cannot be
        // met by an older entry.
        host = FakeHost();
        WaveDocument& doc = add(document(50, 2, 1000, [&c](int ch, int64_t) { return ch == 0 ? c.left : c.right; }));
        if (c.channels) doc.set_selection(0, 50, c.channels);
        _apply_normalize(host, 1, 0, 50, c.values);
        EXPECT_EQ(last_line(), c.line) << c.what;
        EXPECT_FLOAT_EQ(at(0, 7), c.left_after) << c.what;
        EXPECT_FLOAT_EQ(at(1, 7), c.right_after) << c.what;
        // Holds for the refused cases as well: the peak is measured inside the job, and only then
        // is it known whether there is anything to do.
        EXPECT_EQ(std::find(host.calls.begin(), host.calls.end(), "job Normalize") != host.calls.end(), true) << c.what;
    }
}

TEST_F(LevelProcesses, KillDcRemovesTheMeasuredOffsetOfTheSelectedChannelOnly) {
    // The alternating halves cancel over an even number of frames, which leaves the added constant
    // as the mean. 0.125 and 0.25 are exact in binary, so the logged digits are exact too.
    WaveDocument& doc = add(document(40, 2, 1000, [](int ch, int64_t f) {
        return (f % 2 ? 0.5f : -0.5f) + (ch == 0 ? 0.125f : 0.25f);
    }));
    doc.set_selection(0, 40, std::vector<int>{0});
    _apply_kill_dc(host, 1, 0, 40);
    // The line lists both channels, with zero for the one that is not selected.
    EXPECT_EQ(last_line(), "INFO Kill DC: removed an offset of ch1 +0.125000, ch2 +0.000000.");
    // Frame 1 held 0.5 + 0.125 and loses the 0.125; the other channel keeps its 0.5 + 0.25.
    EXPECT_FLOAT_EQ(at(0, 1), 0.5f);
    EXPECT_FLOAT_EQ(at(1, 1), 0.75f);

    host = FakeHost();
    add(document(40, 1, 1000, [](int, int64_t f) { return f % 2 ? 0.5f : -0.5f; }));
    _apply_kill_dc(host, 1, 0, 40);
    EXPECT_EQ(last_line(), "INFO Kill DC: no measurable offset in this range.");
    EXPECT_EQ(steps(), 0);
}

TEST_F(LevelProcesses, ScanMeansKeepsASmallOffsetOverManyChunksInDoublePrecision) {
    // Two full chunks and a short third one, so the sums have to carry across chunk borders and
    // the mean has to divide by the true frame count.
    const int64_t frames = 2 * EDIT_CHUNK_FRAMES + 17;
    const Sample sample = [](int, int64_t f) { return (f % 2 ? 0.9f : -0.9f) + 1e-6f; };
    const WaveDocumentPtr doc = document(frames, 1, 48000, sample);
    // The reference adds the same rounded float samples in higher precision. Writing 1e-6 would be
    // wrong: the frame count is odd, so one -0.9 is left without a partner.
    long double sum = 0.0L;
    for (int64_t f = 0; f < frames; ++f) sum += sample(0, f);
    const double expected = static_cast<double>(sum / static_cast<long double>(frames));
    EXPECT_NEAR(scan_means(*doc, 0, frames)[0], expected, 1e-12);
    // An empty range gives zero for the channel instead of a division by zero.
    EXPECT_EQ(scan_means(*doc, 5, 5), std::vector<double>{0.0});
}

TEST_F(LevelProcesses, TimedFadesFadeTheirEndOfTheRangeAndSayHowLong) {
    WaveDocument& doc = add(document(1000, 1, 1000, [](int, int64_t) { return 1.0f; }));
    // 250 ms at this rate is 250 frames, so the curve runs from 0 at frame 0 to full level at
    // frame 249, and later frames are untouched.
    _apply_timed_fade(host, 1, 0, 1000, FadeDirection::In, FADE_IN_SPEC,
                      ProcessValues{{"shape", "S-Curve"}, {"unit", "Time"}, {"length", 250}});
    EXPECT_EQ(last_line(), "INFO Fade In: s-curve over 0:00:00.250 (250 frames)");
    EXPECT_FLOAT_EQ(at(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(at(0, 249), 1.0f);
    EXPECT_FLOAT_EQ(at(0, 600), 1.0f);

    // 5000 ms is more than the 500 frames of the range, so the fade is cut to the range and the
    // line says so. It reaches zero on frame 999, and frame 499 lies just before it.
    _apply_timed_fade(host, 1, 500, 1000, FadeDirection::Out, FADE_OUT_SPEC,
                      ProcessValues{{"shape", "Linear"}, {"unit", "Time"}, {"length", 5000}});
    EXPECT_EQ(last_line(), "INFO Fade Out: linear over 0:00:00.500 (500 frames) — the whole range");
    EXPECT_FLOAT_EQ(at(0, 999), 0.0f);
    EXPECT_FLOAT_EQ(at(0, 499), 1.0f);

    // The two fades above have already pushed, so the refusal is measured against this count and
    // not against zero.
    const int before = steps();
    _apply_timed_fade(host, 1, 10, 10, FadeDirection::In, FADE_IN_SPEC, FADE_IN_SPEC.defaults());
    EXPECT_EQ(last_line(), "INFO Fade In: nothing to fade.");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(doc.frames(), 1000);
}

TEST_F(LevelProcesses, FadeLengthsAndTheirUnitConversion) {
    const WaveDocumentPtr doc = document(2000, 1, 1000, [](int, int64_t) { return 0.0f; });  // 2 s
    // The converter is tied to the range it was made for: with 2000 frames lasting 2000 ms, 500 ms
    // is 25 percent.
    const ValueConverter convert = _fade_length_converter(*doc, 0, 2000);
    EXPECT_DOUBLE_EQ(convert(500, "Time", "Percent"), 25.0);
    EXPECT_DOUBLE_EQ(convert(25, "Percent", "Time"), 500.0);
    EXPECT_DOUBLE_EQ(convert(300, "Time", "Time"), 300.0);
    // 1 ms of 2000 is 0.05 percent, below the smallest length the Percent unit allows.
    EXPECT_DOUBLE_EQ(convert(1, "Time", "Percent"), 1.0);  // clamped up to 1 %
    // A Percent length of 1 on a 50-frame span is one frame; never more than the span.
    EXPECT_EQ(_fade_frames(ProcessValues{{"unit", "Percent"}, {"length", 1}}, *doc, 50), 1);
    EXPECT_EQ(_fade_frames(ProcessValues{{"unit", "Time"}, {"length", 9000}}, *doc, 50), 50);
}

TEST_F(LevelProcesses, ExactTrimTable) {
    struct Case {
        ProcessValues values;
        std::string line;
        int64_t frames_after;
    };
    // Keeping 5000 ms of a one-second file removes nothing. 600 and 400 samples would each leave
    // audio, but together they take all 1000 frames, so it is the sum that has to be checked. 100
    // and 50 leave 850.
    const Case cases[] = {
        {{{"mode", "To length"}, {"unit", "Milliseconds"}, {"length", 5000.0}}, "INFO Trim: nothing to remove.", 1000},
        {{{"mode", "From start"}, {"unit", "Samples"}, {"start", 1000}},
         "WARN Trim: that would remove the whole file (0:00:01.000 long). Nothing changed.", 1000},
        {{{"mode", "From both ends"}, {"unit", "Samples"}, {"start", 600}, {"end", 400}},
         "WARN Trim: that would remove the whole file (0:00:01.000 long). Nothing changed.", 1000},
        {{{"mode", "From end"}, {"unit", "Milliseconds"}, {"end", 250.0}},
         "INFO Trim (from end): removed 0:00:00.250; the file is now 0:00:00.750.", 750},
        {{{"mode", "From both ends"}, {"unit", "Samples"}, {"start", 100}, {"end", 50}},
         "INFO Trim (from both ends): removed 0:00:00.150; the file is now 0:00:00.850.", 850},
    };
    for (const Case& c : cases) {
        host = FakeHost();
        // Each sample holds its own frame number, so the first surviving sample tells where the
        // cut was made.
        WaveDocument& doc = add(document(1000, 1, 1000, [](int, int64_t f) { return static_cast<float>(f); }));
        _apply_trim_exact(host, 1, c.values);
        EXPECT_EQ(last_line(), c.line);
        EXPECT_EQ(doc.frames(), c.frames_after) << c.line;
    }
    EXPECT_FLOAT_EQ(at(0, 0), 100.0f);  // the last case kept [100, 950)
    EXPECT_TRUE(host.settings.empty());  // the exact Trim stores nothing
}

TEST_F(LevelProcesses, TrimAmountsAndTheirUnitConversion) {
    // Only the rate matters to the converter: the 10 frames here do not limit the 48000 samples it
    // returns below.
    const WaveDocumentPtr doc = document(10, 1, 48000, [](int, int64_t) { return 0.0f; });
    const ValueConverter convert = _trim_converter(*doc);
    EXPECT_DOUBLE_EQ(convert(1000.0, "Milliseconds", "Samples"), 48000.0);
    EXPECT_DOUBLE_EQ(convert(24000.0, "Samples", "Milliseconds"), 500.0);
    // 48 frames per millisecond times 1.5 is 72.
    EXPECT_EQ(_trim_amount_frames(1.5, "Milliseconds", 48000), 72);
    EXPECT_EQ(_trim_amount_frames(-3.0, "Samples", 48000), 0);
    // Turning a NaN into an integer is undefined in C++, so it has to be caught beforehand; like a
    // negative amount, it trims nothing.
    EXPECT_EQ(_trim_amount_frames(std::nan(""), "Samples", 48000), 0);
}

TEST_F(LevelProcesses, TrimSilenceTable) {
    // 100 silent frames, 300 loud ones, 100 quiet ones (-40 dBFS).
    const Sample shape = [](int, int64_t f) { return f < 100 ? 0.0f : f < 400 ? 0.5f : 0.01f; };
    struct Case {
        ProcessValues values;
        std::string line;
        int64_t frames_after;
    };
    // -60 dBFS is a level of 0.001 and -30 dBFS about 0.032, so the quiet tail at 0.01 is silence
    // only under the second. At -1 dBFS, about 0.891, even the loud part counts as silence; the
    // applier then leaves the file whole instead of emptying it.
    const Case cases[] = {
        {{{"trim_start", true}, {"trim_end", true}, {"start_threshold_db", -60.0}, {"end_threshold_db", -30.0}},
         "INFO Trim Silence: removed 0:00:00.100 from the start below -60.0 dBFS and 0:00:00.100 from the end below "
         "-30.0 dBFS.",
         300},
        {{{"trim_start", false}, {"trim_end", true}, {"end_threshold_db", -30.0}},
         "INFO Trim Silence: removed 0:00:00.100 from the end below -30.0 dBFS.", 400},
        {{{"trim_start", false}, {"trim_end", false}}, "INFO Trim Silence: neither end selected.", 500},
        {{{"trim_start", true}, {"trim_end", true}, {"start_threshold_db", -1.0}, {"end_threshold_db", -1.0}},
         "INFO Trim Silence: nothing in this range rises above -1.0 / -1.0 dBFS — nothing trimmed.", 500},
    };
    for (const Case& c : cases) {
        host = FakeHost();
        WaveDocument& doc = add(document(500, 1, 1000, shape));
        _apply_trim_silence(host, 1, 0, 500, c.values);
        EXPECT_EQ(last_line(), c.line);
        EXPECT_EQ(doc.frames(), c.frames_after) << c.line;
    }
    host = FakeHost();
    // Loud from the first frame to the last, so both searches stop at once and nothing is pushed.
    add(document(500, 1, 1000, [](int, int64_t) { return 0.5f; }));
    _apply_trim_silence(host, 1, 0, 500, TRIM_SILENCE_SPEC.defaults());
    EXPECT_EQ(last_line(), "INFO Trim Silence: no silence to remove at either end.");
    EXPECT_EQ(steps(), 0);
}

TEST_F(LevelProcesses, TheEdgeSearchCountsAFrameAtTheThresholdAsSilence) {
    // The loud frame is negative and on one channel, so the search has to use absolute values and
    // to accept a frame as sound when a single channel is loud.
    const WaveDocumentPtr doc = document(10, 2, 1000, [](int ch, int64_t f) {
        if (f == 3) return ch == 1 ? -0.5f : 0.0f;  // loud on one channel only
        if (f == 6) return 0.25f;                    // exactly at the end threshold
        return 0.0f;
    });
    // The thresholds are linear levels here, not decibels. Frame 3 is the first above 0.1. From
    // the end, frame 6 equals 0.25 without exceeding it, so the search goes back to frame 3, and
    // the exclusive end is 4.
    const auto bounds = scan_trim_bounds(*doc, 0, 10, 0.1, 0.25, true, true);
    // Stops here if no bounds were found, because the next line dereferences the optional.
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, (std::pair<int64_t, int64_t>(3, 4)));
    // Only frames above the start threshold lie at or below the end one: nothing.
    EXPECT_FALSE(scan_trim_bounds(*doc, 4, 10, 0.1, 0.3, true, true));
    // An end search alone keeps the range's start.
    EXPECT_EQ(*scan_trim_bounds(*doc, 0, 10, 0.1, 0.1, false, true), (std::pair<int64_t, int64_t>(0, 7)));
}

TEST_F(LevelProcesses, ConvertChangesTheFormatOrSaysItAlreadyIsInIt) {
    WaveDocument& doc = add(document(480, 1, 48000, [](int, int64_t f) { return static_cast<float>(f % 7) / 8.0f; }));
    // The format is changed on a copy and handed back through set_format, which gives the file a
    // known 16-bit format that "Keep" can be compared with.
    WavFormat fmt = doc.fmt();
    fmt.sample_rate = 48000;
    fmt.channels = 1;
    fmt.bit_depth = 16;
    fmt.is_float = false;
    doc.set_format(fmt);
    _apply_convert(host, 1, ProcessValues{{"sample_rate", "Keep"}, {"bit_depth", "Keep"}, {"dither", true}});
    EXPECT_EQ(last_line(), "INFO Convert: the file is already in that format.");
    EXPECT_EQ(steps(), 0);

    // Only the depth changes, so the frame count has to stay at 480, which is 10 ms at 48000.
    _apply_convert(host, 1, ProcessValues{{"sample_rate", "Keep"}, {"bit_depth", "24-bit"}, {"dither", true}});
    EXPECT_EQ(doc.fmt().bit_depth, 24);
    EXPECT_EQ(doc.frames(), 480);
    // The header refresh for node 1 has to be the last recorded call, so that it comes after the
    // format has changed.
    EXPECT_EQ(host.calls.back(), "header 1");
    EXPECT_NE(last_line().find(" — now 480 frames (0:00:00.010)."), std::string::npos) << last_line();

    // Half the rate needs half the frames for the same 10 ms. The dither value is left out, and
    // the conversion has to work without it.
    _apply_convert(host, 1, ProcessValues{{"sample_rate", "24000"}, {"bit_depth", "Keep"}});
    EXPECT_EQ(doc.sample_rate(), 24000);
    EXPECT_EQ(doc.frames(), 240);
}

TEST_F(LevelProcesses, AppliersOfAClosedNodeOrABusyEditorDoNothing) {
    // Node 9 is never added, which stands for a node closed before its applier runs. The calls
    // must return without a log line or a push.
    const std::vector<std::function<void()>> appliers = {
        [&] { _apply_gain(host, 9, 0, 10, GAIN_SPEC.defaults()); },
        [&] { _apply_normalize(host, 9, 0, 10, NORMALIZE_SPEC.defaults()); },
        [&] { _apply_kill_dc(host, 9, 0, 10); },
        [&] { _apply_trim_exact(host, 9, ProcessValues::object()); },
        [&] { _apply_trim_silence(host, 9, 0, 10, TRIM_SILENCE_SPEC.defaults()); },
        [&] { _apply_convert(host, 9, CONVERT_SPEC.defaults()); },
    };
    for (const auto& apply : appliers) apply();
    EXPECT_TRUE(host.lines.empty());
    EXPECT_EQ(steps(), 0);

    // Node 1 now exists, so the busy flag is the only reason left for the next two appliers to
    // refuse.
    add(document(100, 1, 1000, [](int, int64_t) { return 0.5f; }));
    host.busy = true;
    _apply_normalize(host, 1, 0, 100, NORMALIZE_SPEC.defaults());
    _apply_convert(host, 1, ProcessValues{{"bit_depth", "8-bit"}});
    EXPECT_EQ(steps(), 0);
    // Refused before storing (only Gain stores before its guard, as the closed node showed).
    const Json stored = host.settings.value("process_params", Json::object());
    EXPECT_TRUE(stored.contains("gain"));
    EXPECT_FALSE(stored.contains("normalize"));
    EXPECT_FALSE(stored.contains("convert"));
}

}  // namespace
