// The editor's event loop as its executable starts it: Qt's plain Unix dispatcher, which
// looks at the window system's queue after every wake-up, not the glib one, which can
// spend the wake-up of an X event on dispatching a posted event and leave the X event
// waiting for the next one (a close sent with the pointer still, unanswered until the
// pointer moves). A QT_NO_GLIB the user set stands. One the editor set for itself stays in
// its own environment for the run (never changed once threads run), and a program the
// editor starts (the desktop's opener, here a stand-in found first on PATH) gets the
// user's environment without it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "launched_editor.h"
#include "temp_dir.h"

namespace {

using launched_editor::LaunchedEditor;

// An opener that writes its argument and whether it got QT_NO_GLIB to `report`.
void write_stand_in_opener(const fs::path& bin, const fs::path& report) {
    fs::create_directories(bin);
    const fs::path opener = bin / "xdg-open";
    write_all(opener, "#!/bin/sh\n"
                      "{ echo \"argument: $1\"\n"
                      "  if [ \"${QT_NO_GLIB+set}\" = set ]; then echo 'QT_NO_GLIB: set'; else echo 'QT_NO_GLIB: unset'; fi\n"
                      "} > '" + report.string() + ".part' && mv '" + report.string() + ".part' '" + report.string() + "'\n");
    ::chmod(opener.c_str(), 0755);
}

TEST(EditorEventDispatcher, TheEditorRunsOnTheUnixDispatcherUnlessTheUserChoseOtherwise) {
    struct Case {
        const char* name;
        std::map<QString, QString> environment;
        const char* dispatcher;  // the offscreen platform's names of the two
        const char* opener_sees;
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
        const fs::path report = dir.path() / "opener.txt";
        const fs::path shown = dir.path() / "shown";
        fs::create_directories(shown);
        write_stand_in_opener(dir.path() / "bin", report);
        std::map<QString, QString> environment = c.environment;
        environment[QStringLiteral("PATH")] =
            QString::fromStdString((dir.path() / "bin").string()) + QLatin1Char(':') + qEnvironmentVariable("PATH");
        environment[QStringLiteral("PELLISAR_TEST_OPEN_FOLDER")] = QString::fromStdString(shown.string());
        LaunchedEditor editor(QStringLiteral(PELLISAR_EDITED_EXECUTABLE), dir.path() / "home", {}, environment);
        ASSERT_TRUE(editor.wait_running_until([&] { return editor.printed("opener started: "); }))
            << editor.printed_text();
        EXPECT_TRUE(editor.printed(c.dispatcher)) << editor.printed_text();
        // The editor's own environment keeps the variable for the whole run.
        EXPECT_TRUE(editor.printed("QT_NO_GLIB: set")) << editor.printed_text();
        ASSERT_TRUE(editor.printed("opener started: yes")) << editor.printed_text();
        ASSERT_TRUE(editor.wait_running_until([&] { return fs::exists(report); })) << "the opener never ran";
        EXPECT_EQ(read_all(report), "argument: " + shown.string() + "\n" + c.opener_sees + "\n");
    }
}

}  // namespace
