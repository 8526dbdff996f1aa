// The scratch cap while audio of a document's scratch file is held outside its history:
// by the clipboard, by a second document, by a reader's snapshot. Ten processes of the
// whole file under a small cap: the scratch files' bytes on disk stay within what the
// history may keep beside the cap, plus what the holders view, plus the dead bytes a
// compaction lets stand; a step goes only when that frees bytes on disk; every holder
// reads what it read; every step left undoes exactly.

#include <gtest/gtest.h>

#include <algorithm>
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
class ScratchHeldOutside : public ::testing::Test {
protected:
    int64_t scratch_bytes_on_disk() const { return _scratch.bytes_on_disk(); }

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

TEST_F(ScratchHeldOutside, TenProcessesUnderTheCapKeepTheScratchBoundedWhateverHoldsAPieceOfIt) {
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
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = std::make_shared<segment_test::ComputedStore>("file", 1, WHOLE_FRAMES);
        const auto doc = std::make_shared<WaveDocument>(segment_list_from_store(file), 48000);
        HeldAudio held;
        if (c.after_process == 0) take_hold(held, c.holder, doc);
        std::vector<Block> held_audio = held.audio();
        Lines lines;
        const LogFn log = [&lines](const std::string& m, const std::string& level) { lines.emplace_back(m, level); };
        for (int process = 1; process <= HELD_PROCESSES; ++process) {
            SCOPED_TRACE("process " + std::to_string(process));
            process_whole_file(*doc, process);
            if (process == c.after_process) {
                take_hold(held, c.holder, doc);
                held_audio = held.audio();
            }
            const int64_t before = scratch_bytes_on_disk();
            const size_t lines_before = lines.size();
            doc->enforce_scratch_cap(log, HELD_CAP, held.holders());
            const int64_t after = scratch_bytes_on_disk();
            const bool dropped = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(lines_before), lines.end(),
                                             [](const auto& line) { return line.first.rfind("Undo:", 0) == 0; });
            if (dropped) {
                EXPECT_LT(after, before) << "a step was dropped that freed nothing on disk";
            }
            // The content, the newest undo step and the holders' frames, plus as much again
            // of dead audio a compaction lets stand, and a block of rounding a file.
            const int64_t history = std::min<int64_t>(process, 2) * HELD_MIB;
            const int64_t bound = 2 * (std::max(HELD_CAP, history) + held.viewed_bytes()) + 3 * 4096;
            EXPECT_LE(after, bound) << "bytes on disk after the cap";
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

}  // namespace
