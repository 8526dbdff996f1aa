// Closing while a modal job runs, through the editor's own flows: a job that ends with an
// edit (Normalize on a clean file) and a save (Save As of a clean document), each held at
// its first progress report while the window's close button or a SIGTERM asks to close.
// The close button is refused with a line while the job runs, said on the job's card too,
// and the question asked after the job names what the job left unsaved; a SIGTERM cancels
// the job and asks once it has ended. Each is checked against what the question lists, the
// log, the card and the disk. A close while the question's Save All writes is refused the
// same way.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge_test_support.h"
#include "editor_e2e_support.h"
#include "file_bytes.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "main/audio_saving.h"
#include "main/edit_front_doors.h"
#include "main/modal_job_runner.h"
#include "nodes/edit_commands.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

enum class Job { normalize, save_as };
enum class Asker { close_button, sigterm };

struct CloseCase {
    const char* name;
    Job job;
    Asker asker;
    std::vector<std::string> while_held;  // log lines the request gave while the job was held
    const char* card_note;                // the line shown under the job's bar then, or ""
    std::vector<std::string> after_job;   // and lines logged by the time of the question (their starts)
    const char* question;                 // what the question lists
    bool edited;                          // the job's edit stands on the document
    bool copy_written;                    // Save As wrote copy.wav
};

class CloseDuringJobs : public EditorEndToEnd {
protected:
    void TearDown() override {
        if (tool) probe(tool).job_runner()->set_progress_probe({});
    }

    // The next job stops at its first progress report until `during` has run on the GUI
    // thread, inside the job's wait.
    void hold_next_job_for(std::function<void()> during) {
        auto latch = std::make_shared<bridge_fixture::Latch>();
        auto held = std::make_shared<std::atomic<bool>>(false);
        pellisar::PellisarTool* editor = tool;
        probe(tool).job_runner()->set_progress_probe([=](pellisar::CancelToken&, double) {
            if (held->exchange(true)) return;
            QMetaObject::invokeMethod(
                editor,
                [during, latch] {
                    during();
                    latch->open();
                },
                Qt::QueuedConnection);
            latch->wait(120000);
        });
    }

    void run_normalize() {
        probe(tool).command_host()._set_setting("process_params",
                                          pellisar::ProcessValues{{"normalize", {{"target_db", -3.0}}}});
        probe(tool).edits()._apply_edit(node, QStringLiteral("normalize"));
        pellisar::OverlayPrompt* card = shown_prompt(tool->window());
        ASSERT_NE(card, nullptr);
        ASSERT_NE(card->primary_button(), nullptr);
        QTest::mouseClick(card->primary_button(), Qt::LeftButton);
    }

    void run_save_as() {
        accept_save_dialog_with(files, QStringLiteral("copy"));
        probe(tool).saving()._save_node_as(node);
    }

    // The unsaved-changes question shown over the window now, or null.
    pellisar::OverlayPrompt* unsaved_question() const {
        for (auto* prompt : harness.window->findChildren<pellisar::OverlayPrompt*>()) {
            auto* title = prompt->findChild<QLabel*>(QStringLiteral("Title"));
            if (prompt->is_shown() && title && title->text() == QStringLiteral("UNSAVED CHANGES")) return prompt;
        }
        return nullptr;
    }
    static QString message_of(pellisar::OverlayPrompt* prompt) {
        auto* label = prompt->findChild<QLabel*>(QStringLiteral("Msg"));
        return label ? label->text() : QString();
    }
    std::vector<std::string> lines_since(size_t first) const {
        const std::vector<std::string> all = harness.lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
    }
    // The note line under the running job's bar, "" while it is hidden or no job runs.
    std::string card_note() const {
        const QLabel* note = probe(tool).job_runner()->note_label();
        return note && !note->isHidden() ? note->text().toStdString() : std::string();
    }
    bool has_tmp_file() const {
        for (const auto& entry : fs::directory_iterator(files))
            if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
        return false;
    }

    int node = 0;
};

TEST_F(CloseDuringJobs, TheQuestionComesAfterTheJobAndListsWhatItLeftUnsaved) {
    const std::vector<CloseCase> cases = {
        {"the close button during Normalize",
         Job::normalize,
         Asker::close_button,
         {"INFO Not closing while Normalize runs \u2014 wait for it to finish or press its Cancel."},
         "Not closing while Normalize runs \u2014 wait for it to finish or press its Cancel.",
         {"INFO Normalized to -3.0 dBFS ("},
         "Project \"Untitled\" (layout)\nkick.wav",
         true,
         false},
        {"the close button during Save As",
         Job::save_as,
         Asker::close_button,
         {"INFO Not closing while Saving runs \u2014 wait for it to finish or press its Cancel."},
         "Not closing while Saving runs \u2014 wait for it to finish or press its Cancel.",
         {"INFO Saved copy.wav"},
         "Project \"Untitled\" (layout)",
         false,
         true},
        {"SIGTERM during Normalize",
         Job::normalize,
         Asker::sigterm,
         {"INFO SIGTERM received: closing Pellisar."},
         "",
         {"INFO Normalize: cancelled.",
          "INFO Unsaved changes wait for an answer; another SIGTERM ends Pellisar without saving them."},
         "Project \"Untitled\" (layout)",
         false,
         false},
        {"SIGTERM during Save As",
         Job::save_as,
         Asker::sigterm,
         {"INFO SIGTERM received: closing Pellisar."},
         "",
         {"INFO Saving: cancelled.",
          "INFO Unsaved changes wait for an answer; another SIGTERM ends Pellisar without saving them."},
         "Project \"Untitled\" (layout)",
         false,
         false},
    };
    const std::string original = read_all(files / "kick.wav");
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (tool == nullptr) {  // the previous case closed its window
            MainAppWindow& window = harness.open_with(pellisar::make_pellisar_tool);
            tool = qobject_cast<pellisar::PellisarTool*>(window.tool());
            ASSERT_NE(tool, nullptr);
        }
        fs::remove(files / "copy.wav");
        node = open_through_dialog(files, QStringLiteral("kick.wav"));
        ASSERT_NE(node, 0);
        pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
        ASSERT_FALSE(doc.dirty());

        bool held = false;
        bool asked_during_job = false;
        bool window_shown_during_job = false;
        size_t first_line = 0;
        std::vector<std::string> held_lines;
        std::string held_note;
        MainAppWindow* window = harness.window.get();
        hold_next_job_for([&] {
            first_line = harness.lines().size();
            if (c.asker == Asker::close_button) {
                window->close();
            } else {
                window->on_termination_signal(SIGTERM);
            }
            QCoreApplication::processEvents();
            asked_during_job = unsaved_question() != nullptr;
            window_shown_during_job = window->isVisible();
            held_lines = lines_since(first_line);
            held_note = card_note();
            held = true;
        });
        if (c.job == Job::normalize) {
            run_normalize();
        } else {
            run_save_as();
        }
        // The card's Apply starts its job in a later turn.
        ASSERT_TRUE(wait_until([&] { return held && !probe(tool).job_runner()->job_running(); }));
        EXPECT_FALSE(asked_during_job) << "asked while the job could still change what is unsaved";
        EXPECT_TRUE(window_shown_during_job);
        EXPECT_EQ(held_lines, c.while_held);
        EXPECT_EQ(held_note, c.card_note);

        if (c.asker == Asker::close_button) window->close();  // again, now the job has ended
        ASSERT_TRUE(wait_until([&] { return unsaved_question() != nullptr; }));
        const std::vector<std::string> later = lines_since(first_line);
        for (const std::string& start : c.after_job) {
            EXPECT_TRUE(std::any_of(later.begin(), later.end(),
                                    [&](const std::string& line) { return line.rfind(start, 0) == 0; }))
                << start;
        }
        EXPECT_EQ(message_of(unsaved_question()).toStdString(), c.question);
        EXPECT_EQ(doc.dirty(), c.edited);
        EXPECT_EQ(doc.edits().commands().size(), c.edited ? 1u : 0u);

        ASSERT_TRUE(press_prompt_button(window, QStringLiteral("DISCARD ALL")));
        ASSERT_TRUE(wait_until([&] { return window->cleaned_up(); }));
        tool = nullptr;
        EXPECT_EQ(read_all(files / "kick.wav"), original) << "a close touched the user's file";
        EXPECT_EQ(fs::exists(files / "copy.wav"), c.copy_written);
        if (c.copy_written) {
            EXPECT_EQ(pellisar::scan_wav(files / "copy.wav").frames, 48000);
        }
        EXPECT_FALSE(has_tmp_file());
    }
}

TEST_F(CloseDuringJobs, ACloseWhileTheQuestionsSaveAllWritesIsRefusedOnTheCard) {
    node = open_through_dialog(files, QStringLiteral("kick.wav"));
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    doc.edits().push(pellisar::_edit(doc, doc.content(), "Gain"), doc);
    MainAppWindow* window = harness.window.get();
    window->close();
    ASSERT_NE(unsaved_question(), nullptr);

    bool held = false;
    size_t first_line = 0;
    std::vector<std::string> held_lines;
    std::string held_note;
    bool asked_during_job = false;
    hold_next_job_for([&] {
        first_line = harness.lines().size();
        window->close();
        QCoreApplication::processEvents();
        held_lines = lines_since(first_line);
        held_note = card_note();
        asked_during_job = unsaved_question() != nullptr;
        held = true;
    });
    // The project has no file yet: its Save As, asked after the document's save, is
    // cancelled, so the window stays open.
    when_modal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    ASSERT_TRUE(press_prompt_button(window, QStringLiteral("SAVE ALL")));
    ASSERT_TRUE(wait_until([&] { return held && !probe(tool).job_runner()->job_running(); }));
    EXPECT_EQ(held_lines, (std::vector<std::string>{
                              "INFO Not closing while Saving runs \u2014 wait for it to finish or press its Cancel."}));
    EXPECT_EQ(held_note, "Not closing while Saving runs \u2014 wait for it to finish or press its Cancel.");
    EXPECT_FALSE(asked_during_job);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->quit_confirmed());
    EXPECT_FALSE(doc.dirty());

    window->close();  // the answer is in: the next close asks about what is left
    ASSERT_NE(unsaved_question(), nullptr);
    EXPECT_EQ(message_of(unsaved_question()).toStdString(), "Project \"Untitled\" (layout)");
}

}  // namespace
