// A file cut short on disk by another program while the editor has it open: the zoomed
// waveform, the overview scan, playback, an edited save and an unedited save each go
// on without a crash, say what happened in a line of their own, and no file is written
// from audio that is no longer there. A file rewritten in place with the same length is
// not saved either. A file that is short, or cannot be saved, from the start is reported
// when it opens.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRunnable>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "main/audio_saving.h"
#include "main/edit_front_doors.h"
#include "main/pellisar_tool_probe.h"
#include "main/transport.h"
#include "sample_store/peak_pyramid.h"
#include "toolbar/main_toolbar.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

constexpr int64_t FRAMES = 200000;  // 16-bit stereo after a 44-byte header
constexpr int64_t HELD = 80000;     // what is left once the file is cut
constexpr int64_t DATA_OFFSET = 44;

std::vector<char> changed_on_disk_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ChangedOnDisk : public EditorEndToEnd {
protected:
    void SetUp() override {
        EditorEndToEnd::SetUp();
        folder = harness.dir.path() / "cut";
        fs::create_directories(folder);
    }
    void TearDown() override { release_background_pools(); }

    fs::path file(const std::string& name) const { return folder / name; }
    pellisar::WaveDocumentPtr doc_of(int node_id) const { return probe(tool).registry().nodes().at(node_id).doc; }

    // Opens a fresh fixture `name` through the Open dialog and waits for its overview.
    int open_fixture(const std::string& name) {
        write_stereo_wav(file(name), FRAMES);
        return open_through_dialog(folder, QString::fromStdString(name));
    }
    // What another program does: the file shrinks in place, under the open store.
    void cut(const std::string& name) const {
        ASSERT_EQ(::truncate(file(name).c_str(), DATA_OFFSET + 4 * HELD), 0);
    }
    std::string changed_line(const std::string& name) const {
        return "WARN " + name + " changed on disk: it holds " + std::to_string(HELD) + " of the " +
               std::to_string(FRAMES) + " frames it had when opened. The missing audio reads as silence and cannot be saved.";
    }
    int count_logged(const std::string& line) const {
        const std::vector<std::string> all = harness.lines();
        return static_cast<int>(std::count(all.begin(), all.end(), line));
    }
    std::vector<std::string> lines_starting(const std::string& head) const {
        std::vector<std::string> out;
        for (const std::string& line : harness.lines())
            if (line.rfind(head, 0) == 0) out.push_back(line);
        return out;
    }
    bool has_tmp_file() const {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
        return false;
    }

    // Occupies the editor's own worker pools (the scan pool among them), so that work
    // queued there waits until the test lets it go.
    void hold_background_pools() {
        held = true;
        for (QThreadPool* pool : tool->findChildren<QThreadPool*>(Qt::FindDirectChildrenOnly)) {
            pool->start([this] {
                while (held) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
        }
    }
    void release_background_pools() { held = false; }

    fs::path folder;
    std::atomic<bool> held{false};
};

TEST_F(ChangedOnDisk, TheZoomedWaveformDrawsWhatIsLeftAndSaysSoOnce) {
    const int id = open_fixture("view.wav");
    ASSERT_NE(id, 0);
    cut("view.wav");
    // Zoomed in past the new end, then around it: each frame is read from the file.
    for (const auto& [start, end] : {std::pair<int64_t, int64_t>{150000, 150200}, {HELD - 100, HELD + 100}}) {
        doc_of(id)->set_view(start, end);
        QCoreApplication::processEvents();
        probe(tool).canvas()->viewport()->grab();
    }
    EXPECT_EQ(count_logged(changed_line("view.wav")), 1);
    EXPECT_EQ(doc_of(id)->frames(), FRAMES) << "the document keeps its length";
}

TEST_F(ChangedOnDisk, TheOverviewScanFinishesWithSilenceWhereTheFileWasCut) {
    hold_background_pools();
    write_stereo_wav(file("scan.wav"), FRAMES);
    accept_open_dialog_with(folder, {"scan.wav"});
    emit probe(tool).toolbar()->audio_open_requested();
    ASSERT_TRUE(wait_until([&] {
        const int id = node_labelled("scan.wav");
        return id != 0 && doc_of(id) != nullptr;
    }));
    const int id = node_labelled("scan.wav");
    cut("scan.wav");
    release_background_pools();
    ASSERT_TRUE(wait_until([&] { return logged("INFO scan.wav: overview ready."); }));
    EXPECT_FALSE(logged("WARN scan.wav: the overview scan failed; editing stays refused. Open the file again to scan it anew."));
    EXPECT_EQ(count_logged(changed_line("scan.wav")), 1);
    EXPECT_FALSE(doc_of(id)->is_scanning());
    const auto pyramid = doc_of(id)->content()->segments()->front().store->pyramid();
    ASSERT_TRUE(pyramid && pyramid->complete());
    const pellisar::PeakLevel top = pyramid->level(pyramid->level_count() - 1);
    for (int64_t j = 0; j < top.columns(); ++j) {
        const bool lost = j * top.bucket >= HELD;
        for (int64_t c = 0; c < top.mins.channels; ++c)
            EXPECT_EQ(top.mins.at(c, j) == 0.0F && top.maxs.at(c, j) == 0.0F, lost) << "column " << j;
    }
}

TEST_F(ChangedOnDisk, ACutAfterTheScanShowsSilenceAtEveryZoomOnceNoticed) {
    const int id = open_fixture("late.wav");
    ASSERT_NE(id, 0);
    const pellisar::Store& store = *doc_of(id)->content()->segments()->front().store;
    const auto scanned = store.pyramid();
    cut("late.wav");
    // The sample zoom past the new end reads the file and finds it cut.
    doc_of(id)->set_view(150000, 150200);
    QCoreApplication::processEvents();
    probe(tool).canvas()->viewport()->grab();
    ASSERT_EQ(count_logged(changed_line("late.wav")), 1);

    const auto shown = store.pyramid();
    ASSERT_TRUE(shown && shown->complete());
    EXPECT_NE(shown, scanned);
    EXPECT_FALSE(doc_of(id)->is_scanning());
    for (size_t k = 0; k < shown->level_count(); ++k) {
        const pellisar::PeakLevel level = shown->level(k);
        for (int64_t j = 0; j < level.columns(); ++j) {
            const bool lost = j * level.bucket >= HELD;
            for (int64_t c = 0; c < level.mins.channels; ++c) {
                ASSERT_EQ(level.mins.at(c, j) == 0.0F && level.maxs.at(c, j) == 0.0F, lost)
                    << "level " << k << " column " << j;
            }
        }
    }
    // The whole file drawn again: the overview is drawn from the new pyramid.
    doc_of(id)->set_view(0, FRAMES);
    QCoreApplication::processEvents();
    probe(tool).canvas()->viewport()->grab();
    EXPECT_EQ(count_logged(changed_line("late.wav")), 1);
}

TEST_F(ChangedOnDisk, AProcessOverTheMissingAudioFailsWithItsLineAndPushesNothing) {
    const int id = open_fixture("proc.wav");
    ASSERT_NE(id, 0);
    cut("proc.wav");
    probe(tool).registry()._activate_node(id);
    probe(tool).edits()._apply_edit(id, QStringLiteral("kill_dc"));
    const std::vector<std::string> failures = lines_starting("ERROR Kill DC failed: ");
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures[0].rfind("ERROR Kill DC failed: proc.wav changed on disk: ", 0), 0u) << failures[0];
    EXPECT_FALSE(doc_of(id)->edits().can_undo()) << "no step made of silence in place of the lost audio";
    EXPECT_FALSE(doc_of(id)->dirty());
}

TEST_F(ChangedOnDisk, PlaybackAcrossTheNewEndPlaysToTheEndAndSaysSoOnce) {
    const int id = open_fixture("play.wav");
    ASSERT_NE(id, 0);
    cut("play.wav");
    doc_of(id)->set_selection(HELD - 20000, HELD + 20000);
    probe(tool).registry()._activate_node(id);
    probe(tool).toolbar()->play_btn->click();
    ASSERT_TRUE(wait_until([&] { return !probe(tool).transport().playing_node_id().has_value(); }));
    EXPECT_EQ(count_logged(changed_line("play.wav")), 1);
}

// What is wrong with a file from the start is said when it opens, not at its first save.
TEST_F(ChangedOnDisk, OpeningWarnsAboutAFileNotWholeAndARateItCannotSave) {
    write_wav(file("short.wav"), 144000);
    ASSERT_EQ(::truncate(file("short.wav").c_str(), DATA_OFFSET + 2 * 83326), 0);
    write_wav(file("fast.wav"), 1000);
    {
        std::fstream patch(file("fast.wav"), std::ios::in | std::ios::out | std::ios::binary);
        const uint32_t rate = 4294967295u;
        patch.seekp(24);
        patch.write(reinterpret_cast<const char*>(&rate), 4);  // the byte rate stays as it was
    }
    ASSERT_NE(open_through_dialog(folder, "short.wav"), 0);
    EXPECT_TRUE(logged("WARN short.wav: the data chunk is shorter than its header says: 83326 of 144000 frames are present."));
    ASSERT_NE(open_through_dialog(folder, "fast.wav"), 0);
    EXPECT_TRUE(logged("WARN fast.wav: 1 channels of 16 bits at 4294967295 Hz does not fit a WAV file \u2014 it opens and "
                       "edits, but cannot be saved."));
}

// 48,000 frames of a sine, opened; then another program renders the same name again
// in place, a constant of the same length. Save As says what happened in the store's
// line and refuses, and nothing is written: no file by the new name, nothing beside it.
TEST_F(ChangedOnDisk, SaveAsOfAFileRewrittenInPlaceIsRefusedWithItsLineAndWritesNothing) {
    constexpr int64_t SINE_FRAMES = 48000;
    const fs::path take = file("render.wav");
    write_pcm16_file(take, SINE_FRAMES, 2, 48000, [](int64_t i, int c) {
        return static_cast<int16_t>(std::lround(16000.0 * std::sin(0.05 * static_cast<double>(i) + c)));
    });
    // Its time set, and the rewrite's: nothing waits for the clock to tick between them.
    const struct timespec written[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, take.c_str(), written, 0), 0);
    const int id = open_through_dialog(folder, QStringLiteral("render.wav"));
    ASSERT_NE(id, 0);
    {
        const int fd = ::open(take.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::vector<int16_t> constant(static_cast<size_t>(2 * SINE_FRAMES), 4000);
        const auto bytes = static_cast<ssize_t>(constant.size() * sizeof(int16_t));
        EXPECT_EQ(::pwrite(fd, constant.data(), static_cast<size_t>(bytes), DATA_OFFSET), bytes);
        const struct timespec rendered[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
        EXPECT_EQ(::futimens(fd, rendered), 0);
        ::close(fd);
    }
    const std::vector<char> on_disk = changed_on_disk_file_bytes(take);

    accept_save_dialog_with(folder, QStringLiteral("render copy.wav"));
    EXPECT_FALSE(probe(tool).saving()._save_node_as(id));
    EXPECT_EQ(count_logged("WARN render.wav changed on disk: it was rewritten in place after it was opened. The audio "
                           "read from it now is not the audio opened and cannot be saved."),
              1);
    const std::vector<std::string> failures = lines_starting("ERROR Saving failed: ");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "ERROR Saving failed: render.wav changed on disk: it was rewritten in place after it was "
                           "opened, and what it holds now is not what was opened");
    EXPECT_FALSE(logged("INFO Saved render copy.wav"));
    EXPECT_EQ(folder_entries(folder), std::set<std::string>{"render.wav"}) << "nothing written, nor beside it";
    EXPECT_EQ(changed_on_disk_file_bytes(take), on_disk);
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, QStringLiteral("render.wav"));
    EXPECT_EQ(doc_of(id)->path(), take);
}

struct SaveCase {
    const char* name;
    bool edited;  // a range deleted first: the audio is decoded and encoded, else copied
    const char* error;  // the start of the failure line
    int store_lines;    // the store's own line: only a save that reads the audio meets it
};

class ChangedOnDiskSave : public ChangedOnDisk, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ChangedOnDiskSave, FailsWithItsLineAndLeavesTheFileAsItIs) {
    const SaveCase& c = GetParam();
    const int id = open_fixture(c.name);
    ASSERT_NE(id, 0);
    if (c.edited) {
        doc_of(id)->set_selection(1000, 2000);
        probe(tool).registry()._activate_node(id);
        emit probe(tool).toolbar()->edit_action_requested(QStringLiteral("delete"));
        ASSERT_EQ(doc_of(id)->frames(), FRAMES - 1000);
    }
    cut(c.name);
    const std::vector<char> on_disk = changed_on_disk_file_bytes(file(c.name));

    EXPECT_FALSE(probe(tool).saving()._save_node(id));
    const std::vector<std::string> failures = lines_starting("ERROR Saving failed: ");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(std::string("ERROR Saving failed: ") + c.error, 0), 0u) << failures[0];
    EXPECT_FALSE(logged(std::string("INFO Saved ") + c.name));
    EXPECT_EQ(count_logged(changed_line(c.name)), c.store_lines);
    EXPECT_EQ(changed_on_disk_file_bytes(file(c.name)), on_disk) << "the target is untouched";
    EXPECT_FALSE(has_tmp_file());
    EXPECT_EQ(doc_of(id)->dirty(), c.edited);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, ChangedOnDiskSave,
    ::testing::Values(SaveCase{"edited.wav", true, "edited.wav changed on disk: ", 1},
                      SaveCase{"plain.wav", false,
                               "plain.wav changed on disk: it now ends at byte 320044, and 480000 of the 800000 bytes "
                               "to be read from byte 44 on are missing",
                               0}),
    [](const auto& info) { return std::string(info.param.edited ? "Edited" : "Unedited"); });

}  // namespace
