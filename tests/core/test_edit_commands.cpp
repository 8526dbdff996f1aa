// The four edit commands and `_edit`: what apply and revert restore, in which order
// they tell the listeners, and how undo treats the channel mask and the dither mark.

#include <gtest/gtest.h>

#include "nodes/edit_commands.h"
#include "nodes/wave_document.h"
#include "test_document_support.h"

namespace {

using namespace pellisar;
using namespace document_test;

// The steps must run in this order: `_edit` captures the before side while the document still
// holds it, the recorder starts listening, and the push then applies the edit.
TEST(EditCommands, ContentEditRestoresEachSideInOrder) {
    const auto doc = ramp_document(1000, 2, {.loops = {{10, 20}}, .cues = {{1, 5, "a"}}});
    // Cuts frames 100 to 199 and puts nothing in their place, so 1000 frames become 900. The
    // document stays as it is until the push.
    const auto shorter = doc->content()->splice(100, 200, {});
    const auto edit = _edit(*doc, shorter, "Delete",
                            {.loops = std::vector<LoopRange>{{10, 30}},
                             .sel = FrameRange{100, 100},
                             .cursor = 100,
                             .markers = std::vector<Marker>{{7, "b"}}});
    EXPECT_EQ(edit->before(), doc->content());
    EXPECT_EQ(edit->label(), "Delete");
    Recorder rec(*doc);
    doc->edits().push(edit, *doc);
    EXPECT_EQ(doc->frames(), 900);
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{10, 30}}));
    EXPECT_EQ(doc->markers(), (std::vector<Marker>{{7, "b"}}));
    EXPECT_EQ(doc->selection(), (FrameRange{100, 100}));
    EXPECT_EQ(doc->cursor(), 100);
    // The view is told first because the shorter content changes it. Dirty comes last, once the
    // document holds the whole new state.
    EXPECT_EQ(rec.names(),
              (std::vector<std::string>{"view", "data", "loops", "markers", "selection", "cursor", "dirty"}));

    rec.clear();
    doc->edits().undo(*doc);
    EXPECT_EQ(doc->frames(), 1000);
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{10, 20}}));
    EXPECT_EQ(doc->markers(), (std::vector<Marker>{{5, "a"}}));
    EXPECT_EQ(doc->cursor(), 0);
    // Undo swaps the content again and so counts the version up, 0 to 1 to 2, instead of returning
    // to the old number.
    EXPECT_EQ(doc->version(), 2);
    // No view event this time: the view that fitted 900 frames is left alone when the content
    // grows back to 1000.
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"data", "loops", "markers", "selection", "cursor", "dirty"}));
}

TEST(EditCommands, NoOpEditIsAStepThatStillMarksTheDocumentChanged) {
    const auto doc = ramp_document(100);
    doc->set_selection(10, 20);
    const auto edit = _edit(*doc, doc->content(), "Gain");
    // Compares the list pointers, not the audio: both sides share one list, and the push below
    // still raises the version and marks the document dirty.
    EXPECT_EQ(edit->before(), edit->after());
    EXPECT_EQ(edit->after_sel(), edit->before_sel());
    EXPECT_EQ(edit->after_cursor(), edit->before_cursor());
    doc->edits().push(edit, *doc);
    EXPECT_EQ(doc->edits().depth(), 1);
    EXPECT_EQ(doc->version(), 1);
    EXPECT_TRUE(doc->dirty());
    EXPECT_EQ(doc->selection(), (FrameRange{10, 20}));
}

TEST(EditCommands, UndoKeepsTheChannelMaskSelectedAtThatMoment) {
    const auto doc = ramp_document(100);
    doc->set_selection(10, 20, std::vector<int>{0});
    // The edit names a new frame range but no mask, so applying it moves the selection to 30..40
    // and leaves channel 0 selected.
    doc->edits().push(_edit(*doc, doc->content()->with_gain(10, 20, 0.5), "Gain", {.sel = FrameRange{30, 40}}), *doc);
    EXPECT_EQ(doc->selection(), (FrameRange{30, 40}));
    EXPECT_EQ(doc->channel_mask(), std::vector<int>{0});
    // Changes the mask between push and undo, to tell a mask kept from the document (1) apart from
    // one recorded with the edit (0).
    doc->set_selection(30, 40, std::vector<int>{1});
    doc->edits().undo(*doc);
    EXPECT_EQ(doc->selection(), (FrameRange{10, 20}));
    EXPECT_EQ(doc->channel_mask(), std::vector<int>{1});
}

// The document's present state as a conversion target, so a test overwrites just the fields it
// converts. The values are positional and must follow the field order of `ConvertSide`.
ConvertSide same_side(const WaveDocument& doc) {
    return {doc.content(), doc.sample_rate(), doc.fmt(), doc.loops(), doc.markers(), doc.selection(), doc.cursor(),
            doc.view()};
}

TEST(EditCommands, FormatOnlyConversionFiresDataOnceAndKeepsTheVersion) {
    const auto doc = ramp_document(100);
    WavFormat deeper = doc->fmt();
    deeper.is_float = false;
    deeper.bit_depth = 24;
    ConvertSide after = same_side(*doc);
    after.fmt = deeper;
    const auto edit = std::make_shared<ConvertEdit>(*doc, after, "Convert: 24-bit");
    Recorder rec(*doc);
    doc->edits().push(edit, *doc);
    EXPECT_EQ(doc->fmt().bit_depth, 24);
    // Both sides hold the same content list, so the version stays at 0 although the push makes the
    // document dirty.
    EXPECT_EQ(doc->version(), 0);
    // Loops and markers are announced even though their lists are equal, while the unchanged
    // selection, cursor and view stay silent.
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"data", "loops", "markers", "dirty"}));
    rec.clear();
    doc->edits().undo(*doc);
    EXPECT_EQ(doc->fmt().bit_depth, 32);
    EXPECT_EQ(doc->version(), 0);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"data", "loops", "markers", "dirty"}));
}

TEST(EditCommands, ConversionSwapsRateAndContentAndUndoSelectsEveryChannel) {
    const auto doc = ramp_document(1000);
    // Selection, view and cursor are set before the `ConvertEdit` is built, because it takes its
    // before side from the document at construction.
    doc->set_selection(100, 200, std::vector<int>{1});
    doc->set_view(100, 300);
    doc->set_cursor(150);
    ConvertSide after = same_side(*doc);
    after.content = ramp_list(2000);
    after.rate = 96000;
    after.fmt.sample_rate = 96000;
    // Twice the rate means twice the frame number: 100..200 becomes 200..400, cursor 150 becomes
    // 300. The test does this scaling itself; the command applies the positions it is given.
    after.sel = {200, 400};
    after.cursor = 300;
    after.view = {200, 600};
    const auto edit = std::make_shared<ConvertEdit>(*doc, after, "Convert");
    doc->edits().push(edit, *doc);
    EXPECT_EQ(doc->frames(), 2000);
    EXPECT_EQ(doc->sample_rate(), 96000);
    EXPECT_EQ(doc->selection(), (FrameRange{200, 400}));
    EXPECT_FALSE(doc->channel_mask().has_value());
    EXPECT_EQ(doc->view(), (FrameRange{200, 600}));
    EXPECT_EQ(doc->cursor(), 300);
    EXPECT_EQ(doc->version(), 1);

    // Sets a mask again so that the undo has one to clear. Neither this mask nor the earlier one
    // on channel 1 comes back, unlike with `_edit`, which leaves the mask alone.
    doc->set_selection(200, 400, std::vector<int>{0});
    doc->edits().undo(*doc);
    EXPECT_EQ(doc->frames(), 1000);
    EXPECT_EQ(doc->sample_rate(), 48000);
    EXPECT_EQ(doc->selection(), (FrameRange{100, 200}));
    EXPECT_FALSE(doc->channel_mask().has_value());
    EXPECT_EQ(doc->view(), (FrameRange{100, 300}));
    EXPECT_EQ(doc->cursor(), 150);
    // Two lists remain reachable after the undo: the original, shared by the content and the
    // step's before side, and the converted one, held for redo.
    EXPECT_EQ(doc->segment_lists().size(), 2u);
}

TEST(EditCommands, DitherMarkerIsSetOnApplyAndRestoredOnRevert) {
    const auto doc = ramp_document(100);
    // 7 matches no version this document reaches here, so finding it again after the undo proves
    // the mark was restored and not recomputed.
    doc->set_dither_applied_at_version(7);
    ConvertSide after = same_side(*doc);
    after.content = ramp_list(100);
    // The last argument asks for the dither mark. On apply it becomes the version reached after
    // the content swap, not the one before it.
    const auto marking = std::make_shared<ConvertEdit>(*doc, after, "Convert: 16-bit", true);
    EXPECT_EQ(marking->before_marker(), 7);
    doc->edits().push(marking, *doc);
    EXPECT_EQ(doc->dither_applied_at_version(), doc->version());
    doc->edits().undo(*doc);
    EXPECT_EQ(doc->dither_applied_at_version(), 7);

    const auto plain = std::make_shared<ConvertEdit>(*doc, after, "Convert");
    doc->edits().push(plain, *doc);
    // A conversion without the flag clears the mark, even though the undo had just put 7 back.
    EXPECT_FALSE(doc->dither_applied_at_version().has_value());
}

TEST(EditCommands, SetLoopsAndSetMarkersReplaceTheWholeListEachTime) {
    const auto doc = ramp_document(1000, 1, {.loops = {{1, 5}}});
    Recorder rec(*doc);
    const auto loops = std::make_shared<SetLoops>(doc->loops(), std::vector<LoopRange>{{10, 20}, {5, 8}}, "Loop");
    doc->edits().push(loops, *doc);
    // Loops keep the order they were given in, unlike the markers below.
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{10, 20}, {5, 8}}));
    doc->edits().undo(*doc);
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{1, 5}}));

    const auto markers = std::make_shared<SetMarkers>(doc->markers(), std::vector<Marker>{{300, "b"}, {-5, "a"}}, "Add Marker");
    doc->edits().push(markers, *doc);
    // Markers come back sorted by frame and clamped at the start: -5 becomes 0 and moves ahead of
    // 300.
    EXPECT_EQ(doc->markers(), (std::vector<Marker>{{0, "a"}, {300, "b"}}));
    doc->edits().undo(*doc);
    EXPECT_TRUE(doc->markers().empty());
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"loops", "dirty", "loops", "dirty", "markers", "dirty", "markers", "dirty"}));

    // The end of a live drag: the document already holds the new list, the event comes again.
    doc->set_loops({{40, 50}});
    rec.clear();
    // The before list is passed by hand, since the document already holds 40..50 and reading it
    // there would lose the 1..5 that undo needs.
    doc->edits().push(std::make_shared<SetLoops>(std::vector<LoopRange>{{1, 5}}, doc->loops(), "Move Loop"), *doc);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"loops", "dirty"}));
}

TEST(EditCommands, UndoStepsKeepTheirListsReachableForScratchAccounting) {
    const auto doc = ramp_document(100, 1);
    // Inserts 50 frames at the end. At 4 bytes a mono frame, the original 100 frames cost 400
    // bytes and the pasted block 200, 600 together.
    const auto grown = doc->content()->splice(100, 100, {Segment{segment_test::ramp_store(1, 50), 0, 50}});
    doc->edits().push(_edit(*doc, grown, "Paste"), *doc);
    EXPECT_EQ(doc->scratch_usage(), (ScratchUsage{600, 600}));
    doc->edits().undo(*doc);
    EXPECT_EQ(doc->scratch_usage(), (ScratchUsage{600, 600}));  // the redo step holds the pasted block
    // A new push discards the redo step, the last holder of the pasted block, so the usage falls
    // back to 400 bytes.
    doc->edits().push(_edit(*doc, doc->content(), "Gain"), *doc);
    EXPECT_EQ(doc->scratch_usage(), (ScratchUsage{400, 400}));
}

}  // namespace
