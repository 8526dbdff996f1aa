// The command host seen from the commands' side: a fake editor implements it, and an
// applier written against the interface alone follows the template (look-up, busy guard,
// playback stop, modal job, push, scratch cap, one log line). Also the edit range rule.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_host.h"
#include "fake_command_host.h"
#include "nodes/plans/plan_structural.h"

namespace {

using namespace pellisar;
using commands_test::document_of;
using commands_test::FakeHost;

// A reverse applier that knows only the interface.
void reverse_through(CommandHost& host, int node_id) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (host._block_if_busy(node_id, QStringLiteral("Reverse"))) return;
    host._set_setting("last_process", "reverse");
    host._stop_if_playing_doc(*node->doc);
    const FrameRange range = _edit_range(*node->doc);
    const WaveDocumentPtr doc = node->doc;
    const CommandHost::JobOutcome outcome = host._run_modal_job(
        QStringLiteral("Reverse"), QStringLiteral("Applying…"),
        [doc, range](const CancelToken& token, const PlanProgress& progress) -> std::any {
            token.check("Reverse");
            report_progress(progress, 1.0);
            return EditCommandPtr(plan_reverse(*doc, range.start, range.end));
        });
    if (!outcome.ok) return;
    host._push_edit(*node->doc, std::any_cast<EditCommandPtr>(outcome.result));
    host._enforce_scratch_cap(*node->doc);
    host._log(QStringLiteral("Reversed %1 frames.").arg(range.length()));
}

class CommandHostTest : public ::testing::Test {
protected:
    void SetUp() override { host.nodes[1] = CommandNode{1, document_of(8), QStringLiteral("kick.wav"), nullptr}; }
    const WaveDocument& doc() const { return *host.nodes.at(1).doc; }
    FakeHost host;
};

TEST_F(CommandHostTest, AnApplierRunsTheTemplateThroughTheHostAlone) {
    reverse_through(host, 1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy? Reverse", "stop playback", "job Reverse", "push Reverse",
                                                    "scratch cap"}));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Reversed 8 frames."}));
    EXPECT_TRUE(doc().edits().can_undo());
    EXPECT_EQ(host.settings["last_process"], "reverse");
}

TEST_F(CommandHostTest, RefusalsAndFailedJobsChangeNothing) {
    struct Case {
        const char* name;
        int node_id;
        bool busy;
        std::optional<std::string> job_reason;
    };
    for (const Case& c : {Case{"node gone", 7, false, std::nullopt}, Case{"busy", 1, true, std::nullopt},
                          Case{"cancelled", 1, false, "cancelled"}, Case{"failed", 1, false, "disk full"}}) {
        FakeHost fresh;
        fresh.nodes[1] = CommandNode{1, document_of(8), QStringLiteral("kick.wav"), nullptr};
        fresh.busy = c.busy;
        fresh.job_reason = c.job_reason;
        reverse_through(fresh, c.node_id);
        EXPECT_FALSE(fresh.nodes.at(1).doc->edits().can_undo()) << c.name;
        EXPECT_TRUE(fresh.lines.empty()) << c.name;
        for (const std::string& call : fresh.calls) EXPECT_NE(call.rfind("push", 0), 0u) << c.name;
    }
}

TEST(EditRange, TheSelectionWhenItHoldsFramesElseTheWholeFile) {
    struct Case {
        int64_t frames;
        FrameRange selection;
        FrameRange expected;
    };
    for (const Case& c : {Case{8, {2, 5}, {2, 5}}, Case{8, {3, 3}, {0, 8}}, Case{8, {0, 8}, {0, 8}},
                          Case{0, {0, 0}, {0, 0}}}) {
        const WaveDocumentPtr doc = document_of(c.frames);
        doc->set_selection(c.selection.start, c.selection.end);
        EXPECT_EQ(_edit_range(*doc), c.expected) << c.frames << " " << c.selection.start << ".." << c.selection.end;
    }
}

}  // namespace
