// The model's folders depend one way: common ← helpers_dsp ← sample_store ← nodes.
// A header of a lower folder that includes a higher one (or anything of Qt) would
// let the kernels and stores grow ties to the document; this reads the sources and
// names every include that points the wrong way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path core_dir() {
    if (const char* root = std::getenv("PELLISAR_SOURCE_DIR")) return fs::path(root) / "core";
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "core";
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
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        const std::string folder = (*fs::relative(entry.path(), core).begin()).string();
        if (!ALLOWED.count(folder)) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#include", 0) != 0) continue;
            const size_t open = line.find_first_of("\"<");
            if (open == std::string::npos) continue;
            const std::string target = line.substr(open + 1, line.find_first_of("\">", open + 1) - open - 1);
            const std::string top = target.substr(0, target.find('/'));
            const bool model = ALLOWED.count(top) && target.find('/') != std::string::npos;
            if ((model && !allowed(folder, top)) || top.rfind("Q", 0) == 0)
                wrong.push_back(fs::relative(entry.path(), core).string() + ": " + target);
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}
