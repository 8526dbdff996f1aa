// The editor widget's header is its wiring: what the window calls (the constructor and
// the tool-host hooks) is public, and everything the tests and benchmarks reach inside
// goes through the one probe it befriends. This reads the header and names every other
// public declaration.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path widget_header_path() {
    const fs::path root = std::getenv("PELLISAR_SOURCE_DIR") ? fs::path(std::getenv("PELLISAR_SOURCE_DIR"))
                                                             : fs::path(__FILE__).parent_path().parent_path().parent_path();
    return root / "editor" / "main" / "pellisar_tool.h";
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The text of the class body between `public:` and the next access label, its comments
// and the Q_OBJECT line left out.
std::string public_section_of_widget(std::istream& in) {
    std::string line;
    while (std::getline(in, line) && line.rfind("class PellisarTool ", 0) != 0) {
    }
    bool in_public = false;
    std::string out;
    while (std::getline(in, line) && line != "};") {
        const std::string code = trimmed(line.substr(0, line.find("//")));
        if (code == "public:" || code == "private:" || code == "protected:") {
            in_public = code == "public:";
        } else if (in_public && code != "Q_OBJECT") {
            out += code + "\n";
        }
    }
    return out;
}

// Each declaration of `section`: up to a `;`, or a `}` that closes an inline body (braces
// inside the parameter list, a default `{}`, close nothing).
std::vector<std::string> declarations_in(const std::string& section) {
    std::vector<std::string> out;
    std::string current;
    int parens = 0;
    int braces = 0;
    for (const char c : section) {
        current += c == '\n' ? ' ' : c;
        if (c == '(') ++parens;
        if (c == ')') --parens;
        if (parens > 0) continue;
        if (c == '{') ++braces;
        if (c == '}') --braces;
        if (braces == 0 && (c == ';' || c == '}')) {
            if (!trimmed(current).empty() && trimmed(current) != ";") out.push_back(trimmed(current));
            current.clear();
        }
    }
    return out;
}

bool is_wiring_face(const std::string& declaration) {
    return declaration.rfind("explicit PellisarTool(", 0) == 0 || declaration.rfind("~PellisarTool()", 0) == 0 ||
           declaration.find(") override;") != std::string::npos || declaration == "friend class PellisarToolProbe;";
}

TEST(EditorWidgetHeader, DeclaresNothingPublicBeyondConstructionTheHostHooksAndItsProbe) {
    std::ifstream header(widget_header_path());
    ASSERT_TRUE(header) << widget_header_path();
    const std::vector<std::string> declarations = declarations_in(public_section_of_widget(header));
    ASSERT_FALSE(declarations.empty()) << "no public section of PellisarTool was found in " << widget_header_path();
    std::vector<std::string> seams;
    for (const std::string& declaration : declarations)
        if (!is_wiring_face(declaration)) seams.push_back(declaration);
    EXPECT_TRUE(seams.empty()) << ::testing::PrintToString(seams);
}

}  // namespace
