// The undo stack and the document's dirty state, and the scratch cap that drops old
// steps and compacts.

#include <gtest/gtest.h>

#include <stdexcept>

#include "nodes/edit_commands.h"
#include "nodes/edit_stack.h"
#include "nodes/wave_document.h"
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

// An edit whose after side is one segment over a computed "scratch" store of `bytes`.
EditCommandPtr swap_to_computed(const WaveDocument& doc, int64_t bytes) {
    auto store = std::make_shared<segment_test::ComputedStore>("scratch", 1, bytes / 4);
    return _edit(doc, segment_list_from_store(store), "Big");
}

TEST(ScratchCap, OldStepsAreDroppedUntilTheTotalIsWithinTheCap) {
    const auto doc = ramp_document(1000, 1);
    for (int i = 0; i < 4; ++i) doc->edits().push(swap_to_computed(*doc, 3 * GIB / 4), *doc);
    EXPECT_EQ(doc->scratch_usage().total, 3 * GIB + 4000);  // the first step still holds the memory store
    std::vector<std::string> lines;
    EXPECT_EQ(doc->enforce_scratch_cap([&](const std::string& m, const std::string&) { lines.push_back(m); }), 0);
    EXPECT_EQ(doc->edits().trimmed(), 3);
    EXPECT_EQ(doc->scratch_usage().total, 3 * GIB / 2);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(doc->dirty());
}

TEST(ScratchCap, TheCapIsSoftForTheCurrentContent) {
    const auto doc = ramp_document(1000, 1);
    doc->edits().push(swap_to_computed(*doc, 3 * GIB), *doc);
    doc->enforce_scratch_cap();
    EXPECT_EQ(doc->edits().trimmed(), 1);
    EXPECT_EQ(doc->scratch_usage().total, 3 * GIB);
}

// Appends `frames` stereo frames to the document's scratch store and returns a
// segment over them.
Segment scratch_segment(WaveDocument& doc, int64_t frames) {
    const auto scratch = doc._scratch_for(2);
    Block b(2, frames);
    b.fill(0.125f);
    const int64_t at = scratch->append(b.view());
    return Segment{scratch, at, frames};
}

TEST(ScratchCap, HalfDeadScratchIsCompactedAndTheOldFileLetGo) {
    const auto doc = ramp_document(0, 2);
    std::weak_ptr<const Store> old;
    {
        const Segment whole = scratch_segment(*doc, 250000);  // 2,000,000 bytes, half of it cut away
        old = whole.store;
        const auto half = std::make_shared<const SegmentList>(std::vector<Segment>{whole.sub(0, 125000)}, 2);
        doc->edits().push(_edit(*doc, half, "Cut"), *doc);
    }
    const Block audio = doc->read(0, doc->frames());
    std::vector<std::pair<std::string, std::string>> lines;
    const int64_t reclaimed = doc->enforce_scratch_cap(
        [&](const std::string& m, const std::string& level) { lines.emplace_back(m, level); });
    EXPECT_EQ(reclaimed, 1000000);
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{{"Reclaimed 1.0 MB of scratch.", "INFO"}}));
    segment_test::expect_same_audio(doc->read(0, doc->frames()), audio);
    EXPECT_TRUE(old.expired());  // the document let go of its rewritten scratch store
    const Store* rewritten = (*doc->content()->segments())[0].store.get();
    EXPECT_NE(doc->_scratch_for(2).get(), rewritten);  // the next request makes a new file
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
