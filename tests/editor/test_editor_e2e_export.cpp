// Export Regions end to end: the card from the node menu, its folder chosen in the
// folder dialog, the files written behind the modal card and read back, and the card
// again from File > Export Regions, refusing to overwrite what the first export wrote.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "canvas/wave_canvas.h"
#include "commands/command_host.h"
#include "editor_e2e_support.h"
#include "export_regions/export_regions_panel.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "overlay_ui/overlay_prompt.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

// Accepts the next modal folder dialog with `folder`.
void accept_folder_dialog_with(const fs::path& folder) {
    auto* poll = new QTimer();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Regions To"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        const QString path = QString::fromStdString(folder.string());
        dialog->setDirectory(path);
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    poll->start();
}

class ExportEndToEnd : public EditorEndToEnd {
protected:
    pellisar::OverlayPrompt* prompt() const {
        for (auto* candidate : tool->window()->findChildren<pellisar::OverlayPrompt*>())
            if (candidate->is_shown()) return candidate;
        return nullptr;
    }
    pellisar::ExportRegionsPanel* panel() const {
        pellisar::OverlayPrompt* shown = prompt();
        return shown ? shown->card()->findChild<pellisar::ExportRegionsPanel*>() : nullptr;
    }
    void press_export() {
        ASSERT_NE(prompt(), nullptr);
        ASSERT_NE(prompt()->primary_button(), nullptr);
        ASSERT_EQ(prompt()->primary_button()->text(), "EXPORT");
        prompt()->primary_button()->click();
    }
};

TEST_F(ExportEndToEnd, FromTheNodeMenuThroughTheFolderDialogThenFromTheFileMenu) {
    accept_open_dialog_with(files, {"kick.wav"});
    emit tool->toolbar()->audio_open_requested();
    ASSERT_TRUE(wait_until([&] { return logged("INFO kick.wav: overview ready."); }));
    const int node = node_labelled("kick.wav");
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *tool->registry().nodes().at(node).doc;
    doc.set_markers({{12000, "hit"}, {30000, ""}});
    const fs::path out = harness.dir.path() / "exports";
    fs::create_directories(out);

    emit tool->canvas()->node_edit_requested(node, QStringLiteral("export_regions"));
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->region_list()->count(), 3);
    accept_folder_dialog_with(out);
    panel()->browse_button()->click();
    EXPECT_EQ(panel()->folder_field()->text().toStdString(), out.string());
    press_export();
    ASSERT_TRUE(wait_until([&] { return logged("INFO Exported 3 regions to " + out.string() + "."); }));

    const std::vector<std::pair<std::string, pellisar::FrameRange>> slices = {
        {"001.wav", {0, 12000}}, {"hit.wav", {12000, 30000}}, {"003.wav", {30000, 48000}}};
    for (const auto& [name, range] : slices) {
        SCOPED_TRACE(name);
        const pellisar::WavData data = pellisar::read_wav(out / name);
        EXPECT_EQ(data.fmt.bit_depth, 16);
        const pellisar::Block expected = doc.read(range.start, range.end);
        ASSERT_EQ(data.samples.frames(), expected.frames());
        for (int64_t f = 0; f < expected.frames(); ++f) ASSERT_EQ(data.samples.at(0, f), expected.at(0, f)) << f;
    }
    EXPECT_EQ(tool->command_host()._get_setting("last_export_dir", ""), out.string());

    // File > Export Regions opens the card for the active node, in the folder used last;
    // the same files again would overwrite the first export, so nothing is written.
    const auto written_at = fs::last_write_time(out / "hit.wav");
    tool->_on_file_action(QStringLiteral("export_regions"), QString());
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->folder_field()->text().toStdString(), out.string());
    press_export();
    ASSERT_TRUE(wait_until([&] {
        return logged(
            "WARN Export Regions: 3 file(s) already exist (001.wav, hit.wav, 003.wav). Nothing was written.");
    }));
    EXPECT_EQ(fs::last_write_time(out / "hit.wav"), written_at);
}

}  // namespace
