// WaveDocument: selection, cursor and view clamping, content swaps, markers and
// loops, listeners, identity, and opening WAV files.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <stdexcept>

#include "nodes/edit_commands.h"
#include "nodes/open_document.h"
#include "nodes/wave_document.h"
#include "sample_store/peak_pyramid.h"
#include "temp_dir.h"
#include "test_document_support.h"
#include "test_wav_fixtures.h"

namespace {

using namespace pellisar;
using namespace document_test;

TEST(Document, NewDocumentStartsCleanWithTheWholeFileInView) {
    const auto doc = ramp_document(1000);
    EXPECT_EQ(doc->frames(), 1000);
    EXPECT_EQ(doc->channels(), 2);
    EXPECT_EQ(doc->version(), 0);
    EXPECT_FALSE(doc->dirty());
    EXPECT_TRUE(doc->needs_save());  // untitled
    EXPECT_EQ(doc->selection(), (FrameRange{0, 0}));
    EXPECT_EQ(doc->view(), (FrameRange{0, 1000}));
    EXPECT_EQ(doc->cursor(), 0);
    EXPECT_EQ(doc->fmt().channels, 2);
    EXPECT_DOUBLE_EQ(doc->duration_seconds(), 1000.0 / 48000.0);
}

// The uid is 32 hex digits without dashes. Digit 12 holds the version, and digit 16 holds the
// variant, whose top two bits are 10, which leaves 8, 9, a or b.
TEST(Document, UidIsARandomVersionFourUuidInLowerCaseHex) {
    const auto a = ramp_document(10), b = ramp_document(10);
    ASSERT_EQ(a->uid().size(), 32u);
    for (char c : a->uid()) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c)) << c;
    EXPECT_EQ(a->uid()[12], '4');
    EXPECT_NE(std::string("89ab").find(a->uid()[16]), std::string::npos);
    EXPECT_NE(a->uid(), b->uid());
}

// A path wins over the untitled name, and "Untitled" is the last resort. Clearing the path makes
// the document untitled again.
TEST(Document, NameComesFromThePathThenTheUntitledName) {
    EXPECT_EQ(ramp_document(10)->name(), "Untitled");
    EXPECT_EQ(ramp_document(10, 1, {.untitled_name = "Take 3"})->name(), "Take 3");
    const auto doc = ramp_document(10, 1, {.path = "/a/b/kick.wav"});
    EXPECT_EQ(doc->name(), "kick.wav");
    EXPECT_FALSE(doc->is_untitled());
    EXPECT_FALSE(doc->needs_save());
    doc->set_path(std::filesystem::path());
    EXPECT_TRUE(doc->is_untitled());
}

// set_selection returns whether the range or the mask changed, after both are brought into their
// normal form, and sends an event just in that case.
TEST(Document, SetSelectionClampsOrdersAndNormalisesTheChannelMask) {
    const auto doc = ramp_document(100);
    Recorder rec(*doc);
    EXPECT_TRUE(doc->set_selection(50, 10));
    EXPECT_EQ(doc->selection(), (FrameRange{10, 50}));
    EXPECT_EQ(rec.events, (std::vector<Event>{{"selection", {.start = 10, .end = 50}}}));

    // The mask loses its duplicate 1 and the 5, which a stereo document does not have. The range
    // is the same as before, so the change reported is the mask's alone.
    EXPECT_TRUE(doc->set_selection(10, 50, std::vector<int>{1, 1, 5}));
    EXPECT_EQ(doc->channel_mask(), std::vector<int>{1});
    EXPECT_EQ(doc->selected_channels(), std::vector<int>{1});
    EXPECT_FALSE(doc->all_channels_selected());
    EXPECT_FALSE(doc->set_selection(10, 50, std::vector<int>{1}));

    // A mask that names every channel is stored as no mask, so "all channels" has one form and
    // comparing selections stays simple.
    EXPECT_TRUE(doc->set_selection(10, 50, std::vector<int>{0, 1}));
    EXPECT_FALSE(doc->channel_mask().has_value());
    EXPECT_TRUE(doc->all_channels_selected());
    // Sets a real mask first; without it the next call would find no mask already in place and
    // return false.
    EXPECT_TRUE(doc->set_selection(10, 50, std::vector<int>{1}));
    EXPECT_TRUE(doc->set_selection(10, 50, std::vector<int>{7, -1}));  // nothing valid: every channel
    EXPECT_FALSE(doc->channel_mask().has_value());

    rec.clear();
    // The selection still stands at 10 to 50 with no mask, so the reversed request comes out equal
    // to it and sends nothing.
    EXPECT_FALSE(doc->set_selection(50, 10));
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(doc->set_selection(-20, 500));
    EXPECT_EQ(doc->selection(), (FrameRange{0, 100}));
    EXPECT_TRUE(doc->has_selection());

    // Starts from a narrow range on one channel, to show that select_all widens the range and
    // drops the mask too.
    doc->set_selection(5, 6, std::vector<int>{0});
    EXPECT_TRUE(doc->select_all());
    EXPECT_EQ(doc->selection(), (FrameRange{0, 100}));
    EXPECT_FALSE(doc->channel_mask().has_value());
}

// Channel 0 is all that a mono document has, so naming it counts as naming every channel and
// leaves no mask.
TEST(Document, MonoDocumentAlwaysSelectsItsOneChannel) {
    const auto doc = ramp_document(10, 1);
    doc->set_selection(0, 5, std::vector<int>{0});
    EXPECT_FALSE(doc->channel_mask().has_value());
    EXPECT_EQ(doc->selected_channels(), std::vector<int>{0});
}

// The cursor may stand at the frame count itself, just past the last frame: 500 clamps to 100 in a
// file of 100 frames. Asking for 100 again is no change, so a single event is recorded.
TEST(Document, CursorMovesOnlyWithinTheFile) {
    const auto doc = ramp_document(100);
    Recorder rec(*doc);
    EXPECT_TRUE(doc->set_cursor(500));
    EXPECT_EQ(doc->cursor(), 100);
    EXPECT_FALSE(doc->set_cursor(100));
    EXPECT_EQ(rec.events, (std::vector<Event>{{"cursor", {.frame = 100}}}));
}

// A file length, the view asked for, and the view that should result.
struct ViewCase {
    int64_t frames, start, end;
    FrameRange want;
};

class DocumentView : public ::testing::TestWithParam<ViewCase> {};

// set_view first bounds the span to between 16 frames and the file's length, then moves the window
// so that it lies inside the file. Its return value and its event both depend on the resulting
// view, not on the request.
TEST_P(DocumentView, SpanIsBoundedAndTheWindowSlidesBackInside) {
    const ViewCase c = GetParam();
    const auto doc = ramp_document(c.frames, 1);
    const bool changes = c.want != doc->view();  // a new document views the whole file
    Recorder rec(*doc);
    EXPECT_EQ(doc->set_view(c.start, c.end), changes);
    EXPECT_EQ(doc->view(), c.want);
    EXPECT_EQ(doc->view_frames(), c.want.end - c.want.start);
    if (changes) EXPECT_EQ(rec.events, (std::vector<Event>{{"view", {.start = c.want.start, .end = c.want.end}}}));
    else EXPECT_TRUE(rec.events.empty());
    // The same request again must land on the same view, or a listener that repeats it would keep
    // causing events.
    EXPECT_FALSE(doc->set_view(c.start, c.end));
}

// For 995 to 1000 the span of 5 grows to 16, which gives 995 to 1011, and the window slides back
// to 984 to 1000. A file of 10 frames is shorter than the minimum, so all of it shows. For 200 to
// 5000 the span shrinks to 1000 and the start slides to 0. In the last row, end minus start does
// not fit an int64_t, so a plain subtraction would overflow.
INSTANTIATE_TEST_SUITE_P(Table, DocumentView,
                         ::testing::Values(ViewCase{288000, -48000, 240000, {0, 288000}},
                                           ViewCase{1000, 5, 10, {5, 21}},
                                           ViewCase{1000, 995, 1000, {984, 1000}},
                                           ViewCase{10, 3, 3, {0, 10}},
                                           ViewCase{1000, 500, 100, {500, 516}},  // inverted: minimum span
                                           ViewCase{1000, 200, 5000, {0, 1000}},
                                           ViewCase{1000, INT64_MIN, INT64_MAX, {0, 1000}}));

// A swap fits view, selection and cursor to the new length. The view event comes before the data
// event, so a listener that redraws on "data" already has a valid window.
TEST(Document, ContentSwapClampsTheViewAndSendsViewBeforeData) {
    const auto doc = ramp_document(1000);
    doc->set_view(100, 200);
    doc->set_selection(120, 400);
    doc->set_cursor(300);
    Recorder rec(*doc);
    doc->set_content(ramp_list(150));
    EXPECT_EQ(doc->version(), 1);
    // The selection shrinks from 120–400 to 120–150 and the cursor moves from 300 to 150, yet
    // neither sends an event of its own. Listeners must read both again on "data".
    EXPECT_EQ(rec.events, (std::vector<Event>{{"view", {.start = 100, .end = 150}}, {"data", {}}}));
    EXPECT_EQ(doc->selection(), (FrameRange{120, 150}));
    EXPECT_EQ(doc->cursor(), 150);

    rec.clear();
    doc->set_content(ramp_list(50));  // (100, 150) clamps to nothing: the whole file
    EXPECT_EQ(doc->view(), (FrameRange{0, 50}));
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"view", "data"}));

    rec.clear();
    doc->set_content(doc->content());  // the same list still counts as a swap
    EXPECT_EQ(doc->version(), 3);
    EXPECT_EQ(rec.names(), std::vector<std::string>{"data"});
}

// The channel count is checked before anything is stored, so after the exception the frames and
// version are as they were and no listener has heard of the attempt.
TEST(Document, ContentOfAnotherChannelCountIsRefusedAndChangesNothing) {
    const auto doc = ramp_document(100, 2);
    Recorder rec(*doc);
    EXPECT_THROW(doc->set_content(ramp_list(50, 1)), std::invalid_argument);
    EXPECT_EQ(doc->frames(), 100);
    EXPECT_EQ(doc->version(), 0);
    EXPECT_TRUE(rec.events.empty());
    // Through the undo stack the failing apply records no step.
    EXPECT_THROW(doc->edits().push(_edit(*doc, ramp_list(50, 1), "Paste"), *doc), std::invalid_argument);
    EXPECT_FALSE(doc->edits().can_undo());
}

// With no frames, the view can only be 0 to 0, no loop fits and a read comes back empty. The first
// audio opens the view to the whole file instead of keeping the empty window, which is why a view
// event precedes the data event.
TEST(Document, EmptyDocumentShowsTheWholeFileOnItsFirstAudio) {
    const auto doc = std::make_shared<WaveDocument>(std::make_shared<const SegmentList>(2), 44100);
    EXPECT_EQ(doc->view(), (FrameRange{0, 0}));
    EXPECT_FALSE(doc->normalize_loop(0, 10).has_value());
    EXPECT_EQ(doc->read(0, 10).frames(), 0);
    EXPECT_FALSE(doc->set_view(0, 100));
    Recorder rec(*doc);
    doc->set_content(ramp_list(300));
    EXPECT_EQ(rec.events, (std::vector<Event>{{"view", {.start = 0, .end = 300}}, {"data", {}}}));
}

TEST(Document, SetFormatReplacesFormatAndRateWithoutAVersionChange) {
    const auto doc = ramp_document(10);
    Recorder rec(*doc);
    WavFormat fmt = doc->fmt();
    fmt.bit_depth = 24;
    fmt.is_float = false;
    doc->set_format(fmt, 96000);
    EXPECT_EQ(doc->fmt().bit_depth, 24);
    EXPECT_EQ(doc->sample_rate(), 96000);
    // Without a rate argument the document keeps the rate it has, here the 96000 set just before.
    doc->set_format(fmt);
    EXPECT_EQ(doc->sample_rate(), 96000);
    // The version counts content swaps, so a format change leaves it at 0. Code that compares
    // versions will not notice the new format; the "data" event announces it.
    EXPECT_EQ(doc->version(), 0);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"data", "data"}));
}

TEST(Document, CuesBecomeMarkersAsTheyAreAndSetMarkersSortsAndDeduplicates) {
    const auto doc = ramp_document(
        500, 1, {.cues = {{7, 300, "c"}, {2, 100, "a"}, {3, 100, "b"}, {4, 900, ""}}});
    // Markers made from cues keep the file's order, both entries at frame 100 and the one at 900,
    // although the document ends at 500.
    EXPECT_EQ(doc->markers(), (std::vector<Marker>{{300, "c"}, {100, "a"}, {100, "b"}, {900, ""}}));
    Recorder rec(*doc);
    // Passing the same list through set_markers tidies it: it is sorted, one marker is kept at
    // frame 100, and 900 clamps to 500.
    doc->set_markers(doc->markers());
    EXPECT_EQ(doc->markers(), (std::vector<Marker>{{100, "a"}, {300, "c"}, {500, ""}}));
    // A list that is already tidy still sends an event, unlike a repeated set_cursor or
    // set_selection.
    doc->set_markers(doc->markers());
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"markers", "markers"}));
}

TEST(Document, LoopsAreStoredAsGivenAndQueriedInListOrder) {
    const auto doc = ramp_document(1000, 1, {.loops = {{100, 200}, {120, 180}}});
    // Frame 150 lies in both loops, and the first in the list wins, even though the second is
    // tighter. Ends are exclusive, so frame 200 is in neither.
    EXPECT_EQ(doc->loop_at(150), 0u);
    EXPECT_EQ(doc->loop_at(190), 0u);
    EXPECT_FALSE(doc->loop_at(200).has_value());
    // set_loops neither clamps nor orders: a loop past the end and a reversed one are kept as
    // given. Callers that want a valid loop go through normalize_loop first.
    doc->set_loops({{900, 5000}, {50, 40}});
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{900, 5000}, {50, 40}}));

    // Both ends are clamped to the file and then put in order, so 700 and -5 become 0 to 700.
    EXPECT_EQ(doc->normalize_loop(700, -5), (LoopRange{0, 700}));
    EXPECT_FALSE(doc->normalize_loop(999, 2000).has_value());  // clamps to one frame
    // loops_with returns a new list with the loop added at its end. 10 to 11 is a single frame,
    // too short for a loop, so that call returns the two existing loops unchanged.
    EXPECT_EQ(doc->loops_with(10, 20).back(), (LoopRange{10, 20}));
    EXPECT_EQ(doc->loops_with(10, 11).size(), 2u);
    EXPECT_EQ(doc->loops_without(0), (std::vector<LoopRange>{{50, 40}}));
    // An index past the end removes nothing and is no error.
    EXPECT_EQ(doc->loops_without(9).size(), 2u);
    // The document still has its own two loops, since the calls above build lists and store none
    // of them.
    EXPECT_EQ(doc->loops().size(), 2u);
}

// The edge to drag, the frame it is dragged to, the loop that should result, and whether that
// counts as a change.
struct EdgeCase {
    std::string which;
    int64_t frame;
    LoopRange want;
    bool changed;
};

class DocumentLoopEdge : public ::testing::TestWithParam<EdgeCase> {};

// The dragged edge stops two frames short of its partner and never pushes or crosses it; the
// partner stays where it was.
TEST_P(DocumentLoopEdge, PartnerDistanceWinsOverTheFileEdges) {
    const EdgeCase c = GetParam();
    const auto doc = ramp_document(1000, 1, {.loops = {{90, 96}}});
    Recorder rec(*doc);
    EXPECT_EQ(doc->set_loop_edge(0, c.which, c.frame), c.changed);
    EXPECT_EQ(doc->loops()[0], c.want);
    EXPECT_EQ(rec.events.size(), c.changed ? 1u : 0u);
}

// The loop is 90 to 96. Dragging the start to 95 stops it at 94, and dragging the end to 10 stops
// it at 92. Away from the partner the file is the limit: -50 becomes 0 and 5000 becomes 1000. A
// start already at 90 changes nothing and sends no event.
INSTANTIATE_TEST_SUITE_P(Table, DocumentLoopEdge,
                         ::testing::Values(EdgeCase{"start", 95, {94, 96}, true}, EdgeCase{"end", 10, {90, 92}, true},
                                           EdgeCase{"start", -50, {0, 96}, true},
                                           EdgeCase{"end", 5000, {90, 1000}, true},
                                           EdgeCase{"start", 90, {90, 96}, false}));

TEST(Document, LiveDragStepsRefuseBadIndexesAndKeepMarkerOrder) {
    const auto doc = ramp_document(1000, 1, {.cues = {{1, 100, "a"}, {2, 200, "b"}}});
    // This document has no loops, so even index 0 is out of range. Bad indexes return false and do
    // not throw, and so does moving a marker to where it already is.
    EXPECT_FALSE(doc->set_loop_edge(0, "start", 5));
    EXPECT_FALSE(doc->move_marker(2, 5));
    EXPECT_FALSE(doc->move_marker(0, 100));
    Recorder rec(*doc);
    EXPECT_TRUE(doc->move_marker(0, 5000));
    // The moved marker clamps to 1000 and stays at index 0, although it now lies behind the one at
    // 200. Sorting in the middle of a drag would make the next step with index 0 move the other
    // marker.
    EXPECT_EQ(doc->markers(), (std::vector<Marker>{{1000, "a"}, {200, "b"}}));
    EXPECT_EQ(rec.names(), std::vector<std::string>{"markers"});
}

TEST(Document, ListenersAreCalledOnceEachOverASnapshot) {
    const auto doc = ramp_document(100);
    std::vector<std::string> calls;
    // Declared ahead of the first listener, which captures it by reference and reads it when the
    // event arrives, after it has been assigned.
    ListenerHandle second;
    const ListenerHandle first = doc->add_listener([&](std::string_view e, const EventValues&) {
        calls.push_back("first " + std::string(e));
        doc->remove_listener(second);  // takes effect from the next event
    });
    second = doc->add_listener([&](std::string_view e, const EventValues&) { calls.push_back("second " + std::string(e)); });
    // Adding a handle that is already registered has no effect; otherwise "first cursor" would
    // appear twice for each event.
    doc->add_listener(first);
    doc->set_cursor(5);
    doc->set_cursor(6);
    // The first event still reaches the second listener, removed while that event was being sent,
    // because the calls run over a copy of the list. The second event finds it gone.
    EXPECT_EQ(calls, (std::vector<std::string>{"first cursor", "second cursor", "first cursor"}));
    // Removing a listener that has already left, or a null handle, does nothing.
    doc->remove_listener(second);
    doc->remove_listener(nullptr);
}

// A subscription listens while it lives, ends with its owner (reset, destruction or
// being replaced by another), and is harmless when the document is gone first.
TEST(Document, ASubscriptionListensUntilItEndsAndOutlivesItsDocumentHarmlessly) {
    auto doc = ramp_document(100);
    int calls = 0;
    const auto count = [&](std::string_view, const EventValues&) { ++calls; };
    {
        DocumentSubscription sub = doc->subscribe(count);
        EXPECT_TRUE(sub.active());
        doc->set_cursor(5);
        EXPECT_EQ(calls, 1);
        // The move hands the registration over: the source turns inactive, and the document still
        // counts one listener, not two.
        DocumentSubscription moved = std::move(sub);
        EXPECT_FALSE(sub.active());
        EXPECT_TRUE(moved.active());
        EXPECT_EQ(doc->listener_count(), 1u);
        moved = doc->subscribe(count);  // the replaced subscription ends
        EXPECT_EQ(doc->listener_count(), 1u);
        moved.reset();
        EXPECT_FALSE(moved.active());
        doc->set_cursor(6);
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(doc->listener_count(), 0u);

    // Held by pointer so that the subscription can be destroyed at a chosen moment, after the
    // document.
    auto kept = std::make_unique<DocumentSubscription>(doc->subscribe(count));
    doc->set_cursor(7);
    EXPECT_EQ(calls, 2);
    // This is the last owner, so the document is destroyed here: a subscription does not keep it
    // alive, and it reports itself inactive from now on.
    doc.reset();
    EXPECT_FALSE(kept->active());
    kept->reset();  // the document is gone: nothing to leave
    kept.reset();
}

// The cursor is stored before the listeners are called, and an exception from one of them is not
// caught on the way. The caller sees the error, the listeners after it miss the event, and the
// cursor stays at 5 without being rolled back.
TEST(Document, AFailingListenerStopsTheEventAndReachesTheCaller) {
    const auto doc = ramp_document(100);
    int later = 0;
    doc->add_listener([](std::string_view, const EventValues&) { throw std::runtime_error("view broke"); });
    doc->add_listener([&](std::string_view, const EventValues&) { ++later; });
    EXPECT_THROW(doc->set_cursor(5), std::runtime_error);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(doc->cursor(), 5);
}

// Asking again for two channels gives the same store, while one channel gives a different store
// with its own channel count.
TEST(Document, ScratchProviderKeepsOneStorePerChannelCount) {
    const auto doc = ramp_document(10);
    const auto a = doc->_scratch_for(2);
    EXPECT_EQ(doc->_scratch_for(2), a);
    const std::weak_ptr<ScratchStore> old = a;
    const auto b = doc->scratch_factory()(1);
    EXPECT_NE(b.get(), a.get());
    EXPECT_EQ(b->channels(), 1);
    EXPECT_FALSE(old.expired());  // still held here
}

// A job keeps the factory it was handed; the scratch space lives on with it, so a
// late append never reaches a destroyed document.
TEST(Document, TheScratchFactoryHoldsTheScratchSpaceNotTheDocument) {
    auto doc = ramp_document(10);
    // The factory is taken through a const reference, so code that may only read the document can
    // still obtain scratch space.
    const WaveDocument& read_only = *doc;
    const ScratchFactory factory = read_only.scratch_factory();
    const auto first = factory(2);
    EXPECT_EQ(doc->_scratch_for(2), first);
    doc.reset();
    // The factory returns the same two-channel store after the document is gone, and can still
    // make a store for a channel count not asked for before.
    const auto later = factory(2);
    EXPECT_EQ(later, first);
    EXPECT_EQ(factory(1)->channels(), 1);
    // A default-made factory tests false, so a holder can check whether it was given one before
    // calling it.
    EXPECT_FALSE(ScratchFactory{});
}

// ---- opening files ----

TEST(OpenDocument, OpensAFileWithItsLoopsCuesAndChunksWithoutReadingIt) {
    TempDir dir;
    WriteOptions opts;
    // Loop ends in the file are inclusive, so 100 to 199 becomes the document's 100 to 200. The
    // second loop covers the single frame 10, which is too short, and is dropped on opening.
    opts.loops = std::vector<SmplLoop>{{100, 199}, {10, 10}};
    opts.root_note = 64;
    opts.extra_chunks = build_cue_chunks({{300, "hit"}, {100, ""}, {300, "again"}});
    opts.extra_chunks.push_back(WavChunk("abcd", {1, 2, 3}));
    const auto path = write_test_wav(dir.path() / "loop.wav", 1000, 2, opts);

    const WaveDocumentPtr doc = open_document(path);
    EXPECT_EQ(doc->frames(), 1000);
    EXPECT_EQ(doc->sample_rate(), 44100);
    EXPECT_EQ(doc->fmt().bit_depth, 16);
    EXPECT_EQ(doc->path(), path);
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{100, 200}}));
    EXPECT_EQ(doc->root_note(), 64);
    EXPECT_EQ(doc->markers(), (std::vector<Marker>{{300, "hit"}, {100, ""}, {300, "again"}}));
    EXPECT_FALSE(doc->recovered_data_size());
    EXPECT_FALSE(doc->dirty());
    // The chunk with an id that opening gives no meaning to must come through with its three
    // bytes. Other chunks may be in the list as well, so the loop searches instead of comparing
    // the whole list.
    bool carried = false;
    for (const WavChunk& c : doc->extra_chunks()) carried = carried || (c.id == "abcd" && c.bytes.size() == 3);
    EXPECT_TRUE(carried);
    // Reads one frame, 70, so its index in the block is 0. On channel 1 the expected value is (6 -
    // 32 + 1) / 128, or -25/128.
    EXPECT_FLOAT_EQ(doc->read(70, 71).at(1, 0), static_cast<float>(70 % 64 - 32 + 1) / 128.0f);
}

// Opening leaves the peak scan still to do, and the document lists the stores that wait for it.
// Running the scan to its end clears the state; a file with no frames has nothing to scan and
// never enters it.
TEST(OpenDocument, ReportsItsFileStoreAsScanningUntilTheScanCompletes) {
    TempDir dir;
    const WaveDocumentPtr doc = open_document(write_test_wav(dir.path() / "a.wav", 5000, 1));
    ASSERT_TRUE(doc->is_scanning());
    const auto stores = doc->scanning_stores();
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0]->kind(), "file");
    EXPECT_TRUE(stores[0]->scan_pyramid());
    EXPECT_FALSE(doc->is_scanning());

    const WaveDocumentPtr empty = open_document(write_test_wav(dir.path() / "empty.wav", 0, 2));
    EXPECT_EQ(empty->frames(), 0);
    EXPECT_FALSE(empty->is_scanning());
}

TEST(OpenDocument, RecoveredDataSizeIsReported) {
    TempDir dir;
    using namespace wav_fixture;
    Bytes data(400, 0);
    // The data chunk declares 0 bytes although 400 follow. The length is taken from what is
    // present: 400 bytes of mono 16-bit audio are 200 frames.
    const auto path = RiffImage()
                          .chunk("fmt ", fmt_payload(1, 1, 8000, 16))
                          .chunk("data", data, 0)
                          .save(dir.path() / "zero.wav");
    const WaveDocumentPtr doc = open_document(path);
    EXPECT_TRUE(doc->recovered_data_size());
    EXPECT_EQ(doc->frames(), 200);
}

// A file that opens but is not whole, or whose format the writer refuses, is reported
// at once rather than at its first save; a whole, savable file says nothing.
TEST(OpenDocument, WarnsAboutAShortDataChunkAndAFormatItCannotSave) {
    TempDir dir;
    using namespace wav_fixture;
    struct Case {
        const char* name;
        uint32_t rate;
        // Kept apart from the real payload so that the header can claim another size. It must fit
        // 32 bits, because it is cast to uint32_t when the file is built.
        int64_t declared_bytes;  // of 400 present (200 mono 16-bit frames)
        std::vector<std::string> lines;
    };
    // The declared 1000 bytes are 500 frames at 2 bytes each, against the 200 present. In the last
    // case the rate alone fits its 32-bit field, but the bytes per second, twice as many, do not.
    const std::vector<Case> cases = {
        {"whole.wav", 8000, 400, {}},
        {"short.wav", 8000, 1000,
         {"WARN short.wav: the data chunk is shorter than its header says: 200 of 500 frames are present."}},
        // 0xFFFFFFFF: a recorder that never patched its header; the size is unknown, not short.
        {"unpatched.wav", 8000, 0xFFFFFFFF, {}},
        {"fast.wav", 4294967295u, 400,
         {"WARN fast.wav: 1 channels of 16 bits at 4294967295 Hz does not fit a WAV file \u2014 it opens and edits, "
          "but cannot be saved."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = RiffImage()
                              .chunk("fmt ", fmt_payload(1, 1, c.rate, 16))
                              .chunk("data", Bytes(400, 0), static_cast<uint32_t>(c.declared_bytes))
                              .save(dir.path() / c.name);
        std::vector<std::string> lines;
        const WaveDocumentPtr doc =
            open_document(path, [&](const std::string& message, const std::string& level) { lines.push_back(level + " " + message); });
        // All four files open with the frames that are present; a warning does not stop the
        // opening.
        EXPECT_EQ(doc->frames(), 200);
        EXPECT_EQ(lines, c.lines);
    }
}

// A missing file and a RIFF file of another kind both fail with WavError, so callers can handle
// the two alike.
TEST(OpenDocument, FailsWithTheCodecsMessages) {
    TempDir dir;
    using namespace wav_fixture;
    EXPECT_THROW(open_document(dir.path() / "missing.wav"), WavError);
    const auto not_wav = RiffImage("AVI ").save(dir.path() / "video.wav");
    EXPECT_THROW(open_document(not_wav), WavError);
    const auto twelve = RiffImage()
                            .chunk("fmt ", fmt_payload(1, 1, 8000, 12, 2))
                            .chunk("data", Bytes(20, 0))
                            .save(dir.path() / "twelve.wav");
    // Caught by hand because EXPECT_THROW does not look at the text, and the message has to name
    // the bit depth that was refused.
    try {
        open_document(twelve);
        ADD_FAILURE() << "a 12-bit file opened";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("12"), std::string::npos) << e.what();
    }
}

}  // namespace
