// Markers, loops, Find Loop, Combine and snapping end to end: fixtures written by the
// test and opened through the dialog, the commands given from the node menus' signals,
// the canvas's drop signal, the edit keys and the toolbar, their cards answered as a
// user would, and the audio, the marker and loop lists, the log and the saved file
// checked.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "knob/knob_field.h"
#include "main/audio_saving.h"
#include "main/edit_front_doors.h"
#include "main/view_preferences.h"
#include "nodes/open_document.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/process_form.h"
#include "process_ui/process_panel.h"
#include "toolbar/main_toolbar.h"
#include "waveform/waveform_item.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

// Copies out the first channel only, over the whole document, so a difference in a second channel
// would not show in these comparisons. The result is a vector of its own, and a copy taken before
// an edit can be compared with one taken after it.
std::vector<float> loops_row_of(const pellisar::WaveDocument& doc) {
    const pellisar::Block block = doc.read(0, doc.frames());
    return std::vector<float>(block.row(0), block.row(0) + block.frames());
}

// Drives one document at a time: open() sets `node`, the commands go to that node, and the card
// they bring up is answered through set_choice, set_knob and press_and_wait. These helpers assert
// inside void functions, so a failed ASSERT leaves only the helper and the test runs on from its
// next statement.
class LoopsEndToEnd : public EditorEndToEnd {
protected:
    // Opening a second file moves `node` to it, so a test that still needs the earlier node must
    // keep its id first.
    pellisar::WaveDocument& open(const QString& name) {
        node = open_through_dialog(files, name);
        return *probe(tool).registry().nodes().at(node).doc;
    }
    pellisar::ProcessForm* card_form() const { return shown_card_form(tool->window()); }
    // Qt's setCurrentText on a combo that is not editable does nothing when no entry has that
    // text, so `text` must match an entry exactly or the card keeps its earlier choice.
    void set_choice(const std::string& key, const QString& text) {
        ASSERT_NE(card_form(), nullptr);
        auto* combo = qobject_cast<QComboBox*>(card_form()->widget_for(key));
        ASSERT_NE(combo, nullptr) << key;
        combo->setCurrentText(text);
    }
    void set_knob(const std::string& key, double value) {
        ASSERT_NE(card_form(), nullptr);
        auto* knob = qobject_cast<pellisar::KnobField*>(card_form()->widget_for(key));
        ASSERT_NE(knob, nullptr) << key;
        knob->setValue(value);
    }
    // Presses the button, then polls for the log line, because the work behind a card may still be
    // running when the press returns. If the line does not come, the failure shows the last line
    // that was logged.
    void press_and_wait(const QString& button, const std::string& line) {
        ASSERT_TRUE(press_prompt_button(tool->window(), button)) << button.toStdString();
        EXPECT_TRUE(wait_until([&] { return logged(line); })) << line << "\nlast: " << harness.lines().back();
    }
    // Counts the entries of the edit history. The tests read it before they undo, so an undone
    // step does not enter into their counts.
    int steps(const pellisar::WaveDocument& doc) const { return static_cast<int>(doc.edits().commands().size()); }
    int node = 0;
};

TEST_F(LoopsEndToEnd, AddingAMarkerRenumbersByPositionAndLeavesImportedNames) {
    pellisar::WaveDocument& doc = open("kick.wav");
    // Given out of order on purpose: the lists expected below are sorted by frame. Setting markers
    // directly pushes no step, which is why the count after the add is 1.
    doc.set_markers({{100, "Marker 1"}, {50, "Kick"}});
    doc.set_cursor(10);
    // The new marker at 10 comes first and takes "Marker 1", so the one at 100 becomes "Marker 2".
    // "Kick" keeps its name and uses up no number.
    emit probe(tool).canvas()->node_marker_requested(node, QStringLiteral("add"), -1);
    EXPECT_EQ(doc.markers(),
              (std::vector<pellisar::Marker>{{10, "Marker 1"}, {50, "Kick"}, {100, "Marker 2"}}));
    EXPECT_TRUE(logged("INFO Marker added at 0:00:00.000."));
    // The cursor has not moved, so this second add finds frame 10 taken and must push nothing.
    emit probe(tool).canvas()->node_marker_requested(node, QStringLiteral("add"), -1);
    EXPECT_TRUE(logged("INFO There is already a marker there."));
    EXPECT_EQ(steps(doc), 1);
    // One undo has to take the marker away and also give the one at 100 its old number back.
    probe(tool).edits().undo();
    EXPECT_EQ(doc.markers(), (std::vector<pellisar::Marker>{{50, "Kick"}, {100, "Marker 1"}}));
}

TEST_F(LoopsEndToEnd, CrossLoopClampsToHalfTheLoopOrTheAudioBeforeItAndRefusesAtTheStart) {
    pellisar::WaveDocument& doc = open("kick.wav");
    struct Case {
        pellisar::LoopRange loop;
        const char* mode;
        std::string line;
    };
    // At 48 kHz the 50 ms asked for is 2400 frames. The first loop has 1000 frames, and half of
    // that, 500, is 10 ms. The second has only 100 frames before it, about 2 ms, which is less
    // than its half of 950. The third starts at frame 0, so a pre-roll has nothing to fade from.
    const std::vector<Case> cases = {
        {{2000, 3000}, "Wrap",
         "INFO Cross Loop: 0:00:00.010 sine crossfade (wrap) \u2014 clamped from 0:00:00.050 by half the loop."},
        {{100, 2000}, "Pre-roll",
         "INFO Cross Loop: 0:00:00.002 sine crossfade (pre-roll) \u2014 clamped from 0:00:00.050 by the audio "
         "available before the loop."},
        {{0, 1000}, "Pre-roll",
         "INFO Cross Loop: this loop starts at the beginning of the file, so there is nothing before it to fade "
         "from. Switch Mode to Wrap."},
    };
    int pushed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Replaces the loop of the case before, so index 0 in the request is always this case's
        // loop. It adds no step.
        doc.set_loops({c.loop});
        emit probe(tool).canvas()->node_loop_requested(node, QStringLiteral("cross"), 0);
        set_choice("mode", QString::fromLatin1(c.mode));
        set_choice("unit", QStringLiteral("Time"));
        set_knob("length", 50.0);
        press_and_wait(QStringLiteral("APPLY"), c.line);
        // The cases share one document, so its steps add up. Only the lines of the two fades that
        // were made contain "clamped"; the refusal does not, and the count must stay at 2 after
        // it.
        if (c.line.find("clamped") != std::string::npos) ++pushed;
        EXPECT_EQ(steps(doc), pushed);
    }
}

TEST_F(LoopsEndToEnd, CrossLoopNudgesTheLoopEvenWhenNoFrameIsLeftToBlend) {
    // A square wave crossing zero at every 50th frame.
    write_pcm16_mono(files / "square.wav", 4800,
                [](int64_t i) { return static_cast<int16_t>(i % 100 < 50 ? 8000 : -8000); });
    pellisar::WaveDocument& doc = open("square.wav");
    const std::vector<float> before = loops_row_of(doc);
    // The wave rises through zero at each multiple of 100 and falls at the 50s between. From 510
    // the nearest crossing is 500, and from 620 it is 600, 20 frames away against 30 to 650.
    doc.set_loops({{510, 620}});
    emit probe(tool).canvas()->node_loop_requested(node, QStringLiteral("cross"), 0);
    set_choice("mode", QStringLiteral("Pre-roll"));
    set_choice("unit", QStringLiteral("Percent"));
    set_knob("length", 0.1);  // a tenth of a frame of this loop
    auto* nudge = qobject_cast<QCheckBox*>(card_form()->widget_for("nudge"));
    ASSERT_NE(nudge, nullptr);
    nudge->setChecked(true);
    // The loop has 110 frames, so 0.1 percent is 0.11 of a frame and nothing is blended. The nudge
    // must still be applied as one step of its own, with the audio left exactly as it was.
    press_and_wait(QStringLiteral("APPLY"),
                   "INFO Cross Loop: 0:00:00.000 sine crossfade (pre-roll); loop nudged to 500\u2013600.");
    EXPECT_EQ(doc.loops(), (std::vector<pellisar::LoopRange>{{500, 600}}));
    EXPECT_EQ(loops_row_of(doc), before);
    EXPECT_EQ(steps(doc), 1);
    probe(tool).edits().undo();
    EXPECT_EQ(doc.loops(), (std::vector<pellisar::LoopRange>{{510, 620}}));
}

// Notes of random pitch and length, with [L1, L1 + C) a copy of [L0, L0 + C): wrapping
// from L1 + t back to L0 + t is seamless for any t inside the copy.
constexpr int64_t L0 = 143360;
// L1 - L0 is 120320 frames, the loop length the search is expected to return.
constexpr int64_t L1 = 263680;
// Must stay below L1 - L0, so that the copied stretch ends (at 239360) before the place it is
// copied to begins.
constexpr int64_t COPIED = 96000;

// The seed is fixed, so each run gets the same samples. `frames` must be at least L1 + COPIED,
// 359680, or the copy at the end would write past the vector.
std::vector<int16_t> loopable_tone(int64_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    uint32_t seed = 12345;
    // A linear congruential step that relies on unsigned 32-bit wraparound. The upper 24 bits are
    // scaled to a value from 0 up to, but not including, 1.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    double phase = 0.0;
    int64_t left = 0;
    double step = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        // `left` starts at 0, so the first frame already picks a note. Each note draws its length
        // first and its pitch second: 1201 to 4800 frames, at 150 Hz to just under 3000 Hz for 48
        // kHz audio.
        if (left-- <= 0) {
            left = 1200 + static_cast<int64_t>(next() * 3600);
            step = 2.0 * M_PI * (150.0 + next() * 2850.0) / 48000.0;
        }
        // The phase runs on from note to note, so a change of pitch makes no jump in the wave that
        // could pass for a loop seam.
        phase += step;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(12000.0 * std::sin(phase)));
    }
    // Done last, over the finished notes, so that both stretches hold identical samples.
    for (int64_t t = 0; t < COPIED; ++t) out[static_cast<size_t>(L1 + t)] = out[static_cast<size_t>(L0 + t)];
    return out;
}

TEST_F(LoopsEndToEnd, FindLoopFindsTheLoopTheToneWasBuiltWithAndUseLoopKeepsItInOneStep) {
    const std::vector<int16_t> tone = loopable_tone(480000);
    write_pcm16_mono(files / "tone.wav", 480000, [&tone](int64_t i) { return tone[static_cast<size_t>(i)]; });
    pellisar::WaveDocument& doc = open("tone.wav");
    // An earlier loop, there to show that the preview takes its place without a step and that the
    // undo at the end brings back this loop, not the preview.
    doc.set_loops({{1000, 2000}});
    probe(tool).edits()._apply_edit(node, QStringLiteral("find_loop"));
    ASSERT_NE(card_form(), nullptr);
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("FIND")));
    ASSERT_TRUE(wait_until([&] {
        pellisar::OverlayPrompt* prompt = shown_prompt(tool->window());
        return prompt && prompt->primary_button() && prompt->primary_button()->text() == QStringLiteral("USE LOOP");
    }));
    ASSERT_EQ(doc.loops().size(), 1u);
    // Kept by value, since the document's loop list changes again below.
    const pellisar::LoopRange found = doc.loops().front();
    // The length must be exact, but the start may lie anywhere in the copied stretch, as each
    // start there wraps equally well. The lower bound leaves 1000 frames of slack before L0.
    EXPECT_EQ(found.end - found.start, L1 - L0);
    EXPECT_GE(found.start, L0 - 1000);
    EXPECT_LT(found.start, L0 + COPIED);
    // While the answer is awaited the loop is shown in the document, yet the history is empty and
    // the document is not dirty.
    EXPECT_EQ(steps(doc), 0);
    EXPECT_FALSE(doc.dirty());

    // The preview is not the file's: saving waits for the answer.
    EXPECT_FALSE(probe(tool).saving()._save_node(node));
    EXPECT_TRUE(logged("INFO Find Loop: choose Use Loop or Discard before saving."));

    const std::string set_line = "INFO Loop set: " + std::to_string(found.start) + "\u2013" + std::to_string(found.end) +
                                 " (" + std::to_string(found.end - found.start) + " frames)";
    press_and_wait(QStringLiteral("USE LOOP"), set_line);
    EXPECT_EQ(doc.loops(), (std::vector<pellisar::LoopRange>{found}));
    EXPECT_EQ(steps(doc), 1);
    probe(tool).edits().undo();
    EXPECT_EQ(doc.loops(), (std::vector<pellisar::LoopRange>{{1000, 2000}}));
}

TEST_F(LoopsEndToEnd, AFindLoopSearchThatCannotRunIsReportedAndChangesNothing) {
    pellisar::WaveDocument& doc = open("snare.wav");  // half a second: less than the minimum loop to search
    probe(tool).edits()._apply_edit(node, QStringLiteral("find_loop"));
    ASSERT_NE(card_form(), nullptr);
    press_and_wait(QStringLiteral("FIND"), "ERROR Find Loop failed: the search range is shorter than the minimum loop");
    EXPECT_EQ(shown_prompt(tool->window()), nullptr);
    EXPECT_TRUE(doc.loops().empty());
    EXPECT_EQ(steps(doc), 0);
}

// Adds a fixed target, `kick`, and a source, `snare`, both open before each test. The inherited
// `node` is of use here only after a further open().
class CombineEndToEnd : public LoopsEndToEnd {
protected:
    void SetUp() override {
        LoopsEndToEnd::SetUp();
        open_both();
        // The ids are found by label, so they do not depend on the order in which the files were
        // opened.
        kick = node_labelled(QStringLiteral("kick.wav"));
        snare = node_labelled(QStringLiteral("snare.wav"));
    }
    pellisar::WaveDocument& doc(int id) { return *probe(tool).registry().nodes().at(id).doc; }
    // Stands for dropping frames [start, end) of the snare on the kick at `frame`. The drop only
    // brings up the card and makes the target active; nothing is combined until the card is
    // answered.
    void drop(int64_t start, int64_t end, int64_t frame, std::optional<std::vector<int>> channels = std::nullopt) {
        emit probe(tool).canvas()->selection_combined(snare, start, end, kick, frame, channels);
        ASSERT_NE(card_form(), nullptr);
        EXPECT_EQ(probe(tool).registry().active_node_id(), kick);
    }
    int kick = 0;
    int snare = 0;
};

TEST_F(CombineEndToEnd, InsertOfADroppedSelectionIsTheExactConcatenation) {
    const std::vector<float> target = loops_row_of(doc(kick));
    const std::vector<float> source = loops_row_of(doc(snare));
    drop(1000, 5000, 10000);
    EXPECT_EQ(card_form()->values()["mode"], "Insert");
    press_and_wait(QStringLiteral("COMBINE"), "INFO snare.wav \u2192 kick.wav: inserted 0:00:00.083.");
    // The kick up to 10000, then the 4000 frames dropped, then the rest of the kick. The floats
    // are compared for equality, so a fade or a gain at the joins would fail the test.
    std::vector<float> want(target.begin(), target.begin() + 10000);
    want.insert(want.end(), source.begin() + 1000, source.begin() + 5000);
    want.insert(want.end(), target.begin() + 10000, target.end());
    EXPECT_EQ(loops_row_of(doc(kick)), want);
    EXPECT_EQ(doc(kick).selection(), (pellisar::FrameRange{10000, 14000}));
    EXPECT_EQ(steps(doc(kick)), 1);
    EXPECT_EQ(steps(doc(snare)), 0);
}

TEST_F(CombineEndToEnd, MixOfADroppedSelectionIsTheExactSum) {
    const std::vector<float> target = loops_row_of(doc(kick));
    const std::vector<float> source = loops_row_of(doc(snare));
    drop(0, 4000, 20000);
    set_choice("mode", QStringLiteral("Mix"));
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("COMBINE")));
    // Waits for the step and not for a log line, because the line ends in a peak value that the
    // test does not spell out; only its beginning is checked below.
    ASSERT_TRUE(wait_until([&] { return steps(doc(kick)) == 1; }));
    std::vector<float> want = target;
    for (size_t i = 0; i < 4000; ++i) want[20000 + i] = target[20000 + i] + source[i];
    EXPECT_EQ(loops_row_of(doc(kick)), want);
    EXPECT_EQ(harness.lines().back().rfind("INFO snare.wav \u2192 kick.wav: mixed 0:00:00.083; peak ", 0), 0u)
        << harness.lines().back();
}

TEST_F(CombineEndToEnd, CancellingTheCardOfADroppedLaneLeavesTheTargetUntouched) {
    write_stereo_wav(files / "wide.wav", 6000);
    open("wide.wav");
    const int wide = node;
    const pellisar::ScratchUsage before = doc(kick).scratch_usage();
    // Emitted directly, since drop() always sends from the snare. The channel list holds lane 1
    // alone of the stereo file.
    emit probe(tool).canvas()->selection_combined(wide, 0, 6000, kick, 0, std::vector<int>{1});
    ASSERT_NE(card_form(), nullptr);
    EXPECT_EQ(card_form()->values().size(), 5u);  // one route row: the one lane dragged
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CANCEL")));
    EXPECT_EQ(steps(doc(kick)), 0);
    EXPECT_EQ(doc(kick).scratch_usage(), before);
}

TEST_F(CombineEndToEnd, PasteReplacesAtTheSelectionStartOrInsertsAtTheCursor) {
    doc(snare).set_selection(0, 2400);
    probe(tool).edits()._apply_edit(snare, QStringLiteral("copy"));
    const std::vector<float> source = loops_row_of(doc(snare));
    std::vector<float> want = loops_row_of(doc(kick));
    // As long as the copied range, 2400 frames or 50 ms, so the replacement leaves the kick's
    // length unchanged and `want` can be overwritten in place.
    doc(kick).set_selection(1000, 3400);
    probe(tool).edits()._apply_edit(kick, QStringLiteral("paste"));
    ASSERT_NE(card_form(), nullptr);
    EXPECT_EQ(card_form()->values()["mode"], "Replace");
    press_and_wait(QStringLiteral("COMBINE"), "INFO Paste: replaced 0:00:00.050; peak -6.2 dBFS.");
    std::copy(source.begin(), source.begin() + 2400, want.begin() + 1000);
    EXPECT_EQ(loops_row_of(doc(kick)), want);

    // An empty selection makes the card open on Insert instead of Replace. This card is cancelled,
    // so the count stays at the one step of the first paste.
    doc(kick).set_selection(0, 0);
    doc(kick).set_cursor(500);
    probe(tool).edits()._apply_edit(kick, QStringLiteral("paste"));
    ASSERT_NE(card_form(), nullptr);
    EXPECT_EQ(card_form()->values()["mode"], "Insert");
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CANCEL")));
    EXPECT_EQ(steps(doc(kick)), 1);
}

TEST_F(LoopsEndToEnd, DetectTransientsMarksEachHitThroughItsCard) {
    write_pcm16_mono(files / "hits.wav", 48000, [](int64_t i) {
        // Counts frames from the start of the hit that `i` belongs to. Each hit is a decaying 1
        // kHz tone of 9600 frames; the first ends at 21600, which leaves silence before the second
        // at 30000.
        const int64_t f = i < 30000 ? i - 12000 : i - 30000;
        if (f < 0 || f >= 9600) return int16_t{0};
        return static_cast<int16_t>(std::lround(26000.0 * std::exp(-f / 2000.0) * std::sin(f * 2 * M_PI / 48.0)));
    });
    pellisar::WaveDocument& doc = open("hits.wav");
    probe(tool).edits()._apply_edit(node, QStringLiteral("detect_transients"));
    ASSERT_NE(card_form(), nullptr);
    press_and_wait(QStringLiteral("DETECT"), "INFO Detect Transients: 2 markers placed.");
    ASSERT_EQ(doc.markers().size(), 2u);
    // 64 frames are about 1.3 ms at 48 kHz.
    EXPECT_NEAR(static_cast<double>(doc.markers()[0].frame), 12000, 64);
    EXPECT_NEAR(static_cast<double>(doc.markers()[1].frame), 30000, 64);
    EXPECT_EQ(steps(doc), 1);
}

TEST_F(LoopsEndToEnd, SnapMovesAClickToTheNearestRisingZeroCrossing) {
    // A sawtooth rising through zero between frames 999 and 1000 of every 2000.
    write_pcm16_mono(files / "saw.wav", 48000, [](int64_t i) { return static_cast<int16_t>((i % 2000) * 16 - 15992); });
    pellisar::WaveDocument& doc = open("saw.wav");
    pellisar::WaveformItem* waveform = probe(tool).registry().nodes().at(node).item->waveform();
    // A begin and an end with no move between them is a click. With snapping off it puts the
    // cursor exactly where it was made.
    waveform->begin_select(1300, false, std::nullopt);
    waveform->end_select();
    EXPECT_EQ(doc.cursor(), 1300);
    emit probe(tool).toolbar()->snap_toggled(true);
    EXPECT_TRUE(probe(tool).view_prefs()._get_tool_state()["snap_zero_crossing"].get<bool>());
    waveform->begin_select(1300, false, std::nullopt);
    waveform->end_select();
    // Frame 999 holds -8 and frame 1000 holds 8, so the crossing counts as frame 1000. The falls
    // at multiples of 2000 lie farther from both clicks than the rises do, so they do not test the
    // choice between the two.
    EXPECT_EQ(doc.cursor(), 1000);
    waveform->begin_select(5200, false, std::nullopt);
    waveform->end_select();
    EXPECT_EQ(doc.cursor(), 5000);
    emit probe(tool).toolbar()->snap_toggled(false);
    waveform->begin_select(5200, false, std::nullopt);
    waveform->end_select();
    EXPECT_EQ(doc.cursor(), 5200);
}

TEST_F(LoopsEndToEnd, MarkersAndLoopsWrittenByASaveReadBackThroughTheCoresReader) {
    pellisar::WaveDocument& doc = open("kick.wav");
    doc.set_cursor(1200);
    emit probe(tool).canvas()->node_marker_requested(node, QStringLiteral("add"), -1);
    // One request on a selection gives two markers, which with the one at 1200 makes three.
    doc.set_selection(6000, 18000);
    emit probe(tool).canvas()->node_marker_requested(node, QStringLiteral("add_selection"), -1);
    probe(tool).edits()._apply_edit(node, QStringLiteral("loop_create"));
    doc.set_selection(30000, 40000);
    probe(tool).edits()._apply_edit(node, QStringLiteral("loop_create"));
    ASSERT_EQ(doc.markers().size(), 3u);
    ASSERT_EQ(doc.loops().size(), 2u);
    ASSERT_TRUE(probe(tool).saving()._save_node(node));
    const pellisar::WaveDocumentPtr back = pellisar::open_document(files / "kick.wav");
    EXPECT_EQ(back->markers(), doc.markers());
    EXPECT_EQ(back->loops(), doc.loops());
    // Checked against written-out values as well, since the comparisons above only show that the
    // file and the open document agree.
    EXPECT_EQ(back->markers()[1], (pellisar::Marker{6000, "Marker 2"}));
}

}  // namespace
