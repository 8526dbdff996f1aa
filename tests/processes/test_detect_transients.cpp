// Detect Transients through a fake host: onsets become markers, replace drops the
// range's markers first, and the refusals when nothing is found or nothing is new.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "commands/detect_transients.h"
#include "fake_command_host.h"
#include "operations/loop_hearts.h"
#include "process_ui/declarations/loop_catalogue.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"

namespace {

using namespace pellisar;
using commands_test::FakeHost;

// One second at 48 kHz: silence with a decaying 1 kHz burst starting at each of `hits`
// (with `phase` 1, its first sample already off zero; with `sign` −1, below it).
WaveDocumentPtr hits_at(const std::vector<int64_t>& hits, double phase = 0.0, double sign = 1.0) {
    Block samples = Block::zeros(1, 48000);
    // A hit overwrites what is there rather than adding to it, so one less than 9600 frames after
    // another would cut the earlier burst short. The bursts at 12000 and 30000 run to 21600 and
    // 39600 with silence between them; the second bound stops a late burst at the buffer's end.
    for (const int64_t hit : hits)
        for (int64_t f = 0; f < 9600 && hit + f < 48000; ++f)
            samples.row(0)[hit + f] =
                static_cast<float>(sign * 0.8 * std::exp(-f / 2000.0) * std::sin((f + phase) * 2 * M_PI / 48.0));
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(samples));
    return std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), 48000);
}

class DetectTransients : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with its own host and with
    // a document that has no markers and no edit steps.
    void SetUp() override { host.nodes[1] = CommandNode{1, hits_at({12000, 30000}), QStringLiteral("hits.wav"), 0}; }
    WaveDocument& doc() { return *host.nodes.at(1).doc; }
    std::string last_line() const { return host.lines.empty() ? std::string() : host.lines.back(); }
    FakeHost host;
};

TEST_F(DetectTransients, OnsetsBecomeMarkersAndAreNotAddedTwice) {
    const ProcessValues values = DETECT_TRANSIENTS_SPEC.defaults();
    _apply_detect_transients(host, 1, 0, 48000, values);
    EXPECT_EQ(last_line(), "INFO Detect Transients: 2 markers placed.");
    ASSERT_EQ(doc().markers().size(), 2u);
    // With phase 0 the sample at the hit is itself zero, so the test allows 64 frames, about 1.3
    // ms, instead of naming an exact frame.
    EXPECT_NEAR(static_cast<double>(doc().markers()[0].frame), 12000, 64);
    EXPECT_NEAR(static_cast<double>(doc().markers()[1].frame), 30000, 64);
    EXPECT_EQ(doc().markers()[1].name, "Marker 2");
    EXPECT_EQ(host.job_messages, (std::vector<std::string>{"Scanning\u2026"}));
    EXPECT_EQ(host.settings["process_params"]["detect_transients"], values);

    // The same scan finds the same frames, all of them already marked. The run must then refuse
    // without pushing an empty undo step, hence the depth still at 1.
    _apply_detect_transients(host, 1, 0, 48000, values);
    EXPECT_EQ(last_line(), "INFO Detect Transients: those markers are already there.");
    EXPECT_EQ(doc().edits().depth(), 1);
}

TEST_F(DetectTransients, MarkersSitAtTheFirstSampleOfEachHitOrWithTheSnapAtTheRisingCrossingBeforeIt) {
    // Each hit's first sample is below zero, so with the editor snapping to zero
    // crossings its marker goes one frame back into the silence, where the wave rises
    // into zero.
    for (const bool snapping : {false, true}) {
        SCOPED_TRACE(snapping ? "snapping" : "not snapping");
        FakeHost fresh;
        fresh.snapping = snapping;
        fresh.nodes[1] = CommandNode{1, hits_at({12000, 30000}, 1.0, -1.0), QStringLiteral("hits.wav"), 0};
        _apply_detect_transients(fresh, 1, 0, 48000, DETECT_TRANSIENTS_SPEC.defaults());
        // Phase 1 and sign −1 make the sample at 12000 about −0.10 while 11999 is still zero, so
        // the two modes differ by exactly one frame and the markers can be compared exactly.
        const int64_t back = snapping ? 1 : 0;
        EXPECT_EQ(fresh.nodes.at(1).doc->markers(),
                  (std::vector<Marker>{{12000 - back, "Marker 1"}, {30000 - back, "Marker 2"}}));
    }
}

TEST_F(DetectTransients, ReplaceDropsTheRangesMarkersFirstAndSaysHowMany) {
    doc().set_markers({{100, "Intro"}, {5000, "Marker 1"}, {20000, "Marker 2"}, {40000, "Marker 3"}});
    ProcessValues values = DETECT_TRANSIENTS_SPEC.defaults();
    values["replace"] = true;
    // The range starts at 1000, so "Intro" at 100 is outside it and stays, while the markers at
    // 5000, 20000 and 40000 go. Two hits are placed, which leaves three markers, with the freed
    // numbers used again from 1.
    _apply_detect_transients(host, 1, 1000, 48000, values);
    EXPECT_EQ(last_line(), "INFO Detect Transients: 2 markers placed, replacing 3 in the range.");
    ASSERT_EQ(doc().markers().size(), 3u);
    EXPECT_EQ(doc().markers()[0], (Marker{100, "Intro"}));
    EXPECT_EQ(doc().markers()[2].name, "Marker 2");
    // One undo brings back all four markers, so the removal and the placing have to be a single
    // step.
    doc().edits().undo(doc());
    EXPECT_EQ(doc().markers().size(), 4u);
}

TEST_F(DetectTransients, MarkEndsAlsoMarksWhereEachSoundDecays) {
    ProcessValues values = DETECT_TRANSIENTS_SPEC.defaults();
    values["mark_ends"] = true;
    _apply_detect_transients(host, 1, 0, 48000, values);
    EXPECT_EQ(last_line(), "INFO Detect Transients: 4 markers placed.");
    ASSERT_EQ(doc().markers().size(), 4u);
    EXPECT_NEAR(static_cast<double>(doc().markers()[0].frame), 12000, 64);
    // The lower bound keeps the end marker off the attack: 2400 frames in, the envelope is still
    // at about 30 % of its start.
    EXPECT_GT(doc().markers()[1].frame, 12000 + 2400);  // the first sound's end, before the second starts
    EXPECT_LT(doc().markers()[1].frame, 30000);
    EXPECT_NEAR(static_cast<double>(doc().markers()[2].frame), 30000, 64);
}

TEST_F(DetectTransients, SilenceFindsNothing) {
    // The range stops at 10000, before the first hit at 12000, so each sample scanned is zero.
    _apply_detect_transients(host, 1, 0, 10000, DETECT_TRANSIENTS_SPEC.defaults());
    EXPECT_EQ(last_line(), "INFO Detect Transients: nothing crossed the thresholds.");
    EXPECT_EQ(doc().edits().depth(), 0);
}

TEST(TransientMarkers, FramesOnKeptMarkersAreSkippedAndNamesFollowPosition) {
    // Frame 50 is taken by "Kick" and is skipped, so only 100 and 200 count as added. Numbered
    // names are dealt out again by position, which turns the old "Marker 1" at 300 into "Marker
    // 3"; "Kick" keeps its name and uses up no number.
    const TransientMarkers planned =
        transient_markers({{50, "Kick"}, {300, "Marker 1"}}, {50, 100, 200}, {0, 1000}, /*replace=*/false);
    EXPECT_EQ(planned.markers,
              (std::vector<Marker>{{50, "Kick"}, {100, "Marker 1"}, {200, "Marker 2"}, {300, "Marker 3"}}));
    EXPECT_EQ(planned.added, 2);
    EXPECT_EQ(planned.removed, 0);
}

}  // namespace
