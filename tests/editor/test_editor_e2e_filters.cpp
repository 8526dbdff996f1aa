// The filter, dynamics and effect processes end to end: each opened from its command
// key over a fixture, its card answered with Apply, the deferred apply and its modal job
// awaited; the audio equals the core planner's for the same values, the log line is the
// process's and the edit is one undo step.
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

#include "canvas/wave_canvas.h"
#include "commands/command_host.h"
#include "editor_e2e_support.h"
#include "nodes/plans/plan_dynamics.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/plans/plan_pitch_mod.h"
#include "nodes/plans/plan_saturate.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "ir_picker/ir_picker.h"
#include "nodes/plans/plan_convolution.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "waveform/waveform_item.h"
#include "process_ui/declarations/filter_catalogue.h"
#include "operations/catalogue.h"
#include "watched_fifo.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

using pellisar::ProcessValues;
using pellisar::WaveDocument;
using Planner = std::function<pellisar::EditCommandPtr(const WaveDocument&, int64_t, int64_t, const ProcessValues&)>;

// Holds the steps the tests share: `open` brings a file in and records its node, and the card
// helpers then send their commands to that node, so `open` has to come first.
class FiltersEndToEnd : public EditorEndToEnd {
protected:
    // Opening a second file moves `node` on to it, so later commands reach the newer file, while a
    // reference returned earlier still names the older document.
    WaveDocument& open(const QString& name) {
        node = open_through_dialog(files, name);
        return *probe(tool).registry().nodes().at(node).doc;
    }
    pellisar::OverlayPrompt* shown_card() const { return shown_prompt(tool->window()); }
    // Gives the node's Convolution command; the picker of the card it shows, or null.
    pellisar::IrPicker* open_convolution_card() {
        // The card is looked up straight after the emit, with no wait, so the command has to show
        // it before the signal returns.
        emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("convolution"));
        pellisar::OverlayPrompt* card = shown_card();
        return card ? card->findChild<pellisar::IrPicker*>() : nullptr;
    }
    // Gives the command `key`, answers its card with Apply and waits for a line that
    // starts with "INFO {prefix}"; returns that line (empty when none came).
    std::string apply_through_card(const QString& key, const std::string& prefix) {
        // Values meant for the card must be stored with `remember` before this emit, because the
        // card reads them as it opens.
        emit probe(tool).canvas()->node_edit_requested(node, key);
        pellisar::OverlayPrompt* card = shown_card();
        // A missing card is recorded as a failure and gives an empty string, so the caller's own
        // check on the line fails too instead of a null card being used.
        if (!card || !card->primary_button()) {
            ADD_FAILURE() << "no card for " << key.toStdString();
            return {};
        }
        EXPECT_EQ(card->primary_button()->text(), "APPLY");
        card->primary_button()->click();
        std::string line;
        // The apply is deferred and runs as a job, so its line arrives some time after the click.
        // The loop has no break, so the last matching line wins. A line with this prefix that is
        // already in the log would end the wait at once, so each use needs a prefix that is new to
        // the test.
        wait_until([&] {
            for (const std::string& l : harness.lines())
                if (l.rfind("INFO " + prefix, 0) == 0) line = l;
            return !line.empty();
        });
        // The result of the wait is not checked here: a timeout shows up as an empty line, which
        // the caller has to test.
        return line;
    }
    void remember(const std::string& key, const ProcessValues& values) {
        // Wraps the values in an outer map keyed by process, the form in which "process_params"
        // keeps them.
        probe(tool).command_host()._set_setting("process_params", ProcessValues{{key, values}});
    }
    int node = 0;
};

// Exactly the same samples in the same shape.
bool same(const pellisar::Block& x, const pellisar::Block& y) {
    // The shape is compared first, so the loops below index both blocks within the same bounds.
    // The sample comparison has no tolerance: one differing bit of value in one frame is enough to
    // fail.
    if (x.channels() != y.channels() || x.frames() != y.frames()) return false;
    for (int64_t c = 0; c < x.channels(); ++c)
        for (int64_t f = 0; f < x.frames(); ++f)
            if (x.at(c, f) != y.at(c, f)) return false;
    return true;
}

// One process to run through its card and then through its planner, which must give identical
// audio.
struct Case {
    const char* key;
    ProcessValues values;  // what the card opens on (stored as its last-used values)
    std::string line;      // the log line's start, after "INFO "
    Planner planner;       // the core planner, given the card's whole values map
};

// Builds a planner for one of the processes that share `plan_dynamics`. The lambda keeps the two
// pointers, not copies of the text, so pass string literals or something else that outlives it.
Planner dynamics(const char* kind, const char* label) {
    return [kind, label](const WaveDocument& d, int64_t a, int64_t b, const ProcessValues& v) {
        return pellisar::plan_dynamics(d, a, b, kind, v, label);
    };
}

// The values name just the settings a case cares about; the test fills in the rest through the
// spec's `coerce`. Each line stops before the first figure that depends on the audio, except where
// the figure follows from the settings.
std::vector<Case> cases() {
    using namespace pellisar;
    return {
        {"highpass", {{"freq", 200.0}, {"poles", "1"}}, "Highpass: 200.0 Hz, 1 pole (6 dB/oct); peak ",
         [](const WaveDocument& d, int64_t a, int64_t b, const ProcessValues& v) {
             return plan_filter_pass(d, a, b, "highpass", v, "Highpass");
         }},
        {"lowpass", {{"freq", 2000.0}, {"poles", "8"}}, "Lowpass: 2000.0 Hz, 8 poles (48 dB/oct); peak ",
         [](const WaveDocument& d, int64_t a, int64_t b, const ProcessValues& v) {
             return plan_filter_pass(d, a, b, "lowpass", v, "Lowpass");
         }},
        {"eq", {{"eq_type", "5-Band"}, {"gain_1", 6.0}, {"gain_3", -3.0}}, "EQ (5-Band) applied; peak now ",
         [](const WaveDocument& d, int64_t a, int64_t b, ProcessValues v) {
             // This lambda takes its map by value, unlike its neighbours, so replacing the entry
             // leaves the caller's map as it was.
             v["eq_type"] = 1;  // the planner takes the type's index
             return plan_eq(d, a, b, v, "EQ");
         }},
        {"compressor", {{"threshold_db", -24.0}, {"ratio", 8.0}, {"detect", "RMS"}}, "Compressor: ",
         dynamics("compressor", "Compressor")},
        {"limiter", {{"threshold_db", -12.0}, {"ceiling_db", -3.0}}, "Limiter: ", dynamics("limiter", "Limiter")},
        {"transient", {{"attack_db", 6.0}, {"sustain_db", -3.0}},
         "Transient Shaper: attack +6.0 dB, sustain -3.0 dB; peak ", dynamics("transient", "Transient Shaper")},
        {"noise_gate", {{"threshold_db", -20.0}, {"hold_ms", 0.0}}, "Noise Gate: ",
         dynamics("noise_gate", "Noise Gate")},
        {"saturate", {{"tube", true}, {"soft_clip", true}, {"trim_db", -2.0}}, "Saturate: Tube \u2192 Soft Clip; level ",
         [](const WaveDocument& d, int64_t a, int64_t b, const ProcessValues& v) {
             return plan_saturate(d, a, b, v, "Saturate");
         }},
        {"pitch_mod", {{"tape_pitch", true}, {"semitones", -12.0}, {"ring_mod", true}},
         "Pitch & Mod: Tape Pitch \u2192 Ring Mod; length 0:00:00.500 \u2192 0:00:01.000.",
         [](const WaveDocument& d, int64_t a, int64_t b, const ProcessValues& v) {
             return plan_pitch_mod(d, a, b, v, "Pitch & Mod");
         }},
    };
}

// All cases run over one open document. Each applies through the card, undoes, pushes the
// planner's own edit, compares and undoes again, so the next case starts from the original audio.
TEST_F(FiltersEndToEnd, EachProcessThroughItsCardMatchesItsPlannerInOneUndoStep) {
    // 24000 frames at 48000 Hz last 0.5 s, the starting length in the Pitch & Mod line; an octave
    // down on tape halves the speed and doubles that to 1 s.
    write_stereo_wav(files / "pad.wav", 24000);
    WaveDocument& doc = open(QStringLiteral("pad.wav"));
    const pellisar::Block original = doc.read(0, doc.frames());
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.key);
        const pellisar::ProcessSpec* spec = pellisar::find_process_spec(c.key);
        ASSERT_NE(spec, nullptr);
        // Has to come before the command, since the card takes its opening values from here.
        remember(c.key, c.values);
        const std::string line = apply_through_card(QString::fromLatin1(c.key), c.line);
        // An assertion ends the whole test, not just this case: without the edit, the steps below
        // would undo something that is not there.
        ASSERT_FALSE(line.empty()) << "no line starting " << c.line;
        // The wait matched the start of the line alone; this checks that the message also runs to
        // its full stop.
        EXPECT_EQ(line.back(), '.');
        // Stays at one from case to case because each earlier edit was undone, and a new edit must
        // take the place of the undone one instead of adding to it.
        ASSERT_EQ(doc.edits().commands().size(), 1u);
        EXPECT_EQ(doc.edits().commands().back()->label(), spec->title);
        const pellisar::Block applied = doc.read(0, doc.frames());

        // Undone before the planner runs, so that the planner works on the same input as the card
        // did.
        doc.edits().undo(doc);
        EXPECT_FALSE(doc.edits().can_undo());
        // Pitch & Mod changes the length, so undo has to bring back the frame count as well as the
        // samples.
        ASSERT_EQ(doc.frames(), original.frames());
        EXPECT_TRUE(same(doc.read(0, doc.frames()), original));

        // Completes the partial values the way the card does, so the planner is given a full map
        // with the settings the card applied.
        const ProcessValues card_values = spec->coerce(c.values);
        doc.edits().push(c.planner(doc, 0, doc.frames(), card_values), doc);
        EXPECT_TRUE(same(doc.read(0, doc.frames()), applied));
        doc.edits().undo(doc);
    }
}

// The largest |sample| of row `c` over [a, b).
double row_peak(const pellisar::Block& block, int c, int64_t a, int64_t b) {
    // An empty range leaves this at 0, whose logarithm is not finite, so a caller that converts to
    // decibels needs a range with sound in it.
    float peak = 0.0f;
    for (int64_t f = a; f < b; ++f) peak = std::max(peak, std::abs(block.at(c, f)));
    return peak;
}

// Shows that the limiter's detector listens to both channels while its gain reaches just the
// selected one, and that the logged peak is that channel's.
TEST_F(FiltersEndToEnd, TheLimiterOnTheLeftChannelOfAStereoFileLogsTheLeftsPeak) {
    // The left a 440 Hz sine at -11 dBFS, the right a 660 Hz sine at -5.3 dBFS: only the
    // right crosses the Limiter's -6 dBFS threshold.
    write_pcm16_file(files / "duo.wav", 24000, 2, 48000, [](int64_t i, int c) {
        // Decibels to amplitude: -11 dB gives about 0.282 of full scale and -5.3 dB about 0.543,
        // either side of the threshold at about 0.501.
        const double level = std::pow(10.0, (c == 0 ? -11.0 : -5.3) / 20.0);
        const double phase = 2.0 * std::numbers::pi * (c == 0 ? 440.0 : 660.0) * static_cast<double>(i) / 48000.0;
        return static_cast<int16_t>(std::nearbyint(32767.0 * level * std::sin(phase)));
    });
    WaveDocument& doc = open(QStringLiteral("duo.wav"));
    const pellisar::Block before = doc.read(0, doc.frames());

    // A drag along the upper lane selects the left channel only.
    pellisar::WaveformItem* waveform = probe(tool).registry().nodes().at(node).item->waveform();
    // Walks down the item a unit at a time until a height maps to channel 0 alone, so the test
    // does not depend on the lane layout.
    std::optional<double> left_lane;
    for (double y = 0.0; y < waveform->boundingRect().height() && !left_lane; y += 1.0)
        if (waveform->channels_at_y(y) == std::vector<int>{0}) left_lane = y;
    ASSERT_TRUE(left_lane);
    // The drag spans 19200 frames, from 2400 to 21600. Positions go through item coordinates, so
    // the test reads back the range that was really selected and asks just that it is longer than
    // 12000.
    send_waveform_mouse(waveform, QEvent::GraphicsSceneMousePress, {waveform->x_at_frame(2400), *left_lane});
    send_waveform_mouse(waveform, QEvent::GraphicsSceneMouseMove, {waveform->x_at_frame(12000), *left_lane});
    send_waveform_mouse(waveform, QEvent::GraphicsSceneMouseRelease, {waveform->x_at_frame(21600), *left_lane});
    ASSERT_EQ(doc.selected_channels(), std::vector<int>{0});
    const pellisar::FrameRange range = doc.selection();
    ASSERT_GT(range.length(), 12000);

    const std::string line = apply_through_card(QStringLiteral("limiter"), "Limiter: ");
    ASSERT_EQ(doc.edits().commands().size(), 1u);
    const pellisar::Block after = doc.read(0, doc.frames());
    // Measured over the selection, not the file: the left outside it is unprocessed and could hide
    // the reduced peak.
    const double left_out = row_peak(after, 0, range.start, range.end);
    // The left alone never reaches the threshold, so a lower peak can come only from gain
    // reduction set off by the right.
    EXPECT_LT(left_out, row_peak(before, 0, range.start, range.end)) << "the linked detector hears the right";
    // Rebuilds the end of the log line from the audio itself; a peak of 0.25, for example, would
    // print as -12.0 dBFS.
    const std::string tail = QString::asprintf("; peak now %.1f dBFS on L.", 20.0 * std::log10(left_out)).toStdString();
    // The length is tested first because the subtraction is unsigned and would wrap on a line
    // shorter than the tail.
    EXPECT_TRUE(line.size() > tail.size() && line.substr(line.size() - tail.size()) == tail)
        << line << "\n   does not end with: " << tail;
    // The right drives the detector but is not selected, so it must come through unchanged in each
    // frame, inside the range and out.
    for (int64_t f = 0; f < doc.frames(); ++f) ASSERT_EQ(after.at(1, f), before.at(1, f)) << "right, frame " << f;
}

TEST_F(FiltersEndToEnd, PitchAndModWithTapePitchAtZeroSemitonesIsRefused) {
    write_stereo_wav(files / "pad.wav", 24000);
    WaveDocument& doc = open(QStringLiteral("pad.wav"));
    remember("pitch_mod", {{"tape_pitch", true}, {"semitones", 0.0}});
    // The refusal starts with the same prefix as a success, so the helper returns it and the whole
    // line can be compared.
    EXPECT_EQ(apply_through_card(QStringLiteral("pitch_mod"), "Pitch & Mod: "),
              "INFO Pitch & Mod: every ticked stage is at 0 \u2014 nothing to do.");
    EXPECT_FALSE(doc.edits().can_undo());
    // A refusal must leave no trace: neither an undo step nor a document marked as changed.
    EXPECT_FALSE(doc.dirty());
}

// A file holds nothing above half its sample rate: 18000 Hz at 36000, exactly where the roll-off
// starts, but 22050 Hz at 44100, which leaves a band to remove.
TEST_F(FiltersEndToEnd, KillHissIsRefusedAt36kHzAndRunsAt44100) {
    write_stereo_wav(files / "low.wav", 9600, 36000);
    write_stereo_wav(files / "cd.wav", 9600, 44100);
    WaveDocument& low = open(QStringLiteral("low.wav"));
    emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("kill_hiss"));
    // Checked without waiting, as the refusal is logged within the command itself; the run at
    // 44100 Hz below has to be awaited.
    EXPECT_TRUE(logged("INFO Kill Hiss: at 36000 Hz there is nothing above 18000 Hz to remove."));
    EXPECT_FALSE(low.edits().can_undo());
    WaveDocument& cd = open(QStringLiteral("cd.wav"));
    emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("kill_hiss"));
    EXPECT_TRUE(wait_until([&] { return logged("INFO Kill Hiss: rolled off above 18000 Hz."); }));
    EXPECT_EQ(cd.edits().commands().size(), 1u);
}

// The command is refused without a card until the node has a noise profile; capturing one is not
// an edit, and the process then runs as a single undo step.
TEST_F(FiltersEndToEnd, NoiseReductionRunsOnceAProfileIsCaptured) {
    write_stereo_wav(files / "pad.wav", 24000);
    WaveDocument& doc = open(QStringLiteral("pad.wav"));
    emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("noise_reduction"));
    EXPECT_TRUE(logged("INFO Noise Reduction: capture a noise profile first \u2014 select a stretch of pure noise, "
                       "then right-click the node. 250 ms is enough."));
    EXPECT_EQ(shown_card(), nullptr);

    // 12000 frames at 48000 Hz are the 250 ms that the capture line reports.
    doc.set_selection(0, 12000);
    emit probe(tool).canvas()->node_capture_noise_requested(node);
    EXPECT_TRUE(logged("INFO pad.wav: noise profile captured, 250 ms at -6.2 dBFS peak."));
    EXPECT_EQ(probe(tool).registry().nodes().at(node).noise_profile_frames, 12000);
    ASSERT_NE(probe(tool).registry().nodes().at(node).noise_profile, nullptr);
    EXPECT_EQ(probe(tool).registry().nodes().at(node).noise_profile->channels(), 2);
    EXPECT_FALSE(doc.edits().can_undo());

    // Clears the selection, so the process covers the whole file: 24000 frames, the 0:00:00.500 in
    // the line.
    doc.set_selection(0, 0);
    const std::string line =
        apply_through_card(QStringLiteral("noise_reduction"), "Noise Reduction applied to 0:00:00.500");
    EXPECT_FALSE(line.empty());
    ASSERT_EQ(doc.edits().commands().size(), 1u);
    EXPECT_EQ(doc.edits().commands().back()->label(), "Noise Reduction");
}

TEST_F(FiltersEndToEnd, ConvolutionThroughItsCardRefusesAMonoResponseThenGrowsTheFile) {
    write_stereo_wav(files / "pad.wav", 24000);
    fs::create_directories(files / "irs");
    write_wav(files / "irs" / "mono.wav", 480);
    write_stereo_wav(files / "irs" / "room.wav", 480);
    WaveDocument& doc = open(QStringLiteral("pad.wav"));
    // Returns the picker's description of the response and leaves the outcome of Apply to the
    // caller. A lambda that returns a string cannot use ASSERT macros, so a missing picker comes
    // back as text that fails the caller's comparison.
    const auto answer_with = [&](const fs::path& ir) -> std::string {
        pellisar::IrPicker* picker = open_convolution_card();
        if (!picker) return "no card with a picker";
        picker->load_folder_of(QString::fromStdString(ir.string()));
        // Read before the click, while the card is still unanswered.
        const std::string info = picker->info_label()->text().toStdString();
        shown_card()->primary_button()->click();
        return info;
    };

    // The mismatch is a warning on the card, not a block: Apply can still be pressed, and the
    // refusal comes later as a log line.
    EXPECT_EQ(answer_with(files / "irs" / "mono.wav"),
              "1 ch, 48000 Hz, 0.01 s   \u26a0 this file is 2-channel; the IR must match");
    EXPECT_TRUE(wait_until([&] {
        return logged("WARN Convolution: the impulse response is 1-channel and this file is 2-channel. Convert one of "
                      "them first.");
    }));
    EXPECT_FALSE(doc.edits().can_undo());

    const pellisar::Block original = doc.read(0, doc.frames());
    EXPECT_EQ(answer_with(files / "irs" / "room.wav"), "2 ch, 48000 Hz, 0.01 s");
    std::string line;
    EXPECT_TRUE(wait_until([&] {
        for (const std::string& l : harness.lines())
            if (l.rfind("INFO Convolution with room.wav: 100% mix; the file grew by 0:00:00.010", 0) == 0) line = l;
        return !line.empty();
    }));
    ASSERT_EQ(doc.edits().commands().size(), 1u);
    // Full convolution gives N + M - 1 frames: 24000 + 480 - 1 = 24479. The extra 479 frames last
    // 9.98 ms, which the log rounds to 0:00:00.010.
    EXPECT_EQ(doc.frames(), 24000 + 479);
    const pellisar::Block applied = doc.read(0, doc.frames());
    doc.edits().undo(doc);
    EXPECT_TRUE(same(doc.read(0, doc.frames()), original));
    const pellisar::WavData ir = pellisar::read_wav(files / "irs" / "room.wav");
    // No values were remembered for this process, so the card's result is compared with the
    // planner's at the spec's defaults.
    doc.edits().push(pellisar::plan_convolution(doc, ir.samples, pellisar::CONVOLUTION_SPEC.defaults()), doc);
    EXPECT_TRUE(same(doc.read(0, doc.frames()), applied));
}

TEST_F(FiltersEndToEnd, ConvolutionWithAnEmptyResponseIsRefusedAndChangesNothing) {
    write_stereo_wav(files / "pad.wav", 24000);
    fs::create_directories(files / "irs");
    // A WAV file with a valid format but no frames, so the refusal is about its lack of audio, not
    // about reading it or its channel count.
    write_stereo_wav(files / "irs" / "empty.wav", 0);
    WaveDocument& doc = open(QStringLiteral("pad.wav"));
    pellisar::IrPicker* picker = open_convolution_card();
    ASSERT_NE(picker, nullptr);
    pellisar::OverlayPrompt* card = shown_card();
    picker->load_folder_of(QString::fromStdString((files / "irs" / "empty.wav").string()));
    card->primary_button()->click();
    EXPECT_TRUE(wait_until([&] { return logged("WARN Convolution: that impulse response holds no audio."); }));
    EXPECT_FALSE(doc.edits().can_undo());
    EXPECT_FALSE(doc.dirty());
    // A refused response must not have its folder stored as the last one used.
    EXPECT_EQ(probe(tool).command_host()._get_setting("last_ir_dir", ""), "");
    // Searching backwards from position 0 can match just the start of a line, so this rules out a
    // success line without tripping over other mentions of the process.
    for (const std::string& l : harness.lines()) EXPECT_EQ(l.rfind("INFO Convolution with", 0), std::string::npos) << l;
}

TEST_F(FiltersEndToEnd, ConvolutionWithANonWavChoiceUsesTheFirstWavFileOfItsFolder) {
    write_stereo_wav(files / "pad.wav", 24000);
    fs::create_directories(files / "irs");
    write_stereo_wav(files / "irs" / "room.wav", 480);
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the picker looks at the folder.
    std::ofstream(files / "irs" / "notes.txt") << "not audio";
    WaveDocument& doc = open(QStringLiteral("pad.wav"));
    pellisar::IrPicker* picker = open_convolution_card();
    ASSERT_NE(picker, nullptr);
    pellisar::OverlayPrompt* card = shown_card();
    picker->load_folder_of(QString::fromStdString((files / "irs" / "notes.txt").string()));
    // The details are those of room.wav, the folder's one WAV file, which shows that the picker
    // has moved off the text file.
    EXPECT_EQ(picker->info_label()->text().toStdString(), "2 ch, 48000 Hz, 0.01 s");
    card->primary_button()->click();
    EXPECT_TRUE(wait_until([&] {
        for (const std::string& l : harness.lines())
            if (l.rfind("INFO Convolution with room.wav: 100% mix", 0) == 0) return true;
        return false;
    }));
    EXPECT_EQ(doc.edits().commands().size(), 1u);
}

// A FIFO picked in "Choose IR…" is the choice: the card says it cannot be read and why,
// and Apply refuses it with the reader's line naming it; nothing waits on it.
TEST_F(FiltersEndToEnd, ConvolutionWithAFifoChosenAsTheResponseIsRefusedNamingIt) {
    write_stereo_wav(files / "pad.wav", 24000);
    fs::create_directories(files / "irs");
    // A usable response beside the FIFO: if the picker fell back to it, as it does for a file that
    // is not a WAV, the path check below would catch it.
    write_stereo_wav(files / "irs" / "room.wav", 480);
    const fifo_test::WatchedFifo fifo(files / "irs" / "live.wav", std::chrono::seconds(5));
    WaveDocument& doc = open(QStringLiteral("pad.wav"));
    pellisar::IrPicker* picker = open_convolution_card();
    ASSERT_NE(picker, nullptr);
    pellisar::OverlayPrompt* card = shown_card();
    QPushButton* browse = nullptr;
    for (QPushButton* button : picker->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Choose IR…")) browse = button;
    ASSERT_NE(browse, nullptr);
    // Arranged before the click, because the dialog opens and is answered inside it; the chosen
    // path is checked as soon as the click returns.
    accept_open_dialog_with(files / "irs", {"live.wav"});
    browse->click();
    EXPECT_EQ(picker->current_path().toStdString(), fifo.path().string());
    EXPECT_EQ(picker->info_label()->text().toStdString(), "Could not read that file: 'live.wav' is not a regular file");

    card->primary_button()->click();
    EXPECT_TRUE(wait_until([&] {
        return logged("WARN Convolution: could not read the impulse response — 'live.wav' is not a regular file.");
    }));
    // Asked after the refusal has been logged, when both the card's reading and the applier's have
    // had their chance to block.
    EXPECT_FALSE(fifo.blocked_someone()) << "the card or the applier waited on the FIFO";
    EXPECT_FALSE(doc.edits().can_undo());
    EXPECT_FALSE(doc.dirty());
    for (const std::string& l : harness.lines()) EXPECT_EQ(l.rfind("INFO Convolution with", 0), std::string::npos) << l;
}

}  // namespace
