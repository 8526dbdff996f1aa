// The command host seen from the commands' side: a fake editor offers the services, and
// a real command (Quick Fade In through the dispatcher) follows the template through them
// alone (look-up, busy guard, playback stop, modal job, push, scratch cap). Also the typed
// modal job and the edit range rule.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_host.h"
#include "commands/edit_dispatch.h"
#include "fake_command_host.h"

namespace {

using namespace pellisar;
using commands_test::document_of;
using commands_test::FakeHost;

// Goes in by the operation's key, the way the dispatcher is called, so the look-up is part of what
// is tested.
void quick_fade_in(CommandHost& host, int node_id) { apply_edit(host, node_id, QStringLiteral("quick_fade_in")); }

class CommandHostTest : public ::testing::Test {
protected:
    void SetUp() override { host.nodes[1] = CommandNode{1, document_of(8), QStringLiteral("kick.wav")}; }
    const WaveDocument& doc() const { return *host.nodes.at(1).doc; }
    FakeHost host;
};

TEST_F(CommandHostTest, ACommandRunsTheTemplateThroughTheHostAlone) {
    quick_fade_in(host, 1);
    // The order matters. The busy question comes before the playback stop, so a refused command
    // leaves playback alone. The push follows the job that makes its edit, and the scratch cap
    // comes last, when the new edit is already in the history.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"activate 1", "busy? Quick Fade In", "stop playback",
                                                    "job Quick Fade In", "push Quick Fade In", "scratch cap"}));
    EXPECT_TRUE(host.lines.empty());
    ASSERT_TRUE(doc().edits().can_undo());
    const Block faded = doc().read(0, 8);
    EXPECT_EQ(faded.at(0, 0), 0.0f);
    // The fade reaches full level exactly on the last frame, so 7 stays 7, while frame 4 is still
    // below its old value.
    EXPECT_EQ(faded.at(0, 7), 7.0f);
    EXPECT_LT(faded.at(0, 4), 4.0f);
}

// The cases cover each point where the command can stop: look-up, busy guard, and a job that ends
// with a reason.
TEST_F(CommandHostTest, RefusalsAndFailedJobsChangeNothing) {
    struct Case {
        const char* name;
        int node_id;
        bool busy;
        std::optional<std::string> job_reason;
    };
    for (const Case& c : {Case{"node gone", 7, false, std::nullopt}, Case{"busy", 1, true, std::nullopt},
                          Case{"cancelled", 1, false, "cancelled"}, Case{"failed", 1, false, "disk full"}}) {
        // A new host for each case keeps the calls and the job reason of one from leaking into the
        // next.
        FakeHost fresh;
        fresh.nodes[1] = CommandNode{1, document_of(8), QStringLiteral("kick.wav")};
        fresh.busy = c.busy;
        fresh.job_reason = c.job_reason;
        quick_fade_in(fresh, c.node_id);
        EXPECT_FALSE(fresh.nodes.at(1).doc->edits().can_undo()) << c.name;
        EXPECT_TRUE(fresh.lines.empty()) << c.name;
        // rfind with position 0 matches only at the start, so this asks that no recorded call
        // begins with "push".
        for (const std::string& call : fresh.calls) EXPECT_NE(call.rfind("push", 0), 0u) << c.name;
    }
}

TEST_F(CommandHostTest, ATypedModalJobGivesItsResultOrTheRunnersReason) {
    // The job reports progress and returns a plain int, which the wrapper hands back as the
    // optional result of the outcome.
    const TypedJobOutcome<int> done = run_modal_job<int>(
        host, QStringLiteral("Count"), QStringLiteral("Counting…"), FileReads{},
        [](const CancelToken&, const PlanProgress& progress) {
            report_progress(progress, 1.0);
            return 42;
        });
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(*done.result, 42);
    EXPECT_EQ(host.job_messages, (std::vector<std::string>{"Counting…"}));

    // Each reason must come back word for word, and the 1 the job would return must not appear as
    // a result.
    for (const char* reason : {"busy", "cancelled", "disk full"}) {
        host.job_reason = reason;
        const TypedJobOutcome<int> refused = run_modal_job<int>(
            host, QStringLiteral("Count"), QStringLiteral("Counting…"), FileReads{},
            [](const CancelToken&, const PlanProgress&) { return 1; });
        EXPECT_FALSE(refused.ok()) << reason;
        EXPECT_EQ(refused.reason, reason);
    }
}

TEST(EditRange, TheSelectionWhenItHoldsFramesElseTheWholeFile) {
    struct Case {
        int64_t frames;
        FrameRange selection;
        FrameRange expected;
    };
    // A selection of 3 to 3 holds no frames and widens to the whole file, 0 to 8. An empty file
    // has nothing to widen to and gives 0 to 0.
    for (const Case& c : {Case{8, {2, 5}, {2, 5}}, Case{8, {3, 3}, {0, 8}}, Case{8, {0, 8}, {0, 8}},
                          Case{0, {0, 0}, {0, 0}}}) {
        const WaveDocumentPtr doc = document_of(c.frames);
        doc->set_selection(c.selection.start, c.selection.end);
        EXPECT_EQ(_edit_range(*doc), c.expected) << c.frames << " " << c.selection.start << ".." << c.selection.end;
    }
}

}  // namespace
