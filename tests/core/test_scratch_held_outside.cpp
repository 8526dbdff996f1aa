// The scratch cap while audio of a document's scratch file is held outside its history:
// by the clipboard, by a second document, by a reader's snapshot. Ten processes of the
// whole file under a small cap. Where the file system has holes, dead audio is freed in
// place at once: the scratch files' bytes on disk, weighed at every write and every hole
// while the work runs, stay within what the history may keep beside the cap, plus what
// the holders view, plus the step being written, plus a block a file. Where it has none,
// the dead audio is copied away as before and the bytes after each step stay within
// twice that. Either way a step goes only when that frees bytes on disk; every holder
// reads what it read; every step left undoes exactly. A disk that fills during a
// process or a reclaim fails that step alone: the document, its steps and the holders'
// audio stay as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nodes/clipboard.h"
#include "nodes/derived_documents.h"
#include "nodes/edit_commands.h"
#include "nodes/wave_document.h"
#include "scratch_on_disk.h"
#include "test_segment_support.h"

namespace {

using namespace pellisar;
using Lines = std::vector<std::pair<std::string, std::string>>;

constexpr int64_t HELD_MIB = 1024 * 1024;
constexpr int64_t WHOLE_FRAMES = HELD_MIB / 4;  // mono float: each process writes 1 MiB
constexpr int64_t HELD_CAP = 3 * HELD_MIB;
constexpr int HELD_PROCESSES = 10;

// What holds audio of the document from outside its history while it is processed.
enum class Holder { nothing, clipboard_file_audio, clipboard_scratch_frame, second_document, playback_snapshot };

// Scratch files go to a folder of the test's own, whose open files it weighs.
struct HeldCase;
struct DiskBound;

class ScratchHeldOutside : public ::testing::Test {
protected:
    int64_t scratch_bytes_on_disk() const { return _scratch.bytes_on_disk(); }
    const std::filesystem::path& scratch_folder() const { return _scratch.path(); }
    void run_ten_processes(const std::vector<HeldCase>& cases, const DiskBound& bound);

private:
    ScratchFolder _scratch;
};

float process_value(int process) { return static_cast<float>(process) / 16.0f; }

// A materialising process of the whole file: its output appended to the document's own
// scratch file and the content replaced by it.
void process_whole_file(WaveDocument& doc, int process) {
    Block output(1, WHOLE_FRAMES);
    output.fill(process_value(process));
    const std::shared_ptr<ScratchStore> scratch = doc._scratch_for(1);
    const int64_t at = scratch->append(output.view());
    scratch->refresh_pyramid();
    doc.edits().push(_edit(doc, segment_test::list_of({Segment{scratch, at, WHOLE_FRAMES}}, 1),
                           "Process " + std::to_string(process)),
                     doc);
}

bool reads_constant(const SegmentList& list, float value) {
    const Block audio = list.read(0, list.frames());
    for (int64_t f = 0; f < audio.frames(); ++f)
        if (audio.at(0, f) != value) return false;
    return audio.frames() > 0;
}

// The holder of one row: what it holds, the lists the cap is told of, and what it reads.
struct HeldAudio {
    AudioClipboard clipboard;
    std::shared_ptr<WaveDocument> second;
    SegmentListPtr snapshot;

    std::vector<SegmentListPtr> holders() const {
        std::vector<SegmentListPtr> lists{clipboard.list()};
        if (second)
            for (SegmentListPtr& list : second->segment_lists()) lists.push_back(std::move(list));
        return lists;  // a reader's snapshot is nothing the cap is told of
    }
    // The bytes of the frames held, beside the history.
    int64_t viewed_bytes() const {
        int64_t frames = snapshot ? snapshot->frames() : 0;
        if (second) frames += second->frames();
        for (const Segment& s : clipboard.segments())
            if (s.store->kind() == "scratch") frames += s.length;
        return frames * 4;
    }
    std::vector<Block> audio() const {
        std::vector<Block> out{clipboard.list()->read(0, clipboard.frames())};
        if (second) out.push_back(second->read(0, second->frames()));
        if (snapshot) out.push_back(snapshot->read(0, snapshot->frames()));
        return out;
    }
};

void take_hold(HeldAudio& held, Holder holder, const std::shared_ptr<WaveDocument>& doc) {
    switch (holder) {
        case Holder::nothing: break;
        case Holder::clipboard_file_audio:
            held.clipboard.put_segments(doc->content()->slice(100, 100 + 48000), 48000, 1);
            break;
        case Holder::clipboard_scratch_frame:
            held.clipboard.put_segments(doc->content()->slice(100, 101), 48000, 1);
            break;
        case Holder::second_document: held.second = document_from_selection(*doc, 0, doc->frames(), "Untitled 2"); break;
        // A reader of the audio as it was (a prefetch, a drawing pass) holds its segments.
        case Holder::playback_snapshot:
            held.snapshot = segment_test::list_of(*doc->content()->segments(), 1);
            break;
    }
}

// The cap's lines from a short script: "D3" for three oldest steps dropped, "D1" for
// the oldest, "R" for a megabyte reclaimed.
Lines held_cap_lines(const std::string& script) {
    if (script.empty()) return {};
    Lines lines;
    std::istringstream words(script);
    const std::string under = " to keep scratch under 3 MiB.";
    for (std::string word; words >> word;) {
        if (word == "R")
            lines.emplace_back("Reclaimed 1.0 MB of scratch.", "INFO");
        else if (word == "D1")
            lines.emplace_back("Undo: the oldest step was dropped" + under, "WARN");
        else
            lines.emplace_back("Undo: the " + word.substr(1) + " oldest steps were dropped" + under, "WARN");
    }
    return lines;
}

struct HeldCase {
    const char* name;
    Holder holder;
    int after_process;            // the hold is taken after this process (0: on the file as opened)
    std::string lines;            // what the cap says over the ten processes, as held_cap_lines reads it
    int64_t most_on_disk_kib;     // the scratch files' bytes on disk after the last process
};

// How the bytes on disk are bounded over the ten processes: between steps, by what the
// history may keep (the content and the newest undo step, or the cap) and what holders
// view; with `sampled`, also at every write and hole while a step runs, with that step's
// output on top.
struct DiskBound {
    std::function<int64_t(int64_t history, int64_t viewed)> at_rest;
    bool sampled = false;
};

// Ten whole-file processes under HELD_CAP over each row: the bound after every step (and
// during it, when sampled), each drop freeing bytes on disk, the holders' audio, the
// cap's lines, the bytes left at the end, and the two undo steps kept exact.
void ScratchHeldOutside::run_ten_processes(const std::vector<HeldCase>& cases, const DiskBound& bound) {
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScratchDiskPeak> peak;
        if (bound.sampled) peak.emplace(scratch_folder());
        const auto file = std::make_shared<segment_test::ComputedStore>("file", 1, WHOLE_FRAMES);
        const auto doc = std::make_shared<WaveDocument>(segment_list_from_store(file), 48000);
        HeldAudio held;
        if (c.after_process == 0) take_hold(held, c.holder, doc);
        std::vector<Block> held_audio = held.audio();
        Lines lines;
        const LogFn log = [&lines](const std::string& m, const std::string& level) { lines.emplace_back(m, level); };
        for (int process = 1; process <= HELD_PROCESSES; ++process) {
            SCOPED_TRACE("process " + std::to_string(process));
            const int64_t history = std::min<int64_t>(process, 2) * HELD_MIB;
            if (peak) peak->reset();
            process_whole_file(*doc, process);
            if (process == c.after_process) {
                take_hold(held, c.holder, doc);
                held_audio = held.audio();
            }
            const int64_t before = scratch_bytes_on_disk();
            const size_t lines_before = lines.size();
            doc->enforce_scratch_cap(log, HELD_CAP, held.holders());
            const int64_t after = scratch_bytes_on_disk();
            const int64_t at_rest = bound.at_rest(history, held.viewed_bytes());
            if (peak) {
                ASSERT_GT(peak->samples(), 0) << "no write to a scratch file was weighed";
                EXPECT_LE(peak->peak(), at_rest + WHOLE_FRAMES * 4) << "bytes on disk while the step ran";
            }
            EXPECT_LE(after, at_rest) << "bytes on disk between steps";
            const bool dropped = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(lines_before), lines.end(),
                                             [](const auto& line) { return line.first.rfind("Undo:", 0) == 0; });
            if (dropped) {
                EXPECT_LT(after, before) << "a step was dropped that freed nothing on disk";
            }
            const std::vector<Block> now = held.audio();
            ASSERT_EQ(now.size(), held_audio.size());
            for (size_t i = 0; i < now.size(); ++i) segment_test::expect_same_audio(now[i], held_audio[i]);
        }
        EXPECT_EQ(lines, held_cap_lines(c.lines));
        EXPECT_LE(scratch_bytes_on_disk(), c.most_on_disk_kib * 1024);
        EXPECT_EQ(doc->edits().undo_count(), 2);
        for (int64_t undone = 1; undone <= 2; ++undone) {
            ASSERT_NE(doc->edits().undo(*doc), nullptr);
            EXPECT_TRUE(reads_constant(*doc->content(), process_value(HELD_PROCESSES - static_cast<int>(undone))))
                << "after " << undone << " undos";
        }
        EXPECT_FALSE(doc->edits().can_undo());
    }
}

// On a file system without holes: the dead audio is copied away once it is worth it.
TEST_F(ScratchHeldOutside, TenProcessesUnderTheCapKeepTheScratchBoundedWhateverHoldsAPieceOfIt) {
    const ScratchWithoutHoles copies;
    // Every row keeps the newest two steps; the holders' frames stay beside the cap.
    const std::vector<HeldCase> cases = {
        {"nothing held", Holder::nothing, 0, "D2 R D1 R D1 R D1 D1 R D1 R D1 R", 3 * 1024},
        {"the clipboard holding file audio", Holder::clipboard_file_audio, 0, "D2 R D1 R D1 R D1 D1 R D1 R D1 R",
         3 * 1024},
        {"the clipboard holding one frame of scratch", Holder::clipboard_scratch_frame, 1,
         "D2 R D1 R D1 R D1 R D1 R D1 R D1 R", 3 * 1024 + 4},
        {"a second document over the audio", Holder::second_document, 1, "D3 R D1 R D1 R D1 R D1 R D1 R", 4 * 1024},
        {"a playback snapshot", Holder::playback_snapshot, 1, "D3 R D1 R D1 R D1 D1 R D1 R", 4 * 1024},
    };
    // As much again of dead audio as a compaction lets stand, and a block of rounding a
    // file.
    run_ten_processes(cases, {[](int64_t history, int64_t viewed) {
                                  return 2 * (std::max(HELD_CAP, history) + viewed) + 3 * 4096;
                              }});
}

// Where the file system has holes: every dead frame is freed in place as soon as it is
// dead, so nothing is copied and no dead audio stands between steps. The bound holds at
// every write to a scratch file and every hole punched, during the process's appends and
// during the reclaim, not only once the step is done.
TEST_F(ScratchHeldOutside, TenProcessesFreeDeadScratchInPlaceAndStayBoundedAtEveryWrite) {
    if (!ScratchFolder::punches_holes())
        GTEST_SKIP() << "the file system of " << scratch_folder() << " cannot punch holes in a file";
    const int64_t block = ScratchFolder::block_bytes();
    // Every row keeps the newest two steps, and each drop frees its output at once.
    const std::vector<HeldCase> cases = {
        {"nothing held", Holder::nothing, 0, "D2 R D1 R D1 R D1 R D1 R D1 R D1 R", 3 * 1024},
        {"the clipboard holding file audio", Holder::clipboard_file_audio, 0, "D2 R D1 R D1 R D1 R D1 R D1 R D1 R",
         3 * 1024},
        {"the clipboard holding one frame of scratch", Holder::clipboard_scratch_frame, 1,
         "D2 R D1 R D1 R D1 R D1 R D1 R D1 R", 3 * 1024 + 4},
        {"a second document over the audio", Holder::second_document, 1, "D3 R D1 R D1 R D1 R D1 R D1 R", 4 * 1024},
        {"a playback snapshot", Holder::playback_snapshot, 1, "D3 R D1 R D1 R D1 R D1 R D1 R", 4 * 1024},
    };
    // A block for each of the (at most two) files.
    run_ten_processes(cases, {[block](int64_t history, int64_t viewed) {
                                  return std::max(HELD_CAP, history) + viewed + 2 * block;
                              },
                              true});
}

struct FullDiskCase {
    const char* name;
    Holder holder;
    int after_process;
    bool holes;            // the scratch files can have holes
    int64_t disk_kib;      // the tmpfs the scratch folder is
    int failing_process;   // 0: all ten pass
    bool reclaim_fails;    // the process passes and its reclaim (a copy) fails
};

// The undo steps left read back, newest first, as the processes wrote them; the
// document is left at the oldest of them.
void expect_steps_read_back(WaveDocument& doc, int newest) {
    const int64_t steps = doc.edits().undo_count();
    EXPECT_TRUE(reads_constant(*doc.content(), process_value(newest)));
    for (int64_t undone = 1; undone <= steps; ++undone) {
        ASSERT_NE(doc.edits().undo(doc), nullptr);
        const int value = newest - static_cast<int>(undone);
        if (value == 0) continue;  // back on the file as opened
        EXPECT_TRUE(reads_constant(*doc.content(), process_value(value))) << "after " << undone << " undos";
    }
}

// The scratch folder on a small tmpfs: the process whose output does not fit fails with
// one line that names the folder, and nothing of it stays on disk; a reclaim that must
// copy and finds no room is one WARN line and changes no list. Beside them, the same
// work on a disk with room: ten processes beside a second document fit in 6 MiB where
// dead audio becomes holes (a copy would need 8 MiB).
TEST(ScratchFullDisk, AFullDiskFailsTheStepAloneAndLeavesTheDocumentItsStepsAndTheHoldersAudio) {
    const std::vector<FullDiskCase> cases = {
        {"a process with no room for its output", Holder::nothing, 0, true, 2560, 3, false},
        {"a process with no room for its output beside a second document", Holder::second_document, 1, true, 2560, 3,
         false},
        {"a process with no room for its output, no holes", Holder::nothing, 0, false, 2560, 3, false},
        {"ten processes with room: dead audio becomes holes", Holder::second_document, 1, true, 6144, 0, false},
        {"a reclaim that must copy with no room for the copy", Holder::clipboard_scratch_frame, 1, false, 5120, 4,
         true},
        {"the same reclaim with room for the copy", Holder::clipboard_scratch_frame, 1, false, 8192, 0, false},
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTmpfs disk(c.disk_kib * 1024);
        if (!disk.mounted()) GTEST_SKIP() << "no small disk to fill: " << disk.why_not();
        const TmpdirAt scratch_there(disk.path());
        std::optional<ScratchWithoutHoles> copies;
        if (!c.holes) copies.emplace();
        if (c.holes && !ScratchFolder::punches_holes()) GTEST_SKIP() << "tmpfs cannot punch holes here";

        const auto file = std::make_shared<segment_test::ComputedStore>("file", 1, WHOLE_FRAMES);
        const auto doc = std::make_shared<WaveDocument>(segment_list_from_store(file), 48000);
        HeldAudio held;
        if (c.after_process == 0) take_hold(held, c.holder, doc);
        std::vector<Block> held_audio = held.audio();
        Lines lines;
        const LogFn log = [&lines](const std::string& m, const std::string& level) { lines.emplace_back(m, level); };
        int done = 0;
        for (int process = 1; process <= HELD_PROCESSES; ++process) {
            SCOPED_TRACE("process " + std::to_string(process));
            const SegmentListPtr content = doc->content();
            const int64_t steps = doc->edits().undo_count();
            const int64_t on_disk = scratch_bytes_on_disk_under(disk.path());
            if (process == c.failing_process && !c.reclaim_fails) {
                try {
                    process_whole_file(*doc, process);
                    ADD_FAILURE() << "the process found room";
                } catch (const ScratchSpaceFull& full) {
                    const std::string text = full.what();
                    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
                    EXPECT_NE(text.find(disk.path().string()), std::string::npos) << text;
                    EXPECT_NE(text.find("free some space there"), std::string::npos) << text;
                }
                EXPECT_EQ(doc->content(), content);
                EXPECT_EQ(doc->edits().undo_count(), steps);
                EXPECT_LE(scratch_bytes_on_disk_under(disk.path()), on_disk) << "the failed output stayed on disk";
                break;
            }
            process_whole_file(*doc, process);
            done = process;
            if (process == c.after_process) {
                take_hold(held, c.holder, doc);
                held_audio = held.audio();
            }
            const size_t lines_before = lines.size();
            // Watched only: a list held here would hold its scratch from outside.
            std::vector<std::weak_ptr<const SegmentList>> lists;
            std::vector<Block> audio;
            for (const SegmentListPtr& list : doc->segment_lists()) {
                lists.push_back(list);
                audio.push_back(list->read(0, list->frames()));
            }
            doc->enforce_scratch_cap(log, HELD_CAP, held.holders());
            const Lines said(lines.begin() + static_cast<std::ptrdiff_t>(lines_before), lines.end());
            const bool failed = std::any_of(said.begin(), said.end(), [](const auto& line) {
                return line.first.rfind("Reclaiming scratch failed: the temporary folder ", 0) == 0 &&
                       line.second == "WARN" && line.first.find('\n') == std::string::npos;
            });
            EXPECT_EQ(failed, c.reclaim_fails && process == c.failing_process);
            if (failed) {
                // Nothing was re-pointed: every list the history still holds reads the same.
                for (size_t i = 0; i < lists.size(); ++i)
                    if (const SegmentListPtr list = lists[i].lock())
                        segment_test::expect_same_audio(list->read(0, list->frames()), audio[i]);
                break;
            }
        }
        EXPECT_EQ(done, c.failing_process == 0 ? HELD_PROCESSES
                                                : c.failing_process - (c.reclaim_fails ? 0 : 1));
        const std::vector<Block> now = held.audio();
        ASSERT_EQ(now.size(), held_audio.size());
        for (size_t i = 0; i < now.size(); ++i) segment_test::expect_same_audio(now[i], held_audio[i]);
        expect_steps_read_back(*doc, done);
    }
}

}  // namespace
