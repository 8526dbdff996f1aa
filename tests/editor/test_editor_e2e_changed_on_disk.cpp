// A file cut short on disk by another program while the editor has it open: the zoomed
// waveform, the overview scan, playback, an edited save and an unedited save each go
// on without a crash, say what happened in a line of their own, and no file is written
// from audio that is no longer there. A file whose times alone moved (touched, its bytes
// written back) is saved, processed and pasted as it was opened; one rewritten in place
// with other bytes is refused in one line, before any job starts. A file that is short,
// or cannot be saved, from the start is reported when it opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "canvas/wave_canvas.h"
#include "common/writer_temporary.h"
#include "editor_e2e_support.h"
#include "main/audio_saving.h"
#include "main/edit_front_doors.h"
#include "main/pellisar_tool_probe.h"
#include "main/transport.h"
#include "sample_store/peak_pyramid.h"
#include "status_time.h"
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

// The take other programs change while it is open: 48,000 frames of a sine, its time
// set to a fixed one, so a change's own time differs from it whatever the clock's tick.
constexpr int64_t SINE_FRAMES = 48000;
constexpr struct timespec TAKE_WRITTEN{1600000000, 0};
constexpr struct timespec TOUCHED{1700000000, 0};

int16_t changed_on_disk_sine(int64_t i, int c) {
    return static_cast<int16_t>(std::lround(16000.0 * std::sin(0.05 * static_cast<double>(i) + c)));
}

void changed_on_disk_set_time(const fs::path& path, const struct timespec& modified) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Writes `samples` (interleaved) over the take's audio in place, the file kept, and
// gives it `modified` as its time; without one, the write's own.
void changed_on_disk_write_audio(const fs::path& path, const std::vector<int16_t>& samples,
                                 std::optional<struct timespec> modified) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto bytes = static_cast<ssize_t>(samples.size() * sizeof(int16_t));
    EXPECT_EQ(::pwrite(fd, samples.data(), static_cast<size_t>(bytes), DATA_OFFSET), bytes);
    if (modified) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *modified};
        EXPECT_EQ(::futimens(fd, times), 0);
    }
    ::close(fd);
}

std::vector<int16_t> changed_on_disk_take_samples() {
    std::vector<int16_t> out;
    for (int64_t i = 0; i < SINE_FRAMES; ++i)
        for (int c = 0; c < 2; ++c) out.push_back(changed_on_disk_sine(i, c));
    return out;
}

// What another program does to the open take.
struct DiskChange {
    const char* name;
    bool bytes_changed;
    std::function<void(const fs::path&)> befall;
};

void PrintTo(const DiskChange& change, std::ostream* os) { *os << change.name; }

const std::vector<DiskChange>& disk_changes() {
    static const std::vector<DiskChange> all = {
        {"TimeSet", false, [](const fs::path& take) { changed_on_disk_set_time(take, TOUCHED); }},
        {"SameBytesWrittenBack", false,
         [](const fs::path& take) { changed_on_disk_write_audio(take, changed_on_disk_take_samples(), std::nullopt); }},
        {"OtherBytesWritten", true,
         [](const fs::path& take) {
             changed_on_disk_write_audio(take, std::vector<int16_t>(2 * SINE_FRAMES, 4000), TOUCHED);
         }},
        {"OtherBytesWithTheTimePutBack", true,
         [](const fs::path& take) {
             wait_past_status_time(take);
             changed_on_disk_write_audio(take, std::vector<int16_t>(2 * SINE_FRAMES, 4000), TAKE_WRITTEN);
         }},
    };
    return all;
}

// Rejects every file dialog that shows while it lives, and tells whether one did: a
// flow that must not ask for a name never waits on one.
class NoFileDialog {
public:
    NoFileDialog() {
        QObject::connect(&_poll, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                _shown = true;
                dialog->reject();
            }
        });
        _poll.start(20);
    }
    bool shown() const { return _shown; }

private:
    QTimer _poll;
    bool _shown = false;
};

class ChangedOnDiskPass;

// What the user does next, with the title its refusal carries, and what it made when
// it went through checked against the untouched copy of the take.
struct UserPass {
    const char* name;
    const char* title;
    std::function<void(ChangedOnDiskPass&, int id, bool expect_refusal)> run;
    std::function<void(ChangedOnDiskPass&, int id)> check;
};

void PrintTo(const UserPass& pass, std::ostream* os) { *os << pass.name; }

class ChangedOnDiskPass : public ChangedOnDisk,
                          public ::testing::WithParamInterface<std::tuple<DiskChange, UserPass>> {
public:
    // For the passes of the table, which act as the user on this test's editor.
    using ChangedOnDisk::doc_of;
    using ChangedOnDisk::file;
    using ChangedOnDisk::folder;
    using ChangedOnDisk::lines_starting;
    using EditorEndToEnd::tool;

    fs::path take() const { return file("render.wav"); }
    fs::path reference() const { return file("reference.wav"); }

    // The take and its untouched copy, both opened; returns the take's node.
    int open_take_and_reference() {
        for (const fs::path& path : {take(), reference()}) {
            write_pcm16_file(path, SINE_FRAMES, 2, 48000, changed_on_disk_sine);
            changed_on_disk_set_time(path, TAKE_WRITTEN);
        }
        reference_id = open_through_dialog(folder, QStringLiteral("reference.wav"));
        return open_through_dialog(folder, QStringLiteral("render.wav"));
    }
    // Every frame of `id`'s document equals the reference document's.
    void expect_same_audio(int id, int64_t frames) const {
        const pellisar::Block got = doc_of(id)->content()->read(0, frames);
        const pellisar::Block want = doc_of(reference_id)->content()->read(0, frames);
        ASSERT_EQ(got.frames(), want.frames());
        for (int c = 0; c < 2; ++c)
            for (int64_t f = 0; f < want.frames(); ++f)
                ASSERT_EQ(got.at(c, f), want.at(c, f)) << "channel " << c << " frame " << f;
    }
    std::vector<char> audio_of(const fs::path& path) const {
        const std::vector<char> bytes = changed_on_disk_file_bytes(path);
        return {bytes.begin() + DATA_OFFSET, bytes.end()};
    }

    int reference_id = 0;
};

// The process: a quick fade in over the first tenth of a second, on both documents.
void changed_on_disk_fade(ChangedOnDiskPass& t, int id) {
    t.doc_of(id)->set_selection(0, 4800);
    probe(t.tool).registry()._activate_node(id);
    probe(t.tool).edits()._apply_edit(id, QStringLiteral("quick_fade_in"));
}

// The paste: frames 1000 to 2000 copied and pasted at the start, on both documents.
void changed_on_disk_paste(ChangedOnDiskPass& t, int id, bool expect_refusal) {
    pellisar::WaveDocument& doc = *t.doc_of(id);
    probe(t.tool).registry()._activate_node(id);
    doc.set_selection(1000, 2000);
    probe(t.tool).edits()._apply_edit(id, QStringLiteral("copy"));
    doc.set_selection(0, 0);
    doc.set_cursor(0);
    const int64_t frames = doc.frames();
    const size_t warnings = t.lines_starting("WARN ").size();
    probe(t.tool).edits()._apply_edit(id, QStringLiteral("paste"));
    ASSERT_TRUE(press_prompt_button(t.tool->window(), QStringLiteral("COMBINE")));
    // The card's Apply runs once the card has gone.
    if (expect_refusal) {
        ASSERT_TRUE(wait_until([&] { return t.lines_starting("WARN ").size() > warnings; }));
    } else {
        ASSERT_TRUE(wait_until([&] { return t.doc_of(id)->frames() == frames + 1000; }));
    }
}

const std::vector<UserPass>& user_passes() {
    static const std::vector<UserPass> all = {
        {"Save", "Saving",
         [](ChangedOnDiskPass& t, int id, bool) { probe(t.tool).saving()._save_node(id); },
         [](ChangedOnDiskPass& t, int) { EXPECT_EQ(t.audio_of(t.take()), t.audio_of(t.reference())); }},
        {"SaveAs", "Saving",
         [](ChangedOnDiskPass& t, int id, bool expect_refusal) {
             if (expect_refusal) {
                 NoFileDialog none;
                 probe(t.tool).saving()._save_node_as(id);
                 EXPECT_FALSE(none.shown()) << "a save that cannot go on asks for no name";
                 return;
             }
             accept_save_dialog_with(t.folder, QStringLiteral("render copy.wav"));
             probe(t.tool).saving()._save_node_as(id);
         },
         [](ChangedOnDiskPass& t, int) {
             EXPECT_EQ(t.audio_of(t.file("render copy.wav")), t.audio_of(t.reference()));
         }},
        {"Process", "Quick Fade In", [](ChangedOnDiskPass& t, int id, bool) { changed_on_disk_fade(t, id); },
         [](ChangedOnDiskPass& t, int id) {
             changed_on_disk_fade(t, t.reference_id);
             t.expect_same_audio(id, SINE_FRAMES);
         }},
        {"Paste", "Combine",
         [](ChangedOnDiskPass& t, int id, bool expect_refusal) { changed_on_disk_paste(t, id, expect_refusal); },
         [](ChangedOnDiskPass& t, int id) {
             changed_on_disk_paste(t, t.reference_id, false);
             t.expect_same_audio(id, SINE_FRAMES + 1000);
         }},
    };
    return all;
}

// A file whose times alone moved is saved, processed and pasted exactly as it was
// opened, without a line; one that holds other bytes is refused before any job starts,
// in one WARN per attempt that names it and says what to do, and nothing is written.
TEST_P(ChangedOnDiskPass, GoesOnExactlyOrIsRefusedInOneLine) {
    const auto& [change, pass] = GetParam();
    const int id = open_take_and_reference();
    ASSERT_NE(id, 0);
    ASSERT_NE(reference_id, 0);
    const size_t lines_before = harness.lines().size();
    change.befall(take());
    const std::vector<char> on_disk = changed_on_disk_file_bytes(take());
    const int64_t temporaries = pellisar::writer_temporaries_created();
    std::vector<std::string> jobs;
    probe(tool).job_runner()->set_start_probe([&jobs](const QString& title, const QString& message) {
        jobs.push_back((title + QStringLiteral(": ") + message).toStdString());
    });

    const int attempts = change.bytes_changed ? 2 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) pass.run(*this, id, change.bytes_changed);
    probe(tool).job_runner()->set_start_probe({});
    // The blocks are compared once, behind a card of the pass's own title.
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.front(), std::string(pass.title) + ": Comparing render.wav with the file as opened\u2026");
    const std::vector<std::string> all = harness.lines();
    const std::vector<std::string> after(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end());
    std::vector<std::string> warnings_and_errors;
    for (const std::string& line : after)
        if (line.rfind("WARN ", 0) == 0 || line.rfind("ERROR ", 0) == 0) warnings_and_errors.push_back(line);

    if (!change.bytes_changed) {
        EXPECT_EQ(warnings_and_errors, std::vector<std::string>{});
        EXPECT_GE(jobs.size(), 2u) << "the pass's own job";
        pass.check(*this, id);
        return;
    }
    const std::string refusal = std::string("WARN ") + pass.title +
                                " failed: render.wav changed on disk: it was rewritten in place after it was "
                                "opened, and what it holds now is not what was opened. Close it and open it again.";
    EXPECT_EQ(warnings_and_errors, std::vector<std::string>(attempts, refusal));
    EXPECT_EQ(jobs.size(), 1u) << "a job started after the compare, or the compare ran again";
    EXPECT_EQ(pellisar::writer_temporaries_created(), temporaries) << "a save job started";
    EXPECT_EQ(folder_entries(folder), (std::set<std::string>{"reference.wav", "render.wav"}))
        << "nothing written, nor beside it";
    EXPECT_EQ(changed_on_disk_file_bytes(take()), on_disk);
    EXPECT_FALSE(doc_of(id)->edits().can_undo()) << "no step made of the other program's audio";
    EXPECT_FALSE(doc_of(id)->dirty());
    EXPECT_EQ(probe(tool).registry().nodes().at(id).label, QStringLiteral("render.wav"));
    EXPECT_EQ(doc_of(id)->path(), take());
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedOnDiskPass,
                         ::testing::Combine(::testing::ValuesIn(disk_changes()), ::testing::ValuesIn(user_passes())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// The editor's own save over the file it opened, twice in a row, then a process and a
// save of that: each save renames a new file over the path, which takes the opened
// file's link and moves its status-change time, and none of it counts as a change.
TEST_F(ChangedOnDisk, TheEditorsOwnSavesOverTheFileGoOn) {
    const fs::path take = file("render.wav");
    write_pcm16_file(take, SINE_FRAMES, 2, 48000, changed_on_disk_sine);
    changed_on_disk_set_time(take, TAKE_WRITTEN);
    const std::vector<char> opened = changed_on_disk_file_bytes(take);
    const int id = open_through_dialog(folder, QStringLiteral("render.wav"));
    ASSERT_NE(id, 0);
    wait_past_status_time(take);
    for (int save = 0; save < 2; ++save) {
        EXPECT_TRUE(probe(tool).saving()._save_node(id)) << "save " << save;
        EXPECT_EQ(changed_on_disk_file_bytes(take), opened) << "save " << save;
    }
    doc_of(id)->set_selection(0, 4800);
    probe(tool).registry()._activate_node(id);
    probe(tool).edits()._apply_edit(id, QStringLiteral("quick_fade_in"));
    EXPECT_TRUE(doc_of(id)->edits().can_undo());
    EXPECT_TRUE(probe(tool).saving()._save_node(id));
    EXPECT_EQ(count_logged("INFO Saved render.wav"), 2);
    EXPECT_TRUE(logged("INFO Saved render.wav (dithered)"));
    EXPECT_EQ(lines_starting("WARN "), std::vector<std::string>{});
    EXPECT_EQ(lines_starting("ERROR "), std::vector<std::string>{});
    EXPECT_FALSE(has_tmp_file());
}

// Other bytes written while a save of the file over itself runs (after its first step):
// the save's own check before its file replaces the target refuses it, in the same one
// WARN, and the new file goes.
TEST_F(ChangedOnDisk, OtherBytesWrittenWhileASaveRunsAreRefusedInOneLine) {
    constexpr int64_t LONG_FRAMES = 3000000;  // three steps of the writer
    const fs::path take = file("long.wav");
    write_pcm16_file(take, LONG_FRAMES, 2, 48000, changed_on_disk_sine);
    changed_on_disk_set_time(take, TAKE_WRITTEN);
    const int id = open_through_dialog(folder, QStringLiteral("long.wav"));
    ASSERT_NE(id, 0);
    std::atomic<bool> rewritten{false};
    probe(tool).job_runner()->set_progress_probe([&](pellisar::CancelToken&, double) {
        if (rewritten.exchange(true)) return;
        changed_on_disk_write_audio(take, std::vector<int16_t>(2 * SINE_FRAMES, 4000), TOUCHED);
    });
    const std::vector<char> before = changed_on_disk_file_bytes(take);
    EXPECT_FALSE(probe(tool).saving()._save_node(id));
    probe(tool).job_runner()->set_progress_probe({});
    ASSERT_TRUE(rewritten);
    std::vector<std::string> warnings_and_errors = lines_starting("WARN ");
    for (const std::string& line : lines_starting("ERROR ")) warnings_and_errors.push_back(line);
    EXPECT_EQ(warnings_and_errors,
              std::vector<std::string>{"WARN Saving failed: long.wav changed on disk: it was rewritten in place after "
                                       "it was opened, and what it holds now is not what was opened. Close it and "
                                       "open it again."});
    EXPECT_FALSE(logged("INFO Saved long.wav"));
    EXPECT_EQ(folder_entries(folder), std::set<std::string>{"long.wav"});
    EXPECT_NE(changed_on_disk_file_bytes(take), before) << "the other program's bytes stay";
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
    // What a process, or a save's first step, reads first: audio the cut left. The file
    // was cut, not rewritten, whichever of its reads comes first.
    EXPECT_NO_THROW(doc_of(id)->read(0, 1000));

    EXPECT_FALSE(probe(tool).saving()._save_node(id));
    const std::vector<std::string> failures = lines_starting("ERROR Saving failed: ");
    ASSERT_EQ(failures.size(), 1u) << ::testing::PrintToString(harness.lines());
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
