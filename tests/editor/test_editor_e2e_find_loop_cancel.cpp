// A Cancel of Find Loop made after the search's last check ends the job as cancelled,
// end to end: the search given by its command key, its card answered as a user would,
// and the Cancel made from the job's own progress at the point of the work the case
// names (as the overlay's Cancel would be pressed there). A loop found after the Cancel
// is neither previewed nor set; a search in which no loop fits is not a failure.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "editor_e2e_support.h"
#include "main/edit_front_doors.h"
#include "main/modal_job_runner.h"
#include "overlay_ui/overlay_prompt.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

using pellisar::ProcessValues;
using pellisar::WaveDocument;

const std::string FIND_LOOP_CANCELLED_LINE = "INFO Find Loop: cancelled.";
constexpr double FIND_LOOP_NO_CANCEL = -1.0;

class FindLoopCancelEndToEnd : public EditorEndToEnd {
protected:
    void SetUp() override {
        EditorEndToEnd::SetUp();
        probe(tool).job_runner()->set_progress_probe([this](pellisar::CancelToken& token, double fraction) {
            ++_reports;
            if (fraction == _cancel_at.load()) token.cancel();
        });
    }
    void TearDown() override { probe(tool).job_runner()->set_progress_probe({}); }

    WaveDocument& open(const QString& name) {
        node = open_through_dialog(files, name);
        return *probe(tool).registry().nodes().at(node).doc;
    }
    int count(const std::string& line) const {
        const std::vector<std::string> all = harness.lines();
        return static_cast<int>(std::count(all.begin(), all.end(), line));
    }
    int errors() const {
        const std::vector<std::string> all = harness.lines();
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [](const std::string& line) { return line.rfind("ERROR", 0) == 0; }));
    }

    // Gives Find Loop over the whole file with `values` on its card, cancelled at the
    // report `cancel_at`, and returns once the job has ended and every call it left for
    // the next turns of the event loop (the preview of a found loop) has run.
    void find_loop(const ProcessValues& values, double cancel_at) {
        _cancel_at = cancel_at;
        _reports = 0;
        probe(tool).command_host()._set_setting("process_params", ProcessValues{{"find_loop", values}});
        probe(tool).edits()._apply_edit(node, QStringLiteral("find_loop"));
        ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("FIND")));
        ASSERT_TRUE(wait_until([&] { return _reports > 0 && !probe(tool).job_runner()->job_running(); }));
        bool flushed = false;
        QTimer::singleShot(0, tool, [&flushed] { flushed = true; });
        ASSERT_TRUE(wait_until([&] { return flushed; }));
        _cancel_at = FIND_LOOP_NO_CANCEL;
    }

    bool loop_found_shown() const {
        pellisar::OverlayPrompt* prompt = shown_prompt(tool->window());
        return prompt && prompt->primary_button() && prompt->primary_button()->text() == QStringLiteral("USE LOOP");
    }

    int node = 0;
    std::atomic<double> _cancel_at{FIND_LOOP_NO_CANCEL};
    std::atomic<int> _reports{0};
};

// The snap of the loop's ends makes no report: a Cancel made there is seen only once the
// search has returned its loop. Cancelling at the last report, after every check the
// search makes, stands for it.
TEST_F(FindLoopCancelEndToEnd, ALoopFoundAfterTheCancelIsNeitherPreviewedNorSet) {
    write_wav(files / "pad.wav", 480000);
    WaveDocument& doc = open(QStringLiteral("pad.wav"));
    doc.set_loops({{1000, 2000}});
    const std::vector<pellisar::LoopRange> loops = doc.loops();
    const pellisar::FrameRange view = doc.view();

    // Uncancelled, the search finds a loop in this file.
    find_loop({}, FIND_LOOP_NO_CANCEL);
    ASSERT_TRUE(loop_found_shown());
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("DISCARD")));
    ASSERT_EQ(doc.loops(), loops);

    const int said = count(FIND_LOOP_CANCELLED_LINE);
    find_loop({}, 1.0);
    EXPECT_EQ(count(FIND_LOOP_CANCELLED_LINE), said + 1);
    EXPECT_EQ(shown_prompt(tool->window()), nullptr);
    EXPECT_EQ(doc.loops(), loops);
    EXPECT_EQ(doc.view(), view);
    EXPECT_TRUE(doc.edits().commands().empty());
    EXPECT_EQ(errors(), 0);
}

// A second of audio searched whole for a loop of 990 ms at the "Fast" hop: 47 analysis
// frames, none 47 or more apart, so no loop fits.
TEST_F(FindLoopCancelEndToEnd, ACancelDuringASearchWhereNoLoopFitsIsACancelNotAFailure) {
    write_wav(files / "hit.wav", 48000);
    WaveDocument& doc = open(QStringLiteral("hit.wav"));
    const ProcessValues values = {
        {"ignore_start_pct", "0%"}, {"ignore_tail_pct", "100%"}, {"min_loop_ms", 990}, {"quality", "Fast"}};

    find_loop(values, FIND_LOOP_NO_CANCEL);
    ASSERT_TRUE(logged("ERROR Find Loop failed: no loop of at least 990 ms fits in the search range"));
    const int failures = errors();

    // 0.85 is the last report before the search.
    const int said = count(FIND_LOOP_CANCELLED_LINE);
    find_loop(values, 0.85);
    EXPECT_EQ(count(FIND_LOOP_CANCELLED_LINE), said + 1);
    EXPECT_EQ(errors(), failures);
    EXPECT_EQ(shown_prompt(tool->window()), nullptr);
    EXPECT_TRUE(doc.loops().empty());
    EXPECT_TRUE(doc.edits().commands().empty());
}

}  // namespace
