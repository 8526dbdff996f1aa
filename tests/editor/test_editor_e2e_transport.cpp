// Playing and recording end to end through SDL's disk driver: a selection of a fixture
// played at the default volume (mono on both channels), looped, and stopped by an edit;
// a take recorded onto a new document from the driver's input file, undone and redone.
#include <gtest/gtest.h>

#include <QPushButton>

#include <cstdint>
#include <vector>

#include "helpers_app/duration_text.h"
#include "main/pellisar_tool_probe.h"
#include "main/recorder.h"
#include "main/transport.h"
#include "toolbar/main_toolbar.h"
#include "transport_test_support.h"

using namespace transport_test;

namespace {

// The range is half-open: frames 12000 up to but not including 36000, so 24000 frames, half a
// second at the 48000 Hz the output opens with. Starting away from frame 0 lets the sample
// comparisons catch a playback that began at the start of the file.
constexpr int64_t SEL_START = 12000;
constexpr int64_t SEL_END = 36000;
constexpr int64_t SEL_LEN = SEL_END - SEL_START;

// The frames that are not silent on both channels (the source has zeros of its own, and
// an underrun of the unpaced driver inserts silence, so looped passes compare this way).
std::vector<float> sounding(const std::vector<float>& values) {
    std::vector<float> out;
    // Only exact zeros are dropped and the order is kept: {0, 0.1, 0, -0.2} becomes {0.1, -0.2},
    // and a very quiet sample still counts as sound.
    for (float v : values)
        if (v != 0.0f) out.push_back(v);
    return out;
}

TEST_F(TransportFlow, PlayingASelectionWritesItAtTheDefaultVolumeOnBothChannels) {
    const int kick = open_one("kick.wav");
    const pellisar::WaveDocumentPtr doc = doc_of(kick);
    ASSERT_NE(doc, nullptr);
    doc->set_selection(SEL_START, SEL_END);
    probe(tool).toolbar()->play_btn->click();
    EXPECT_TRUE(probe(tool).toolbar()->play_btn->isChecked());
    EXPECT_TRUE(logged("INFO Audio output: System Default, 48000 Hz, 1024 frames"));
    // Without looping, playback has to end by itself; the output is examined only after that.
    ASSERT_TRUE(wait_until([&] { return !playing(); }));
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());
    EXPECT_FALSE(probe(tool).transport().ui_tick_timer()->isActive());

    const Stereo out = played();
    // How much silence precedes the sound is not fixed, so every comparison is made relative to
    // the first sounding frame, which must match frame 12000 of the document.
    const auto first = first_sound(out);
    ASSERT_TRUE(first.has_value());
    // Guards the indexing below: a shorter output fails here instead of being read past its end.
    ASSERT_GE(out.left.size(), *first + SEL_LEN);
    const pellisar::Block source = doc->read(SEL_START, SEL_END);
    for (int64_t i = 0; i < SEL_LEN; ++i) {
        // 0.8 is the default volume, so a source sample of 0.5 is expected as 0.4, and channel 0
        // is expected on both sides.
        const float expected = source.at(0, i) * 0.8f;
        ASSERT_NEAR(out.left[*first + i], expected, 1e-6) << i;
        ASSERT_NEAR(out.right[*first + i], expected, 1e-6) << i;
    }
    for (size_t i = *first + SEL_LEN; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << "nothing plays after the selection, frame " << i;
    }
}

TEST_F(TransportFlow, LoopOnRepeatsTheSelection) {
    const int kick = open_one("kick.wav");
    const pellisar::WaveDocumentPtr doc = doc_of(kick);
    doc->set_selection(SEL_START, SEL_END);
    probe(tool).toolbar()->loop_btn->click();
    probe(tool).toolbar()->play_btn->click();
    // Four passes are 96000 frames; the check further down asks for only three passes of sound,
    // which leaves room for frames that were lost to silence.
    ASSERT_TRUE(wait_until([&] { return probe(tool).transport().engine().playback_stats().played > 4 * SEL_LEN; }));
    EXPECT_TRUE(playing()) << "a looping playback does not end by itself";
    probe(tool).toolbar()->stop_btn->click();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());

    const Stereo out = played();
    const auto first = first_sound(out);
    ASSERT_TRUE(first.has_value());
    const pellisar::Block source = doc->read(SEL_START, SEL_END);
    std::vector<float> one_pass;
    for (int64_t i = 0; i < SEL_LEN; ++i) one_pass.push_back(source.at(0, i) * 0.8f);
    // The first pass lies within the prefill: exact and unbroken.
    for (int64_t i = 0; i < SEL_LEN; ++i) ASSERT_NEAR(out.left[*first + i], one_pass[i], 1e-6) << i;
    // Then the selection again and again, from its start.
    const std::vector<float> heard = sounding(std::vector<float>(out.left.begin() + *first, out.left.end()));
    // Zeros must leave the reference pass as they left the recording, or the two would fall out of
    // step at the first silent source sample.
    const std::vector<float> pass = sounding(one_pass);
    ASSERT_GE(heard.size(), 3 * pass.size());
    // The modulo wraps to the start of the pass, so with N sounding samples heard[N] is held
    // against pass[0]. A sample lost or doubled at the loop seam shifts all that follows, and a
    // last pass cut off by the stop still compares.
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_NEAR(heard[i], pass[i % pass.size()], 1e-6) << i;
}

TEST_F(TransportFlow, AnEditOfThePlayingDocumentStopsPlaybackAndAnEditOfAnotherDoesNot) {
    open_both();
    const int kick = node_labelled("kick.wav");
    const int snare = node_labelled("snare.wav");
    probe(tool).registry()._activate_node(kick);
    // Looping keeps the playback from running out by itself, so only the calls below can explain a
    // stop.
    probe(tool).toolbar()->loop_btn->click();
    probe(tool).toolbar()->play_btn->click();
    ASSERT_EQ(probe(tool).transport().playing_node_id(), kick);

    // The stop hook is called directly, without a real edit. The other document goes first,
    // because the log line must still be absent here and the second call writes it.
    probe(tool).transport()._stop_if_playing_doc(*doc_of(snare));
    EXPECT_TRUE(probe(tool).transport().engine().is_playing());
    EXPECT_FALSE(logged("INFO Playback stopped for the edit."));

    probe(tool).transport()._stop_if_playing_doc(*doc_of(kick));
    EXPECT_FALSE(probe(tool).transport().engine().is_playing());
    EXPECT_FALSE(playing());
    EXPECT_FALSE(probe(tool).toolbar()->play_btn->isChecked());
    EXPECT_TRUE(logged("INFO Playback stopped for the edit."));
}

TEST_F(TransportFlow, ARecordedTakeEqualsTheInputThenUndoAndRedo) {
    constexpr int64_t INPUT_FRAMES = 2 * 48000;
    const std::vector<float> input = input_samples(INPUT_FRAMES);
    // The input file is written before the record button is clicked, so the driver has it to read
    // from.
    engine_fixture::write_floats(input_path(), input);
    const int id = new_blank(48000, 1);
    const pellisar::WaveDocumentPtr doc = doc_of(id);

    probe(tool).toolbar()->record_btn->click();
    ASSERT_EQ(probe(tool).transport().recorder().recording_node_id(), id);
    EXPECT_TRUE(logged("INFO Recording to 'Untitled 1' at 48000 Hz, mono, from 0:00:00.000. Room for about 186 min."));
    // Waiting for 4800 frames more than the 96000 of input makes the take run past the end of the
    // file, which gives the silence check below something to look at.
    ASSERT_TRUE(wait_until([&] { return doc->frames() >= INPUT_FRAMES + 4800; }));
    EXPECT_TRUE(probe(tool).toolbar()->record_btn->isChecked());
    probe(tool).toolbar()->stop_btn->click();
    EXPECT_FALSE(probe(tool).transport().recorder().recording_node_id().has_value());
    EXPECT_FALSE(probe(tool).toolbar()->record_btn->isChecked());

    // The length is read after the stop, since the document grows while recording; the later
    // checks all rely on this one value.
    const int64_t frames = doc->frames();
    const pellisar::Block take = doc->read(0, frames);
    for (int64_t i = 0; i < INPUT_FRAMES; ++i) ASSERT_EQ(take.at(0, i), input[i]) << i;
    for (int64_t i = INPUT_FRAMES; i < frames; ++i) ASSERT_EQ(take.at(0, i), 0.0f) << i;
    EXPECT_TRUE(logged("INFO Recorded " + pellisar::fmt_duration(frames, 48000) + " to 'Untitled 1'."));
    EXPECT_TRUE(doc->dirty());
    EXPECT_EQ(doc->selection().start, 0);
    EXPECT_EQ(doc->selection().end, frames);
    EXPECT_EQ(doc->cursor(), frames);

    ASSERT_TRUE(doc->edits().can_undo());
    ASSERT_NE(doc->edits().undo(*doc), nullptr);
    EXPECT_EQ(doc->frames(), 0);
    EXPECT_FALSE(doc->edits().can_undo()) << "the whole take is one step";
    ASSERT_NE(doc->edits().redo(*doc), nullptr);
    ASSERT_EQ(doc->frames(), frames);
    const pellisar::Block again = doc->read(0, INPUT_FRAMES);
    for (int64_t i = 0; i < INPUT_FRAMES; ++i) ASSERT_EQ(again.at(0, i), input[i]) << i;
}

}  // namespace
