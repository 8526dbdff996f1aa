/*
 * Checks how new documents are made from nothing and from part of another document. A blank
 * document takes its rate, channels and bit depth from the arguments and refuses combinations that
 * a WAV file could not store. A document made from a selection reads the source's own store
 * through a narrower range, so the tests compare sample values and store pointers. Format and info
 * follow it, while loops, markers, root note and extra chunks stay behind.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "nodes/derived_documents.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

using test::make_document;
using test::ramp_block;
using test::ramp_value;

TEST(BlankDocument, HasNoFramesAndTheRequestedFormat) {
    const auto doc = blank_document(48000, 2, 24, false, "Untitled 3");
    EXPECT_EQ(doc->frames(), 0);
    EXPECT_EQ(doc->channels(), 2);
    EXPECT_EQ(doc->sample_rate(), 48000);
    EXPECT_EQ(doc->selection(), (FrameRange{0, 0}));
    EXPECT_EQ(doc->view(), (FrameRange{0, 0}));
    EXPECT_EQ(doc->cursor(), 0);
    EXPECT_EQ(doc->fmt(), (WavFormat{48000, 2, 24, false, 0, false}));
    EXPECT_TRUE(doc->is_untitled());
    EXPECT_EQ(doc->name(), "Untitled 3");
    EXPECT_TRUE(doc->loops().empty());
    EXPECT_TRUE(doc->markers().empty());
    EXPECT_FALSE(doc->root_note().has_value());
    EXPECT_TRUE(doc->extra_chunks().empty());
    EXPECT_EQ(doc->read(0, 10).frames(), 0);
}

TEST(BlankDocument, RefusesFormatsThatCannotBeSaved) {
    // Each refused call has one bad value: a rate of 0, no channels, 12 bits, and float samples of
    // 16 bits. Float at 64 bits passes below.
    EXPECT_THROW(blank_document(0, 2, 16, false, "x"), std::invalid_argument);
    EXPECT_THROW(blank_document(44100, 0, 16, false, "x"), std::invalid_argument);
    EXPECT_THROW(blank_document(44100, 2, 12, false, "x"), std::invalid_argument);
    EXPECT_THROW(blank_document(44100, 2, 16, true, "x"), std::invalid_argument);
    EXPECT_NO_THROW(blank_document(44100, 1, 64, true, "x"));
}

// Fills every option that the selection test later looks for, so that an empty list or a missing
// root note there means the value was dropped, not that the source never had one.
WaveDocumentPtr source_document() {
    DocumentOptions options;
    options.fmt = WavFormat{44100, 2, 16, false, 3, true};
    options.info = {{"INAM", "Take"}};
    options.loops = {{10, 50}};
    options.cues = {{1, 20, "Hit"}};
    options.root_note = 60;
    options.extra_chunks = {WavChunk{}};
    options.path = "/tmp/source.wav";
    return std::make_shared<WaveDocument>(segment_list_from_store(test::memory_store(ramp_block(2, 100))), 44100,
                                          std::move(options));
}

TEST(DocumentFromSelection, ViewsTheRangeWithoutCopyingAndCarriesOnlyFormatAndInfo) {
    const auto source = source_document();
    const auto doc = document_from_selection(*source, 30, 70, "Selection");
    ASSERT_EQ(doc->frames(), 40);
    EXPECT_EQ(doc->channels(), 2);
    const Block audio = doc->read(0, 40);
    // The end is exclusive: frames 30 to 69 become 0 to 39, so the new frame 39 is the source's
    // 69.
    EXPECT_EQ(audio.at(0, 0), ramp_value(0, 30));
    EXPECT_EQ(audio.at(1, 39), ramp_value(1, 69));
    // The same store pointer on both sides proves that no samples were copied.
    EXPECT_EQ(doc->content()->segments()->front().store, source->content()->segments()->front().store);
    EXPECT_EQ(doc->sample_rate(), 44100);
    EXPECT_EQ(doc->fmt(), source->fmt());
    EXPECT_EQ(doc->info(), source->info());
    EXPECT_TRUE(doc->is_untitled());
    EXPECT_EQ(doc->name(), "Selection");
    EXPECT_TRUE(doc->loops().empty());
    EXPECT_TRUE(doc->markers().empty());
    EXPECT_FALSE(doc->root_note().has_value());
    EXPECT_TRUE(doc->extra_chunks().empty());
}

TEST(DocumentFromSelection, ClampsTheRangeAndGivesNothingForAnEmptyOne) {
    const auto source = make_document(ramp_block(1, 100));
    EXPECT_EQ(document_from_selection(*source, -20, 500, "all")->frames(), 100);
    EXPECT_EQ(document_from_selection(*source, 60, 60, "none")->frames(), 0);
    // A reversed range is not swapped here, unlike in set_selection: 80 to 20 gives no frames, but
    // the channel count still comes from the source.
    const auto inverted = document_from_selection(*source, 80, 20, "inverted");
    EXPECT_EQ(inverted->frames(), 0);
    EXPECT_EQ(inverted->channels(), 1);
}

}  // namespace
}  // namespace pellisar
