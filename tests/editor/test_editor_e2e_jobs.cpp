// Long processes as modal jobs end to end: each multi-stage process given by its command
// key through the dispatcher, its card answered, and its job cancelled at each point of
// its work where it reports progress (the cancel is made from the job's own progress,
// as the overlay's Cancel would be pressed there); the process then logs
// "{title}: cancelled." and pushes nothing. And the edit row's Undo, clicked as a user
// would in the turn after a job has ended, undoes the job's edit, also on a document left
// dirty with nothing to undo before the job and after a job whose output goes to scratch.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "canvas/wave_canvas.h"
#include "commands/command_host.h"
#include "editor_e2e_support.h"
#include "main/edit_front_doors.h"
#include "ir_picker/ir_picker.h"
#include "main/audio_saving.h"
#include "main/modal_job_runner.h"
#include "overlay_ui/overlay_prompt.h"
#include "toolbar/main_toolbar.h"
#include "toolbar/toolbar_constants.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

using pellisar::ProcessValues;
using pellisar::WaveDocument;

struct JobCase {
    const char* key;
    const char* title;       // the job's title in "{title}: cancelled."
    ProcessValues values;    // what its card opens on
    const char* file;        // the fixture it runs on
};

class JobsEndToEnd : public EditorEndToEnd {
protected:
    void SetUp() override {
        EditorEndToEnd::SetUp();
        probe(tool).job_runner()->set_progress_probe([this](pellisar::CancelToken& token, double fraction) {
            if (_reports++ == _cancel_at.load()) token.cancel();
            if (fraction >= 1.0 && !_end_awaited.exchange(true)) {
                QMetaObject::invokeMethod(tool, [this] { after_the_end(); }, Qt::QueuedConnection);
            }
        });
    }
    void TearDown() override { probe(tool).job_runner()->set_progress_probe({}); }

    WaveDocument& open(const QString& name) {
        node = open_through_dialog(files, name);
        return *probe(tool).registry().nodes().at(node).doc;
    }
    int steps(const WaveDocument& doc) const { return static_cast<int>(doc.edits().commands().size()); }
    int count(const std::string& line) const {
        const std::vector<std::string> all = harness.lines();
        return static_cast<int>(std::count(all.begin(), all.end(), line));
    }
    // Clicks `widget` as the window system delivers a user's click: a press and a release
    // on its window at the widget's centre, which the window routes to the widget there.
    static void click_through_window(QWidget* widget) {
        QWidget* window = widget->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
    }

    enum class Click { on_widget, through_window };

    // Gives the key and answers its card (a convolution's with its picker on the room's
    // response); returns once the job it started has ended.
    void run(const JobCase& c, Click apply = Click::on_widget) {
        _reports = 0;
        probe(tool).command_host()._set_setting("process_params", ProcessValues{{c.key, c.values}});
        probe(tool).edits()._apply_edit(node, QString::fromLatin1(c.key));
        if (pellisar::OverlayPrompt* card = shown_prompt(tool->window())) {
            if (auto* picker = card->findChild<pellisar::IrPicker*>())
                picker->load_folder_of(QString::fromStdString((files / "irs" / "room.wav").string()));
            ASSERT_NE(card->primary_button(), nullptr) << c.key;
            if (apply == Click::through_window) {
                click_through_window(card->primary_button());
            } else {
                QTest::mouseClick(card->primary_button(), Qt::LeftButton);
            }
        }
        ASSERT_TRUE(wait_until([&] { return _reports > 0 && !probe(tool).job_runner()->job_running(); })) << c.key;
    }

    // Runs `_at_end` in the first turn of the event loop in which the job has ended.
    void after_the_end() {
        if (probe(tool).job_runner()->job_running()) {
            QTimer::singleShot(0, tool, [this] { after_the_end(); });
            return;
        }
        if (_at_end) _at_end();
    }

    int node = 0;
    std::atomic<bool> _end_awaited{true};  // false while a job's last report is awaited
    std::atomic<int> _reports{0};
    std::atomic<int> _cancel_at{-1};  // the report at which the job is cancelled; -1: none
    std::function<void()> _at_end;     // run in the turn after a job's end is handled; set between jobs
};

TEST_F(JobsEndToEnd, EachMultiStageProcessCancelledAtEachReportSaysSoAndPushesNothing) {
    write_stereo_wav(files / "pad.wav", 96000);
    write_wav(files / "long.wav", 480000);
    fs::create_directories(files / "irs");
    write_stereo_wav(files / "irs" / "room.wav", 480);
    const std::vector<JobCase> cases = {
        {"pitch_mod", "Pitch & Mod", {{"tape_pitch", true}, {"semitones", 3.0}, {"unison", true}}, "pad.wav"},
        {"convert", "Convert", {{"sample_rate", "24000"}, {"bit_depth", "8-bit"}}, "pad.wav"},
        {"normalize", "Normalize", {{"target_db", -3.0}}, "pad.wav"},
        {"kill_dc", "Kill DC", {}, "pad.wav"},
        {"trim_silence", "Trim Silence", {{"start_threshold_db", -20.0}}, "pad.wav"},
        {"lowpass", "Lowpass", {{"freq", 2000.0}, {"poles", "8"}}, "pad.wav"},
        {"saturate", "Saturate", {{"tube", true}, {"soft_clip", true}}, "pad.wav"},
        {"noise_reduction", "Noise Reduction", {}, "pad.wav"},
        {"convolution", "Convolution", {}, "pad.wav"},
        {"detect_transients", "Detect Transients", {}, "pad.wav"},
        {"find_loop", "Find Loop", {}, "long.wav"},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.key);
        WaveDocument& doc = open(QString::fromLatin1(c.file));
        if (std::string(c.key) == "noise_reduction") {
            doc.set_selection(0, 12000);
            emit probe(tool).canvas()->node_capture_noise_requested(node);
            ASSERT_TRUE(wait_until([&] { return probe(tool).registry().nodes().at(node).noise_profile != nullptr; }));
            doc.set_selection(0, 0);
        }
        const uint64_t base = doc.edits().position_id();
        const int64_t frames = doc.frames();
        const int64_t rate = doc.sample_rate();

        const int kept = steps(doc);  // with an earlier case's step on the redo list, if it left one

        // Cancelled at report 0, 1, 2, ... until a run ends before the report it was to be
        // cancelled at: how many reports a run makes may differ from run to run (parts of
        // some jobs end on whichever thread is free), so no count is learned beforehand.
        const std::string cancelled = std::string("INFO ") + c.title + ": cancelled.";
        int at = 0;
        for (;; ++at) {
            SCOPED_TRACE("cancelled at report " + std::to_string(at));
            const int said = count(cancelled);
            _cancel_at = at;
            run(c);
            if (_reports <= at) break;  // a whole run: the cancel never came
            EXPECT_TRUE(wait_until([&] { return count(cancelled) == said + 1; }));
            EXPECT_EQ(shown_prompt(tool->window()), nullptr);
            EXPECT_EQ(doc.edits().position_id(), base);
            EXPECT_EQ(steps(doc), kept);
            EXPECT_EQ(doc.frames(), frames);
            EXPECT_EQ(doc.sample_rate(), rate);
        }
        _cancel_at = -1;
        EXPECT_GE(at, 1);
        // Back to where the case began for the next one.
        if (shown_prompt(tool->window()) != nullptr) {
            ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("DISCARD")));
        }
        while (doc.edits().position_id() != base && doc.edits().can_undo()) doc.edits().undo(doc);
        ASSERT_EQ(doc.edits().position_id(), base);
    }
}

TEST_F(JobsEndToEnd, TheEditRowsUndoClickedRightAfterAJobUndoesItsEdit) {
    write_stereo_wav(files / "pad.wav", 96000);
    WaveDocument& doc = open(QStringLiteral("pad.wav"));
    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QString::fromLatin1(pellisar::EDIT_ACTION_UNDO));
    const std::vector<JobCase> cases = {
        {"lowpass", "Lowpass", {{"freq", 2000.0}, {"poles", "8"}}, "pad.wav"},
        {"pitch_mod", "Pitch & Mod", {{"tape_pitch", true}, {"semitones", 3.0}, {"unison", true}}, "pad.wav"},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.key);
        _cancel_at = -1;
        bool clicked = false;
        bool enabled = false;
        _end_awaited = false;
        _at_end = [&] {
            enabled = undo->isEnabled();
            QTest::mouseClick(undo, Qt::LeftButton);
            clicked = true;
        };
        run(c);
        ASSERT_TRUE(wait_until([&] { return clicked; }));
        _at_end = {};
        EXPECT_TRUE(enabled);
        EXPECT_TRUE(logged(std::string("INFO Undo: ") + c.title));
        EXPECT_FALSE(doc.edits().can_undo());
        EXPECT_EQ(doc.frames(), 96000);
    }
}

// A document can be dirty with nothing left to undo: undone past its saved state, or
// undone to the end of a history whose oldest steps were dropped (for the undo limit
// here; a long file's scratch cap drops them the same way). A job's edit pushed there
// leaves the dirty state as it was, and the edit row must still offer the job's Undo, and
// no Redo. Both the card's Apply and the row's Undo are clicked through the window, as
// the window system delivers a user's clicks, Undo in the first turn after the job's end.
TEST_F(JobsEndToEnd, AfterAJobOnADirtyDocumentWithNothingToUndoTheEditRowsUndoUndoesIt) {
    struct Preparation {
        const char* what;
        std::function<void(WaveDocument&)> make;
    };
    const auto reverse = [this] { probe(tool).edits()._apply_edit(node, QStringLiteral("reverse")); };
    const std::vector<Preparation> preparations = {
        {"saved, then undone",
         [&](WaveDocument&) {
             reverse();
             ASSERT_TRUE(probe(tool).saving()._save_node(node));
             probe(tool).edits().undo();
         }},
        {"its oldest steps dropped, then all undone",
         [&](WaveDocument& doc) {
             for (int i = 0; i <= doc.edits().limit(); ++i) reverse();
             ASSERT_GT(doc.edits().trimmed(), 0);
             while (doc.edits().can_undo()) probe(tool).edits().undo();
         }},
    };
    const std::vector<JobCase> jobs = {
        {"lowpass", "Lowpass", {{"freq", 2000.0}, {"poles", "8"}}, ""},
        {"pitch_mod", "Pitch & Mod", {{"tape_pitch", true}, {"semitones", 3.0}, {"unison", true}}, ""},
    };
    const auto row_button = [this](const char* key) {
        return probe(tool).toolbar()->edit_btns.at(QString::fromLatin1(key));
    };
    QPushButton* undo = row_button(pellisar::EDIT_ACTION_UNDO);
    QPushButton* redo = row_button(pellisar::EDIT_ACTION_REDO);
    int opened = 0;
    for (const Preparation& preparation : preparations) {
        for (const JobCase& job : jobs) {
            SCOPED_TRACE(std::string(preparation.what) + ", " + job.key);
            const QString name = QStringLiteral("pad%1.wav").arg(++opened);
            write_stereo_wav(files / name.toStdString(), 96000);
            WaveDocument& doc = open(name);
            preparation.make(doc);
            ASSERT_TRUE(doc.dirty());
            ASSERT_FALSE(doc.edits().can_undo());

            bool clicked = false;
            bool undo_offered = false;
            bool redo_offered = true;
            _end_awaited = false;
            _at_end = [&] {
                undo_offered = undo->isEnabled();
                redo_offered = redo->isEnabled();
                click_through_window(undo);
                clicked = true;
            };
            run(job, Click::through_window);
            ASSERT_TRUE(wait_until([&] { return clicked; }));
            _at_end = {};
            EXPECT_TRUE(undo_offered);
            EXPECT_FALSE(redo_offered);
            EXPECT_TRUE(logged(std::string("INFO Undo: ") + job.title));
            EXPECT_FALSE(doc.edits().can_undo());
            EXPECT_EQ(doc.frames(), 96000);
        }
    }
}

// A job's output too big to stay in memory goes to a scratch store, whose overview the
// job builds before it ends, also when the output's length differs from the range's (tape
// pitch) and when the range starts off the overview's bucket grid: the document is not
// being scanned once the job has ended, so nothing holds the edit row's Undo.
TEST_F(JobsEndToEnd, AJobsScratchOutputHasItsOverviewWhenTheJobEndsSoUndoIsOffered) {
    const int64_t frames = 1200000;  // stereo floats past what stays in memory
    struct Run {
        JobCase job;
        bool changes_length;
    };
    const std::vector<Run> runs = {
        {{"lowpass", "Lowpass", {{"freq", 2000.0}, {"poles", "8"}}, ""}, false},
        {{"pitch_mod", "Pitch & Mod", {{"tape_pitch", true}, {"semitones", -3.0}}, ""}, true},
    };
    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QString::fromLatin1(pellisar::EDIT_ACTION_UNDO));
    int opened = 0;
    for (const auto& [job, changes_length] : runs) {
        SCOPED_TRACE(job.key);
        const QString name = QStringLiteral("long%1.wav").arg(++opened);
        write_stereo_wav(files / name.toStdString(), frames);
        WaveDocument& doc = open(name);
        doc.set_selection(1001, frames);

        bool clicked = false;
        bool scanning = true;
        bool on_scratch = false;
        bool undo_offered = false;
        int64_t output_frames = 0;
        _end_awaited = false;
        _at_end = [&] {
            output_frames = doc.frames();
            scanning = doc.is_scanning();
            for (const pellisar::Segment& s : *doc.content()->segments())
                on_scratch = on_scratch || s.store->kind() == "scratch";
            undo_offered = undo->isEnabled();
            click_through_window(undo);
            clicked = true;
        };
        run(job, Click::through_window);
        ASSERT_TRUE(wait_until([&] { return clicked; }));
        _at_end = {};
        EXPECT_TRUE(on_scratch);
        EXPECT_EQ(output_frames != frames, changes_length);
        EXPECT_FALSE(scanning);
        EXPECT_TRUE(undo_offered);
        EXPECT_TRUE(logged(std::string("INFO Undo: ") + job.title));
        EXPECT_FALSE(logged("INFO Undo: still scanning this file \u2014 try again when the overview is ready."));
        EXPECT_EQ(doc.frames(), frames);
    }
}

}  // namespace

