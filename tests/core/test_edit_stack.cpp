// The undo stack and the document's dirty state, and the scratch cap that drops old
// steps for the live scratch and compacts the dead.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "nodes/edit_commands.h"
#include "nodes/edit_stack.h"
#include "nodes/wave_document.h"
#include "scratch_on_disk.h"
#include "scratch_reclaim_support.h"
#include "test_document_support.h"

namespace {

using namespace pellisar;
using namespace document_test;

// Moves the cursor by one frame per apply (back on revert); can be told to fail.
class Step final : public EditCommand {
public:
    explicit Step(std::string label = "Step", bool fail_apply = false) : _label(std::move(label)), _fail(fail_apply) {}
    const std::string& label() const override { return _label; }
    void apply(WaveDocument& doc) const override {
        if (_fail) throw std::runtime_error("apply failed");
        doc.set_cursor(doc.cursor() + 1);
    }
    void revert(WaveDocument& doc) const override { doc.set_cursor(doc.cursor() - 1); }

private:
    std::string _label;
    bool _fail;
};

EditCommandPtr step() { return std::make_shared<Step>(); }

TEST(EditStack, UndoAndRedoWalkTheHistory) {
    const auto doc = ramp_document(1000);
    EditStack& edits = doc->edits();
    EXPECT_EQ(edits.undo(*doc), nullptr);
    EXPECT_EQ(edits.redo(*doc), nullptr);
    const auto a = std::make_shared<Step>("A"), b = std::make_shared<Step>("B");
    edits.push(a, *doc);
    edits.push(b, *doc);
    EXPECT_EQ(edits.depth(), 2);
    EXPECT_EQ(edits.undo(*doc), b);
    EXPECT_EQ(doc->cursor(), 1);
    EXPECT_TRUE(edits.can_redo());
    EXPECT_EQ(edits.commands(), (std::vector<EditCommandPtr>{a, b}));
    EXPECT_EQ(edits.redo(*doc), b);
    EXPECT_EQ(doc->cursor(), 2);
    edits.undo(*doc);
    edits.push(step(), *doc);  // clears the redo list
    EXPECT_FALSE(edits.can_redo());
    EXPECT_EQ(edits.commands().size(), 2u);
}

TEST(EditStack, AFailingApplyRecordsNothing) {
    const auto doc = ramp_document(1000);
    doc->edits().push(step(), *doc);
    doc->edits().undo(*doc);
    Recorder rec(*doc);
    EXPECT_THROW(doc->edits().push(std::make_shared<Step>("Bad", true), *doc), std::runtime_error);
    EXPECT_EQ(doc->edits().depth(), 0);
    EXPECT_TRUE(doc->edits().can_redo());
    EXPECT_FALSE(doc->dirty());
    EXPECT_TRUE(rec.events.empty());
}

TEST(EditStack, LimitDropsTheOldestAndKeepsTheDocumentDirty) {
    const auto doc = ramp_document(1000);
    for (int i = 0; i < 101; ++i) doc->edits().push(step(), *doc);
    EXPECT_EQ(doc->edits().trimmed(), 1);
    EXPECT_EQ(doc->edits().depth(), 101);
    int undone = 0;
    while (doc->edits().undo(*doc)) ++undone;
    EXPECT_EQ(undone, 100);
    EXPECT_TRUE(doc->dirty());
    EXPECT_EQ(EditStack(0).limit(), 1);
}

TEST(EditStack, SavedStateInADiscardedRedoBranchStaysUnreachable) {
    const auto doc = ramp_document(1000);
    EditStack& e = doc->edits();
    e.push(step(), *doc);
    e.push(step(), *doc);
    doc->mark_saved();
    EXPECT_FALSE(doc->dirty());
    e.undo(*doc);
    e.undo(*doc);
    e.push(step(), *doc);
    EXPECT_TRUE(doc->dirty());
    e.push(step(), *doc);  // back at the saved depth, on another branch
    EXPECT_EQ(e.depth(), doc->saved_depth());
    EXPECT_TRUE(doc->dirty());
    e.undo(*doc);
    e.undo(*doc);
    EXPECT_TRUE(doc->dirty());  // depth 0 is not the saved state either
    doc->mark_saved();
    EXPECT_FALSE(doc->dirty());
}

TEST(EditStack, DirtyIsSentOnceAfterTheCommandsOwnEvents) {
    const auto doc = ramp_document(1000);
    Recorder rec(*doc);
    doc->edits().push(step(), *doc);
    EXPECT_EQ(rec.events, (std::vector<Event>{{"cursor", {.frame = 1}}, {"dirty", {.dirty = true}}}));
    rec.clear();
    doc->mark_saved();
    EXPECT_EQ(rec.events, (std::vector<Event>{{"dirty", {.dirty = false}}}));
    rec.clear();
    doc->mark_saved();
    EXPECT_TRUE(rec.events.empty());
    doc->edits().undo(*doc);
    EXPECT_EQ(rec.events, (std::vector<Event>{{"cursor", {.frame = 0}}, {"dirty", {.dirty = true}}}));
    rec.clear();
    doc->edits().redo(*doc);
    EXPECT_EQ(rec.events, (std::vector<Event>{{"cursor", {.frame = 1}}, {"dirty", {.dirty = false}}}));
    rec.clear();
    doc->edits().push(step(), *doc);
    doc->edits().push(step(), *doc);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"cursor", "dirty", "cursor"}));
}

TEST(EditStack, DroppingOldStepsChangesNeitherDepthNorDirtyState) {
    const auto doc = ramp_document(1000);
    doc->edits().push(step(), *doc);
    doc->mark_saved();
    Recorder rec(*doc);
    EXPECT_TRUE(doc->edits().drop_oldest());
    EXPECT_FALSE(doc->edits().drop_oldest());
    EXPECT_EQ(doc->edits().depth(), 1);
    EXPECT_FALSE(doc->dirty());
    EXPECT_TRUE(rec.events.empty());
}

// ---- the scratch cap ----

constexpr int64_t GIB = 1024LL * 1024 * 1024;
using Lines = std::vector<std::pair<std::string, std::string>>;

LogFn edit_stack_into(Lines& lines) {
    return [&lines](const std::string& m, const std::string& level) { lines.emplace_back(m, level); };
}

// One segment over a computed "scratch" store of `bytes`: gigabytes that exist only in
// the accounting. Nothing may compact such a store (it would write them out), so the
// cases below keep every byte of it live or hold it themselves.
SegmentListPtr computed_scratch(int64_t bytes) {
    return segment_list_from_store(std::make_shared<segment_test::ComputedStore>("scratch", 1, bytes / 4));
}

// An edit whose after side is one segment over a computed "scratch" store of `bytes`.
EditCommandPtr swap_to_computed(const WaveDocument& doc, int64_t bytes, std::string label = "Big") {
    return _edit(doc, computed_scratch(bytes), std::move(label));
}

std::vector<std::string> labels_of(const EditStack& edits) {
    std::vector<std::string> out;
    for (const EditCommandPtr& cmd : edits.commands()) out.push_back(cmd->label());
    return out;
}

TEST(ScratchCap, OldStepsAreDroppedUntilTheTotalIsWithinTheCap) {
    const auto doc = ramp_document(1000, 1);
    for (int i = 0; i < 4; ++i) doc->edits().push(swap_to_computed(*doc, 3 * GIB / 4), *doc);
    EXPECT_EQ(doc->scratch_usage().total, 3 * GIB + 4000);  // the first step still holds the memory store
    Lines lines;
    EXPECT_EQ(doc->enforce_scratch_cap(edit_stack_into(lines)), 0);
    EXPECT_EQ(doc->edits().trimmed(), 3);
    EXPECT_EQ(doc->scratch_usage().total, 3 * GIB / 2);
    EXPECT_EQ(lines, (Lines{{"Undo: the 3 oldest steps were dropped to keep scratch under 2 GiB.", "WARN"}}));
    EXPECT_TRUE(doc->dirty());
}

// Dropping the step just applied would leave the 3 GiB of the content where they are and
// lose its undo: it stays.
TEST(ScratchCap, TheCapIsSoftForTheCurrentContent) {
    const auto doc = ramp_document(1000, 1);
    doc->edits().push(swap_to_computed(*doc, 3 * GIB), *doc);
    Lines lines;
    doc->enforce_scratch_cap(edit_stack_into(lines));
    EXPECT_EQ(doc->edits().trimmed(), 0);
    EXPECT_TRUE(doc->edits().can_undo());
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(doc->scratch_usage().total, 3 * GIB + 4000);
}

// Histories whose live scratch is over the cap: the fewest oldest steps that make it fit
// go, the newest only when that is what makes it fit, and the drop is one WARN line.
// When nothing makes it fit, the steps older than the newest that keep more than it
// needs go (here the one holding the small original), and the newest stays.
TEST(ScratchCap, StepsAreDroppedForLiveScratchOnlyAndTheNewestKeptWhenDroppingItFreesTooLittle) {
    struct Case {
        const char* name;
        int64_t content_bytes;              // the content before the steps; 0: a small memory store
        std::vector<int64_t> steps_bytes;   // each step's after side, a store of its own
        int64_t dropped;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"the oldest step holds the original content", GIB, {3 * GIB / 4, 3 * GIB / 4}, 1,
         "Undo: the oldest step was dropped to keep scratch under 2 GiB."},
        {"two old steps, the newest stays", GIB, {GIB, 3 * GIB / 4, GIB / 2}, 2,
         "Undo: the 2 oldest steps were dropped to keep scratch under 2 GiB."},
        {"only dropping the step just applied makes it fit", GIB, {3 * GIB / 2}, 1,
         "Undo: every step was dropped to keep scratch under 2 GiB; this one cannot be undone."},
        {"the content alone is over the cap", 0, {3 * GIB, 3 * GIB}, 1,
         "Undo: the oldest step was dropped to keep scratch under 2 GiB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = c.content_bytes ? std::make_shared<WaveDocument>(computed_scratch(c.content_bytes), 48000)
                                         : ramp_document(1000, 1);
        std::vector<std::string> labels;
        for (size_t i = 0; i < c.steps_bytes.size(); ++i) {
            labels.push_back("Step " + std::to_string(i + 1));
            doc->edits().push(swap_to_computed(*doc, c.steps_bytes[i], labels.back()), *doc);
        }
        const SegmentListPtr content = doc->content();
        Lines lines;
        EXPECT_EQ(doc->enforce_scratch_cap(edit_stack_into(lines)), 0);
        EXPECT_EQ(lines, (c.line.empty() ? Lines{} : Lines{{c.line, "WARN"}}));
        EXPECT_EQ(doc->edits().trimmed(), c.dropped);
        EXPECT_EQ(labels_of(doc->edits()), std::vector<std::string>(labels.begin() + c.dropped, labels.end()));
        EXPECT_EQ(doc->edits().depth(), static_cast<int64_t>(labels.size()));
        EXPECT_EQ(doc->content(), content);
        EXPECT_TRUE(doc->dirty());
        const bool soft = c.content_bytes == 0;  // nothing can bring that one within the cap
        EXPECT_EQ(doc->scratch_usage().live <= SCRATCH_CAP_BYTES, !soft);
    }
}

// A store that something else holds too (here the test, as a clipboard would) cannot be
// compacted; its dead bytes still cost no undo step. The document is over a file, whose
// audio costs no scratch, so the oldest step holds nothing else.
TEST(ScratchCap, DeadScratchThatCannotBeReclaimedCostsNoStep) {
    const auto file = std::make_shared<segment_test::ComputedStore>("file", 1, 1000);
    const auto doc = std::make_shared<WaveDocument>(segment_list_from_store(file), 48000);
    const auto store = std::make_shared<segment_test::ComputedStore>("scratch", 1, 3 * GIB / 4);
    for (int64_t i = 0; i < 2; ++i) {  // 512 MiB of its 3 GiB each
        const Segment part{store, i * GIB / 4, GIB / 8};
        doc->edits().push(_edit(*doc, std::make_shared<const SegmentList>(std::vector<Segment>{part}, 1), "Cut"), *doc);
    }
    ASSERT_GT(doc->scratch_usage().total, SCRATCH_CAP_BYTES);
    Lines lines;
    EXPECT_EQ(doc->enforce_scratch_cap(edit_stack_into(lines)), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(doc->edits().trimmed(), 0);
    EXPECT_EQ(doc->edits().undo_count(), 2);
}

// Appends `frames` stereo frames of `value` to the document's scratch store and returns
// a segment over them.
Segment scratch_segment(WaveDocument& doc, int64_t frames, float value = 0.125f) {
    const auto scratch = doc._scratch_for(2);
    Block b(2, frames);
    b.fill(value);
    const int64_t at = scratch->append(b.view());
    return Segment{scratch, at, frames};
}

// A step to `frames` new stereo frames in the document's scratch file, as a materialising
// process pushes it.
void push_written(WaveDocument& doc, int64_t frames, float value) {
    const auto list = std::make_shared<const SegmentList>(std::vector<Segment>{scratch_segment(doc, frames, value)}, 2);
    doc.edits().push(_edit(doc, list, "Written"), doc);
}

// Real scratch files, kept small by a small cap: 8 bytes a stereo frame.
constexpr int64_t SMALL_CAP = 500000;

using scratch_reclaim::Reclaim;
using scratch_reclaim::expect_reclaimed;
using scratch_reclaim::reclaimed_line;

// The stores the document's lists view, in order.
std::vector<const Store*> stores_viewed(const WaveDocument& doc) {
    std::vector<const Store*> stores;
    for (const SegmentListPtr& list : doc.segment_lists())
        for (const Segment& s : *list->segments()) stores.push_back(s.store.get());
    return stores;
}

// Histories whose scratch is mostly dead: the live part fits the cap, the total does not.
// The dead part is reclaimed, and no step is lost for it; in place, no segment moves.
void mostly_dead_scratch_is_reclaimed(Reclaim how) {
    struct Case {
        const char* name;
        std::function<void(WaveDocument&)> build;
        int64_t steps;
        int64_t dead;
        std::string line;  // by a copy
    };
    const std::vector<Case> cases = {
        {"a cancelled job's output",
         [](WaveDocument& doc) {
             push_written(doc, 20000, 0.1f);
             push_written(doc, 20000, 0.2f);
             scratch_segment(doc, 60000);  // appended by the job, never pushed
         },
         2, 480000, "Reclaimed 0.5 MB of scratch."},
        {"a redo branch discarded by a new push",
         [](WaveDocument& doc) {
             push_written(doc, 20000, 0.1f);
             push_written(doc, 60000, 0.2f);
             doc.edits().undo(doc);
             push_written(doc, 20000, 0.3f);
         },
         2, 480000, "Reclaimed 0.5 MB of scratch."},
        {"less than half dead, but over the cap",
         [](WaveDocument& doc) {
             for (float value : {0.1f, 0.2f, 0.3f}) push_written(doc, 20000, value);
             scratch_segment(doc, 25000);
         },
         3, 200000, "Reclaimed 0.2 MB of scratch."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = ramp_document(0, 2);
        c.build(*doc);
        const ScratchUsage before = doc->scratch_usage();
        ASSERT_GT(before.total, SMALL_CAP);
        ASSERT_LE(before.live, SMALL_CAP);
        std::vector<Block> audio;
        for (const SegmentListPtr& list : doc->segment_lists()) audio.push_back(list->read(0, list->frames()));
        const std::vector<const Store*> stores = stores_viewed(*doc);

        Lines lines;
        const int64_t reclaimed = doc->enforce_scratch_cap(edit_stack_into(lines), SMALL_CAP);
        EXPECT_EQ(lines, (Lines{{how == Reclaim::by_copy ? c.line : reclaimed_line(reclaimed), "INFO"}}));
        expect_reclaimed(how, reclaimed, c.dead, doc->scratch_usage());
        EXPECT_EQ(doc->scratch_usage().live, before.live);
        if (how == Reclaim::in_place) {
            EXPECT_EQ(stores_viewed(*doc), stores);
        }
        EXPECT_EQ(doc->edits().trimmed(), 0);
        EXPECT_EQ(doc->edits().undo_count(), c.steps);
        const std::vector<SegmentListPtr> lists = doc->segment_lists();
        ASSERT_EQ(lists.size(), audio.size());
        for (size_t i = 0; i < lists.size(); ++i)
            segment_test::expect_same_audio(lists[i]->read(0, lists[i]->frames()), audio[i]);
        for (int64_t i = 0; i < c.steps; ++i) EXPECT_NE(doc->edits().undo(*doc), nullptr);
        EXPECT_EQ(doc->frames(), 0);
    }
}

TEST(ScratchCap, MostlyDeadScratchIsReclaimedAndKeepsEveryStep) {
    const ScratchWithoutHoles copies;
    mostly_dead_scratch_is_reclaimed(Reclaim::by_copy);
}

TEST(ScratchCap, MostlyDeadScratchIsFreedInPlaceAndKeepsEveryStep) {
    if (!ScratchFolder::punches_holes()) GTEST_SKIP() << "the temporary folder's file system has no holes";
    mostly_dead_scratch_is_reclaimed(Reclaim::in_place);
}

// The steps dropped leave their scratch dead; the same enforcement reclaims it.
void dropped_steps_scratch_is_reclaimed(Reclaim how) {
    const auto doc = ramp_document(0, 2);
    push_written(*doc, 60000, 0.1f);  // 480,000 bytes
    push_written(*doc, 20000, 0.2f);
    push_written(*doc, 20000, 0.3f);
    const Block audio = doc->read(0, doc->frames());
    Lines lines;
    const int64_t reclaimed = doc->enforce_scratch_cap(edit_stack_into(lines), 400000);
    EXPECT_EQ(lines, (Lines{{"Undo: the 2 oldest steps were dropped to keep scratch under 0.4 MB.", "WARN"},
                            {how == Reclaim::by_copy ? "Reclaimed 0.5 MB of scratch." : reclaimed_line(reclaimed),
                             "INFO"}}));
    expect_reclaimed(how, reclaimed, 480000, doc->scratch_usage());
    EXPECT_EQ(doc->edits().undo_count(), 1);
    EXPECT_EQ(doc->scratch_usage().live, 320000);
    segment_test::expect_same_audio(doc->read(0, doc->frames()), audio);
    ASSERT_NE(doc->edits().undo(*doc), nullptr);
    EXPECT_EQ(doc->read(0, 1).at(0, 0), 0.2f);
}

TEST(ScratchCap, TheScratchOfDroppedStepsIsReclaimedAfterTheWarning) {
    const ScratchWithoutHoles copies;
    dropped_steps_scratch_is_reclaimed(Reclaim::by_copy);
}

TEST(ScratchCap, TheScratchOfDroppedStepsIsFreedInPlaceAfterTheWarning) {
    if (!ScratchFolder::punches_holes()) GTEST_SKIP() << "the temporary folder's file system has no holes";
    dropped_steps_scratch_is_reclaimed(Reclaim::in_place);
}

TEST(ScratchCap, HalfDeadScratchIsCompactedAndTheOldFileLetGo) {
    const ScratchWithoutHoles copies;
    const auto doc = ramp_document(0, 2);
    std::weak_ptr<const Store> old;
    {
        const Segment whole = scratch_segment(*doc, 250000);  // 2,000,000 bytes, half of it cut away
        old = whole.store;
        const auto half = std::make_shared<const SegmentList>(std::vector<Segment>{whole.sub(0, 125000)}, 2);
        doc->edits().push(_edit(*doc, half, "Cut"), *doc);
    }
    const Block audio = doc->read(0, doc->frames());
    Lines lines;
    const int64_t reclaimed = doc->enforce_scratch_cap(edit_stack_into(lines));
    EXPECT_EQ(reclaimed, 1000000);
    EXPECT_EQ(lines, (Lines{{"Reclaimed 1.0 MB of scratch.", "INFO"}}));
    segment_test::expect_same_audio(doc->read(0, doc->frames()), audio);
    EXPECT_TRUE(old.expired());  // the document let go of its rewritten scratch store
    const Store* rewritten = (*doc->content()->segments())[0].store.get();
    EXPECT_NE(doc->_scratch_for(2).get(), rewritten);  // the next request makes a new file
}

// In place, the file stays the document's: its dead half becomes holes, the next output
// goes after it, and the bytes on disk are those of the live half.
TEST(ScratchCap, HalfDeadScratchIsFreedInPlaceAndTheFileKept) {
    const ScratchFolder folder;
    if (!ScratchFolder::punches_holes()) GTEST_SKIP() << "the file system of " << folder.path() << " has no holes";
    const auto doc = ramp_document(0, 2);
    const Store* file = nullptr;
    {
        const Segment whole = scratch_segment(*doc, 250000);  // 2,000,000 bytes, half of it cut away
        file = whole.store.get();
        const auto half = std::make_shared<const SegmentList>(std::vector<Segment>{whole.sub(0, 125000)}, 2);
        doc->edits().push(_edit(*doc, half, "Cut"), *doc);
    }
    const Block audio = doc->read(0, doc->frames());
    Lines lines;
    const int64_t reclaimed = doc->enforce_scratch_cap(edit_stack_into(lines));
    expect_reclaimed(Reclaim::in_place, reclaimed, 1000000, doc->scratch_usage());
    EXPECT_EQ(lines, (Lines{{reclaimed_line(reclaimed), "INFO"}}));
    segment_test::expect_same_audio(doc->read(0, doc->frames()), audio);
    EXPECT_EQ((*doc->content()->segments())[0].store.get(), file);
    EXPECT_EQ(doc->_scratch_for(2).get(), file) << "the next output goes to the same file";
    EXPECT_LT(folder.bytes_on_disk(), 1000000 + 2 * ScratchFolder::block_bytes());
    EXPECT_GE(folder.bytes_on_disk(), 1000000);
}

TEST(ScratchCap, NoScratchMeansNothingToDoAndNothingLogged) {
    const auto doc = ramp_document(1000);
    doc->edits().push(step(), *doc);
    int lines = 0;
    EXPECT_EQ(doc->enforce_scratch_cap([&](const std::string&, const std::string&) { ++lines; }), 0);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(doc->edits().depth(), 1);
}

TEST(ScratchCap, ScratchHeldByAClipboardIsNotReportedAsReclaimed) {
    const auto doc = ramp_document(0, 2);
    const Segment whole = scratch_segment(*doc, 100000);
    const std::vector<Segment> clipboard{whole.sub(90000, 10000)};
    doc->edits().push(_edit(*doc, std::make_shared<const SegmentList>(std::vector<Segment>{whole.sub(0, 10000)}, 2),
                            "Cut"),
                      *doc);
    int lines = 0;
    EXPECT_EQ(doc->enforce_scratch_cap([&](const std::string&, const std::string&) { ++lines; }), 0);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ((*doc->content()->segments())[0].store, whole.store);
}

}  // namespace
