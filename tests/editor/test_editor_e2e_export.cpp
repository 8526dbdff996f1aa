// Export Regions end to end: the card from the node menu, its folder chosen in the
// folder dialog, the files written behind the modal card and read back, and the card
// again from File > Export Regions, refusing to overwrite what the first export wrote.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge_test_support.h"
#include "canvas/wave_canvas.h"
#include "commands/command_host.h"
#include "editor_e2e_support.h"
#include "export_regions/export_regions_panel.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "main/edit_front_doors.h"
#include "main/file_actions.h"
#include "main/modal_job_runner.h"
#include "overlay_ui/overlay_prompt.h"
#include "toolbar/main_toolbar.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

// Accepts the next modal folder dialog with `folder`.
void accept_folder_dialog_with(const fs::path& folder) {
    when_modal<QFileDialog>([folder](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Regions To"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        type_into_file_dialog(dialog, folder, QString::fromStdString(folder.string()));
    });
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
    emit probe(tool).toolbar()->audio_open_requested();
    ASSERT_TRUE(wait_until([&] { return logged("INFO kick.wav: overview ready."); }));
    const int node = node_labelled("kick.wav");
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    doc.set_markers({{12000, "hit"}, {30000, ""}});
    const fs::path out = harness.dir.path() / "exports";
    fs::create_directories(out);

    emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("export_regions"));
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
    EXPECT_EQ(probe(tool).command_host()._get_setting("last_export_dir", ""), out.string());

    // File > Export Regions opens the card for the active node, in the folder used last;
    // the same files again would overwrite the first export, so nothing is written.
    const auto written_at = fs::last_write_time(out / "hit.wav");
    probe(tool).file_actions()._on_file_action(QStringLiteral("export_regions"), QString());
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->folder_field()->text().toStdString(), out.string());
    press_export();
    ASSERT_TRUE(wait_until([&] {
        return logged(
            "WARN Export Regions: 3 file(s) already exist (001.wav, hit.wav, 003.wav). Nothing was written.");
    }));
    EXPECT_EQ(fs::last_write_time(out / "hit.wav"), written_at);
}

// A SIGTERM closes the window while the export writes its last file, and the export's
// job, held there by the test, does not see the Cancel that the closing makes: the editor
// stops waiting for it and says the export was cancelled, and when the job goes on to put
// its files in place, they go again. The folder holds nothing of the export, as the log
// says.
TEST_F(ExportEndToEnd, ClosingTheWindowDuringTheLastFileLeavesNothingOfTheExport) {
    const int node = open_through_dialog(files, QStringLiteral("kick.wav"));
    ASSERT_NE(node, 0);
    probe(tool).registry().nodes().at(node).doc->set_markers({{24000, ""}});
    const fs::path out = harness.dir.path() / "exports";
    fs::create_directories(out);
    probe(tool).set_unload_wait_ms(0);

    // The batch reports its whole twice: as the last file's audio is written, then once
    // that file is whole, before the files go to their names. The job is held there while
    // the signal comes; the user discards the edited markers when asked.
    struct Held {
        bridge_fixture::Latch release;
        std::atomic<int> ends{0};
    };
    auto held = std::make_shared<Held>();
    MainAppWindow* window = harness.window.get();
    bool discarded = false;
    const auto discard_when_asked = [window, &discarded] {
        for (auto* prompt : window->findChildren<pellisar::OverlayPrompt*>())
            for (auto* button : prompt->card()->findChildren<QPushButton*>())
                if (!discarded && prompt->is_shown() && button->text() == QStringLiteral("DISCARD ALL")) {
                    discarded = true;
                    return button->click();
                }
    };
    probe(tool).job_runner()->set_progress_probe([held, window](pellisar::CancelToken&, double fraction) {
        if (fraction < 1.0 || ++held->ends != 2) return;
        QMetaObject::invokeMethod(window, [window] { window->on_termination_signal(SIGTERM); }, Qt::QueuedConnection);
        held->release.wait(10000);
    });
    emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("export_regions"));
    ASSERT_NE(panel(), nullptr);
    panel()->folder_field()->setText(QString::fromStdString(out.string()));
    const QPointer<pellisar::PellisarTool> editor(tool);
    press_export();
    ASSERT_TRUE(wait_until([&] {
        discard_when_asked();
        return editor.isNull();
    }));  // closed, unloaded and deleted
    EXPECT_TRUE(discarded) << "no unsaved-changes question";
    EXPECT_TRUE(logged("INFO Export Regions: cancelled."));
    EXPECT_FALSE(logged("INFO Exported 2 regions to " + out.string() + "."));

    held->release.open();
    // The probe is the job's until its runnable is deleted, after its run.
    ASSERT_TRUE(wait_until([&] { return held.use_count() == 1; }));
    EXPECT_EQ(held->ends, 2);
    EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
}

// A kit of hits that start out of digital silence at 1000 + 24000·k, each 9600 frames of
// a decaying sine whose frequency and starting direction vary from hit to hit (a slow
// one is found tens of frames into its sound, a fast one a few).
constexpr int64_t KIT_HITS = 8;
constexpr int64_t KIT_HIT_FRAMES = 9600;
int64_t kit_onset(int64_t k) { return 1000 + 24000 * k; }

int16_t kit_sample(int64_t i) {
    const int64_t k = std::clamp<int64_t>((i - 1000) / 24000, 0, KIT_HITS - 1);
    const int64_t f = i - kit_onset(k);
    if (f < 0 || f >= KIT_HIT_FRAMES) return 0;
    static constexpr double hz[] = {60.0, 180.0, 5000.0, 1200.0};
    const double sign = k % 2 == 0 ? 1.0 : -1.0;
    const double t = (static_cast<double>(f) + 0.25) / 48000.0;
    return static_cast<int16_t>(std::lround(sign * 26000.0 * std::exp(-static_cast<double>(f) / 2000.0) *
                                            std::sin(2.0 * M_PI * hz[k % 4] * t)));
}

void write_kit(const fs::path& path) { write_pcm16_mono(path, 24000 * KIT_HITS, kit_sample); }

TEST_F(ExportEndToEnd, DetectedHitsExportAsSlicesThatStartAtTheirOnsets) {
    write_kit(files / "kit.wav");
    const int node = open_through_dialog(files, QStringLiteral("kit.wav"));
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    for (const bool snapping : {false, true}) {
        SCOPED_TRACE(snapping ? "snapping to zero crossings" : "not snapping");
        emit probe(tool).toolbar()->snap_toggled(snapping);
        doc.set_markers({});
        const auto placed_lines = [&] {
            const std::vector<std::string> all = harness.lines();
            return static_cast<size_t>(std::count(all.begin(), all.end(), "INFO Detect Transients: 8 markers placed."));
        };
        probe(tool).edits()._apply_edit(node, QStringLiteral("detect_transients"));
        const size_t placed_before = placed_lines();
        ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("DETECT")));
        ASSERT_TRUE(wait_until([&] { return placed_lines() > placed_before; }));
        ASSERT_EQ(doc.markers().size(), static_cast<size_t>(KIT_HITS));

        const fs::path out = harness.dir.path() / (snapping ? "snapped" : "plain");
        fs::create_directories(out);
        emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("export_regions"));
        ASSERT_NE(panel(), nullptr);
        panel()->folder_field()->setText(QString::fromStdString(out.string()));
        panel()->prefix_field()->setText(QStringLiteral("Kit"));
        press_export();
        ASSERT_TRUE(wait_until([&] { return logged("INFO Exported 9 regions to " + out.string() + "."); }));

        // Before the first hit: silence only. Then each hit's slice: at most a frame of the
        // silence (where the wave rises into zero, when snapping) and then the hit from its
        // first sample, with none of the next hit at its end.
        const pellisar::WavData lead = pellisar::read_wav(out / "Kit 001.wav");
        for (int64_t f = 0; f < lead.samples.frames(); ++f) ASSERT_EQ(lead.samples.at(0, f), 0.0f) << f;
        for (int64_t k = 0; k < KIT_HITS; ++k) {
            SCOPED_TRACE(k);
            const int64_t marker = doc.markers()[static_cast<size_t>(k)].frame;
            const int64_t onset = kit_onset(k);
            ASSERT_LE(marker, onset);
            EXPECT_LE(onset - marker, snapping ? 1 : 0);
            const pellisar::WavData slice =
                pellisar::read_wav(out / ("Kit Marker " + std::to_string(k + 1) + ".wav"));
            const int64_t lead_in = onset - marker;
            for (int64_t f = 0; f < lead_in; ++f) ASSERT_EQ(slice.samples.at(0, f), 0.0f);
            ASSERT_NE(slice.samples.at(0, lead_in), 0.0f);
            EXPECT_EQ(slice.samples.at(0, lead_in), doc.read(onset, onset + 1).at(0, 0));
            for (int64_t f = lead_in + KIT_HIT_FRAMES; f < slice.samples.frames(); ++f)
                ASSERT_EQ(slice.samples.at(0, f), 0.0f) << "the next hit's sample " << f;
        }
    }
}

}  // namespace
