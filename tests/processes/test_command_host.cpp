// The command host seen from the commands' side: a fake editor implements it, and an
// applier written against the interface alone follows the template (look-up, busy guard,
// playback stop, modal job, push, scratch cap, one log line). Also the edit range rule.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_host.h"
#include "common/block.h"
#include "nodes/clipboard.h"
#include "nodes/plans/structural.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"

namespace {

using namespace pellisar;
using Json = nlohmann::ordered_json;

WaveDocumentPtr document_of(int64_t frames) {
    Block samples = Block::zeros(1, frames);
    for (int64_t f = 0; f < frames; ++f) samples.row(0)[f] = static_cast<float>(f);
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(samples));
    return std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), 1000);
}

class FakeHost : public CommandHost {
public:
    std::map<int, CommandNode> nodes;
    std::optional<int> active;
    bool busy = false;
    std::optional<std::string> job_reason;  // set: the job does not succeed
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    Json settings = Json::object();
    AudioClipboard clipboard;

    std::optional<CommandNode> _find_node(int node_id) const override {
        const auto found = nodes.find(node_id);
        if (found == nodes.end()) return std::nullopt;
        return found->second;
    }
    std::optional<int> _active_node_id() const override { return active; }
    void _activate_node(int node_id) override {
        calls.push_back("activate " + std::to_string(node_id));
        active = node_id;
    }
    bool _block_if_busy(int /*node_id*/, const QString& what) override {
        calls.push_back("busy? " + what.toStdString());
        return busy;
    }
    bool _job_running() const override { return false; }
    void _stop_if_playing_doc(const WaveDocument&) override { calls.push_back("stop playback"); }
    JobOutcome _run_modal_job(const QString& title, const QString&, JobWork work) override {
        calls.push_back("job " + title.toStdString());
        if (job_reason) return {false, {}, *job_reason};
        CancelToken token;
        double last = 0.0;
        std::any result = work(token, [&last](double fraction) { last = fraction; });
        return {true, std::move(result), {}};
    }
    void _push_edit(WaveDocument& doc, EditCommandPtr edit) override {
        calls.push_back("push " + edit->label());
        doc.edits().push(std::move(edit), doc);
    }
    void _enforce_scratch_cap(WaveDocument&) override { calls.push_back("scratch cap"); }
    void _refresh_edit_actions() override { calls.push_back("refresh"); }
    void _log(const QString& message, const QString& level) const override {
        const_cast<FakeHost*>(this)->lines.push_back(level.toStdString() + " " + message.toStdString());
    }
    Json _get_setting(const std::string& key, const Json& fallback) const override {
        return settings.contains(key) ? settings[key] : fallback;
    }
    void _set_setting(const std::string& key, const Json& value) override { settings[key] = value; }
    AudioClipboard& _clipboard() override { return clipboard; }
};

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
