// What the editor's unload says it left running reaches the application through the
// window's final cleanup; an unload that failed leaves that unknown, so it counts as work
// left running.
#include <gtest/gtest.h>

#include "test_window_support.h"

using namespace window_test;

namespace {

TEST(UnloadEnd, TheWindowKeepsWhatTheEditorsUnloadLeftRunning) {
    struct Case {
        const char* unload;
        HostedTool::UnloadEnd end;
        bool throws;
        bool left_running;
    };
    for (const Case& c : {Case{"settled", HostedTool::UnloadEnd::settled, false, false},
                          Case{"work let go", HostedTool::UnloadEnd::work_left_running, false, true},
                          Case{"failed", HostedTool::UnloadEnd::settled, true, true}}) {
        SCOPED_TRACE(c.unload);
        WindowHarness harness;
        harness.script.unload_end = c.end;
        harness.script.throw_in_on_unload = c.throws;
        MainAppWindow& window = harness.open();
        EXPECT_FALSE(window.tool_left_work_running());
        window.run_final_cleanup();
        EXPECT_EQ(window.tool_left_work_running(), c.left_running);
    }
}

}  // namespace
