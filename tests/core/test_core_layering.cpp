// The model's folders depend one way: common ← helpers_dsp ← sample_store ← nodes.
// A header of a lower folder that includes a higher one (or anything of Qt) would
// let the kernels and stores grow ties to the document; this reads the sources and
// names every include that points the wrong way. The same reading holds the folders
// above the model to their direction: views and processes never reach into the editor,
// views not into processes, and the Qt-free parts of processes include no Qt. Last, it
// walks the include graph of every product folder: no header-and-source unit includes
// one that includes it back, no circle runs through several, and the editor's objects
// never include the editor widget's header.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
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

// The targets of a source file's #include lines, as written; only the quoted ones
// (the tree's own headers) when `quoted_only`.
std::vector<std::string> includes_of(const fs::path& file, bool quoted_only = false) {
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#include", 0) != 0) continue;
        const size_t open = line.find_first_of("\"<");
        if (open == std::string::npos || (quoted_only && line[open] != '"')) continue;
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

// The include graph of the product folders. A unit is a header and its source counted as
// one (foo.h with foo.cpp); a unit includes another when either of its files has a
// quoted #include that resolves to one of the other's files. A quoted include resolves as
// the compiler finds it: beside the including file first, then under each top folder,
// every one of which is an include root of its library ("main/transport.h" is
// editor/main/transport.h).
namespace {

const std::vector<std::string> PRODUCT_FOLDERS = {"core", "shell", "views", "editor", "processes"};

std::string generic(const fs::path& path) { return path.lexically_normal().generic_string(); }

// The unit of a file given relative to the tree: its path without the extension.
std::string unit_of(const fs::path& relative) { return generic(fs::path(relative).replace_extension()); }

struct IncludeGraph {
    std::map<std::string, std::set<std::string>> includes;  // unit → the other units it includes
    // Every product file with the files its quoted includes resolve to, relative to the tree.
    std::map<std::string, std::set<std::string>> file_includes;
    std::vector<std::string> unresolved;  // "file: target" for a quoted include found nowhere
};

std::optional<std::string> resolve_include(const fs::path& from, const std::string& target) {
    const fs::path root = source_dir();
    std::vector<fs::path> candidates = {fs::relative(from.parent_path(), root) / target};
    for (const std::string& top : PRODUCT_FOLDERS) candidates.push_back(fs::path(top) / target);
    for (const fs::path& candidate : candidates)
        if (fs::is_regular_file(root / candidate)) return generic(candidate);
    return std::nullopt;
}

IncludeGraph read_include_graph() {
    IncludeGraph graph;
    for (const std::string& top : PRODUCT_FOLDERS) {
        const fs::path folder = source_dir() / top;
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!is_source(entry)) continue;
            const fs::path relative = fs::relative(entry.path(), source_dir());
            const std::string unit = unit_of(relative);
            graph.includes[unit];
            std::set<std::string>& resolved = graph.file_includes[generic(relative)];
            for (const std::string& target : includes_of(entry.path(), true)) {
                const std::optional<std::string> found = resolve_include(entry.path(), target);
                if (!found) {
                    graph.unresolved.push_back(generic(relative) + ": " + target);
                    continue;
                }
                resolved.insert(*found);
                if (unit_of(*found) != unit) graph.includes[unit].insert(unit_of(*found));
            }
        }
    }
    return graph;
}

const IncludeGraph& include_graph() {
    static const IncludeGraph graph = read_include_graph();
    return graph;
}

// The strongly connected groups of more than one unit (Tarjan's walk), each sorted.
std::vector<std::vector<std::string>> knots(const std::map<std::string, std::set<std::string>>& edges) {
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> on_stack;
    std::vector<std::vector<std::string>> out;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        index[unit] = low[unit] = next++;
        stack.push_back(unit);
        on_stack.insert(unit);
        for (const std::string& other : edges.at(unit)) {
            if (!index.count(other)) {
                visit(other);
                low[unit] = std::min(low[unit], low[other]);
            } else if (on_stack.count(other)) {
                low[unit] = std::min(low[unit], index[other]);
            }
        }
        if (low[unit] != index[unit]) return;
        std::vector<std::string> group;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            on_stack.erase(member);
            group.push_back(member);
        } while (member != unit);
        if (group.size() < 2) return;
        std::sort(group.begin(), group.end());
        out.push_back(group);
    };
    for (const auto& [unit, _] : edges)
        if (!index.count(unit)) visit(unit);
    std::sort(out.begin(), out.end());
    return out;
}

// One shortest circle through the first unit of `group`, written "a -> b -> a".
std::string circle_through(const std::vector<std::string>& group,
                           const std::map<std::string, std::set<std::string>>& edges) {
    const std::set<std::string> members(group.begin(), group.end());
    const std::string& start = group.front();
    std::map<std::string, std::string> came_from;
    std::vector<std::string> frontier = {start};
    std::string last;
    for (size_t i = 0; i < frontier.size() && last.empty(); ++i) {
        for (const std::string& other : edges.at(frontier[i])) {
            if (!members.count(other)) continue;
            if (other == start) {
                last = frontier[i];
                break;
            }
            if (came_from.count(other)) continue;
            came_from[other] = frontier[i];
            frontier.push_back(other);
        }
    }
    std::vector<std::string> path = {start};
    for (std::string at = last; at != start; at = came_from.at(at)) path.insert(path.begin() + 1, at);
    std::string text;
    for (const std::string& unit : path) text += unit + " -> ";
    return text + start;
}

// Each knot as one of its circles, named whole as well when it holds more than that circle.
std::vector<std::string> circles_of(const std::map<std::string, std::set<std::string>>& edges) {
    std::vector<std::string> out;
    for (const std::vector<std::string>& group : knots(edges)) {
        const std::string circle = circle_through(group, edges);
        const auto arrows = static_cast<size_t>(std::count(circle.begin(), circle.end(), '>'));
        out.push_back(arrows == group.size() ? circle : circle + " (knot: " + ::testing::PrintToString(group) + ")");
    }
    return out;
}

}  // namespace

TEST(IncludeGraph, EveryQuotedIncludeResolvesToAFileOfTheTree) {
    const IncludeGraph& graph = include_graph();
    EXPECT_GT(graph.includes.size(), 200u) << "the product folders were not found under " << source_dir();
    EXPECT_TRUE(graph.unresolved.empty()) << ::testing::PrintToString(graph.unresolved);
}

TEST(IncludeGraph, NoTwoUnitsIncludeEachOther) {
    const auto& edges = include_graph().includes;
    ASSERT_FALSE(edges.empty());
    std::vector<std::string> pairs;
    for (const auto& [unit, included] : edges)
        for (const std::string& other : included)
            if (unit < other && edges.at(other).count(unit)) pairs.push_back(unit + " <-> " + other);
    EXPECT_TRUE(pairs.empty()) << ::testing::PrintToString(pairs);
}

TEST(IncludeGraph, NoCircleAmongUnits) {
    const auto& edges = include_graph().includes;
    ASSERT_FALSE(edges.empty());
    const std::vector<std::string> circles = circles_of(edges);
    EXPECT_TRUE(circles.empty()) << ::testing::PrintToString(circles);
}

// The same walk a level up: a folder is a top folder's sub-folder (shell/app,
// processes/commands) or, for a file directly in a top folder, the top folder itself.
// Folders depend one way too, so that no folder needs another that needs it back.
TEST(IncludeGraph, NoCircleAmongFolders) {
    const auto& units = include_graph().includes;
    const auto folder_of = [](const std::string& unit) {
        const fs::path path(unit);
        auto part = path.begin();
        const fs::path top = *part++;
        return std::next(part) == path.end() ? top.generic_string() : (top / *part).generic_string();
    };
    std::map<std::string, std::set<std::string>> folders;
    for (const auto& [unit, included] : units) {
        std::set<std::string>& reached = folders[folder_of(unit)];
        for (const std::string& other : included)
            if (folder_of(other) != folder_of(unit)) reached.insert(folder_of(other));
    }
    ASSERT_TRUE(folders.count("processes/commands")) << ::testing::PrintToString(folders);
    const std::vector<std::string> circles = circles_of(folders);
    EXPECT_TRUE(circles.empty()) << ::testing::PrintToString(circles);
}

// Only the editor widget's own files and the executable's start-up, which builds it,
// include the editor widget's header; every object it owns is reached the other way.
TEST(IncludeGraph, NothingElseInTheEditorIncludesTheEditorWidget) {
    const IncludeGraph& graph = include_graph();
    const std::string widget_header = "editor/main/pellisar_tool.h";
    const auto own_file = [](const std::string& file) {
        const std::string name = fs::path(file).filename().string();
        return fs::path(file).parent_path() == "editor/main" && name.rfind("pellisar_tool", 0) == 0;
    };
    std::vector<std::string> includers;
    for (const auto& [file, included] : graph.file_includes) {
        if (file.rfind("editor/", 0) != 0 || own_file(file) || file == "editor/pellisar_main.cpp") continue;
        if (included.count(widget_header)) includers.push_back(file);
    }
    ASSERT_TRUE(graph.file_includes.count(widget_header)) << "the editor widget's header was not found";
    EXPECT_TRUE(includers.empty()) << ::testing::PrintToString(includers);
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
