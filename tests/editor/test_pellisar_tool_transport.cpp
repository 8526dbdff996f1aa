// The transport's operations one by one: the volume knob, device and buffer choices with
// the output closed and open, Play's refusals and its ranges, rewind, Stop during a take,
// the Space key, the tick that stops itself and the readout's rate, and a machine where
// no output opens.
#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas/wave_canvas.h"
#include "main/node_flows.h"
#include "menus/main_menu.h"
#include "nodes_ui/wave_node_item.h"
#include "settings/settings_manager.h"
#include "toolbar/main_toolbar.h"
#include "transport_test_support.h"
#include "waveform/waveform_item.h"

using namespace transport_test;

namespace {

// Compares whole lines, level prefix included, so it suits messages whose full text is known.
// Tests use the count where a repeat matters and one earlier match would already satisfy `logged`.
int count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// `rfind(head, 0)` can match only at position 0, which makes it a prefix test. It serves for error
// lines whose tail is not fixed by the test.
int lines_starting(const std::vector<std::string>& lines, const std::string& head) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(head, 0) == 0; }));
}

TEST_F(TransportFlow, TheVolumeStoresWholePercentsAndSetsTheUnroundedGain) {
    struct Case {
        double knob;
        int stored;
    };
    // The two .5 cases pin how ties round: 42.5 is stored as 42 but 43.5 as 44, so a tie goes to
    // the even number. Plain half-up rounding would store 43 for the first and fail.
    for (const Case& c : {Case{55.4, 55}, Case{42.5, 42}, Case{43.5, 44}, Case{100.0, 100}, Case{0.0, 0}}) {
        emit probe(tool).toolbar()->vol_changed(c.knob);
        EXPECT_EQ(harness.window->settings().get("master_volume"), c.stored) << c.knob;
        // The gain comes from the knob itself and not from the stored percent: 55.4 must give
        // 0.554. A gain taken from the stored 55 would be off by 0.004, far outside the tolerance.
        EXPECT_NEAR(probe(tool).transport().engine().master_gain(), c.knob / 100.0, 1e-6) << c.knob;
    }
}

TEST_F(TransportFlow, ADeviceOrBufferChoiceWhileClosedIsOnlyStored) {
    ASSERT_FALSE(probe(tool).transport().engine().is_open()) << "the start-up check leaves the output closed";
    emit probe(tool).main_menu()->audio_device_selected("Desk Speakers");
    emit probe(tool).main_menu()->buffer_size_selected(512);
    emit probe(tool).main_menu()->audio_input_selected("Desk Mic");
    EXPECT_FALSE(probe(tool).transport().engine().is_open());
    EXPECT_TRUE(logged("INFO Output device: Desk Speakers"));
    EXPECT_TRUE(logged("INFO Buffer size: 512 frames"));
    EXPECT_TRUE(logged("INFO Input device: Desk Mic"));
    // No take is running here, so the input choice must not claim that one keeps its old input.
    EXPECT_FALSE(logged("INFO The current recording keeps the previous input."));
    // An opened output logs a line with this head followed by device, rate and buffer size.
    // Matching the head alone rules out an open with whatever values.
    for (const std::string& line : harness.lines()) EXPECT_EQ(line.rfind("INFO Audio output:", 0), std::string::npos);
    EXPECT_EQ(harness.window->settings().get("audio_device_name"), "Desk Speakers");
    EXPECT_EQ(harness.window->settings().get("audio_buffer_size"), 512);
    EXPECT_EQ(harness.window->settings().get("audio_input_name"), "Desk Mic");
}

TEST_F(TransportFlow, ChoicesWhileOpenReopenTheOutputAndAFailedReopenLeavesItClosed) {
    const int kick = open_one("kick.wav");
    doc_of(kick)->set_selection(0, 100);
    // Play is what opens the output, which start-up left closed; the choices below then meet an
    // open engine and have to re-open it.
    probe(tool).toolbar()->play_btn->click();
    ASSERT_TRUE(probe(tool).transport().engine().is_open());

    emit probe(tool).main_menu()->buffer_size_selected(256);
    EXPECT_TRUE(logged("INFO Audio output: System Default, 48000 Hz, 256 frames"));
    EXPECT_TRUE(probe(tool).transport().engine().is_open());
    EXPECT_FALSE(playing()) << "a re-open stops playback";

    // The disk driver takes a device name as the file to write: one it cannot create
    // is a device that does not open.
    const std::string bad = (harness.dir.path() / "no-such-folder" / "out.raw").string();
    // The choice is logged even though the open fails, and it stays in force: the Play click
    // further down tries the same device and fails again.
    emit probe(tool).main_menu()->audio_device_selected(QString::fromStdString(bad));
    EXPECT_TRUE(logged("INFO Output device: " + bad));
    EXPECT_FALSE(probe(tool).transport().engine().is_open());
    // Counted exactly, because the next Play must add one more: one line for this failed re-open,
    // two after the retry.
    EXPECT_EQ(lines_starting(harness.lines(), "ERROR Audio output failed to open: "), 1);

    probe(tool).toolbar()->play_btn->click();
    // The click itself toggles the button, so a Play that fails has to set it back to unchecked.
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());
    EXPECT_FALSE(playing());
    EXPECT_EQ(lines_starting(harness.lines(), "ERROR Audio output failed to open: "), 2) << "Play tries again";

    emit probe(tool).main_menu()->audio_device_selected("");
    EXPECT_FALSE(probe(tool).transport().engine().is_open()) << "closed: the choice waits for the next Play";
    probe(tool).toolbar()->play_btn->click();
    EXPECT_TRUE(probe(tool).transport().engine().is_open());
    // One of the two lines comes from the buffer change to 256 and the other from this Play. The
    // second also shows that the buffer size outlived the failed opens in between.
    EXPECT_EQ(count_of(harness.lines(), "INFO Audio output: System Default, 48000 Hz, 256 frames"), 2);
}

TEST_F(TransportFlow, PlayWithoutAnActiveNodeOrWithoutFramesRefuses) {
    probe(tool).toolbar()->play_btn->click();
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());
    EXPECT_TRUE(logged("INFO Play: open an audio file and click it first."));

    // Now a node exists but its document has no frames, and the refusal must be the same as with
    // no node at all.
    new_blank(48000, 1);
    probe(tool).toolbar()->play_btn->click();
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());
    EXPECT_FALSE(playing());
    // `logged` would pass on the first refusal alone; a count of two proves that the second click
    // was answered as well.
    EXPECT_EQ(count_of(harness.lines(), "INFO Play: open an audio file and click it first."), 2);
    // Both refusals come before the output is touched, so a Play with nothing to play never opens
    // the device.
    EXPECT_FALSE(probe(tool).transport().engine().is_open());
}

TEST_F(TransportFlow, PlayWithoutASelectionStartsAtTheCursorOrAtZeroFromTheEnd) {
    // The disk driver paced at a millisecond a buffer (five times real time): unpaced, a
    // busy machine could starve the prefetch thread and leave a gap of silence in what
    // was played. Set before any audio thread exists.
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    const int kick = open_one("kick.wav");
    const pellisar::WaveDocumentPtr doc = doc_of(kick);
    const pellisar::Block source = doc->read(0, doc->frames());
    struct Case {
        int64_t cursor;
        int64_t expected_start;
    };
    // From 40000 the last 8000 of the 48000 frames play. At 48000 the cursor is at the end with
    // nothing left after it, so playback starts at 0 and all 48000 frames are expected.
    for (const Case& c : {Case{40000, 40000}, Case{48000, 0}}) {
        doc->set_cursor(c.cursor);
        probe(tool).toolbar()->play_btn->click();
        ASSERT_TRUE(wait_until([&] { return !playing(); }));
        const Stereo out = played();
        const auto first = first_sound(out);
        // The output may begin with silence, so the comparison lines up its first sounding frame
        // with `expected_start`. The assert must come before `first` is dereferenced.
        ASSERT_TRUE(first.has_value());
        const int64_t length = doc->frames() - c.expected_start;
        // Guards the indexing in the loop below: `*first + length` frames have to exist in the
        // output before they are read.
        ASSERT_GE(static_cast<int64_t>(out.left.size()), static_cast<int64_t>(*first) + length);
        for (int64_t i = 0; i < length; ++i)
            ASSERT_NEAR(out.left[*first + i], source.at(0, c.expected_start + i) * 0.8f, 1e-6) << c.cursor << " " << i;
        EXPECT_EQ(doc->cursor(), c.cursor) << "the cursor stays where it was";
    }
}

TEST_F(TransportFlow, LoopWithoutASelectionRepeatsTheWholeFileAfterAFirstPassFromTheCursor) {
    const int kick = open_one("kick.wav");
    const pellisar::WaveDocumentPtr doc = doc_of(kick);
    const int64_t frames = doc->frames();
    doc->set_cursor(40000);
    probe(tool).toolbar()->loop_btn->click();
    probe(tool).toolbar()->play_btn->click();
    // With 48000 frames this waits for more than 144000 played: the 8000 from the cursor, two
    // whole passes and at least 40000 frames of a third. That is enough to cross the loop point
    // several times.
    ASSERT_TRUE(wait_until([&] { return probe(tool).transport().engine().playback_stats().played > 3 * frames; }));
    probe(tool).toolbar()->stop_btn->click();
    const Stereo out = played();
    const auto first = first_sound(out);
    ASSERT_TRUE(first.has_value());
    // Silence (the source's own zeros and any underrun) is left out of the comparison.
    std::vector<float> expected;
    // Round 0 covers 40000 to the end and the other three the whole file, 8000 + 3 * 48000 =
    // 152000 frames before zeros are dropped. The inner loop goes by the length of the block it
    // got, not by `frames`.
    for (int round = 0; round < 4; ++round) {
        const pellisar::Block pass = doc->read(round == 0 ? 40000 : 0, frames);
        for (int64_t i = 0; i < pass.frames(); ++i)
            if (pass.at(0, i) != 0.0f) expected.push_back(pass.at(0, i) * 0.8f);
    }
    std::vector<float> heard;
    for (size_t i = *first; i < out.left.size(); ++i)
        if (out.left[i] != 0.0f) heard.push_back(out.left[i]);
    // Keeps the comparison from passing on little or no sound. Half is a loose bound, since
    // underruns and the moment of the Stop change how much was heard.
    ASSERT_GE(heard.size(), expected.size() / 2);
    // Playback runs on until Stop takes effect, so either list may be the longer one; only the
    // common part is compared.
    for (size_t i = 0; i < std::min(heard.size(), expected.size()); ++i) ASSERT_NEAR(heard[i], expected[i], 1e-6) << i;
}

TEST_F(TransportFlow, RewindStopsPutsTheCursorAtZeroAndKeepsASelection) {
    const int kick = open_one("kick.wav");
    const pellisar::WaveDocumentPtr doc = doc_of(kick);
    doc->set_selection(10000, 20000);
    // The cursor lies outside the selection and away from zero, so its move to 0 is told apart
    // from a jump to the selection's start.
    doc->set_cursor(30000);
    // Looping keeps the 10000-frame selection playing, so it is the rewind that ends playback and
    // not the end of the range.
    probe(tool).toolbar()->loop_btn->click();
    probe(tool).toolbar()->play_btn->click();
    ASSERT_TRUE(playing());
    emit probe(tool).toolbar()->rewind_clicked();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(probe(tool).transport().engine().is_playing());
    EXPECT_EQ(doc->cursor(), 0);
    EXPECT_EQ(doc->selection().start, 10000);
    EXPECT_EQ(doc->selection().end, 10000 + 10000);
    EXPECT_EQ(probe(tool).transport().transport_frames(), 0);
    EXPECT_EQ(probe(tool).toolbar()->time_btn->text(), QStringLiteral("0:00:00.000"));

    // An empty selection, with start equal to end, is no range worth keeping: it goes to 0 along
    // with the cursor, unlike the 10000 to 20000 range above.
    doc->set_selection(5000, 5000);
    doc->set_cursor(5000);
    emit probe(tool).toolbar()->rewind_clicked();
    EXPECT_EQ(doc->selection().start, 0);
    EXPECT_EQ(doc->selection().end, 0);
}

TEST_F(TransportFlow, StopDuringATakeEndsTheTakeAndLeavesPlaybackThenStopsIt) {
    engine_fixture::write_floats(input_path(), input_samples(4800));
    const int kick = open_one("kick.wav");
    new_blank(48000, 1);
    probe(tool).toolbar()->record_btn->click();
    ASSERT_TRUE(probe(tool).transport().recorder().recording_node_id().has_value());
    // The take goes on in the blank node, while Play acts on the active node and refuses one
    // without frames. Activating the kick gives it something to play.
    probe(tool).registry()._activate_node(kick);
    // Without the loop the playback could run out between the two Stop clicks, and the second
    // would have nothing to prove.
    probe(tool).toolbar()->loop_btn->click();
    probe(tool).toolbar()->play_btn->click();
    ASSERT_TRUE(playing());
    EXPECT_TRUE(probe(tool).transport().recorder().recording_node_id().has_value())
        << "playback may start while a take runs";

    // One click ends one thing: the take goes first and playback carries on, which is why a second
    // click is needed below.
    probe(tool).toolbar()->stop_btn->click();
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
    EXPECT_FALSE(probe(tool).toolbar()->record_btn->isChecked());
    EXPECT_TRUE(playing());
    EXPECT_TRUE(probe(tool).transport().engine().is_playing());

    probe(tool).toolbar()->stop_btn->click();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(probe(tool).transport().engine().is_playing());
}

TEST_F(TransportFlow, SpaceTogglesLikeThePlayButtonAndNothingWhileDisabled) {
    const int kick = open_one("kick.wav");
    probe(tool).toolbar()->loop_btn->click();
    // The canvas signal is emitted directly, so this covers what the transport does with the
    // request and not the key handling in the canvas.
    emit probe(tool).canvas()->transport_toggle_requested();
    EXPECT_TRUE(playing());
    EXPECT_TRUE(probe(tool).toolbar()->play_btn->isChecked());
    emit probe(tool).canvas()->transport_toggle_requested();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());

    probe(tool).toolbar()->set_engine_available(false);
    emit probe(tool).canvas()->transport_toggle_requested();
    EXPECT_FALSE(playing());
    // The kick is still active, so the toggle was ignored because the toolbar is disabled and not
    // for want of something to play.
    EXPECT_EQ(probe(tool).registry().active_node_id(), kick);
}

TEST_F(TransportFlow, TheTickFollowsThePlayingDocumentAndStopsByItself) {
    // A second document at another rate, active while the first plays.
    editor_e2e::write_wav(files / "slow.wav", 22050, 22050);
    const int kick = open_one("kick.wav");
    const int slow = open_one("slow.wav");
    // A cursor unlike any position in the kick's readout, read back at the end of the test to show
    // whose position is displayed.
    doc_of(slow)->set_cursor(11025);
    probe(tool).registry()._activate_node(kick);
    probe(tool).toolbar()->loop_btn->click();
    probe(tool).toolbar()->play_btn->click();
    ASSERT_TRUE(probe(tool).transport().ui_tick_timer()->isActive());
    probe(tool).registry()._activate_node(slow);
    // Called directly so that the checks below see a finished tick without waiting for the timer.
    probe(tool).transport()._ui_tick();
    pellisar::WaveformItem* kick_wave = probe(tool).registry().nodes().at(kick).item->waveform();
    pellisar::WaveformItem* slow_wave = probe(tool).registry().nodes().at(slow).item->waveform();
    EXPECT_TRUE(kick_wave->playhead().has_value());
    EXPECT_FALSE(slow_wave->playhead().has_value());
    EXPECT_EQ(probe(tool).transport().transport_sr(), 48000) << "the position shows at the playing document's rate";

    // Loop off: the range runs out and the tick finishes the playback.
    probe(tool).toolbar()->loop_btn->click();
    ASSERT_TRUE(wait_until([&] { return !playing(); }));
    EXPECT_FALSE(probe(tool).transport().ui_tick_timer()->isActive());
    EXPECT_FALSE(kick_wave->playhead().has_value());
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());
    // With playback over, the readout returns to the active document: the slow file's rate and its
    // cursor, 11025 frames at 22050 Hz, or half a second.
    EXPECT_EQ(probe(tool).transport().transport_sr(), 22050);
    EXPECT_EQ(probe(tool).transport().transport_frames(), 11025);

    // With nothing playing, or the output closed, a tick stops the timer.
    probe(tool).transport().ui_tick_timer()->start();
    probe(tool).transport()._ui_tick();
    EXPECT_FALSE(probe(tool).transport().ui_tick_timer()->isActive());
    probe(tool).toolbar()->loop_btn->click();
    probe(tool).registry()._activate_node(kick);
    probe(tool).toolbar()->play_btn->click();
    ASSERT_TRUE(playing());
    // Closes the engine behind the transport's back while it still counts as playing, which leaves
    // the next tick to notice.
    probe(tool).transport().engine().close();
    probe(tool).transport()._ui_tick();
    EXPECT_FALSE(probe(tool).transport().ui_tick_timer()->isActive());
}

TEST_F(TransportFlow, ClosingThePlayingNodeStopsPlayback) {
    const int kick = open_one("kick.wav");
    probe(tool).toolbar()->loop_btn->click();
    probe(tool).toolbar()->play_btn->click();
    ASSERT_TRUE(playing());
    // The loop would keep the sound going indefinitely, so only closing the node can account for
    // the stop. The transport, the engine and the button must agree on it.
    probe(tool).nodes()._close_node(kick);
    EXPECT_FALSE(playing());
    EXPECT_FALSE(probe(tool).transport().engine().is_playing());
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());
}

// A machine where the audio library is present but no output opens.
TEST(TransportWithoutDevice, StartUpSaysWhyOnceAndPlayReportsTheFailure) {
    window_test::WindowHarness harness;
    engine_fixture::ScopedEnv env;
    env.set("HOME", (harness.dir.path() / "home").string());
    fs::create_directories(harness.dir.path() / "home");
    // Has to be set before `open_with`, because the start-up check runs while the tool is being
    // opened and would otherwise find a driver.
    env.set("SDL_AUDIODRIVER", "no-such-driver");
    fs::create_directories(harness.dir.path() / "fixtures");
    editor_e2e::write_wav(harness.dir.path() / "fixtures" / "kick.wav", 4800);
    MainAppWindow& window = harness.open_with(pellisar::make_pellisar_tool);
    auto* tool = qobject_cast<pellisar::PellisarTool*>(window.tool());
    ASSERT_NE(tool, nullptr);
    const auto starts_with = [](const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; };
    int startup = 0;
    for (const std::string& line : harness.lines())
        startup += starts_with(line, "ERROR No audio output opens (System Default): ");
    EXPECT_EQ(startup, 1);

    // The dialog's answer is arranged before the open request that brings the dialog up.
    editor_e2e::accept_open_dialog_with(harness.dir.path() / "fixtures", {"kick.wav"});
    emit probe(tool).toolbar()->audio_open_requested();
    // The file loads without an output device; Play needs the active document, or it would refuse
    // for that reason and never try to open the output.
    ASSERT_TRUE(wait_until([&] { return probe(tool).registry().active_document() != nullptr; }));
    probe(tool).toolbar()->play_btn->click();
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());
    int failed = 0;
    for (const std::string& line : harness.lines()) failed += starts_with(line, "ERROR Audio output failed to open: ");
    EXPECT_EQ(failed, 1);
    // Counts over the whole log again, now with a shorter head that leaves out the device name, so
    // a repeat after the failed Play would show under any device.
    startup = 0;
    for (const std::string& line : harness.lines()) startup += starts_with(line, "ERROR No audio output opens");
    EXPECT_EQ(startup, 1) << "said once, at start-up";
}

}  // namespace
