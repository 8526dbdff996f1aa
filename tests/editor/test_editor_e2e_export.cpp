// Export Regions end to end: the card from the node menu, its folder chosen in the
// folder dialog, the files written behind the modal card and read back, and the card
// again from File > Export Regions, refusing to overwrite what the first export wrote;
// and the slices of takes marked by Detect Transients, over silence and over a noise
// floor.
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
#include <fstream>
#include <memory>
#include <string>

#include "bridge_test_support.h"
#include "canvas/wave_canvas.h"
#include "commands/command_host.h"
#include "editor_e2e_support.h"
#include "export_regions/export_regions_panel.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "main/audio_saving.h"
#include "main/edit_front_doors.h"
#include "main/file_actions.h"
#include "main/modal_job_runner.h"
#include "nodes/open_document.h"
#include "overlay_ui/overlay_prompt.h"
#include "riff_bytes.h"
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

// A 24-bit mono take as a recorder leaves it: it opens on a zero sample into a pink
// noise floor at -60 dBFS, and six hits of -6 to -45 dBFS sound from 0.83 s on; at the
// default Min Level the first four are loud enough to be marked.
constexpr int64_t TAKE_FRAMES = 192000;
constexpr int64_t TAKE_HITS = 6;
constexpr int64_t TAKE_MARKED = 4;
int64_t take_hit_onset(int64_t k) { return 39840 + 25000 * k; }

std::vector<int32_t> noisy_take_codes() {
    static constexpr double peak_dbfs[] = {-6.0, -9.0, -12.0, -15.0, -30.0, -45.0};
    static constexpr double hz[] = {1000.0, 180.0, 3000.0, 440.0, 700.0, 2000.0};
    std::vector<double> x(static_cast<size_t>(TAKE_FRAMES), 0.0);
    uint64_t seed = 20260101;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (size_t i = 1; i < x.size(); ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const double white = (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * 3.4641;  // unit RMS
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        x[i] = 0.001 * (b0 + b1 + b2 + white * 0.1848) / 3.0;  // about -60 dBFS RMS
    }
    for (int64_t k = 0; k < TAKE_HITS; ++k)
        for (int64_t f = 0; f < 9600; ++f) {
            const double t = (static_cast<double>(f) + 0.25) / 48000.0;
            x[static_cast<size_t>(take_hit_onset(k) + f)] += std::pow(10.0, peak_dbfs[k] / 20.0) *
                                                              std::exp(-static_cast<double>(f) / 2000.0) *
                                                              std::sin(2.0 * M_PI * hz[k] * t);
        }
    std::vector<int32_t> codes(x.size());
    for (size_t i = 0; i < x.size(); ++i) codes[i] = static_cast<int32_t>(std::lround(x[i] * 8388608.0));
    return codes;
}

void write_noisy_take(const fs::path& path) {
    RiffBytes fmt;
    fmt.u16(1).u16(1).u32(48000).u32(48000 * 3).u16(3).u16(24);
    std::string data;
    for (const int32_t code : noisy_take_codes())
        for (int b = 0; b < 3; ++b) data.push_back(static_cast<char>(static_cast<uint32_t>(code) >> (8 * b)));
    RiffBytes wave;
    wave.text("WAVE").chunk("fmt ", fmt.str()).chunk("data", data);
    RiffBytes riff;
    riff.chunk("RIFF", wave.str());
    std::ofstream(path, std::ios::binary) << riff.str();
}

// Select All, Detect Transients with the card's defaults: a marker at each hit loud
// enough, none on the take's first frames, each slice of Export Regions starting at its
// hit and named for it, and the markers in the saved file.
TEST_F(ExportEndToEnd, ATakeOverANoiseFloorGetsAMarkerAtEachHitFromSelectAll) {
    write_noisy_take(files / "take.wav");
    const int node = open_through_dialog(files, QStringLiteral("take.wav"));
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    ASSERT_EQ(doc.frames(), TAKE_FRAMES);
    constexpr int64_t near = 48000 * 5 / 1000;
    for (const bool snapping : {false, true}) {
        SCOPED_TRACE(snapping ? "snapping to zero crossings" : "not snapping");
        emit probe(tool).toolbar()->snap_toggled(snapping);
        doc.set_markers({});
        emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("select_all"));
        ASSERT_EQ(doc.selection(), (pellisar::FrameRange{0, TAKE_FRAMES}));
        const auto placed_lines = [&] {
            const std::vector<std::string> all = harness.lines();
            return std::count(all.begin(), all.end(), "INFO Detect Transients: 4 markers placed.");
        };
        const auto placed_before = placed_lines();
        emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("detect_transients"));
        ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("DETECT")));
        ASSERT_TRUE(wait_until([&] { return placed_lines() > placed_before; })) << harness.lines().back();
        ASSERT_EQ(doc.markers().size(), static_cast<size_t>(TAKE_MARKED));
        for (int64_t k = 0; k < TAKE_MARKED; ++k) {
            const int64_t marker = doc.markers()[static_cast<size_t>(k)].frame;
            ASSERT_GT(marker, 5);
            EXPECT_NEAR(static_cast<double>(marker), static_cast<double>(take_hit_onset(k)), near) << "hit " << k;
        }

        const fs::path out = harness.dir.path() / (snapping ? "take snapped" : "take plain");
        fs::create_directories(out);
        emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("export_regions"));
        ASSERT_NE(panel(), nullptr);
        panel()->folder_field()->setText(QString::fromStdString(out.string()));
        panel()->prefix_field()->setText(QStringLiteral("Take"));
        press_export();
        ASSERT_TRUE(wait_until([&] { return logged("INFO Exported 5 regions to " + out.string() + "."); }));
        // Before the first hit: the noise it opens with, not one frame of it.
        EXPECT_EQ(pellisar::read_wav(out / "Take 001.wav").samples.frames(), doc.markers()[0].frame);
        for (int64_t k = 0; k < TAKE_MARKED; ++k) {
            SCOPED_TRACE(k);
            const pellisar::WavData slice = pellisar::read_wav(out / ("Take Marker " + std::to_string(k + 1) + ".wav"));
            const int64_t from = doc.markers()[static_cast<size_t>(k)].frame;
            const int64_t to = k + 1 < TAKE_MARKED ? doc.markers()[static_cast<size_t>(k + 1)].frame : TAKE_FRAMES;
            EXPECT_EQ(slice.samples.frames(), to - from);
            EXPECT_LT(take_hit_onset(k) - from, near);  // its own hit sounds at its start
        }
    }
    ASSERT_TRUE(probe(tool).saving()._save_node(node));
    const pellisar::WaveDocumentPtr back = pellisar::open_document(files / "take.wav");
    EXPECT_EQ(back->markers(), doc.markers());
}

}  // namespace
