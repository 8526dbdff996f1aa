// The shell's service object as the editor sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/app_context.h"
#include "app/tool_host_view.h"
#include "log_dock/dock_pair.h"
#include "logger/log_view.h"
#include "test_window_support.h"

using namespace window_test;

namespace {

// Drives the context through a real main window that the harness opens, and checks each effect
// from outside: in the log lines, on disk or in the window itself. The harness is declared first
// because the two references are bound from it in declaration order and stay valid only while it
// lives.
class ContextTest : public ::testing::Test {
protected:
    ContextTest() : window(harness.open()), context(window.context()) {}
    WindowHarness harness;
    MainAppWindow& window;
    AppContext& context;
};

TEST_F(ContextTest, FieldsNameTheToolAreaTheUserFolderAndTheFlags) {
    EXPECT_EQ(context.tool_parent, window.tool_host()->tool_content());
    EXPECT_EQ(context.tool_parent->objectName(), "toolContent");
    EXPECT_EQ(context.app_documents_dir, harness.user_folder());
    EXPECT_FALSE(context.dev_flags.developer);
    ASSERT_NE(window.tool(), nullptr);
    EXPECT_EQ(window.tool()->parentWidget(), context.tool_parent);
}

TEST_F(ContextTest, LinesFromAnyThreadArriveOnTheGuiThreadWithTheirLevels) {
    std::thread worker([this] { context.log("scan finished on a worker", "WARN"); });
    // Joining first fixes the order of the two lines. They are read from the end of the list, so
    // lines logged while the window opened do not matter.
    worker.join();
    context.log(QStringLiteral("odd level"), QStringLiteral("DEBUG"));
    const std::vector<std::string> lines = harness.lines();
    EXPECT_EQ(lines[lines.size() - 2], "WARN scan finished on a worker");
    // A level that is not known, here "DEBUG", is shown as INFO and the line is kept.
    EXPECT_EQ(lines.back(), "INFO odd level");
}

TEST_F(ContextTest, SettingsGoThroughTheStore) {
    EXPECT_EQ(context.get_setting("master_volume"), 80);
    EXPECT_EQ(context.get_setting("no_such_key", "fallback"), "fallback");
    context.set_setting("master_volume", 40);
    EXPECT_EQ(context.get_setting("master_volume"), 40);
    context.set_setting("master_volume", "loud");  // refused: wrong kind
    EXPECT_EQ(context.get_setting("master_volume"), 40);
}

TEST_F(ContextTest, ResourcePathsAreAbsolute) {
    const fs::path themes = context.resource_path("assets/themes");
    EXPECT_TRUE(themes.is_absolute());
    EXPECT_TRUE(fs::is_directory(themes));
}

TEST_F(ContextTest, UserDirIsMadeOnDemandAndStaysInsideTheUserFolder) {
    const fs::path made = context.user_dir("Cache/peaks");
    EXPECT_EQ(made, harness.user_folder() / "Cache" / "peaks");
    EXPECT_TRUE(fs::is_directory(made));
    // The absolute one lies in the test's own folder: a regressed check makes it there.
    const fs::path absolute = harness.user_folder().parent_path() / "absolute";
    // "Cache/../../x" begins inside the user folder but resolves to a sibling of it, so a check of
    // the first component alone would let it through.
    for (const std::string& bad :
         {std::string(), std::string("../outside"), absolute.string(), std::string("Cache/../../x")}) {
        EXPECT_THROW(context.user_dir(bad), std::invalid_argument) << bad;
    }
    // The exception is not enough: the folder must not have been made before the refusal.
    EXPECT_FALSE(fs::exists(absolute));
    write_text(harness.user_folder() / "blocked", "a file");
    // The path itself is allowed, so the file system's own error comes through, not
    // invalid_argument.
    EXPECT_THROW(context.user_dir("blocked/sub"), fs::filesystem_error);
}

TEST_F(ContextTest, TheLoggerTogglesTheActiveView) {
    EXPECT_FALSE(context.logger_visible());
    context.toggle_logger(true);
    EXPECT_TRUE(context.logger_visible());
    EXPECT_TRUE(window.log_view_detached()->isVisible());
    // Both names must give the same view, the detached one, since that is the one the toggle made
    // visible.
    EXPECT_EQ(window.log_view(), window.log_view_detached());
    context.toggle_logger(false);
    EXPECT_FALSE(context.logger_visible());
}

}  // namespace
