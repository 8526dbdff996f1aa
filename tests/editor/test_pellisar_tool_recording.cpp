// Recording's operations: the refusals, the start line, the flush once a second's worth
// is pending, stopping before any flush and before any audio, one undo step that puts
// the cursor back, the toolbar's Undo right after a take, the meter per channel, the
// input choice during a take, ending the take before an edit, undo or redo of its
// document or the close of its node, the node vanishing under the poll, and a flush
// whose scratch write fails.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "canvas/wave_canvas.h"
#include "main/node_flows.h"
#include "main/pellisar_tool_probe.h"
#include "menus/main_menu.h"
#include "meter/level_meter.h"
#include "overlay_ui/overlay_prompt.h"
#include "toolbar/main_toolbar.h"
#include "transport_test_support.h"

using namespace transport_test;

namespace {

class RecordingFlow : public TransportFlow {
protected:
    // Starts a take with the poll timer held, so the test polls by hand.
    void start_take() {
        probe(tool).toolbar()->record_btn->click();
        ASSERT_TRUE(probe(tool).transport().recorder().recording_node_id().has_value());
        probe(tool).transport().recorder().record_timer()->stop();
    }
    // Polls by hand until `done`, pausing between polls so the driver delivers.
    bool poll_until(const std::function<bool()>& done, int max_polls = 4000) {
        for (int i = 0; i < max_polls; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            probe(tool).transport().recorder()._poll_recording();
        }
        return done();
    }
    static size_t segments_of(const pellisar::WaveDocument& doc) { return doc.content()->segment_count(); }
    // Presses the window shortcut bound to `key`, as the keyboard would.
    void press(QKeySequence::StandardKey key) {
        const QKeySequence wanted = QKeySequence::keyBindings(key).value(0);
        for (QShortcut* shortcut : probe(tool).shortcuts()) {
            if (shortcut->key() == wanted && shortcut->isEnabled()) {
                emit shortcut->activated();
                return;
            }
        }
        ADD_FAILURE() << "no shortcut for " << wanted.toString().toStdString();
    }
    // The log lines from the `from`th on.
    std::vector<std::string> lines_from(size_t from) const {
        const std::vector<std::string> all = harness.lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
};

TEST_F(RecordingFlow, RecordWithoutAFileRefusesAndUnchecksTheButton) {
    probe(tool).toolbar()->record_btn->click();
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
    EXPECT_FALSE(probe(tool).toolbar()->record_btn->isChecked());
    EXPECT_TRUE(logged("INFO Record: open or create a file first."));
    EXPECT_FALSE(probe(tool).transport().recorder().record_timer()->isActive());
}

TEST_F(RecordingFlow, AnInputThatDoesNotOpenIsAWarningAndChangesNothing) {
    const int id = new_blank(48000, 1);
    // The disk driver's capture reads a file; without it the input does not open.
    setenv("SDL_DISKAUDIOFILEIN", (harness.dir.path() / "missing.raw").c_str(), 1);
    probe(tool).toolbar()->record_btn->click();
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
    EXPECT_FALSE(probe(tool).toolbar()->record_btn->isChecked());
    EXPECT_FALSE(probe(tool).transport().recorder().record_timer()->isActive());
    const std::vector<std::string> lines = harness.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("WARN Record: could not open the input — ", 0), 0u) << lines.back();
    EXPECT_EQ(lines.back().back(), '.');
    EXPECT_FALSE(probe(tool).transport().engine().input_open());
    EXPECT_FALSE(doc_of(id)->dirty());
}

TEST_F(RecordingFlow, At44100HzEachFlushComesOnceASecondIsPendingAndAddsOneSegment) {
    // Paced at about four and a half times real time, so several polls pass per flush.
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    engine_fixture::write_floats(input_path(), input_samples(3 * 44100));
    const int id = new_blank(44100, 1);
    const pellisar::WaveDocumentPtr doc = doc_of(id);
    start_take();
    EXPECT_TRUE(logged("INFO Recording to 'Untitled 1' at 44100 Hz, mono, from 0:00:00.000. Room for about 202 min."));
    int flushes = 0;
    int quiet_polls = 0;
    while (flushes < 3) {
        const size_t segments = segments_of(*doc);
        const int64_t frames = probe(tool).transport().recorder().recording_frames();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        probe(tool).transport().recorder()._poll_recording();
        const int64_t pending = probe(tool).transport().recorder().recording_pending_frames();
        if (segments_of(*doc) != segments) {
            ++flushes;
            EXPECT_EQ(segments_of(*doc), segments + 1) << "one segment per flush";
            EXPECT_EQ(pending, 0);
            EXPECT_EQ(doc->frames(), probe(tool).transport().recorder().recording_frames());
        } else {
            if (probe(tool).transport().recorder().recording_frames() > frames) ++quiet_polls;
            ASSERT_LT(pending, 44100) << "a second's worth never waits";
            EXPECT_EQ(doc->frames() + pending, probe(tool).transport().recorder().recording_frames());
        }
    }
    EXPECT_GT(quiet_polls, flushes) << "audio waited in the pending list between flushes";
    probe(tool).toolbar()->stop_btn->click();
    const pellisar::Block take = doc->read(0, 3 * 44100);
    for (int64_t i = 0; i < 3 * 44100; ++i) ASSERT_EQ(take.at(0, i), input_sample(i)) << i;
}

TEST_F(RecordingFlow, StoppingBeforeTheFirstFlushKeepsWhatWasPolled) {
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    engine_fixture::write_floats(input_path(), input_samples(48000));
    const int id = new_blank(48000, 1);
    const pellisar::WaveDocumentPtr doc = doc_of(id);
    start_take();
    ASSERT_TRUE(poll_until([&] { return probe(tool).transport().recorder().recording_pending_frames() >= 4096; }));
    const int64_t polled = probe(tool).transport().recorder().recording_pending_frames();
    ASSERT_LT(polled, 48000);
    EXPECT_EQ(doc->frames(), 0) << "nothing flushed yet";
    probe(tool).toolbar()->stop_btn->click();
    ASSERT_GE(doc->frames(), polled);
    const pellisar::Block take = doc->read(0, doc->frames());
    for (int64_t i = 0; i < doc->frames(); ++i) ASSERT_EQ(take.at(0, i), input_sample(i)) << i;
    EXPECT_TRUE(doc->dirty());
    EXPECT_EQ(doc->edits().commands().size(), 1u);
}

TEST_F(RecordingFlow, AudioCapturedAfterTheLastPollIsPartOfTheTake) {
    // One buffer every 20 ms: the first arrives well after the start and before Stop.
    setenv("SDL_DISKAUDIODELAY", "20", 1);
    engine_fixture::write_floats(input_path(), input_samples(48000));
    const int id = new_blank(48000, 1);
    const pellisar::WaveDocumentPtr doc = doc_of(id);
    start_take();
    // Waits until the driver has delivered audio that no poll has read.
    int64_t queued = 0;
    for (int i = 0; i < 5000 && queued < 1024; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        queued = probe(tool).transport().engine().input_queued_frames();
    }
    ASSERT_GE(queued, 1024);
    EXPECT_EQ(probe(tool).transport().recorder().recording_frames(), 0) << "no poll ran";
    probe(tool).toolbar()->stop_btn->click();
    ASSERT_GE(doc->frames(), queued);
    const pellisar::Block take = doc->read(0, doc->frames());
    for (int64_t i = 0; i < doc->frames(); ++i) ASSERT_EQ(take.at(0, i), input_sample(i)) << i;
    EXPECT_FALSE(logged("INFO Recording stopped: nothing was captured."));
}

TEST_F(RecordingFlow, NothingCapturedLeavesTheDocumentUntouchedAndClean) {
    // The first buffer is half a second away when Stop comes.
    setenv("SDL_DISKAUDIODELAY", "500", 1);
    engine_fixture::write_floats(input_path(), input_samples(48000));
    const int id = new_blank(48000, 1);
    const pellisar::WaveDocumentPtr doc = doc_of(id);
    const int64_t version = doc->version();
    start_take();
    probe(tool).toolbar()->stop_btn->click();
    EXPECT_TRUE(logged("INFO Recording stopped: nothing was captured."));
    EXPECT_FALSE(doc->dirty());
    EXPECT_EQ(doc->version(), version);
    EXPECT_EQ(doc->frames(), 0);
    EXPECT_FALSE(doc->edits().can_undo());
    EXPECT_FALSE(probe(tool).toolbar()->record_btn->isChecked());
}

TEST_F(RecordingFlow, OneUndoRemovesTheTakeAtTheEndAndPutsTheCursorBack) {
    engine_fixture::write_floats(input_path(), input_samples(24000));
    const int kick = open_one("kick.wav");
    const pellisar::WaveDocumentPtr doc = doc_of(kick);
    doc->set_cursor(1000);
    doc->set_selection(100, 200);
    probe(tool).toolbar()->record_btn->click();
    EXPECT_TRUE(logged("INFO Recording to 'kick.wav' at 48000 Hz, mono, from 0:00:01.000. Room for about 186 min."));
    ASSERT_TRUE(wait_until([&] { return doc->frames() >= 48000 + 24000; }));
    probe(tool).toolbar()->record_btn->click();
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
    const int64_t end = doc->frames();
    EXPECT_EQ(doc->selection().start, 48000);
    EXPECT_EQ(doc->selection().end, end);
    EXPECT_EQ(doc->cursor(), end);
    const pellisar::Block take = doc->read(48000, 48000 + 24000);
    for (int64_t i = 0; i < 24000; ++i) ASSERT_EQ(take.at(0, i), input_sample(i)) << "the take lands at the end";

    ASSERT_NE(doc->edits().undo(*doc), nullptr);
    EXPECT_EQ(doc->frames(), 48000);
    EXPECT_EQ(doc->cursor(), 48000);
    EXPECT_EQ(doc->selection().start, 48000);
    EXPECT_EQ(doc->selection().end, 48000);
    EXPECT_FALSE(doc->dirty());
    EXPECT_FALSE(doc->edits().can_undo());
}

TEST_F(RecordingFlow, TheToolbarsUndoRemovesTheTakeThatJustEnded) {
    // The file is clean when the take starts, or dirty with nothing to undo (a take was
    // saved, then undone), so that the take's step changes no dirty flag. Between the
    // end of the take and Undo: nothing, or a node-menu command that changes nothing.
    const struct {
        bool saved_take_undone;
        const char* node_command;
    } cases[] = {{false, nullptr}, {false, "copy"}, {true, nullptr}, {true, "copy"}};
    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__undo__"));
    int row = 0;
    for (const auto& c : cases) {
        const std::string name = "take" + std::to_string(++row) + ".wav";
        SCOPED_TRACE(name);
        editor_e2e::write_wav(files / name, 48000);
        const int id = open_one(QString::fromStdString(name));
        probe(tool).registry()._activate_node(id);  // as a click on its waveform does
        const pellisar::WaveDocumentPtr doc = doc_of(id);
        const auto record_a_take = [&] {
            engine_fixture::write_floats(input_path(), input_samples(24000));
            const int64_t from = doc->frames();
            probe(tool).toolbar()->record_btn->click();
            ASSERT_TRUE(wait_until([&] { return doc->frames() >= from + 24000; }));
            probe(tool).toolbar()->record_btn->click();
            ASSERT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
        };
        if (c.saved_take_undone) {
            record_a_take();
            press(QKeySequence::Save);
            ASSERT_TRUE(wait_until([&] { return !doc->dirty(); }));
            ASSERT_TRUE(undo->isEnabled());
            undo->click();
            ASSERT_TRUE(doc->dirty());
            ASSERT_FALSE(doc->edits().can_undo());
        }
        const int64_t before = doc->frames();
        record_a_take();
        ASSERT_GT(doc->frames(), before);
        if (c.node_command) {
            emit probe(tool).canvas()->node_edit_requested(id, QString::fromLatin1(c.node_command));
        }
        const size_t mark = harness.lines().size();
        undo->click();
        const std::vector<std::string> after = lines_from(mark);
        EXPECT_NE(std::find(after.begin(), after.end(), "INFO Undo: Record"), after.end());
        EXPECT_EQ(doc->frames(), before) << "the take is gone";
        EXPECT_EQ(doc->cursor(), before);
    }
}

TEST_F(RecordingFlow, AMonoTakeMovesOnlyTheFirstMeterBarAndAStereoOneBoth) {
    for (int channels : {1, 2}) {
        engine_fixture::write_floats(input_path(), input_samples(4800 * channels));
        const int id = new_blank(48000, channels, QStringLiteral("Untitled %1").arg(channels));
        ASSERT_EQ(probe(tool).registry().active_node_id(), id);
        probe(tool).toolbar()->meter->reset();
        start_take();
        ASSERT_TRUE(poll_until([&] { return probe(tool).transport().recorder().recording_frames() > 0; }));
        const pellisar::LevelMeter* meter = probe(tool).toolbar()->meter;
        const double floor = pellisar::MeterChannel::silent().peak;
        EXPECT_GT(meter->channel(0).peak, floor) << channels;
        if (channels == 1) {
            EXPECT_EQ(meter->channel(1).peak, floor);
        } else {
            EXPECT_EQ(meter->channel(1).peak, meter->channel(0).peak);
        }
        probe(tool).toolbar()->stop_btn->click();
        EXPECT_EQ(meter->channel(0).peak, floor) << "the meter is reset when the take ends";
    }
}

TEST_F(RecordingFlow, ChoosingAnInputDuringATakeKeepsThePreviousOne) {
    new_blank(48000, 1);
    start_take();
    emit probe(tool).main_menu()->audio_input_selected("Desk Mic");
    EXPECT_TRUE(logged("INFO Input device: Desk Mic"));
    EXPECT_TRUE(logged("INFO The current recording keeps the previous input."));
    EXPECT_TRUE(probe(tool).transport().recorder().recording_node_id().has_value());
    EXPECT_TRUE(probe(tool).transport().engine().input_open());
}

TEST_F(RecordingFlow, AnEditOfTheRecordedDocumentEndsTheTakeAsItsOwnStep) {
    // Reverse given while a take runs, from the edit row and from the node menu: the take
    // is pushed first as its own step, the edit acts on it (it is the selection), and the
    // toolbar's Undo and Redo walk the two steps in order.
    const std::vector<std::function<void(int)>> give_reverse = {
        [this](int) { probe(tool).toolbar()->edit_btns.at(QStringLiteral("reverse"))->click(); },
        [this](int node) { emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("reverse")); },
    };
    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__undo__"));
    QPushButton* redo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__redo__"));
    for (size_t way = 0; way < give_reverse.size(); ++way) {
        SCOPED_TRACE(way == 0 ? "edit row" : "node menu");
        engine_fixture::write_floats(input_path(), input_samples(4800));
        const int id = new_blank(48000, 1, QStringLiteral("Untitled %1").arg(way + 1));
        const pellisar::WaveDocumentPtr doc = doc_of(id);
        start_take();
        ASSERT_TRUE(poll_until([&] { return probe(tool).transport().recorder().recording_frames() >= 4800; }));
        give_reverse[way](id);
        EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
        EXPECT_FALSE(probe(tool).toolbar()->record_btn->isChecked());
        EXPECT_FALSE(probe(tool).transport().engine().input_open());
        const std::vector<pellisar::EditCommandPtr> steps = doc->edits().commands();
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0]->label(), "Record");
        EXPECT_EQ(steps[1]->label(), "Reverse");
        EXPECT_FALSE(logged("INFO Playback stopped for the edit.")) << "nothing was playing";
        const int64_t taken = doc->frames();
        ASSERT_GE(taken, 4800);
        const pellisar::Block reversed = doc->read(0, taken);
        for (int64_t i = 0; i < 4800; ++i) ASSERT_EQ(reversed.at(0, taken - 1 - i), input_sample(i)) << i;

        ASSERT_TRUE(undo->isEnabled());
        undo->click();
        EXPECT_TRUE(logged("INFO Undo: Reverse"));
        const pellisar::Block forward = doc->read(0, taken);
        for (int64_t i = 0; i < 4800; ++i) ASSERT_EQ(forward.at(0, i), input_sample(i)) << i;
        ASSERT_TRUE(undo->isEnabled());
        undo->click();
        EXPECT_TRUE(logged("INFO Undo: Record"));
        EXPECT_EQ(doc->frames(), 0);
        EXPECT_FALSE(undo->isEnabled());
        ASSERT_TRUE(redo->isEnabled());
        redo->click();
        EXPECT_TRUE(logged("INFO Redo: Record"));
        EXPECT_EQ(doc->frames(), taken);
        ASSERT_TRUE(redo->isEnabled());
        redo->click();
        EXPECT_TRUE(logged("INFO Redo: Reverse"));
        EXPECT_EQ(doc->read(0, taken).at(0, taken - 1), input_sample(0));
        EXPECT_FALSE(redo->isEnabled());
    }
}

TEST_F(RecordingFlow, UndoAndRedoDuringATakeEndItFirst) {
    engine_fixture::write_floats(input_path(), input_samples(4800));
    const int id = new_blank(48000, 1);
    const pellisar::WaveDocumentPtr doc = doc_of(id);
    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__undo__"));
    QPushButton* redo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__redo__"));
    const auto take_some = [&] {
        start_take();
        ASSERT_TRUE(poll_until([&] { return probe(tool).transport().recorder().recording_frames() >= 4800; }));
    };
    // With nothing to undo, Undo does nothing and the take goes on.
    take_some();
    EXPECT_FALSE(undo->isEnabled());
    press(QKeySequence::Undo);
    EXPECT_TRUE(probe(tool).transport().recorder().recording_node_id().has_value());
    probe(tool).toolbar()->stop_btn->click();
    const int64_t first_take = doc->frames();
    ASSERT_GT(first_take, 0);

    // Undo during the second take ends it as its own step and undoes that, so Redo brings
    // it back.
    take_some();
    ASSERT_TRUE(undo->isEnabled());
    undo->click();
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
    EXPECT_FALSE(probe(tool).toolbar()->record_btn->isChecked());
    EXPECT_TRUE(logged("INFO Undo: Record"));
    EXPECT_EQ(doc->frames(), first_take);
    ASSERT_TRUE(redo->isEnabled());
    redo->click();
    const int64_t second_take = doc->frames();
    EXPECT_GT(second_take, first_take);
    EXPECT_EQ(doc->edits().commands().size(), 2u);

    // Redo during a take ends it; pushing the take drops the step that could be redone.
    undo->click();
    take_some();
    const size_t before_redo = harness.lines().size();
    ASSERT_TRUE(redo->isEnabled());
    redo->click();
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
    for (const std::string& line : lines_from(before_redo)) EXPECT_NE(line.rfind("INFO Redo: ", 0), 0u) << line;
    EXPECT_FALSE(doc->edits().can_redo());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(doc->edits().commands().size(), 2u);
    EXPECT_GT(doc->frames(), first_take);
}

TEST_F(RecordingFlow, AnEditOfAnotherDocumentLeavesTheTakeAlone) {
    const int first = open_one("kick.wav");
    const int other = new_blank(48000, 1);
    start_take();
    emit probe(tool).canvas()->node_edit_requested(first, QStringLiteral("reverse"));
    EXPECT_EQ(probe(tool).transport().recorder().recording_node_id(), other);
    EXPECT_TRUE(probe(tool).transport().engine().input_open());
    EXPECT_TRUE(doc_of(first)->edits().can_undo());
    probe(tool).toolbar()->stop_btn->click();
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
}

TEST_F(RecordingFlow, ClosingTheRecordedNodeEndsTheTakeFirstSoItsEditsAreAskedAbout) {
    engine_fixture::write_floats(input_path(), input_samples(4800));
    const int id = new_blank(48000, 1);
    const pellisar::WaveDocumentPtr doc = doc_of(id);
    start_take();
    ASSERT_TRUE(poll_until([&] { return probe(tool).transport().recorder().recording_frames() >= 4800; }));
    probe(tool).nodes()._close_node(id);
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
    EXPECT_TRUE(doc->dirty());
    EXPECT_EQ(probe(tool).registry().nodes().count(id), 1u) << "the unsaved-edits question holds the node";
    EXPECT_NE(harness.window->findChild<pellisar::OverlayPrompt*>(), nullptr);
}

TEST_F(RecordingFlow, ANodeRemovedUnderThePollEndsTheTakeWithoutAStep) {
    const int id = new_blank(48000, 1);
    start_take();
    probe(tool).nodes()._remove_node(id);
    probe(tool).transport().recorder()._poll_recording();
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
    EXPECT_FALSE(probe(tool).transport().engine().input_open());
    EXPECT_FALSE(probe(tool).toolbar()->record_btn->isChecked());
}

TEST_F(RecordingFlow, AFlushThatCannotBeWrittenStopsTheTakeAndKeepsTheAudio) {
    // A second of eight channels at 384 kHz is larger than what stays in memory, so the
    // flush goes to the scratch store, whose folder does not exist.
    engine_fixture::write_floats(input_path(), input_samples(8 * 384000 * 2));
    const int id = spawn_blank(384000, 8, QStringLiteral("Untitled 1"));
    const pellisar::WaveDocumentPtr doc = doc_of(id);
    {
        // Set before the take starts its capture thread: SDL reads the environment as
        // that thread starts, and setenv beside a getenv on another thread can crash.
        engine_fixture::ScopedEnv env;
        env.set("TMPDIR", (harness.dir.path() / "no-such-folder").string());
        // Paced: unpaced, the driver captures silence past the input's end as fast as it
        // can, and between the hand-made polls of a busy machine the engine's queue grew
        // to gigabytes.
        env.set("SDL_DISKAUDIODELAY", "5");
        start_take();
        poll_until([&] { return !probe(tool).transport().recorder().recording_node_id().has_value(); });
    }
    ASSERT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value())
        << "the failed flush ended the take";
    EXPECT_FALSE(probe(tool).toolbar()->record_btn->isChecked());
    bool reported = false;
    for (const std::string& line : harness.lines())
        reported |= line.rfind("ERROR Recording stopped: the take could not be written (", 0) == 0;
    EXPECT_TRUE(reported);
    // Every captured frame is in the one Record step, in order, with no hole.
    ASSERT_TRUE(doc->edits().can_undo());
    ASSERT_GE(doc->frames(), 384000);
    const int64_t check = std::min<int64_t>(doc->frames(), 2 * 384000);
    const pellisar::Block take = doc->read(0, check);
    for (int64_t f = 0; f < check; ++f)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(take.at(c, f), input_sample(f * 8 + c)) << f << " " << c;
}

// After the scratch cap dropped every step, a take is something to undo again: the edit
// row follows the take's step and the cap at once.
TEST_F(RecordingFlow, ATakeAfterTheScratchCapDroppedEveryStepEnablesUndo) {
    engine_fixture::write_floats(input_path(), input_samples(24000));
    const int kick = open_one("kick.wav");
    const pellisar::WaveDocumentPtr doc = doc_of(kick);
    const pellisar::SegmentListPtr file_audio = doc->content();
    editor_e2e::apply_as_process(*tool, *doc, editor_e2e::computed_scratch(5 * editor_e2e::GIB / 2), "Big");
    editor_e2e::apply_as_process(*tool, *doc, file_audio, "Back");
    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__undo__"));
    ASSERT_FALSE(doc->edits().can_undo());
    ASSERT_FALSE(undo->isEnabled());
    ASSERT_TRUE(doc->dirty());  // so the take's step sends no "dirty"

    probe(tool).toolbar()->record_btn->click();
    ASSERT_TRUE(wait_until([&] { return doc->frames() >= 48000 + 24000; }));
    probe(tool).toolbar()->record_btn->click();
    EXPECT_TRUE(doc->edits().can_undo());
    EXPECT_TRUE(undo->isEnabled());
}

}  // namespace
