// The operation table and the hearts build into the library the bench driver links with
// the core alone: this reads their sources and names every include of Qt or of a folder
// outside the core and the Qt-free process folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
    if (const char* root = std::getenv("PELLISAR_SOURCE_DIR")) return fs::path(root);
    return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// What a Qt-free process source may include with quotes: the core's folders and the
// process folders of the Qt-free library (processes/CMakeLists.txt lists them).
const std::vector<std::string> ALLOWED_PREFIXES = {
    "common/",     "helpers_dsp/", "sample_store/", "nodes/",
    "operations/", "process_ui/declarations/", "riff_reader/report/", "nks_tags/payload/", "export_regions/naming/",
};

bool allowed(const std::string& target) {
    for (const std::string& prefix : ALLOWED_PREFIXES)
        if (target.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(OperationsLayering, TheOperationsIncludeNeitherQtNorTheEditorsSide) {
    const fs::path operations = source_dir() / "processes" / "operations";
    ASSERT_TRUE(fs::is_directory(operations)) << operations;
    std::vector<std::string> wrong;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(operations)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#include", 0) != 0) continue;
            const size_t open = line.find_first_of("\"<");
            if (open == std::string::npos) continue;
            const std::string target = line.substr(open + 1, line.find_first_of("\">", open + 1) - open - 1);
            const bool quoted = line[open] == '"';
            if ((quoted && !allowed(target)) || (!quoted && target.rfind("Q", 0) == 0))
                wrong.push_back(entry.path().filename().string() + ": " + target);
        }
    }
    EXPECT_GE(files, 4);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}
