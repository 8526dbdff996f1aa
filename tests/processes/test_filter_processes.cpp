// The filter, dynamics and effect appliers through a fake editor: the template's order,
// the log line each writes (pole words, channel lists, stage lists, the length change)
// and the refusals that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "commands/filter_processes.h"
#include "commands/noise_processes.h"
#include "helpers_dsp/decibels.h"
#include "fake_command_host.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"

namespace {

using namespace pellisar;
using commands_test::FakeHost;
using commands_test::Json;

// `channels` rows of a 440 Hz sine at half scale.
WaveDocumentPtr sine_document(int64_t frames, int channels, int64_t rate) {
    // Each row gets the same sine. Its peak of 0.5 is about -6.02 dB, which is where the "peak
    // -6.0" in the expected lines comes from.
    Block samples = Block::zeros(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            samples.row(c)[f] = static_cast<float>(
                0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(f) / static_cast<double>(rate)));
    // The samples are moved into the store, so the local block must not be read after this.
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(samples));
    return std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), rate);
}

// A stereo tone whose channels peak at clearly different levels: the left a 440 Hz sine
// at `left_db`, the right a 660 Hz sine at `right_db` (above 0 dBFS, as a float file may
// hold).
WaveDocumentPtr two_level_document(int64_t frames, double left_db, double right_db) {
    Block samples = Block::zeros(2, frames);
    // At -11 dB the amplitude is about 0.28, and at +1.6 dB about 1.20, which is past full scale
    // and is kept because the samples are floats.
    const double levels[] = {db_to_lin(left_db), db_to_lin(right_db)};
    const double hz[] = {440.0, 660.0};
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < frames; ++f)
            samples.row(c)[f] = static_cast<float>(
                levels[c] * std::sin(2.0 * std::numbers::pi * hz[c] * static_cast<double>(f) / 48000.0));
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(samples));
    return std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), 48000);
}

// Noise Reduction of node 1's frames [0, n) on `channel` alone, with the first half of
// the tone itself captured as the noise to take out.
void reduce_noise_of_channel(FakeHost& h, int channel, int64_t n, double amount) {
    // The order matters: the capture is given no range and works from the document's selection, so
    // the selection covers the noise first and is narrowed to the channel only afterwards.
    WaveDocument& doc = *h.nodes.at(1).doc;
    doc.set_selection(0, n / 2);
    capture_noise_profile(h, 1);
    // The range is left empty on purpose. The frames to process go in as arguments below, and the
    // selection only carries the channel.
    doc.set_selection(0, 0, std::vector<int>{channel});
    _apply_noise_reduction(h, 1, 0, n, Json{{"amount", amount}});
}

// The largest |sample| of row `c`.
double row_peak(const Block& block, int c) {
    float peak = 0.0f;
    for (int64_t f = 0; f < block.frames(); ++f) peak = std::max(peak, std::abs(block.at(c, f)));
    return peak;
}

// Runs each applier on node 1 of a fake host and reads the outcome from the document, the history
// and the host's recorded lines. Tests that go through several cases assign a new FakeHost to
// start clean, and must then open a document again.
class FilterProcesses : public ::testing::Test {
protected:
    // Replaces node 1. The returned reference lasts only as long as something holds that document,
    // so it must be fetched again after the host is reset.
    WaveDocument& open(int64_t frames, int channels = 1, int64_t rate = 48000) {
        host.nodes[1] = CommandNode{1, sine_document(frames, channels, rate), QStringLiteral("tone.wav")};
        return *host.nodes.at(1).doc;
    }
    // Counts the commands in the document's history, so a refused process shows as an unchanged
    // number.
    int steps() const { return static_cast<int>(host.nodes.at(1).doc->edits().commands().size()); }
    // Needs at least one line, since back() on an empty vector is undefined.
    const std::string& last_line() const { return host.lines.back(); }
    // With a start position of 0, rfind can match only at the beginning, so the rest of the text
    // is not scanned.
    static bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
    FakeHost host;
};

TEST_F(FilterProcesses, FilterPassNamesItsPolesAndTheSelectedChannels) {
    struct Case {
        int channels;
        // No value means no channel list is set, and the expected line then names no channel.
        std::optional<std::vector<int>> mask;
        const char* kind;
        const char* poles;
        std::string prefix;
    };
    // Each pole adds 6 dB per octave, so 1 pole reads 6 and 8 poles read 48, with "pole" in the
    // singular for one. A stereo file names its channel L, while with three channels indices 0 and
    // 2 become Ch1 and Ch3, counted from 1.
    const std::vector<Case> cases = {
        {1, std::nullopt, "highpass", "1", "INFO Highpass: 20.0 Hz, 1 pole (6 dB/oct); peak -6.0 \u2192 "},
        {1, std::nullopt, "lowpass", "8", "INFO Lowpass: 16800.0 Hz, 8 poles (48 dB/oct); peak -6.0 \u2192 "},  // 0.35 × the rate
        {2, std::vector<int>{0}, "highpass", "2", "INFO Highpass: 20.0 Hz, 2 poles (12 dB/oct) on L; peak -6.0 "},
        {3, std::vector<int>{0, 2}, "highpass", "2", "INFO Highpass: 20.0 Hz, 2 poles (12 dB/oct) on Ch1+Ch3; peak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        host = FakeHost{};
        WaveDocument& doc = open(4800, c.channels);
        doc.set_selection(0, 0, c.mask);
        // The lowpass is asked for 20000 Hz but its line reports 16800, the limit at a rate of
        // 48000. The limit touches the filter only: the stored settings checked below still hold
        // 20000.
        const Json values = {{"freq", std::string(c.kind) == "highpass" ? 20.0 : 20000.0}, {"poles", c.poles}};
        _apply_filter_pass(host, 1, 0, 4800, QString::fromLatin1(c.kind), values);
        ASSERT_FALSE(host.lines.empty());
        EXPECT_TRUE(starts_with(last_line(), c.prefix)) << last_line();
        // The prefix stops before the resulting peak, which is not pinned here, so the end of the
        // line is checked by itself. The suffix is six characters long.
        EXPECT_EQ(last_line().substr(last_line().size() - 6), " dBFS.");
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(host.settings["process_params"][c.kind], values);
    }
}

// Every process that works on the selected channels, on a stereo file with only its right
// channel selected: the right channel is processed, the left one keeps every sample.
TEST_F(FilterProcesses, EveryChannelMaskedProcessLeavesTheUnselectedChannelAlone) {
    struct Case {
        const char* what;
        std::function<void(FakeHost&)> apply;
    };
    constexpr int64_t n = 12000;  // 250 ms: half of it is enough for a noise profile
    // The settings are strong enough to change a 440 Hz tone that peaks near -6 dB: the highpass
    // sits above the tone and the lowpass below it, the compressor and limiter thresholds lie
    // under the peak, and the gate's threshold lies over it. A setting that left the tone alone
    // would fail the right channel's check.
    const std::vector<Case> cases = {
        {"highpass",
         [](FakeHost& h) { _apply_filter_pass(h, 1, 0, n, "highpass", Json{{"freq", 1000.0}, {"poles", "2"}}); }},
        {"lowpass",
         [](FakeHost& h) { _apply_filter_pass(h, 1, 0, n, "lowpass", Json{{"freq", 200.0}, {"poles", "2"}}); }},
        {"EQ", [](FakeHost& h) { _apply_eq(h, 1, 0, n, Json{{"eq_type", "3-Band"}, {"gain_1", 9.0}}); }},
        {"compressor",
         [](FakeHost& h) { _apply_dynamics(h, 1, 0, n, "compressor", Json{{"threshold_db", -30.0}, {"ratio", 8.0}}); }},
        {"limiter", [](FakeHost& h) { _apply_dynamics(h, 1, 0, n, "limiter", Json{{"threshold_db", -12.0}}); }},
        {"transient", [](FakeHost& h) { _apply_dynamics(h, 1, 0, n, "transient", Json{{"attack_db", 9.0}}); }},
        {"noise gate", [](FakeHost& h) { _apply_dynamics(h, 1, 0, n, "noise_gate", Json{{"threshold_db", 0.0}}); }},
        {"Saturate", [](FakeHost& h) { _apply_saturate(h, 1, 0, n, Json{{"tube", true}, {"soft_clip", true}}); }},
        {"Pitch & Mod", [](FakeHost& h) { _apply_pitch_mod(h, 1, 0, n, Json{{"ring_mod", true}}); }},
        {"Noise Reduction", [](FakeHost& h) { reduce_noise_of_channel(h, 1, n, 1.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = FakeHost{};
        WaveDocument& doc = open(n, 2);
        // Read before the process runs, because the document itself is edited in place.
        const Block before = doc.read(0, n);
        // An empty range with channel 1 alone. The Noise Reduction case sets its selection again
        // inside its helper and ends on the same channel.
        doc.set_selection(0, 0, std::vector<int>{1});
        c.apply(host);
        EXPECT_EQ(steps(), 1) << (host.lines.empty() ? std::string() : last_line());
        const Block after = doc.read(0, n);
        int64_t left_changed = 0;
        int64_t right_changed = 0;
        for (int64_t f = 0; f < n; ++f) {
            // Each comparison adds 0 or 1. It is exact, with no tolerance, so an unselected
            // channel that was merely rewritten with nearly equal samples would also fail.
            left_changed += after.at(0, f) != before.at(0, f);
            right_changed += after.at(1, f) != before.at(1, f);
        }
        EXPECT_EQ(left_changed, 0) << "frames of the unselected left channel changed";
        EXPECT_GT(right_changed, 0) << "the right channel was processed";
    }
}

// Every process whose line gives peaks, on a stereo file with only its quieter left
// channel selected: the line's figures are the left channel's, measured here before and
// after, and the right channel keeps every sample. With the right above full scale no
// line says it clips, since the left does not. The linked detector still hears the
// right: the Limiter lowers the left though the left alone stays under its threshold.
TEST_F(FilterProcesses, ALineOnOneSelectedChannelGivesThatChannelsFigures) {
    using Tail = std::function<std::string(double in, double out)>;
    // One decimal, as in the log lines. The expected text is built from peaks measured on the
    // samples, so both sides must round the same way.
    const auto db = [](double lin) { return QString::asprintf("%.1f", lin_to_db(lin)).toStdString(); };
    const auto peaks = [db](double in, double out) { return "; peak " + db(in) + " \u2192 " + db(out) + " dBFS"; };
    // The peak before is unused, but the parameter stays so that each ending can be called in the
    // same way.
    const auto peak_now = [db](double, double out) { return "; peak now " + db(out) + " dBFS"; };
    struct Case {
        const char* what;
        std::function<void(FakeHost&)> apply;
        Tail tail;                  // how the line ends, from the left's peaks before and after
        bool lowered_by_the_right;  // the left's peak falls through the linked detector alone
    };
    constexpr int64_t n = 12000;  // 250 ms: half of it is enough for a noise profile
    // The endings differ by process: the filters name the channel before the peaks, the dynamics
    // after them, while EQ, Saturate, Pitch & Mod and Noise Reduction are expected to end without
    // a channel. The limiter's threshold of -8 dB lies between the left's -11 and both of the
    // right's levels, so only the right can trigger it.
    const std::vector<Case> cases = {
        {"highpass",
         [](FakeHost& h) { _apply_filter_pass(h, 1, 0, n, "highpass", Json{{"freq", 1000.0}, {"poles", "2"}}); },
         [&](double in, double out) { return " on L" + peaks(in, out) + "."; }, false},
        {"lowpass",
         [](FakeHost& h) { _apply_filter_pass(h, 1, 0, n, "lowpass", Json{{"freq", 300.0}, {"poles", "2"}}); },
         [&](double in, double out) { return " on L" + peaks(in, out) + "."; }, false},
        {"EQ", [](FakeHost& h) { _apply_eq(h, 1, 0, n, Json{{"eq_type", "3-Band"}, {"gain_0", 9.0}}); },
         [&](double in, double out) { return peak_now(in, out) + "."; }, false},
        {"compressor",
         [](FakeHost& h) { _apply_dynamics(h, 1, 0, n, "compressor", Json{{"threshold_db", -30.0}, {"ratio", 8.0}}); },
         [&](double in, double out) { return peak_now(in, out) + " on L."; }, false},
        {"limiter", [](FakeHost& h) { _apply_dynamics(h, 1, 0, n, "limiter", Json{{"threshold_db", -8.0}}); },
         [&](double in, double out) { return peak_now(in, out) + " on L."; }, true},
        {"transient", [](FakeHost& h) { _apply_dynamics(h, 1, 0, n, "transient", Json{{"attack_db", 9.0}}); },
         [&](double in, double out) { return peaks(in, out) + " on L."; }, false},
        {"noise gate",
         [](FakeHost& h) {
             // This threshold lies between the two levels the right is given: -5.3 stays under it
             // and 1.6 goes over.
             _apply_dynamics(h, 1, 0, n, "noise_gate", Json{{"threshold_db", -3.0}, {"floor_db", -12.0}});
         },
         [&](double in, double out) { return peak_now(in, out) + " on L."; }, false},
        {"Saturate", [](FakeHost& h) { _apply_saturate(h, 1, 0, n, Json{{"tube", true}, {"soft_clip", true}}); },
         [](double in, double out) {
             // Saturate reports a change of level and not a peak. The left's peak before is never
             // zero here, so the division is sound.
             return QString::asprintf("; level %+.1f dB.", 20.0 * std::log10(out / in)).toStdString();
         },
         false},
        {"Pitch & Mod", [](FakeHost& h) { _apply_pitch_mod(h, 1, 0, n, Json{{"ring_mod", true}}); },
         [](double, double) { return std::string("Pitch & Mod: Ring Mod."); }, false},
        {"Noise Reduction", [](FakeHost& h) { reduce_noise_of_channel(h, 0, n, 0.5); },
         [&](double in, double out) { return peaks(in, out) + "."; }, false},
    };
    // Both levels are above the limiter's threshold, but only 1.6 is above full scale, where a
    // line that looked at the wrong channel would add its note about clipping and miss the
    // expected ending.
    for (const double right_db : {-5.3, 1.6}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", the right at " + std::to_string(right_db) + " dBFS");
            host = FakeHost{};
            // The fixture's own helper is not used because it gives each channel the same level,
            // which could not show whose peak was reported.
            host.nodes[1] = CommandNode{1, two_level_document(n, -11.0, right_db), QStringLiteral("duo.wav")};
            WaveDocument& doc = *host.nodes.at(1).doc;
            const Block before = doc.read(0, n);
            doc.set_selection(0, 0, std::vector<int>{0});
            c.apply(host);
            ASSERT_EQ(steps(), 1) << (host.lines.empty() ? std::string() : last_line());
            const Block after = doc.read(0, n);
            // Row 0 is the left, the selected channel, so a figure taken from the right or from
            // both channels would not match.
            const std::string tail = c.tail(row_peak(before, 0), row_peak(after, 0));
            const std::string& line = last_line();
            // The length is compared first because the subtraction is unsigned: on a line shorter
            // than the tail it would wrap round and substr would throw.
            EXPECT_TRUE(line.size() > tail.size() && line.substr(line.size() - tail.size()) == tail)
                << line << "\n   does not end with: " << tail;
            int64_t right_changed = 0;
            for (int64_t f = 0; f < n; ++f) right_changed += after.at(1, f) != before.at(1, f);
            EXPECT_EQ(right_changed, 0) << "frames of the unselected right channel changed";
            if (c.lowered_by_the_right) {
                // With the right at -5.3 dB, bringing it down to -8 takes 2.7 dB off both
                // channels, about 0.73 times the left's peak. The factor of 0.9 leaves room for
                // that and still rules out a left that was untouched.
                EXPECT_LT(row_peak(after, 0), row_peak(before, 0) * 0.9);
            }
        }
    }
}

TEST_F(FilterProcesses, TheTemplateRunsInOrderAndTheBusyGuardStoresNothing) {
    open(4800);
    host.busy = true;
    _apply_eq(host, 1, 0, 4800, Json{{"eq_type", "Bracket"}});
    // The guard has to come before the values are remembered, so a busy editor leaves the settings
    // without this key at all. Checking with contains matters, since indexing would create the
    // key.
    EXPECT_FALSE(host.settings.contains("process_params"));
    EXPECT_EQ(steps(), 0);
    host.busy = false;
    _apply_eq(host, 1, 0, 4800, Json{{"eq_type", "Bracket"}});
    // The order is part of the check: playback stops before the job runs, the step is pushed after
    // the job, and the scratch cap comes last. The busy attempt above added nothing to this list.
    EXPECT_EQ(host.actions(), (std::vector<std::string>{"stop playback", "job EQ", "push EQ", "scratch cap"}));
    EXPECT_EQ(host.job_messages, (std::vector<std::string>{"Filtering\u2026"}));
    EXPECT_TRUE(starts_with(last_line(), "INFO EQ (Bracket) applied; peak now -5.5 dBFS.")) << last_line();
    // Node 7 was never added to this host, so the call finds no document and the step count stays
    // at 1.
    _apply_eq(host, 7, 0, 4800, Json{{"eq_type", "Bracket"}});  // the node was closed meanwhile
    EXPECT_EQ(steps(), 1);
}

TEST_F(FilterProcesses, EqRefusesFlatBandsOfItsOwnTypeOnly) {
    open(4800);
    // Slot 4 does not exist under 3-Band, so its 6 dB is ignored and the bands that do count are
    // all at 0.
    _apply_eq(host, 1, 0, 4800, Json{{"eq_type", "3-Band"}, {"gain_4", 6.0}});
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO EQ: every band is at 0 dB \u2014 nothing to do."}));
    EXPECT_EQ(host.settings["process_params"]["eq"]["gain_4"], 6.0);  // remembered though refused
    EXPECT_EQ(steps(), 0);
    // The same gain now belongs to a band of the type, the 10 kHz one, so the EQ runs.
    _apply_eq(host, 1, 0, 4800, Json{{"eq_type", "5-Band"}, {"gain_4", 6.0}});
    EXPECT_EQ(steps(), 1);
    EXPECT_TRUE(starts_with(last_line(), "INFO EQ (5-Band) applied; peak now ")) << last_line();
}

TEST_F(FilterProcesses, DynamicsLinesByKind) {
    open(4800, 2);
    _apply_dynamics(host, 1, 0, 4800, QStringLiteral("transient"), Json{{"attack_db", 3.0}, {"sustain_db", -1.5}});
    EXPECT_TRUE(starts_with(last_line(), "INFO Transient Shaper: attack +3.0 dB, sustain -1.5 dB; peak -6.0 \u2192 "))
        << last_line();
    // From here only the right channel is selected, which is what puts " on R." at the end of the
    // next line.
    host.nodes.at(1).doc->set_selection(0, 0, std::vector<int>{1});
    _apply_dynamics(host, 1, 0, 4800, QStringLiteral("compressor"), Json{{"threshold_db", -20.0}, {"ratio", 4.0}});
    EXPECT_TRUE(starts_with(last_line(), "INFO Compressor: ")) << last_line();
    EXPECT_NE(last_line().find(" dB peak reduction, "), std::string::npos);
    EXPECT_EQ(last_line().substr(last_line().size() - 6), " on R.");
    EXPECT_EQ(steps(), 2);
    // An unknown kind adds no step, even though "eq" is a valid process key elsewhere.
    _apply_dynamics(host, 1, 0, 4800, QStringLiteral("eq"), Json::object());  // not a dynamics kind
    EXPECT_EQ(steps(), 2);
}

// The note a dynamics line ends with when the result's peak is above full scale.
TEST_F(FilterProcesses, ADynamicsLineSaysWhenTheResultClips) {
    struct Case {
        double makeup_db;
        bool clips;
    };
    // The tone's peak of about -6.02 dB is just at the threshold, so there is almost no reduction.
    // Without makeup gain it stays near -6 dB, and 18 dB of makeup lifts it to about +12 dB, far
    // over full scale.
    for (const Case& c : {Case{0.0, false}, Case{18.0, true}}) {
        host = FakeHost{};
        open(4800);
        _apply_dynamics(host, 1, 0, 4800, QStringLiteral("compressor"),
                        Json{{"threshold_db", -6.0}, {"ratio", 2.0}, {"makeup_db", c.makeup_db}});
        ASSERT_EQ(steps(), 1) << c.makeup_db;
        const std::string note = " \u2014 it clips.";
        const std::string& line = last_line();
        // As the subtraction is unsigned, the length test has to come first to keep substr within
        // the line.
        const bool noted = line.size() > note.size() && line.substr(line.size() - note.size()) == note;
        EXPECT_EQ(noted, c.clips) << line;
    }
}

TEST_F(FilterProcesses, SaturateRunsOnATrimAloneAndRefusesNothingTicked) {
    open(4800);
    // Both stages are off and the trim is 0, so there is nothing to do and no step is made.
    _apply_saturate(host, 1, 0, 4800, Json{{"tube", false}, {"soft_clip", false}, {"trim_db", 0.0}});
    EXPECT_EQ(last_line(), "INFO Saturate: nothing is ticked.");
    // The stage keys are missing here and count as not ticked. A trim other than 0 is enough to
    // run, and with no stage in the way the level moves by exactly the trim.
    _apply_saturate(host, 1, 0, 4800, Json{{"trim_db", 3.0}});
    EXPECT_EQ(last_line(), "INFO Saturate: output trim only; level +3.0 dB.");
    _apply_saturate(host, 1, 0, 4800, Json{{"tube", true}, {"soft_clip", true}});
    EXPECT_TRUE(starts_with(last_line(), "INFO Saturate: Tube \u2192 Soft Clip; level ")) << last_line();
    // Two and not three, because the first call was refused.
    EXPECT_EQ(steps(), 2);
}

TEST_F(FilterProcesses, PitchModLogsItsStagesAndTheLengthChange) {
    WaveDocument& doc = open(48000);
    // The semitones are set but tape_pitch is not, so the value alone does nothing.
    _apply_pitch_mod(host, 1, 0, 48000, Json{{"semitones", 12.0}});
    EXPECT_EQ(last_line(), "INFO Pitch & Mod: nothing is ticked.");
    // Twelve semitones are one octave, a factor of 2 in speed, so 48000 frames become 24000 and
    // one second becomes half a second.
    _apply_pitch_mod(host, 1, 0, 48000, Json{{"tape_pitch", true}, {"semitones", 12.0}});
    EXPECT_EQ(doc.frames(), 24000);
    EXPECT_EQ(last_line(), "INFO Pitch & Mod: Tape Pitch; length 0:00:01.000 \u2192 0:00:00.500.");
    // The range has to follow the new length of 24000. These two stages keep the length, so the
    // line carries no note about it.
    _apply_pitch_mod(host, 1, 0, 24000, Json{{"ring_mod", true}, {"unison", true}});
    EXPECT_EQ(last_line(), "INFO Pitch & Mod: Ring Mod \u2192 Unison.");
    EXPECT_EQ(steps(), 2);
}

TEST_F(FilterProcesses, PitchModWhoseTickedStagesChangeNothingIsRefused) {
    open(4800);
    // A ticked stage counts as idle when its own amount is 0. The last case shows that unison
    // needs both its values: 12 cents of detune with a spread of 0 still changes nothing.
    const std::vector<Json> idle = {
        Json{{"tape_pitch", true}, {"semitones", 0.0}},
        Json{{"tape_pitch", true}, {"semitones", 0.0}, {"freq_shift", true}, {"shift_hz", 0.0}, {"ring_mod", true},
             {"ring_hz", 0.0}, {"unison", true}, {"detune_cents", 0.0}},
        Json{{"unison", true}, {"detune_cents", 12.0}, {"spread_pct", 0.0}},
    };
    for (const Json& values : idle) {
        SCOPED_TRACE(values.dump());
        // The host and document are shared by the cases, so the records are cleared each time. The
        // history needs no clearing, since a refusal leaves it empty.
        host.lines.clear();
        host.calls.clear();
        _apply_pitch_mod(host, 1, 0, 4800, values);
        EXPECT_EQ(host.lines,
                  (std::vector<std::string>{"INFO Pitch & Mod: every ticked stage is at 0 \u2014 nothing to do."}));
        // The refusal comes before the first action, so playback is not even stopped.
        EXPECT_EQ(host.actions(), std::vector<std::string>{});
        EXPECT_EQ(steps(), 0);
    }
}

TEST_F(FilterProcesses, KillHissNeedsARateAboveTwiceItsCutoff) {
    // A rate carries frequencies up to half its value. At 36000 that is exactly 18000, so the
    // boundary itself is refused along with 32000, while 44100 reaches 22050 and runs.
    for (const int64_t rate : {32000, 36000}) {
        host = FakeHost{};
        open(4800, 1, rate);
        _apply_kill_hiss(host, 1, 0, 4800);
        EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Kill Hiss: at " + std::to_string(rate) +
                                                        " Hz there is nothing above 18000 Hz to remove."}));
        EXPECT_EQ(steps(), 0);
    }
    host = FakeHost{};
    open(4800, 2, 44100);
    host.nodes.at(1).doc->set_selection(0, 0, std::vector<int>{0});  // every channel all the same
    _apply_kill_hiss(host, 1, 0, 4800);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Kill Hiss: rolled off above 18000 Hz."}));
    // Compares one sample of the unselected second channel with the same tone built afresh. A
    // difference shows that the selection of channel 0 did not limit the process.
    EXPECT_NE(host.nodes.at(1).doc->read(0, 4800).at(1, 100), sine_document(4800, 2, 44100)->read(0, 4800).at(1, 100));
}

TEST_F(FilterProcesses, SymmetrizeReportsItsHeadroomAndItsAdvice) {
    // At 300 Hz the highest frequency is 150, below the 200 Hz the all-pass needs, so the process
    // refuses with a single line.
    open(4800, 1, 300);
    _apply_symmetrize(host, 1, 0, 4800);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Symmetrize Phase: 300 Hz cannot carry a 200 Hz all-pass."}));
    host = FakeHost{};
    // The input is copied out before the process runs, as its peak is needed to work out the
    // expected line.
    const Block in = open(4800).read(0, 4800);
    _apply_symmetrize(host, 1, 0, 4800);
    ASSERT_EQ(host.lines.size(), 2u);
    // Headroom is what the peak gave up: positive when the rotation lowered it.
    const Block out = host.nodes.at(1).doc->read(0, 4800);
    float in_peak = 0.0f;
    float peak = 0.0f;
    for (int64_t f = 0; f < 4800; ++f) {
        in_peak = std::max(in_peak, std::abs(in.at(0, f)));
        peak = std::max(peak, std::abs(out.at(0, f)));
    }
    // Input minus output in dB, so a fall from 0.500 to 0.450 would read as about +0.92 dB.
    const double headroom = lin_to_db(in_peak) - lin_to_db(peak);
    // Without a clear change the printed sign would prove nothing, so the test insists on more
    // than 0.05 dB either way.
    ASSERT_GT(std::abs(headroom), 0.05) << "a rotation that left the peak alone shows no sign";
    EXPECT_EQ(host.lines[0], QString::asprintf("INFO Symmetrize Phase: peak %.3f \u2192 %.3f (%+.2f dB of headroom).",
                                               in_peak, peak, headroom)
                                 .toStdString());
    EXPECT_EQ(host.lines[1], "INFO Symmetrize Phase rotates phase; it suits asymmetric material such as vocals or "
                             "analog synths, and is not recommended on percussive sounds.");
    EXPECT_EQ(host.job_messages, (std::vector<std::string>{"Rotating phase\u2026"}));
}

}  // namespace
