// The file dialog kept for the session. Each use sets it up afresh: its caption, mode,
// filters (the first one chosen) and start (a folder entered; a file's folder entered and
// its name offered), with nothing typed or chosen in an earlier use offered again. What
// it remembers (the folders visited, the last folder) carries from one use to the next,
// into a second dialog opened from inside the first too, as it did through Qt's settings
// file when each dialog was made anew; and it reaches that file when the dialogs are
// released, the one closed last writing last.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "helpers_app/qt_file_dialogs.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using pellisar::FileDialogUse;

namespace {

QString dialog_test_qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

// What the user sees of a dialog as it comes up.
struct ShownDialog {
    QString caption;
    QString folder;
    QString typed_name;
    QStringList filters;
    QString chosen_filter;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    bool folders_only = false;
    QString default_suffix;
    QStringList history;
    bool qt_own = false;
};

ShownDialog shown(QFileDialog& dialog) {
    ShownDialog seen;
    seen.caption = dialog.windowTitle();
    seen.folder = dialog.directory().absolutePath();
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) seen.typed_name = edit->text();
    seen.filters = dialog.nameFilters();
    seen.chosen_filter = dialog.selectedNameFilter();
    seen.mode = dialog.fileMode();
    seen.accept = dialog.acceptMode();
    seen.folders_only = dialog.testOption(QFileDialog::ShowDirsOnly);
    seen.default_suffix = dialog.defaultSuffix();
    seen.history = dialog.history();
    seen.qt_own = dialog.testOption(QFileDialog::DontUseNativeDialog);
    return seen;
}

// Hands the next modal file dialog that is not `except` to `act`, once.
void when_file_dialog(std::function<void(QFileDialog*)> act, QPointer<QFileDialog> except = nullptr) {
    auto* poll = new QTimer();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act, except] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == except) return;
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start();
}

// Whether the dialog's list shows a file named `name`.
bool shows_file(QFileDialog& dialog, const QString& name) {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!list || !list->model()) return false;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
        if (list->model()->index(row, 0, root).data().toString() == name) return true;
    }
    return false;
}

// Types `text` into the name field and accepts; a dialog still up after that (a question
// answered No) is cancelled.
void type_and_accept(QFileDialog* dialog, const QString& text) {
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(text);
    static_cast<QDialog*>(dialog)->accept();
    if (dialog->isVisible()) dialog->reject();
}

class KeptFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dialogs kept by earlier tests go, writing where Qt's settings file was; this
        // test's dialogs read and write the one in its own folder.
        pellisar::release_kept_file_dialogs();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dialog_test_qpath(dir.path() / "config"));
        for (const char* folder : {"a", "b", "c"}) fs::create_directories(dir.path() / folder);
        for (const char* file : {"a/kick.wav", "a/song.kzwave"}) std::ofstream(dir.path() / file) << "x";
        window.resize(400, 300);
        window.show();
        // A question the dialog asks (replace an existing file?) is counted and answered No.
        answer_no.setInterval(10);
        QObject::connect(&answer_no, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++questions;
                box->button(QMessageBox::No)->click();
            }
        });
        answer_no.start();
    }
    void TearDown() override {
        pellisar::release_kept_file_dialogs();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    QString folder(const char* name) const { return dialog_test_qpath(fs::canonical(dir.path() / name)); }

    // Runs `use` over the window; `answer` gets the dialog after what it shows is taken.
    QStringList run(const FileDialogUse& use, ShownDialog& seen, std::function<void(QFileDialog*)> answer) {
        when_file_dialog([&seen, answer](QFileDialog* dialog) {
            seen = shown(*dialog);
            answer(dialog);
        });
        return pellisar::run_file_dialog(&window, use);
    }

    TempDir dir;
    QWidget window;
    QTimer answer_no;
    int questions = 0;
};

// One use after the other, each a row: the dialog set up for the use, whatever the one
// before it was (open, save, folder), and what the user's answer gives.
TEST_F(KeptFileDialogTest, EachUseIsSetUpAfreshWhateverTheUseBeforeIt) {
    const QString a = folder("a");
    const QString b = folder("b");
    const QString c = folder("c");
    const QString wav = QStringLiteral("WAV Audio (*.wav)");
    const QString project = QStringLiteral("Pellisar Project (*.kzwave)");
    const QString all = QStringLiteral("All Files (*)");
    const QString log = QStringLiteral("Log Files (*.log)");

    struct Row {
        std::string name;
        FileDialogUse use;
        QString folder;
        QString typed_name;
        QStringList filters;
        QString chosen_filter;
        bool folders_only;
        QString default_suffix;
        std::function<void(QFileDialog*)> answer;
        QStringList chosen;
    };
    const auto cancel = [](QFileDialog* dialog) { dialog->reject(); };
    const std::vector<Row> rows = {
        {"one file to open, from a folder",
         {QStringLiteral("Open Project"), a, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, {project, all}, {}},
         a, QString(), {project, all}, project, false, QString(),
         [](QFileDialog* dialog) {
             // The user sees the folder's files, then chooses.
             EXPECT_TRUE(QTest::qWaitFor([&] { return shows_file(*dialog, QStringLiteral("song.kzwave")); }, 10000));
             type_and_accept(dialog, QStringLiteral("song.kzwave"));
         },
         {a + QStringLiteral("/song.kzwave")}},
        {"a save from a file that exists, another name typed: that name, nothing asked",
         {QStringLiteral("Save Project As"), a + QStringLiteral("/song.kzwave"), QFileDialog::AnyFile,
          QFileDialog::AcceptSave, {project}, QStringLiteral(".kzwave")},
         a, QStringLiteral("song.kzwave"), {project}, project, false, QStringLiteral("kzwave"),
         [](QFileDialog* dialog) {
             // Set while the name field has no focus, as the end-to-end flows set names.
             if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clearFocus();
             type_and_accept(dialog, QStringLiteral("other.kzwave"));
         },
         {a + QStringLiteral("/other.kzwave")}},
        {"a save with an extension, from a file that does not exist yet",
         {QStringLiteral("Save Audio As"), a + QStringLiteral("/take"), QFileDialog::AnyFile, QFileDialog::AcceptSave,
          {wav}, QStringLiteral(".wav")},
         a, QStringLiteral("take"), {wav}, wav, false, QStringLiteral("wav"),
         [](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); },
         {a + QStringLiteral("/take.wav")}},
        {"files to open, from a file that exists: its name offered",
         {QStringLiteral("Open Audio File"), a + QStringLiteral("/kick.wav"), QFileDialog::ExistingFiles,
          QFileDialog::AcceptOpen, {wav}, {}},
         a, QStringLiteral("kick.wav"), {wav}, wav, false, QString(), cancel, {}},
        {"a folder, only folders shown",
         {QStringLiteral("Export Regions To"), b, QFileDialog::Directory, QFileDialog::AcceptOpen, {}, {}},
         b, QString(), {all}, QStringLiteral("Directories"), true, QString(),
         [](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); }, {b}},
        {"a file to write, no extension: nothing typed before is offered again",
         {QStringLiteral("Save Log"), a, QFileDialog::AnyFile, QFileDialog::AcceptSave, {log, all}, {}},
         a, QString(), {log, all}, log, false, QString(),
         [c](QFileDialog* dialog) {
             dialog->setDirectory(c);  // the user goes elsewhere, then cancels
             dialog->reject();
         },
         {}},
        {"no start: the folder the last use was left in",
         {QStringLiteral("Choose Impulse Response"), QString(), QFileDialog::ExistingFile, QFileDialog::AcceptOpen,
          {wav}, {}},
         c, QString(), {wav}, wav, false, QString(), cancel, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShownDialog seen;
        const int questions_before = questions;
        const QStringList chosen = run(row.use, seen, row.answer);
        EXPECT_EQ(questions - questions_before, 0) << "the dialog asked about replacing a file";
        EXPECT_TRUE(seen.qt_own);
        EXPECT_EQ(seen.caption, row.use.caption);
        EXPECT_EQ(seen.folder, row.folder);
        EXPECT_EQ(seen.typed_name, row.typed_name);
        EXPECT_EQ(seen.filters, row.filters);
        EXPECT_EQ(seen.chosen_filter, row.chosen_filter);
        EXPECT_EQ(seen.mode, row.use.mode);
        EXPECT_EQ(seen.accept, row.use.accept);
        EXPECT_EQ(seen.folders_only, row.folders_only);
        EXPECT_EQ(seen.default_suffix, row.default_suffix);
        EXPECT_EQ(chosen, row.chosen);
    }
}

// A dialog opened while the kept one is up is a second one, starting from what the last
// dialog closed remembered; released, the one closed last writes last, so Qt's settings
// file holds the newest of what they remember.
TEST_F(KeptFileDialogTest, WhatADialogRemembersCarriesToTheNextAndReachesQtsSettingsFile) {
    const QString a = folder("a");
    const QString b = folder("b");
    const QString c = folder("c");
    const FileDialogUse open_audio{QStringLiteral("Open Audio File"), a, QFileDialog::ExistingFiles,
                                   QFileDialog::AcceptOpen, {QStringLiteral("WAV Audio (*.wav)")}, {}};
    const FileDialogUse export_to{QStringLiteral("Export Regions To"), a, QFileDialog::Directory,
                                  QFileDialog::AcceptOpen, {}, {}};

    ShownDialog first;
    run(open_audio, first, [c](QFileDialog* dialog) {
        dialog->setDirectory(c);
        dialog->reject();
    });

    ShownDialog outer;
    ShownDialog inner;
    QPointer<QFileDialog> outer_dialog;
    QPointer<QFileDialog> inner_dialog;
    run(open_audio, outer, [&](QFileDialog* dialog) {
        outer_dialog = dialog;
        when_file_dialog(
            [&](QFileDialog* nested) {
                inner_dialog = nested;
                inner = shown(*nested);
                nested->reject();
            },
            dialog);
        pellisar::run_file_dialog(dialog, export_to);
        dialog->setDirectory(b);  // visited after the inner dialog closed: the newest
        dialog->reject();
    });
    EXPECT_TRUE(outer.history.contains(c)) << outer.history.join(QLatin1Char(',')).toStdString();
    ASSERT_FALSE(inner_dialog.isNull());
    EXPECT_NE(inner_dialog, outer_dialog) << "the dialog that was up was taken again";
    EXPECT_EQ(inner.caption, export_to.caption);
    EXPECT_TRUE(inner.history.contains(c)) << inner.history.join(QLatin1Char(',')).toStdString();

    pellisar::release_kept_file_dialogs();
    EXPECT_TRUE(outer_dialog.isNull());
    EXPECT_TRUE(inner_dialog.isNull());
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.beginGroup(QStringLiteral("FileDialog"));
    EXPECT_EQ(settings.value(QStringLiteral("lastVisited")).toUrl(), QUrl::fromLocalFile(b));
    const QStringList history = settings.value(QStringLiteral("history")).toStringList();
    EXPECT_TRUE(history.contains(QUrl::fromLocalFile(b).toString())) << history.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(history.contains(QUrl::fromLocalFile(c).toString())) << history.join(QLatin1Char(',')).toStdString();
}

}  // namespace
