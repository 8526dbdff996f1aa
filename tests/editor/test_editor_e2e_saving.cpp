// Saving from the editor end to end: an edited stereo file saved with the Save key and
// re-read from disk, the dirty state across save, undo and a new edit, Save As through
// its dialog (the extension added before the replace question, an upper-case .WAV
// kept), Save All in open order with a cancelled dialog, untitled names, a blank float
// file, an unedited save, a save refused or cancelled while a modal job runs, and the
// File actions.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "file_bar/file_bar.h"
#include "file_bar/file_pill.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "main/audio_saving.h"
#include "main/file_actions.h"
#include "main/focus_mode.h"
#include "main/modal_job_runner.h"
#include "main/node_flows.h"
#include "main/pellisar_tool_probe.h"
#include "main/project_flows.h"
#include "main/project_session.h"
#include "main/scan_scheduler.h"
#include "menus/main_menu.h"
#include "nodes/derived_documents.h"
#include "nodes/plans/plan_structural.h"
#include "nodes_ui/wave_node_item.h"
#include "non_regular_files.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/declarations/new_audio_format.h"
#include "sample_store/segment_list.h"
#include "sample_store/store.h"
#include "settings/settings_manager.h"
#include "temp_dir.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

std::vector<char> saving_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<char> data_chunk(const fs::path& path) {
    const pellisar::WavScan scan = pellisar::scan_wav(path);
    const std::vector<char> all = saving_file_bytes(path);
    return {all.begin() + scan.data_offset, all.begin() + scan.data_offset + scan.data_size};
}

bool has_tmp_file(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp") return true;
    }
    return false;
}

// What the test does with the next Save As dialog.
struct SaveAnswer {
    std::string name;  // typed into the name field; empty cancels the dialog
    // When the dialog asks whether to replace a file: answer Yes, or No (the dialog
    // is then cancelled).
    std::optional<bool> replace = std::nullopt;
};

// Answers the Save As dialogs in turn, as a user would: types the name into the dialog
// at `folder`, presses Save and answers the replace question. Records the questions.
class SaveDialogAnswers {
public:
    SaveDialogAnswers(fs::path folder, std::vector<SaveAnswer> answers)
        : _folder(std::move(folder)), _answers(answers.begin(), answers.end()) {
        _poll.setInterval(20);
        QObject::connect(&_poll, &QTimer::timeout, [this] { step(); });
        _poll.start();
    }
    int questions() const { return _questions; }
    int dialogs() const { return _dialogs; }
    std::vector<QString> captions;
    std::vector<QString> filters;

private:
    void step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++_questions;
            const bool yes = _pending_replace.value_or(false);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            if (!yes) _cancel_after_no = true;
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return;
        if (_cancel_after_no) {
            _cancel_after_no = false;
            dialog->reject();
            return;
        }
        if (dialog == _last) return;
        _last = dialog;
        // The dialog is kept for the next use: shown again, the same object is a new dialog.
        QObject::connect(
            dialog, &QDialog::finished, &_poll, [this] { _last = nullptr; }, Qt::SingleShotConnection);
        ++_dialogs;
        captions.push_back(dialog->windowTitle());
        filters.push_back(dialog->nameFilters().join(QStringLiteral(";;")));
        if (_answers.empty()) {
            dialog->reject();
            return;
        }
        const SaveAnswer answer = _answers.front();
        _answers.pop_front();
        if (answer.name.empty()) {
            dialog->reject();
            return;
        }
        _pending_replace = answer.replace;
        dialog->setDirectory(QString::fromStdString(_folder.string()));
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            edit->setText(QString::fromStdString(answer.name));
        }
        // Runs the dialog's own accept: the replace question, when it comes, is a box
        // of its own that the next turn answers.
        QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    }

    fs::path _folder;
    std::deque<SaveAnswer> _answers;
    QTimer _poll;
    QPointer<QFileDialog> _last;
    std::optional<bool> _pending_replace;
    bool _cancel_after_no = false;
    int _questions = 0;
    int _dialogs = 0;
};

// A store whose reads wait while it is held: a save reading it stays inside its job
// until the test lets it go.
class HeldStore final : public pellisar::Store {
public:
    HeldStore(int channels, int64_t frames) : pellisar::Store(channels, frames) {}
    std::string_view kind() const override { return "memory"; }
    int64_t read_into(int64_t /*offset*/, pellisar::BlockView out) const override {
        // Only the save's reads wait: the views read on the GUI thread, which must go on.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            reading = true;
            while (held) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int c = 0; c < out.channels; ++c) {
            for (int64_t f = 0; f < out.frames; ++f) out.at(c, f) = 0.0f;
        }
        return out.frames;
    }
    mutable std::atomic<bool> held{false};
    mutable std::atomic<bool> reading{false};
};

class EditorSaving : public EditorEndToEnd {
protected:
    void SetUp() override {
        EditorEndToEnd::SetUp();
        stereo = harness.dir.path() / "stereo";
        out = harness.dir.path() / "out";
        fs::create_directories(stereo);
        fs::create_directories(out);
        write_stereo_wav(stereo / "kick.wav", 48000);
    }

    pellisar::WaveDocumentPtr doc_of(int node_id) const { return probe(tool).registry().nodes().at(node_id).doc; }

    // Deletes [start, end) through the document's own undo stack.
    void delete_range(int node_id, int64_t start, int64_t end) {
        // Selected, then the Delete command as the edit row's button gives it.
        doc_of(node_id)->set_selection(start, end);
        probe(tool).registry()._activate_node(node_id);
        emit probe(tool).toolbar()->edit_action_requested(QStringLiteral("delete"));
    }
    bool row_enabled(const char* key) const {
        return probe(tool).toolbar()->edit_btns.at(QString::fromLatin1(key))->isEnabled();
    }

    QString pill_text(int node_id) const {
        for (const pellisar::FilePill* pill : probe(tool).file_bar()->pills()) {
            if (pill->node_id() == node_id) return pill->name_button()->text();
        }
        return {};
    }

    QShortcut* shortcut_for(QKeySequence::StandardKey key) const {
        const QKeySequence wanted = QKeySequence::keyBindings(key).value(0);
        for (QShortcut* shortcut : probe(tool).shortcuts()) {
            if (shortcut->key() == wanted) return shortcut;
        }
        return nullptr;
    }

    int new_blank(const pellisar::ProcessValues& values = pellisar::new_audio_defaults()) {
        const QString name = probe(tool).registry()._next_untitled_name();
        probe(tool).nodes()._create_blank_node(values, QPointF(200, 200));
        EXPECT_TRUE(wait_until([&] {
            const int id = node_labelled(name);
            return id != 0 && doc_of(id) != nullptr;
        }));
        return node_labelled(name);
    }

    int count_logged(const std::string& line) const {
        const std::vector<std::string> all = harness.lines();
        return static_cast<int>(std::count(all.begin(), all.end(), line));
    }

    fs::path stereo;
    fs::path out;
};

TEST_F(EditorSaving, AnEditedStereoFileSavesThroughTheSaveKeyDitheredAndClean) {
    const int id = open_through_dialog(stereo, "kick.wav");
    ASSERT_NE(id, 0);
    delete_range(id, 12000, 36000);
    EXPECT_EQ(doc_of(id)->frames(), 24000);
    EXPECT_EQ(pill_text(id), "kick.wav*");
    EXPECT_TRUE(row_enabled("__undo__"));
    EXPECT_FALSE(row_enabled("__redo__"));
    EXPECT_FALSE(row_enabled("delete")) << "the selection went with the deleted range";

    QShortcut* save_key = shortcut_for(QKeySequence::Save);
    ASSERT_NE(save_key, nullptr);
    emit save_key->activated();

    EXPECT_TRUE(logged("INFO Saved kick.wav (dithered)"));
    const pellisar::WavData back = pellisar::read_wav(stereo / "kick.wav");
    EXPECT_EQ(back.samples.frames(), 24000);
    EXPECT_EQ(back.fmt.channels, 2);
    EXPECT_EQ(back.fmt.bit_depth, 16);
    EXPECT_EQ(back.fmt.sample_rate, 48000);
    EXPECT_FALSE(has_tmp_file(stereo));
    EXPECT_EQ(pill_text(id), "kick.wav");
    EXPECT_FALSE(doc_of(id)->dirty());
    EXPECT_FALSE(probe(tool).registry().nodes().at(id).item->dirty());
    EXPECT_EQ(harness.window->settings().get("last_save_dir"), stereo.string());
    const auto recent = harness.window->settings().get("recent_audio");
    ASSERT_TRUE(recent.is_array() && !recent.empty());
    EXPECT_EQ(recent[0], (stereo / "kick.wav").string());

    // Undo brings the range back and the saved file is no longer what the document holds.
    emit probe(tool).toolbar()->edit_action_requested(QStringLiteral("__undo__"));
    EXPECT_TRUE(logged("INFO Undo: Delete"));
    EXPECT_EQ(doc_of(id)->frames(), 48000);
    EXPECT_EQ(pill_text(id), "kick.wav*");
    EXPECT_FALSE(row_enabled("__undo__"));
    EXPECT_TRUE(row_enabled("__redo__"));
    emit probe(tool).toolbar()->edit_action_requested(QStringLiteral("__redo__"));
    EXPECT_TRUE(logged("INFO Redo: Delete"));
    EXPECT_EQ(doc_of(id)->frames(), 24000);
    EXPECT_EQ(pill_text(id), "kick.wav") << "back at the saved state";
    EXPECT_TRUE(row_enabled("__undo__"));
    EXPECT_FALSE(row_enabled("__redo__"));
}

// A file opened through a symbolic link saves into the file the link names: the link
// stays a link and the node keeps the path the user opened. The user's own files named
// like a temporary file of the save stay as they were.
TEST_F(EditorSaving, SavingThroughALinkWritesItsFileAndLeavesTheUsersTmpFiles) {
    const auto put = [](const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
    const auto text_of = [](const fs::path& path) {
        const std::vector<char> bytes = saving_file_bytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    const fs::path links = harness.dir.path() / "links";
    fs::create_directories(links);
    fs::create_symlink(stereo / "kick.wav", links / "take.wav");
    put(stereo / "kick.wav.tmp", "the user's");
    put(links / "take.wav.tmp", "the user's too");
    const int id = open_through_dialog(links, "take.wav");
    ASSERT_NE(id, 0);
    delete_range(id, 12000, 36000);
    QShortcut* save_key = shortcut_for(QKeySequence::Save);
    ASSERT_NE(save_key, nullptr);
    emit save_key->activated();

    EXPECT_TRUE(logged("INFO Saved take.wav (dithered)"));
    EXPECT_TRUE(fs::is_symlink(links / "take.wav"));
    EXPECT_EQ(fs::read_symlink(links / "take.wav"), stereo / "kick.wav");
    EXPECT_EQ(pellisar::read_wav(stereo / "kick.wav").samples.frames(), 24000);
    EXPECT_EQ(doc_of(id)->path(), links / "take.wav");
    EXPECT_EQ(pill_text(id), "take.wav");
    EXPECT_FALSE(doc_of(id)->dirty());
    EXPECT_EQ(text_of(stereo / "kick.wav.tmp"), "the user's");
    EXPECT_EQ(text_of(links / "take.wav.tmp"), "the user's too");
    EXPECT_EQ(folder_entries(stereo), (std::set<std::string>{"kick.wav", "kick.wav.tmp"}));
    EXPECT_EQ(folder_entries(links), (std::set<std::string>{"take.wav", "take.wav.tmp"}));

    // Saved again through the link, the file read back is the one just saved.
    delete_range(id, 0, 4000);
    emit save_key->activated();
    EXPECT_EQ(count_logged("INFO Saved take.wav (dithered)"), 2);
    EXPECT_TRUE(fs::is_symlink(links / "take.wav"));
    EXPECT_EQ(pellisar::read_wav(links / "take.wav").samples.frames(), 20000);
}

// Dirty is the history position against the saved one: after save, undo and a new
// edit the saved state cannot be reached again, and closing asks.
TEST_F(EditorSaving, SaveThenUndoThenANewEditIsDirtyAndClosingAsks) {
    const int id = open_through_dialog(stereo, "kick.wav");
    ASSERT_NE(id, 0);
    const pellisar::WaveDocumentPtr doc = doc_of(id);
    delete_range(id, 0, 1000);
    ASSERT_TRUE(probe(tool).saving()._save_node(id));
    EXPECT_FALSE(doc->dirty());
    doc->edits().undo(*doc);
    EXPECT_TRUE(doc->dirty());
    delete_range(id, 0, 1000);  // the same depth as the saved state, another history
    EXPECT_EQ(doc->edits().depth(), doc->saved_depth());
    EXPECT_TRUE(doc->dirty());
    EXPECT_EQ(pill_text(id), "kick.wav*");
    ASSERT_EQ(probe(tool).registry()._unsaved_documents().size(), 1u);
    EXPECT_EQ(probe(tool).registry()._unsaved_documents()[0]->node_id, id);

    probe(tool).nodes()._close_node(id);
    EXPECT_TRUE(pellisar::OverlayPrompt::is_open(harness.window.get()));
    EXPECT_EQ(probe(tool).registry().nodes().count(id), 1u);
    if (auto* prompt = harness.window->findChild<pellisar::OverlayPrompt*>()) prompt->dismiss();
}

TEST_F(EditorSaving, AnUneditedSaveWritesTheSameSampleBytesWithoutDither) {
    const std::vector<char> before = data_chunk(files / "kick.wav");
    const int id = open_through_dialog(files, "kick.wav");
    ASSERT_NE(id, 0);
    ASSERT_TRUE(probe(tool).saving()._save_node(id));
    EXPECT_TRUE(logged("INFO Saved kick.wav"));
    EXPECT_FALSE(logged("INFO Saved kick.wav (dithered)"));
    EXPECT_EQ(data_chunk(files / "kick.wav"), before);
    // Saving a clean file writes it again; nothing checks whether anything changed.
    ASSERT_TRUE(probe(tool).saving()._save_node(id));
    EXPECT_EQ(count_logged("INFO Saved kick.wav"), 2);
}

// The extension is part of the name before the dialog looks for an existing file.
TEST_F(EditorSaving, SaveAsAddsTheExtensionKeepsUpperCaseAndAsksBeforeReplacing) {
    const int id = open_through_dialog(stereo, "kick.wav");
    ASSERT_NE(id, 0);
    {
        SaveDialogAnswers answers(out, {{"take"}});
        ASSERT_TRUE(probe(tool).saving()._save_node_as(id));
        EXPECT_EQ(answers.questions(), 0);
        ASSERT_EQ(answers.captions.size(), 1u);
        EXPECT_EQ(answers.captions[0], "Save Audio As");
        EXPECT_EQ(answers.filters[0], "WAV Audio (*.wav)");
    }
    EXPECT_TRUE(fs::exists(out / "take.wav"));
    EXPECT_FALSE(fs::exists(out / "take"));
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, "take.wav");
    EXPECT_EQ(probe(tool).registry().nodes().at(id).path, QString::fromStdString((out / "take.wav").string()));
    EXPECT_EQ(doc_of(id)->name(), "take.wav");
    EXPECT_EQ(probe(tool).registry().nodes().at(id).item->title(), "take.wav");
    EXPECT_EQ(pill_text(id), "take.wav");
    EXPECT_EQ(harness.window->settings().get("last_save_dir"), out.string());

    {
        SaveDialogAnswers answers(out, {{"LOUD.WAV"}});
        ASSERT_TRUE(probe(tool).saving()._save_node_as(id));
    }
    EXPECT_TRUE(fs::exists(out / "LOUD.WAV"));
    EXPECT_FALSE(fs::exists(out / "LOUD.WAV.wav"));
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, "LOUD.WAV");

    // "take" is take.wav, which exists now: No keeps it and saves nothing.
    const std::vector<char> kept = saving_file_bytes(out / "take.wav");
    delete_range(id, 0, 100);
    {
        SaveDialogAnswers answers(out, {{"take", false}});
        EXPECT_FALSE(probe(tool).saving()._save_node_as(id));
        EXPECT_EQ(answers.questions(), 1);
    }
    EXPECT_EQ(saving_file_bytes(out / "take.wav"), kept);
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, "LOUD.WAV");
    EXPECT_TRUE(doc_of(id)->dirty());

    // Another extension gets ".wav" after it, and that file is asked about too.
    std::ofstream(out / "take.v2.wav") << "not audio";
    {
        SaveDialogAnswers answers(out, {{"take.v2", true}});
        ASSERT_TRUE(probe(tool).saving()._save_node_as(id));
        EXPECT_EQ(answers.questions(), 1);
    }
    EXPECT_EQ(pellisar::scan_wav(out / "take.v2.wav").frames, 47900);
    EXPECT_FALSE(fs::exists(out / "take.v2"));
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, "take.v2.wav");
    EXPECT_FALSE(has_tmp_file(out));
}

TEST_F(EditorSaving, CancellingTheSaveAsDialogChangesNothing) {
    const int id = open_through_dialog(stereo, "kick.wav");
    ASSERT_NE(id, 0);
    delete_range(id, 0, 100);
    SaveDialogAnswers answers(out, {{""}});
    EXPECT_FALSE(probe(tool).saving()._save_node_as(id));
    EXPECT_EQ(answers.dialogs(), 1);
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, "kick.wav");
    EXPECT_TRUE(doc_of(id)->dirty());
}

// Save All goes in open order; the second untitled document's dialog is cancelled, so
// the first stays saved, the third is never asked about, and the run says false.
TEST_F(EditorSaving, SaveAllStopsAtTheFirstCancelledDialogInOpenOrder) {
    const int first = new_blank();
    const int second = new_blank();
    const int third = new_blank();
    SaveDialogAnswers answers(out, {{"first"}, {""}});
    EXPECT_FALSE(probe(tool).file_actions()._save_all());
    EXPECT_EQ(answers.dialogs(), 2);
    EXPECT_TRUE(fs::exists(out / "first.wav"));
    EXPECT_EQ(probe(tool).registry().nodes().at(first).label, "first.wav");
    EXPECT_EQ(probe(tool).registry().nodes().at(second).label, "Untitled 2");
    EXPECT_EQ(probe(tool).registry().nodes().at(third).label, "Untitled 3");
    EXPECT_TRUE(doc_of(third)->is_untitled());
    ASSERT_EQ(probe(tool).registry()._unsaved_documents().size(), 2u);
    EXPECT_EQ(probe(tool).registry()._unsaved_documents()[0]->node_id, second);
    EXPECT_EQ(probe(tool).registry()._unsaved_documents()[1]->node_id, third);
}

TEST_F(EditorSaving, SavingEveryUnsavedDocumentLeavesTheCleanOnesAlone) {
    open_both();
    const int kick = node_labelled("kick.wav");
    delete_range(kick, 0, 100);
    ASSERT_EQ(probe(tool).registry()._unsaved_documents().size(), 1u);
    ASSERT_TRUE(probe(tool).saving()._save_all_unsaved_documents());
    EXPECT_TRUE(logged("INFO Saved kick.wav (dithered)"));
    EXPECT_FALSE(logged("INFO Saved snare.wav"));
    EXPECT_TRUE(probe(tool).registry()._unsaved_documents().empty());
    // Nothing left: true, and nothing written.
    ASSERT_TRUE(probe(tool).saving()._save_all_unsaved_documents());
    EXPECT_EQ(count_logged("INFO Saved kick.wav (dithered)"), 1);
}

TEST_F(EditorSaving, UntitledNamesTakeTheLowestFreeNumber) {
    EXPECT_EQ(probe(tool).registry()._next_untitled_name(), "Untitled 1");
    const int one = new_blank();
    const int two = new_blank();
    const int three = new_blank();
    EXPECT_EQ(probe(tool).registry().nodes().at(one).label, "Untitled 1");
    EXPECT_EQ(probe(tool).registry().nodes().at(three).label, "Untitled 3");
    probe(tool).nodes()._close_node(two);
    ASSERT_EQ(probe(tool).registry().nodes().count(two), 0u);
    probe(tool).nodes()._spawn_node_with(
        [] { return pellisar::blank_document(48000, 1, 16, false, "Untitled 2 copy"); }, "Untitled 2 copy", QString(),
        QPointF(0, 0));
    probe(tool).nodes()._spawn_node_with([] { return pellisar::blank_document(48000, 1, 16, false, "Untitled x"); },
                                   "Untitled 07x", QString(), QPointF(0, 0));
    EXPECT_EQ(probe(tool).registry()._next_untitled_name(), "Untitled 2");
    EXPECT_EQ(probe(tool).registry().nodes().at(new_blank()).label, "Untitled 2");
    EXPECT_EQ(probe(tool).registry()._next_untitled_name(), "Untitled 4");
}

TEST_F(EditorSaving, ABlankFloatFileIsActiveAndSavesAnEmptyDataChunkWithAFactOfZero) {
    pellisar::ProcessValues values = pellisar::new_audio_defaults();
    values[pellisar::NEW_AUDIO_KEY_RATE] = "44100";
    values[pellisar::NEW_AUDIO_KEY_DEPTH] = "32-bit float";
    values[pellisar::NEW_AUDIO_KEY_CHANNELS] = "Mono";
    const int id = new_blank(values);
    EXPECT_TRUE(logged("INFO New audio file 'Untitled 1': 44100 Hz, mono, 32-bit float."));
    EXPECT_EQ(probe(tool).registry().active_node_id(), id);
    EXPECT_TRUE(doc_of(id)->needs_save());
    {
        SaveDialogAnswers answers(out, {{"blank"}});
        // Save of an untitled document is a Save As.
        ASSERT_TRUE(probe(tool).saving()._save_node(id));
        EXPECT_EQ(answers.dialogs(), 1);
    }
    EXPECT_TRUE(logged("INFO Saved blank.wav"));
    const pellisar::WavScan scan = pellisar::scan_wav(out / "blank.wav");
    EXPECT_EQ(scan.frames, 0);
    EXPECT_EQ(scan.data_size, 0);
    EXPECT_TRUE(scan.fmt.is_float);
    EXPECT_EQ(scan.fmt.bit_depth, 32);
    EXPECT_EQ(scan.fmt.channels, 1);
    EXPECT_EQ(scan.fmt.sample_rate, 44100);
    const auto fact = std::find_if(scan.extra_chunks.begin(), scan.extra_chunks.end(),
                                   [](const pellisar::WavChunk& c) { return c.id == "fact"; });
    ASSERT_NE(fact, scan.extra_chunks.end());
    EXPECT_EQ(fact->load(), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_FALSE(doc_of(id)->needs_save());
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, "blank.wav");
    EXPECT_EQ(probe(tool).registry().nodes().at(id).item->title(), "blank.wav");
    EXPECT_EQ(pill_text(id), "blank.wav");
}

TEST_F(EditorSaving, NewAudioFromTheFileMenuMakesTheDefaultFormatAtTheLastClick) {
    emit probe(tool).main_menu()->file_action("new_audio", "");
    // The card opens on the defaults; Create makes the node once the card is gone.
    EXPECT_TRUE(probe(tool).registry().nodes().empty());
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CREATE")));
    ASSERT_TRUE(wait_until([&] { return logged("INFO New audio file 'Untitled 1': 48000 Hz, stereo, 24-bit."); }));
    ASSERT_TRUE(wait_until([&] { return node_labelled("Untitled 1") && doc_of(node_labelled("Untitled 1")); }));
    const int id = node_labelled("Untitled 1");
    EXPECT_EQ(doc_of(id)->fmt().bit_depth, 24);
    EXPECT_EQ(doc_of(id)->channels(), 2);
    EXPECT_EQ(doc_of(id)->sample_rate(), 48000);
    EXPECT_EQ(probe(tool).registry().nodes().at(id).item->pos(), probe(tool).canvas()->last_click_pos());
}

TEST_F(EditorSaving, UnknownFileActionsWarnAndSaveAllAndCloseAllAreReached) {
    emit probe(tool).main_menu()->file_action("frobnicate", "");
    EXPECT_TRUE(logged("WARN Unknown file action: frobnicate"));
    emit probe(tool).main_menu()->file_action("save_all", "");
    EXPECT_TRUE(logged("INFO Save All: nothing else to save."));
    open_both();
    emit probe(tool).main_menu()->file_action("close_all", "");
    EXPECT_TRUE(probe(tool).registry().nodes().empty());
    EXPECT_TRUE(probe(tool).file_bar()->pills().empty());
}

// Each key of the File menu reaches its own action, told apart by what the user sees of
// it: the dialog it opens (cancelled, as a user would), the card it shows, or the lines
// and the state it leaves. A key wired to another key's action fails its own case.
TEST_F(EditorSaving, EveryFileMenuKeyReachesItsOwnAction) {
    open_both();
    const int kick = node_labelled("kick.wav");
    const QString project = QString::fromStdString((out / "menu.kzwave").string());
    ASSERT_TRUE(probe(tool).session()._write_project(project));
    write_stereo_wav(stereo / "hat.wav", 2000);
    const QString hat = QString::fromStdString((stereo / "hat.wav").string());

    // Every file dialog that opens is named and cancelled.
    std::vector<QString> dialogs;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&dialogs] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialogs.push_back(dialog->windowTitle());
            dialog->reject();
        }
    });
    poll.start();
    // The title of the card shown now, as the card shows it (in capitals).
    const auto card_title = [&]() -> QString {
        pellisar::OverlayPrompt* prompt = shown_prompt(harness.window.get());
        return prompt ? prompt->findChild<QLabel*>(QStringLiteral("Title"))->text() : QString();
    };
    // Whether one of the lines starts with `head`.
    const auto ran = [](const std::vector<std::string>& lines, const std::string& head) {
        return std::any_of(lines.begin(), lines.end(), [&head](const std::string& line) { return line.rfind(head, 0) == 0; });
    };
    struct Case {
        const char* key;
        QString payload;
        std::function<void()> before;
        // The dialogs it opened and the log lines it added.
        std::function<void(const std::vector<QString>&, const std::vector<std::string>&)> check;
    };
    const std::vector<Case> cases = {
        {"save_project", {}, [&] { delete_range(kick, 0, 100); },
         [&](const auto& opened, const auto& lines) {
             EXPECT_TRUE(opened.empty());
             EXPECT_TRUE(ran(lines, "INFO Project saved: menu.kzwave"));
             EXPECT_FALSE(ran(lines, "INFO Saved kick.wav")) << "the project alone";
         }},
        {"save_all", {}, {},
         [&](const auto& opened, const auto& lines) {
             EXPECT_TRUE(opened.empty());
             EXPECT_TRUE(ran(lines, "INFO Saved kick.wav"));
             EXPECT_TRUE(ran(lines, "INFO Project saved: menu.kzwave"));
         }},
        {"save_project_as", {}, {},
         [&](const auto& opened, const auto& lines) {
             EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Save Project As")});
             EXPECT_FALSE(ran(lines, "INFO Project saved: menu.kzwave"));
         }},
        {"open_project", {}, {},
         [&](const auto& opened, const auto&) {
             EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Open Project")});
         }},
        {"open_recent_project", project, {},
         [&](const auto& opened, const auto&) {
             EXPECT_TRUE(opened.empty());
             EXPECT_TRUE(wait_until([&] { return logged("INFO Project loaded: menu.kzwave"); }));
         }},
        {"new_audio", {}, {},
         [&](const auto& opened, const auto&) {
             EXPECT_TRUE(opened.empty());
             EXPECT_EQ(card_title(), QStringLiteral("NEW AUDIO FILE"));
         }},
        {"open_recent_audio", hat, {},
         [&](const auto& opened, const auto&) {
             EXPECT_TRUE(opened.empty());
             EXPECT_TRUE(wait_until([&] { return node_labelled("hat.wav") != 0; }));
         }},
        {"open_audio", {}, {},
         [&](const auto& opened, const auto&) {
             EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Open Audio File")});
         }},
        {"export_regions", {}, {},
         [&](const auto& opened, const auto&) {
             EXPECT_TRUE(opened.empty());
             EXPECT_EQ(card_title(), QStringLiteral("EXPORT REGIONS"));
         }},
        {"close_all", {}, {},
         [&](const auto& opened, const auto& lines) {
             EXPECT_TRUE(opened.empty());
             EXPECT_TRUE(probe(tool).registry().nodes().empty());
             EXPECT_EQ(probe(tool).session().current_project_path(), project) << "the project stays";
             EXPECT_FALSE(ran(lines, "INFO New project."));
         }},
        {"new_project", {}, {},
         [&](const auto& opened, const auto& lines) {
             EXPECT_TRUE(opened.empty());
             // The layout changed since the project was opened (hat.wav came and went).
             EXPECT_EQ(card_title(), QStringLiteral("UNSAVED CHANGES"));
             press_prompt_button(harness.window.get(), QStringLiteral("DISCARD ALL"));
             EXPECT_TRUE(logged("INFO New project."));
             EXPECT_FALSE(ran(lines, "INFO New project.")) << "only once the question was answered";
             EXPECT_FALSE(probe(tool).session().current_project_path().has_value());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(wait_until([&] {
            for (const auto& [id, record] : probe(tool).registry().nodes())
                if (!record.doc || probe(tool).scans()._is_scanning(id)) return false;
            return true;
        }));
        if (c.before) c.before();
        dialogs.clear();
        const size_t from = harness.lines().size();
        emit probe(tool).main_menu()->file_action(QString::fromLatin1(c.key), c.payload);
        const std::vector<std::string> all = harness.lines();
        c.check(dialogs, std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()));
        if (pellisar::OverlayPrompt* prompt = shown_prompt(harness.window.get())) prompt->dismiss();
    }
    for (const Case& c : cases) EXPECT_FALSE(logged(std::string("WARN Unknown file action: ") + c.key)) << c.key;
    emit probe(tool).main_menu()->file_action(QStringLiteral("export_everything"), QString());
    EXPECT_TRUE(logged("WARN Unknown file action: export_everything"));
}

// The Save key saves the selected nodes, not the active one.
TEST_F(EditorSaving, TheSaveKeySavesTheSelectedNodesRatherThanTheActiveOne) {
    open_both();
    const int kick = node_labelled("kick.wav");
    const int snare = node_labelled("snare.wav");
    write_stereo_wav(stereo / "hat.wav", 2000);
    const int other = open_through_dialog(stereo, "hat.wav");
    ASSERT_NE(other, 0);
    probe(tool).registry()._activate_node(other);
    probe(tool).registry().nodes().at(kick).item->setSelected(true);
    probe(tool).registry().nodes().at(snare).item->setSelected(true);
    probe(tool).file_actions()._save_shortcut();
    EXPECT_TRUE(logged("INFO Saved kick.wav"));
    EXPECT_TRUE(logged("INFO Saved snare.wav"));
    EXPECT_EQ(count_logged("INFO Saved kick.wav"), 1);
    EXPECT_FALSE(logged("INFO Saved hat.wav"));
}

// A save asked for while a modal job runs opens no dialog and says why.
TEST_F(EditorSaving, SavesAskedForWhileAModalJobRunsAreRefusedWithTheInProgressLine) {
    const int id = open_through_dialog(stereo, "kick.wav");
    ASSERT_NE(id, 0);
    delete_range(id, 0, 100);
    std::atomic<bool> release{false};
    bool results[4] = {true, true, true, true};
    QTimer::singleShot(50, tool, [&] {
        results[0] = probe(tool).saving()._save_node(id);
        results[1] = probe(tool).saving()._save_node_as(id);
        results[2] = probe(tool).file_actions()._save_all();
        probe(tool).file_actions()._save_shortcut();
        release = true;
    });
    probe(tool).job_runner()->run_modal_job("Wait", "Waiting", [&](const pellisar::CancelToken&, const auto&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::any(1);
    });
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_FALSE(results[2]);
    EXPECT_EQ(count_logged("INFO An operation is in progress — wait for it to finish."), 4);
    EXPECT_TRUE(doc_of(id)->dirty());
    EXPECT_EQ(pellisar::scan_wav(stereo / "kick.wav").frames, 48000);
}

// Cancel pressed while the save reads: the runner says so, the old file stays, no
// temporary file is left and the document keeps its state.
TEST_F(EditorSaving, ACancelledSaveLeavesTheFileAndTheDocumentAsTheyWere) {
    const fs::path target = out / "held.wav";
    write_stereo_wav(target, 500);
    const std::vector<char> before = saving_file_bytes(target);
    auto store = std::make_shared<HeldStore>(2, 5000);
    pellisar::WavFormat fmt;
    fmt.sample_rate = 48000;
    fmt.channels = 2;
    fmt.bit_depth = 16;
    auto doc = std::make_shared<pellisar::WaveDocument>(
        std::make_shared<const pellisar::SegmentList>(
            std::vector<pellisar::Segment>{pellisar::Segment{store, 0, 5000}}, 2),
        48000, pellisar::DocumentOptions{.path = target, .fmt = fmt});
    const QString path = QString::fromStdString(target.string());
    const int id = probe(tool).nodes()._spawn_node_with([doc] { return doc; }, "held.wav", path, QPointF(0, 0));
    ASSERT_TRUE(wait_until([&] { return doc_of(id) != nullptr; }));
    delete_range(id, 0, 1000);

    store->held = true;
    QTimer press_cancel;
    press_cancel.setInterval(5);
    QObject::connect(&press_cancel, &QTimer::timeout, [&] {
        pellisar::OverlayPrompt* overlay = probe(tool).job_runner()->overlay();
        if (!overlay || !store->reading) return;
        press_cancel.stop();
        for (QPushButton* button : overlay->findChildren<QPushButton*>()) {
            if (button->text().compare(QStringLiteral("cancel"), Qt::CaseInsensitive) == 0) button->click();
        }
        store->held = false;
    });
    press_cancel.start();
    EXPECT_FALSE(probe(tool).saving()._save_node(id));
    EXPECT_TRUE(logged("INFO Saving: cancelled."));
    EXPECT_FALSE(logged("INFO Saved held.wav (dithered)"));
    EXPECT_EQ(saving_file_bytes(target), before);
    EXPECT_FALSE(has_tmp_file(out));
    EXPECT_TRUE(doc->dirty());
}

// Cancel pressed after the new file replaced the old one cannot take it back: the save
// counts as done, and the one line about it says it was saved.
TEST_F(EditorSaving, ACancelAfterTheFileLandedCountsAsSavedWithOneLine) {
    const fs::path target = out / "held.wav";
    write_stereo_wav(target, 500);
    const uintmax_t old_size = fs::file_size(target);
    auto store = std::make_shared<HeldStore>(2, 5000);
    pellisar::WavFormat fmt;
    fmt.sample_rate = 48000;
    fmt.channels = 2;
    fmt.bit_depth = 16;
    auto doc = std::make_shared<pellisar::WaveDocument>(
        std::make_shared<const pellisar::SegmentList>(
            std::vector<pellisar::Segment>{pellisar::Segment{store, 0, 5000}}, 2),
        48000, pellisar::DocumentOptions{.path = target, .fmt = fmt});
    const QString path = QString::fromStdString(target.string());
    const int id = probe(tool).nodes()._spawn_node_with([doc] { return doc; }, "held.wav", path, QPointF(0, 0));
    ASSERT_TRUE(wait_until([&] { return doc_of(id) != nullptr; }));
    delete_range(id, 0, 1000);

    store->held = true;
    bool landed = false;
    QTimer press_cancel;
    press_cancel.setInterval(5);
    QObject::connect(&press_cancel, &QTimer::timeout, [&] {
        pellisar::OverlayPrompt* overlay = probe(tool).job_runner()->overlay();
        if (!overlay || !store->reading) return;
        press_cancel.stop();
        store->held = false;
        // The GUI thread waits here until the new file is in place, so the job's report
        // queues behind the Cancel pressed below.
        for (int i = 0; i < 10000 && !landed; ++i) {
            std::error_code ec;
            landed = fs::file_size(target, ec) != old_size && !ec;
            if (!landed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (QPushButton* button : overlay->findChildren<QPushButton*>()) {
            if (button->text().compare(QStringLiteral("cancel"), Qt::CaseInsensitive) == 0) button->click();
        }
    });
    press_cancel.start();
    const size_t before_save = harness.lines().size();
    EXPECT_TRUE(probe(tool).saving()._save_node(id));
    ASSERT_TRUE(landed);
    const std::vector<std::string> all = harness.lines();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before_save), all.end()),
              std::vector<std::string>{"INFO Saved held.wav (dithered)"});
    EXPECT_FALSE(doc->dirty());
    EXPECT_EQ(pellisar::scan_wav(target).frames, 4000);
    EXPECT_FALSE(has_tmp_file(out));
}

// Every change of a node's file moves what "already open" compares: after Save As the
// new file only activates the node and the old one opens as a node of its own; an
// untitled document's first save holds its new file the same way.
TEST_F(EditorSaving, AfterSaveAsOpeningTheNewFileActivatesAndTheOldFileOpens) {
    const int kick = open_through_dialog(stereo, "kick.wav");
    ASSERT_NE(kick, 0);
    const int blank = new_blank();
    SaveDialogAnswers answers(out, {{"take.wav"}, {"blank.wav"}});
    ASSERT_TRUE(probe(tool).saving()._save_node_as(kick));
    ASSERT_TRUE(probe(tool).saving()._save_node(blank));
    ASSERT_EQ(answers.dialogs(), 2);

    const auto drop = [&](const fs::path& file) {
        emit probe(tool).canvas()->file_dropped(QString::fromStdString(file.string()), QPointF(0, 0));
    };
    drop(out / "take.wav");
    EXPECT_TRUE(logged("INFO take.wav is already open — activated its node."));
    EXPECT_EQ(probe(tool).registry().active_node_id(), kick);
    drop(out / "blank.wav");
    EXPECT_TRUE(logged("INFO blank.wav is already open — activated its node."));
    EXPECT_EQ(probe(tool).registry().active_node_id(), blank);
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);

    drop(stereo / "kick.wav");
    EXPECT_FALSE(logged("INFO kick.wav is already open — activated its node."));
    ASSERT_EQ(probe(tool).registry().nodes().size(), 3u);
    const int reopened = probe(tool).registry().nodes().rbegin()->first;
    EXPECT_EQ(probe(tool).registry().nodes().at(reopened).path, QString::fromStdString((stereo / "kick.wav").string()));
    ASSERT_TRUE(wait_until([&] { return doc_of(reopened) != nullptr; }));
}

// In Focus mode the Save key saves the file on screen; a canvas selection made earlier,
// hidden behind the focus view, does not count.
TEST_F(EditorSaving, InFocusModeTheSaveKeySavesTheShownFileNotTheHiddenSelection) {
    open_both();
    const int kick = node_labelled("kick.wav");
    const int snare = node_labelled("snare.wav");
    delete_range(snare, 0, 100);
    delete_range(kick, 0, 100);
    probe(tool).registry().nodes().at(snare).item->setSelected(true);
    emit probe(tool).toolbar()->focus_mode_toggled(true);
    ASSERT_EQ(probe(tool).focus().focused_node_id(), kick);
    QShortcut* save = shortcut_for(QKeySequence::Save);
    ASSERT_NE(save, nullptr);
    emit save->activated();
    EXPECT_TRUE(logged("INFO Saved kick.wav (dithered)"));
    EXPECT_FALSE(doc_of(kick)->dirty());
    EXPECT_FALSE(logged("INFO Saved snare.wav (dithered)"));
    EXPECT_TRUE(doc_of(snare)->dirty());
}

// A failing write is reported under the job's title and changes nothing.
TEST_F(EditorSaving, AFailedWriteLogsTheErrorAndKeepsTheDocumentDirty) {
    const int id = open_through_dialog(stereo, "kick.wav");
    ASSERT_NE(id, 0);
    delete_range(id, 0, 100);
    const QString missing = QString::fromStdString((out / "gone" / "kick.wav").string());
    EXPECT_FALSE(probe(tool).saving()._save_node_to(id, missing));
    const std::vector<std::string> all = harness.lines();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const std::string& line) { return line.rfind("ERROR Saving failed: ", 0) == 0; }));
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, "kick.wav");
    EXPECT_EQ(probe(tool).registry().nodes().at(id).path, QString::fromStdString((stereo / "kick.wav").string()));
    EXPECT_TRUE(doc_of(id)->dirty());
}

// Save As onto null.wav, a link to a null device (the test's own, in a folder of its
// own), chosen in the dialog and confirmed as a replace: refused as bad input, one WARN
// line naming the link as the user chose it, no ERROR and no trace; the link, the
// device, the file and the document stay as they were.
TEST_F(EditorSaving, SaveAsOntoALinkToADeviceIsRefusedWithOneWarnNamingTheLink) {
    const int id = open_through_dialog(stereo, "kick.wav");
    ASSERT_NE(id, 0);
    delete_range(id, 0, 100);
    const fs::path devices = harness.dir.path() / "devices";
    fs::create_directories(devices);
    if (!non_regular_files::make_device_node(devices / "null", non_regular_files::NULL_DEVICE, "the link to a device"))
        GTEST_SKIP();
    fs::create_symlink(devices / "null", out / "null.wav");
    const std::vector<char> source = saving_file_bytes(stereo / "kick.wav");
    const size_t before = harness.lines().size();
    {
        SaveDialogAnswers answers(out, {{"null.wav", true}});
        EXPECT_FALSE(probe(tool).saving()._save_node_as(id));
        EXPECT_EQ(answers.dialogs(), 1);
    }
    const std::vector<std::string> all = harness.lines();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (std::vector<std::string>{"WARN Saving failed: 'null.wav' is not a regular file"}));
    EXPECT_TRUE(fs::is_symlink(out / "null.wav"));
    EXPECT_EQ(fs::read_symlink(out / "null.wav"), devices / "null");
    EXPECT_TRUE(fs::is_character_file(devices / "null"));
    EXPECT_EQ(folder_entries(devices), (std::set<std::string>{"null"}));
    EXPECT_EQ(folder_entries(out), (std::set<std::string>{"null.wav"}));
    EXPECT_EQ(saving_file_bytes(stereo / "kick.wav"), source);
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, "kick.wav");
    EXPECT_EQ(doc_of(id)->path(), stereo / "kick.wav");
    EXPECT_TRUE(doc_of(id)->dirty());
}

}  // namespace
