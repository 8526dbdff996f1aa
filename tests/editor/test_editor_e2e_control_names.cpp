// Files whose names hold a line break, a tab or a terminal escape: every log line that
// names them stays one line, with the characters shown as escapes, from the open through
// the overview to the save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_e2e_support.h"
#include "main/audio_saving.h"
#include "main/node_flows.h"
#include "main/pellisar_tool_probe.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

class ControlCharacterNames : public EditorEndToEnd {
protected:
    // Every logged message that holds `raw`, a name with its control characters as
    // they are (a line feed splits the log file's line; an escape reaches the terminal
    // that shows the log).
    std::vector<std::string> lines_holding(const std::string& raw) const {
        std::vector<std::string> out;
        for (const std::string& message : harness.messages())
            if (message.find(raw) != std::string::npos) out.push_back(message);
        return out;
    }
};

TEST_F(ControlCharacterNames, LinesNamingTheFileShowItsControlCharactersEscaped) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {{"Take\n2.wav", "Take\\n2.wav"}, {"Room\ttone\x1b[0m.wav", "Room\\ttone\\x1b[0m.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        write_wav(files / c.name, 24000);
        const int node_id =
            probe(tool).nodes()._spawn_node(QString::fromStdString((files / c.name).string()), QPointF());
        ASSERT_TRUE(wait_until([&] { return logged("INFO " + c.shown + ": overview ready."); }));
        EXPECT_GE(harness.index_of("Loaded " + c.shown + ": 1 ch, 48000 Hz"), 0);

        const fs::path copy = files / ("copy of " + c.name);
        ASSERT_TRUE(probe(tool).saving()._save_node_to(node_id, QString::fromStdString(copy.string())));
        EXPECT_TRUE(logged("INFO Saved copy of " + c.shown));
        EXPECT_TRUE(fs::is_regular_file(copy)) << "the file itself keeps its real name";
        EXPECT_EQ(lines_holding(c.name.substr(0, c.name.size() - 4)), std::vector<std::string>{});
    }
    write_wav(files / "Broken\nheader.wav", 0);
    fs::resize_file(files / "Broken\nheader.wav", 10);
    probe(tool).nodes()._spawn_node(QString::fromStdString((files / "Broken\nheader.wav").string()), QPointF());
    ASSERT_TRUE(wait_until([&] { return harness.index_of("Could not load Broken\\nheader.wav: ") >= 0; }))
        << ::testing::PrintToString(harness.messages());
    EXPECT_EQ(lines_holding("Broken\nheader"), std::vector<std::string>{});
}

}  // namespace
