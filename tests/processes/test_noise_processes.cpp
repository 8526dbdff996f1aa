// Capturing a noise profile and Noise Reduction against it, through a fake editor: the
// busy guard first, the length limits at both ends, a long stretch read behind the modal
// card, and the applier's refusal without a profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/noise_processes.h"
#include "fake_command_host.h"
#include "nodes/plans/plan_noise_reduce.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"

namespace {

using namespace pellisar;
using commands_test::FakeHost;
using commands_test::Json;

// A 1 kHz mono file whose first `noise` frames are a quiet alternating ±0.01 and the
// rest a louder ±0.5 square.
WaveDocumentPtr hissy_document(int64_t frames, int64_t noise) {
    // Even frames are negative and odd frames positive, so the peak equals the level: 0.01 gives
    // 20·log10(0.01) = -40.0 dBFS and 0.5 gives about -6.0 dBFS. The expected messages below rest
    // on these two figures.
    Block samples = Block::zeros(1, frames);
    for (int64_t f = 0; f < frames; ++f) samples.row(0)[f] = (f % 2 ? 1.0f : -1.0f) * (f < noise ? 0.01f : 0.5f);
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(samples));
    return std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), 1000);
}

class NoiseProcesses : public ::testing::Test {
protected:
    // Puts a fresh document in node 1, replacing the one there. The reference stays good only
    // while something still holds that document, so don't keep it across another open() or a host
    // reset. With `noise` left at 0 the whole file is loud.
    WaveDocument& open(int64_t frames, int64_t noise = 0) {
        host.nodes[1] = CommandNode{1, hissy_document(frames, noise), QStringLiteral("hum.wav")};
        return *host.nodes.at(1).doc;
    }
    FakeHost host;
};

TEST_F(NoiseProcesses, CaptureTakesTheSelectionBetweenItsLimits) {
    struct Case {
        int64_t frames;  // selected at 1 kHz: one frame per millisecond
        std::string line;
        bool captured;
    };
    // The lengths straddle the limits: 99 is refused and 100 accepted with a warning, 300 is past
    // the 250 ms advice, and 60001 is one frame over the maximum, though it still prints as 60.0
    // s.
    const std::vector<Case> cases = {
        {0, "INFO hum.wav: select a stretch of pure noise first, then capture the profile.", false},
        {99, "INFO hum.wav: that selection is 99 ms \u2014 too short to measure noise from. 250 ms is enough.", false},
        {100, "INFO hum.wav: noise profile captured, 100 ms at -40.0 dBFS peak \u2014 a little short; 250 ms measures "
              "better.",
         true},
        {300, "INFO hum.wav: noise profile captured, 300 ms at -40.0 dBFS peak.", true},
        {60001, "INFO hum.wav: that selection is 60.0 s \u2014 a noise profile is read from at most 60 s. Select a "
                "shorter stretch of pure noise.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new host per case drops the earlier lines and profile; otherwise the whole-vector
        // comparison and the null check would see leftovers.
        host = FakeHost{};
        // 70000 quiet frames hold even the longest selection, which ends at 61001. A length of 0
        // makes start and end equal, an empty selection.
        open(70000, 70000).set_selection(1000, 1000 + c.frames);
        capture_noise_profile(host, 1);
        EXPECT_EQ(host.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(host.nodes.at(1).noise_profile_frames, c.captured ? c.frames : 0);
        EXPECT_EQ(host.nodes.at(1).noise_profile != nullptr, c.captured);
    }
}

TEST_F(NoiseProcesses, ASilentStretchMeasuresMinusInfinity) {
    host.nodes[1] = CommandNode{1, commands_test::document_of(0), QStringLiteral("hum.wav")};
    // All zeros have no finite level in decibels, hence -inf. Two channels also let the last check
    // show that the profile keeps the channel count.
    Block silence = Block::zeros(2, 500);
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(silence));
    host.nodes[1].doc = std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), 1000);
    host.nodes[1].doc->set_selection(0, 500);
    capture_noise_profile(host, 1);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO hum.wav: noise profile captured, 500 ms at -inf dBFS peak."}));
    EXPECT_EQ(host.nodes.at(1).noise_profile->channels(), 2);
}

TEST_F(NoiseProcesses, CaptureAsksTheBusyGuardFirstAndReadsALongStretchAsAJob) {
    // 300 frames would be accepted, so only the busy guard can stop this capture.
    open(20000, 20000).set_selection(0, 300);
    host.busy = true;
    capture_noise_profile(host, 1);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_EQ(host.nodes.at(1).noise_profile, nullptr);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy? Capture Noise Profile"}));

    host.busy = false;
    host.calls.clear();
    host.nodes.at(1).doc->set_selection(0, 300);
    capture_noise_profile(host, 1);  // short: read at once
    EXPECT_TRUE(host.actions().empty());
    host.nodes.at(1).doc->set_selection(0, 12000);
    capture_noise_profile(host, 1);  // 12 s: behind the modal card
    EXPECT_EQ(host.actions(), (std::vector<std::string>{"job Capture Noise Profile"}));
    ASSERT_NE(host.nodes.at(1).noise_profile, nullptr);
    EXPECT_EQ(host.nodes.at(1).noise_profile->frames(), 12000);
    // Frame 11999 is odd, hence +0.01; checking the last frame shows the read reached the end of
    // the selection.
    EXPECT_FLOAT_EQ(host.nodes.at(1).noise_profile->at(0, 11999), 0.01f);

    host.job_reason = "cancelled";
    // The length differs from the held 12000, so a profile replaced by mistake would show up in
    // the frame count.
    host.nodes.at(1).doc->set_selection(0, 6000);
    capture_noise_profile(host, 1);  // a cancelled read keeps the profile held before
    EXPECT_EQ(host.nodes.at(1).noise_profile->frames(), 12000);
}

TEST_F(NoiseProcesses, ReductionNeedsAProfileAndMatchesItsPlanner) {
    WaveDocument& doc = open(4000, 1000);
    _apply_noise_reduction(host, 1, 0, 4000, Json{{"amount", 1.0}});
    EXPECT_EQ(host.lines, (std::vector<std::string>{
                              "INFO Noise Reduction: capture a noise profile first (right-click the node)."}));
    // A refused run must not store its parameters either.
    EXPECT_FALSE(host.settings.contains("process_params"));

    doc.set_selection(0, 1000);
    capture_noise_profile(host, 1);
    const Json values = {{"amount", 1.0}, {"threshold", 1.5}, {"freq_smooth_hz", 500.0}, {"time_smooth_ms", 50.0}};
    const Block profile = *host.nodes.at(1).noise_profile;
    // Planned before the edit is applied, because afterwards the document would hold reduced audio
    // and the plan would start from different input.
    const auto expected_edit = plan_noise_reduce(doc, 0, 4000, profile, values);
    _apply_noise_reduction(host, 1, 0, 4000, values);
    EXPECT_EQ(host.job_messages, (std::vector<std::string>{"Reducing noise\u2026"}));
    // rfind with position 0 tests for a prefix. 4000 frames at 1 kHz make 4 s, and the loud part
    // sets the -6.0 peak; the resulting peak is left open.
    EXPECT_EQ(host.lines.back().rfind("INFO Noise Reduction applied to 0:00:04.000; peak -6.0 \u2192 ", 0), 0u)
        << host.lines.back();
    EXPECT_EQ(host.settings["process_params"]["noise_reduction"], values);
    const Block applied = doc.read(0, 4000);
    // Undo restores the audio the plan was made from, so the expected edit lands on the same
    // input. `applied` has to be read before this.
    doc.edits().undo(doc);
    doc.edits().push(expected_edit, doc);
    const Block expected = doc.read(0, 4000);
    for (int64_t f = 0; f < 4000; ++f) ASSERT_EQ(applied.at(0, f), expected.at(0, f)) << f;
}

}  // namespace
