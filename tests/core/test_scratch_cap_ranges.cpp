// The scratch cap over histories of edits on ranges of one file: which undo steps the
// cap drops, what it says, and when the dead scratch is worth a rewrite.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nodes/edit_commands.h"
#include "nodes/wave_document.h"
#include "sample_store/scratch_usage.h"
#include "test_document_support.h"

namespace {

using namespace pellisar;
using namespace document_test;
using Lines = std::vector<std::pair<std::string, std::string>>;

constexpr int64_t MIB = 1024 * 1024;
constexpr int64_t MIB_FRAMES = MIB / 4;  // mono float frames in a MiB

LogFn into(Lines& lines) {
    return [&lines](const std::string& m, const std::string& level) { lines.emplace_back(m, level); };
}

struct Range {
    int64_t start_mib;  // document position, in MiB of mono scratch
    int64_t end_mib;
};

// A mono document over a long file that costs no scratch, as opened.
std::shared_ptr<WaveDocument> long_file_document() {
    const auto file = std::make_shared<segment_test::ComputedStore>("file", 1, 64 * MIB_FRAMES);
    return std::make_shared<WaveDocument>(segment_list_from_store(file), 48000);
}

// A materialising process over `range`: its output, a scratch store of its own, replaces
// that part of the content. Returns the content after it.
SegmentListPtr process_range(WaveDocument& doc, const Range& range, const std::string& label) {
    const int64_t start = range.start_mib * MIB_FRAMES, frames = (range.end_mib - range.start_mib) * MIB_FRAMES;
    const Segment output{std::make_shared<segment_test::ComputedStore>("scratch", 1, frames), 0, frames};
    doc.edits().push(_edit(doc, doc.content()->splice(start, start + frames, {output}), label), doc);
    return doc.content();
}

// The audio around every edge of the edited ranges, where a re-pointed segment that is
// off by a frame shows.
std::vector<Block> audio_at_edges(const WaveDocument& doc, const std::vector<Range>& ranges) {
    std::vector<Block> windows;
    for (const Range& r : ranges)
        for (const int64_t mib : {r.start_mib, r.end_mib}) {
            const int64_t edge = mib * MIB_FRAMES;
            windows.push_back(doc.read(edge - 64, edge + 64));
        }
    return windows;
}

// Edits on ranges whose scratch is over the cap: the fewest oldest steps that bring the
// live scratch within the cap are dropped, and none when no number of drops does (the
// current audio holds it all). Ranges an edit later covers again leave scratch that only
// the undo history holds; once those steps go it is dead and reclaimed, since that brings
// the total within the cap.
TEST(ScratchCapRanges, TheFewestOldestStepsThatBringTheLiveScratchUnderTheCapAreDropped) {
    struct Case {
        const char* name;
        std::vector<Range> steps;  // 16 MiB each unless said otherwise
        int64_t cap_mib;
        int64_t dropped;
        Lines lines;
        int64_t reclaimed;
    };
    const std::vector<Case> cases = {
        {"three separate ranges: the current audio uses every byte", {{0, 16}, {20, 36}, {40, 56}}, 40, 0, {}, 0},
        {"three edits of one range: the two oldest free the first two outputs",
         {{0, 16}, {0, 16}, {0, 16}}, 40, 2,
         {{"Undo: the 2 oldest steps were dropped to keep scratch under 40 MiB.", "WARN"}}, 0},
        {"three edits of one range under a cap only the current output fits",
         {{0, 16}, {0, 16}, {0, 16}}, 20, 3,
         {{"Undo: every step was dropped to keep scratch under 20 MiB; this one cannot be undone.", "WARN"}}, 0},
        {"overlapping ranges: two dropped, the first output's covered half reclaimed",
         {{0, 16}, {8, 24}, {16, 32}}, 40, 2,
         {{"Undo: the 2 oldest steps were dropped to keep scratch under 40 MiB.", "WARN"},
          {"Reclaimed 8.4 MB of scratch.", "INFO"}},
         8 * MIB},
        {"overlapping ranges under a cap only the current audio fits",
         {{0, 16}, {8, 24}, {16, 32}}, 36, 3,
         {{"Undo: every step was dropped to keep scratch under 36 MiB; this one cannot be undone.", "WARN"},
          {"Reclaimed 16.8 MB of scratch.", "INFO"}},
         16 * MIB},
        {"overlapping ranges under a cap below the current audio", {{0, 16}, {8, 24}, {16, 32}}, 30, 0, {}, 0},
        {"one range edited twice beside another: only dropping every step fits",
         {{0, 16}, {20, 36}, {20, 36}}, 40, 3,
         {{"Undo: every step was dropped to keep scratch under 40 MiB; this one cannot be undone.", "WARN"}}, 0},
        {"one range edited twice beside another, a cap below the current audio",
         {{0, 16}, {20, 36}, {20, 36}}, 30, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = long_file_document();
        // The content before each step, then after the last; only watched, since a list
        // held here would keep its scratch from being reclaimed.
        std::vector<std::weak_ptr<const SegmentList>> contents{doc->content()};
        std::vector<std::string> labels;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            labels.push_back("Process " + std::to_string(i + 1));
            contents.push_back(process_range(*doc, c.steps[i], labels.back()));
        }
        const std::vector<Block> audio = audio_at_edges(*doc, c.steps);

        Lines lines;
        EXPECT_EQ(doc->enforce_scratch_cap(into(lines), c.cap_mib * MIB), c.reclaimed);
        EXPECT_EQ(lines, c.lines);
        std::vector<std::string> kept;
        for (const EditCommandPtr& cmd : doc->edits().commands()) kept.push_back(cmd->label());
        EXPECT_EQ(kept, std::vector<std::string>(labels.begin() + c.dropped, labels.end()));
        EXPECT_EQ(doc->content(), contents.back().lock());
        const std::vector<Block> now = audio_at_edges(*doc, c.steps);
        for (size_t i = 0; i < audio.size(); ++i) segment_test::expect_same_audio(now[i], audio[i]);
        // Every step kept still undoes, back to the content before the oldest of them.
        for (int64_t i = c.dropped; i < static_cast<int64_t>(labels.size()); ++i)
            EXPECT_NE(doc->edits().undo(*doc), nullptr);
        EXPECT_FALSE(doc->edits().can_undo());
        EXPECT_EQ(doc->content(), contents[static_cast<size_t>(c.dropped)].lock());
    }
}

// Appends `frames` stereo frames to the document's scratch file and returns a segment
// over them, as a materialising process writes its output.
Segment written(WaveDocument& doc, int64_t frames) {
    const auto scratch = doc._scratch_for(2);
    Block b(2, frames);
    b.fill(0.25f);
    const int64_t at = scratch->append(b.view());
    return Segment{scratch, at, frames};
}

// A scratch file over the cap whose dead part is a few bytes or a small share is not
// rewritten: reclaiming it would copy every live byte and leave the total over the cap.
// Dead bytes that bring the total within the cap, or half the file, are reclaimed.
TEST(ScratchCapRanges, AMostlyLiveScratchFileOverTheCapIsRewrittenOnlyForAWorthwhileShare) {
    struct Case {
        const char* name;
        int64_t live_frames;  // stereo: 8 bytes a frame
        int64_t dead_frames;
        int64_t cap;
        int64_t reclaimed;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"8 dead bytes beside 1.6 MB live, cap 1 MB", 200000, 1, 1000000, 0, {}},
        {"a tenth dead, the live part still over the cap", 200000, 20000, 1000000, 0, {}},
        {"a fifth dead, and reclaiming it reaches the cap", 100000, 25000, 900000, 200000,
         {{"Reclaimed 0.2 MB of scratch.", "INFO"}}},
        {"half dead, over the cap and still over it after", 200000, 200000, 1000000, 1600000,
         {{"Reclaimed 1.6 MB of scratch.", "INFO"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = ramp_document(0, 2);
        const Store* file = nullptr;
        {
            const Segment output = written(*doc, c.live_frames + c.dead_frames);
            file = output.store.get();
            doc->edits().push(_edit(*doc, segment_test::list_of({output.sub(0, c.live_frames)}, 2), "Process"), *doc);
        }
        const ScratchUsage before = doc->scratch_usage();
        ASSERT_EQ(before, (ScratchUsage{(c.live_frames + c.dead_frames) * 8, c.live_frames * 8}));

        Lines lines;
        EXPECT_EQ(doc->enforce_scratch_cap(into(lines), c.cap), c.reclaimed);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ((*doc->content()->segments())[0].store.get() == file, c.reclaimed == 0);
        EXPECT_EQ(doc->scratch_usage().total, before.total - c.reclaimed);
        EXPECT_EQ(doc->edits().undo_count(), 1);
        EXPECT_EQ(doc->read(0, doc->frames()).at(1, c.live_frames - 1), 0.25f);
    }
}

}  // namespace
