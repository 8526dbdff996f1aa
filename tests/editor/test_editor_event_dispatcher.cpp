// The editor's event loop as its executable starts it: Qt's plain Unix dispatcher, which
// looks at the window system's queue after every wake-up, not the glib one, which can
// spend the wake-up of an X event on dispatching a posted event and leave the X event
// waiting for the next one (a close sent with the pointer still, unanswered until the
// pointer moves). A QT_NO_GLIB the user set stands; one the editor set for itself is gone
// from the environment its own child processes get.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "launched_editor.h"
#include "temp_dir.h"

namespace {

using launched_editor::LaunchedEditor;

TEST(EditorEventDispatcher, TheEditorRunsOnTheUnixDispatcherUnlessTheUserChoseOtherwise) {
    struct Case {
        const char* name;
        std::map<QString, QString> environment;
        const char* dispatcher;  // the offscreen platform's names of the two
        const char* variable;
    };
    const std::vector<Case> cases = {
        {"QT_NO_GLIB not set", {}, "event dispatcher: QUnixEventDispatcherQPA", "QT_NO_GLIB: unset"},
        {"QT_NO_GLIB set, empty, by the user",
         {{QStringLiteral("QT_NO_GLIB"), QString()}},
         "event dispatcher: QPAEventDispatcherGlib",
         "QT_NO_GLIB: set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LaunchedEditor editor(QStringLiteral(PELLISAR_EDITED_EXECUTABLE), dir.path() / "home", {}, c.environment);
        ASSERT_TRUE(editor.wait_running_until([&] { return editor.printed("QT_NO_GLIB: "); }))
            << editor.printed_text();
        EXPECT_TRUE(editor.printed(c.dispatcher)) << editor.printed_text();
        EXPECT_TRUE(editor.printed(c.variable)) << editor.printed_text();
    }
}

}  // namespace
