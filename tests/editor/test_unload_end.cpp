// The editor's unload says whether it let go of work that still runs: a job that ignores
// its cancellation past the unload's wait is still running, so the application must not
// run its unbounded teardown; an idle editor leaves nothing.
#include <gtest/gtest.h>

#include <QTimer>

#include <any>
#include <memory>
#include <optional>

#include "bridge_test_support.h"
#include "main/modal_job_runner.h"
#include "main/pellisar_tool_probe.h"
#include "test_window_support.h"

using namespace window_test;
using pellisar::HostedTool;

namespace {

pellisar::PellisarTool* open_editor(WindowHarness& harness) {
    auto* tool = qobject_cast<pellisar::PellisarTool*>(harness.open_with(pellisar::make_pellisar_tool).tool());
    EXPECT_NE(tool, nullptr);
    return tool;
}

TEST(EditorUnloadEnd, AnIdleEditorLeavesNothingRunning) {
    WindowHarness harness;
    pellisar::PellisarTool* tool = open_editor(harness);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->on_unload(), HostedTool::UnloadEnd::settled);
}

TEST(EditorUnloadEnd, AJobThatIgnoresItsCancellationPastTheWaitIsWorkLeftRunning) {
    WindowHarness harness;
    pellisar::PellisarTool* tool = open_editor(harness);
    ASSERT_NE(tool, nullptr);
    probe(tool).set_unload_wait_ms(0);
    auto release = std::make_shared<bridge_fixture::Latch>();
    std::optional<HostedTool::UnloadEnd> end;
    QTimer::singleShot(0, tool, [tool, &end] { end = tool->on_unload(); });
    const pellisar::ModalJobOutcome outcome = probe(tool).job_runner()->run_modal_job(
        QStringLiteral("Reverb"), QString(), [release](const pellisar::CancelToken&, const pellisar::JobProgressFn&) {
            release->wait(10000);
            return std::any();
        });
    EXPECT_EQ(outcome.reason, "cancelled");
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, HostedTool::UnloadEnd::work_left_running);
    release->open();
    // The job's runnable holds the latch until it is deleted, after its run.
    EXPECT_TRUE(bridge_fixture::process_until([&] { return release.use_count() == 1; }));
}

}  // namespace
