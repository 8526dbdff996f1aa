// The model's folders depend one way: common ← helpers_dsp ← sample_store ← nodes.
// A header of a lower folder that includes a higher one (or anything of Qt) would
// let the kernels and stores grow ties to the document; this reads the sources and
// names every include that points the wrong way. The same reading holds the folders
// above the model to their direction: views and processes never reach into the editor,
// views not into processes, and the Qt-free parts of processes include no Qt.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
    if (const char* root = std::getenv("PELLISAR_SOURCE_DIR")) return fs::path(root);
    return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

fs::path core_dir() { return source_dir() / "core"; }

bool is_source(const fs::directory_entry& entry) {
    const std::string ext = entry.path().extension().string();
    return entry.is_regular_file() && (ext == ".h" || ext == ".cpp");
}

// The targets of a source file's #include lines, as written.
std::vector<std::string> includes_of(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#include", 0) != 0) continue;
        const size_t open = line.find_first_of("\"<");
        if (open == std::string::npos) continue;
        out.push_back(line.substr(open + 1, line.find_first_of("\">", open + 1) - open - 1));
    }
    return out;
}

std::string first_part(const std::string& target) { return target.substr(0, target.find('/')); }

bool is_qt(const std::string& target) { return first_part(target).rfind("Q", 0) == 0; }

// The sub-folders of a top folder: the first part of the include paths that reach it.
std::set<std::string> sub_folders(const std::string& top) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(source_dir() / top))
        if (entry.is_directory()) out.insert(entry.path().filename().string());
    return out;
}

// Every include under `folder` (recursively) that `wrong` refuses, as "file: target".
template <class Wrong>
std::vector<std::string> wrong_includes(const fs::path& folder, int& files, Wrong wrong) {
    std::vector<std::string> out;
    if (!fs::is_directory(folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!is_source(entry)) continue;
        ++files;
        for (const std::string& target : includes_of(entry.path()))
            if (wrong(target)) out.push_back(fs::relative(entry.path(), source_dir()).string() + ": " + target);
    }
    return out;
}

// What each folder may include of the model, besides itself.
const std::map<std::string, std::vector<std::string>> ALLOWED = {
    {"common", {}},
    {"helpers_dsp", {"common"}},
    {"sample_store", {"common", "helpers_dsp"}},
    {"nodes", {"common", "helpers_dsp", "sample_store"}},
};

bool allowed(const std::string& folder, const std::string& included) {
    if (included == folder) return true;
    for (const std::string& lower : ALLOWED.at(folder))
        if (included == lower) return true;
    return false;
}

}  // namespace

TEST(CoreLayering, NoFolderIncludesOneAboveItNorQt) {
    const fs::path core = core_dir();
    ASSERT_TRUE(fs::is_directory(core)) << core;
    std::vector<std::string> wrong;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(core)) {
        if (!is_source(entry)) continue;
        const std::string folder = (*fs::relative(entry.path(), core).begin()).string();
        if (!ALLOWED.count(folder)) continue;
        ++files;
        for (const std::string& target : includes_of(entry.path())) {
            const std::string top = first_part(target);
            const bool model = ALLOWED.count(top) && target.find('/') != std::string::npos;
            if ((model && !allowed(folder, top)) || is_qt(target))
                wrong.push_back(fs::relative(entry.path(), core).string() + ": " + target);
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST(SourceLayering, ViewsAndProcessesIncludeNothingAboveThem) {
    const std::set<std::string> editor = sub_folders("editor");
    const std::set<std::string> processes = sub_folders("processes");
    ASSERT_TRUE(editor.count("main")) << "the editor's folders were not found under " << source_dir();
    ASSERT_TRUE(processes.count("commands"));
    const auto into = [](const std::set<std::string>& folders) {
        return [&folders](const std::string& target) {
            return target.find('/') != std::string::npos && folders.count(first_part(target)) != 0;
        };
    };
    int files = 0;
    const auto views_wrong = wrong_includes(source_dir() / "views", files, [&](const std::string& target) {
        return into(editor)(target) || into(processes)(target);
    });
    EXPECT_GT(files, 20);
    EXPECT_TRUE(views_wrong.empty()) << ::testing::PrintToString(views_wrong);

    files = 0;
    const auto processes_wrong = wrong_includes(source_dir() / "processes", files, into(editor));
    EXPECT_GT(files, 5);
    EXPECT_TRUE(processes_wrong.empty()) << ::testing::PrintToString(processes_wrong);
}

// The Qt-free part of processes is what the bench driver links with core alone.
TEST(SourceLayering, TheQtFreeProcessFoldersIncludeNoQt) {
    std::vector<std::string> wrong;
    int files = 0;
    for (const char* folder : {"processes/operations", "processes/process_ui/declarations"}) {
        const auto found = wrong_includes(source_dir() / folder, files, is_qt);
        wrong.insert(wrong.end(), found.begin(), found.end());
    }
    EXPECT_GT(files, 10) << "the Qt-free folders were not found";
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

// The shell is every folder's floor: a view's, the editor's or a process's own header
// (their constants among them) included from the shell would tie it to one of its users;
// the model includes nothing of the shell at all.
TEST(SourceLayering, TheShellIncludesNoFolderAboveItAndTheModelNoShell) {
    std::set<std::string> above;
    for (const char* top : {"views", "editor", "processes"}) {
        const std::set<std::string> folders = sub_folders(top);
        above.insert(folders.begin(), folders.end());
    }
    const std::set<std::string> shell = sub_folders("shell");
    ASSERT_TRUE(above.count("waveform") && above.count("main") && above.count("commands"));
    ASSERT_TRUE(shell.count("app_constants") && shell.count("settings"));
    const auto into = [](const std::set<std::string>& folders) {
        return [&folders](const std::string& target) {
            return target.find('/') != std::string::npos && folders.count(first_part(target)) != 0;
        };
    };
    int files = 0;
    const auto shell_wrong = wrong_includes(source_dir() / "shell", files, into(above));
    EXPECT_GT(files, 50);
    EXPECT_TRUE(shell_wrong.empty()) << ::testing::PrintToString(shell_wrong);

    files = 0;
    const auto core_wrong = wrong_includes(core_dir(), files, into(shell));
    EXPECT_GT(files, 100);
    EXPECT_TRUE(core_wrong.empty()) << ::testing::PrintToString(core_wrong);
}
