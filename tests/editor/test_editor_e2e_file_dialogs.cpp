// Every file dialog the editor opens, each opened as a user opens it: each is Qt's own,
// never the platform's. A platform dialog (GTK's under the GTK platform theme) runs its
// own main loop, in which nothing of the editor's turns: signals, timers, repaints and
// the window system's closes would wait until it is closed. And no dialog syncs a file
// on the GUI thread as it opens or closes: Qt's dialog writes what it remembers to its
// settings file, synced, when it is destroyed, and a busy disk would hold the window for
// as long as that sync takes.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <QFileDialog>
#include <QPushButton>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "export_regions/export_regions_panel.h"
#include "ir_picker/ir_picker.h"
#include "logger/log_view.h"
#include "main/audio_saving.h"
#include "overlay_ui/overlay_prompt.h"
#include "toolbar/main_toolbar.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

// The thread that runs the static initialisers: the one that runs main, the GUI thread.
const std::thread::id file_dialogs_gui_thread = std::this_thread::get_id();
std::atomic<int> file_dialogs_gui_thread_syncs{0};

void count_file_dialogs_gui_thread_sync() {
    if (std::this_thread::get_id() == file_dialogs_gui_thread) ++file_dialogs_gui_thread_syncs;
}

}  // namespace

// Every sync of this test program, Qt's included, lands here, is counted when it runs on
// the GUI thread, and syncs the file.
extern "C" int fsync(int fd) {
    count_file_dialogs_gui_thread_sync();
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    count_file_dialogs_gui_thread_sync();
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

struct SeenDialog {
    std::string caption;
    bool qt_own = false;
};

class FileDialogsEndToEnd : public EditorEndToEnd {
protected:
    // Runs `open` and answers the file dialog it brings up with Cancel; what it saw of
    // that dialog (an empty caption when none came).
    SeenDialog cancel_dialog_of(const std::function<void()>& open) {
        SeenDialog seen;
        when_modal<QFileDialog>([&seen](QFileDialog* dialog) {
            seen = {dialog->windowTitle().toStdString(), is_qt_file_dialog(*dialog)};
            dialog->reject();
        });
        open();
        EXPECT_TRUE(wait_until([&] { return !seen.caption.empty(); }, 10000)) << "no file dialog came";
        return seen;
    }
    // Clicks the button of the card over the window whose text is `text`.
    void click_card_button(const QString& text) {
        pellisar::OverlayPrompt* card = shown_prompt(tool->window());
        ASSERT_NE(card, nullptr);
        for (QPushButton* button : card->card()->findChildren<QPushButton*>()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString() << " on the card";
    }
    void dismiss_card() {
        if (pellisar::OverlayPrompt* card = shown_prompt(tool->window())) card->dismiss();
    }
};

// Each dialog twice: the second time it is opened as the user's second use of it.
TEST_F(FileDialogsEndToEnd, EveryFileDialogTheEditorOpensIsQtsOwnAndSyncsNothingOnTheGuiThread) {
    const int node = open_through_dialog(files, QStringLiteral("kick.wav"));
    ASSERT_NE(node, 0);
    struct Case {
        std::string caption;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"Open Audio File", [&] { emit probe(tool).toolbar()->audio_open_requested(); }},
        {"Open Project", [&] { emit probe(tool).toolbar()->project_open_requested(); }},
        {"Save Project As", [&] { emit probe(tool).toolbar()->project_save_as_requested(); }},
        {"Save Audio As", [&] { probe(tool).saving()._save_node_as(node); }},
        {"Export Regions To",
         [&] {
             emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("export_regions"));
             pellisar::OverlayPrompt* card = shown_prompt(tool->window());
             ASSERT_NE(card, nullptr);
             auto* panel = card->card()->findChild<pellisar::ExportRegionsPanel*>();
             ASSERT_NE(panel, nullptr);
             panel->browse_button()->click();
         }},
        {"Choose Impulse Response",
         [&] {
             emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("convolution"));
             click_card_button(QStringLiteral("Choose IR…"));
         }},
        {"Save Log", [&] { harness.window->log_view()->save_btn->click(); }},
    };
    for (const int use : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.caption + ", use " + std::to_string(use));
            const int syncs_before = file_dialogs_gui_thread_syncs;
            const SeenDialog seen = cancel_dialog_of(c.open);
            const int syncs = file_dialogs_gui_thread_syncs - syncs_before;
            dismiss_card();
            EXPECT_EQ(seen.caption, c.caption);
            EXPECT_TRUE(seen.qt_own) << "the platform's dialog";
            EXPECT_EQ(syncs, 0) << "files synced on the GUI thread while the dialog opened and closed";
        }
    }
}

}  // namespace
