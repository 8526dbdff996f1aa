// Project, settings and version files read from, and JSON written onto, paths that are
// not regular files: refused at once with a line naming the file; a refused write
// leaves the node as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "helpers_app/json_file.h"
#include "helpers_app/text_file.h"
#include "non_regular_files.h"
#include "temp_dir.h"

using namespace pellisar;
using non_regular_files::expect_refused;
using non_regular_files::PathNode;
using non_regular_files::NonRegularFiles;
namespace fs = std::filesystem;

TEST(NonRegularFiles, AProjectReadOfANodeThatIsNotARegularFileIsRefusedAtOnceNamingIt) {
    TempDir dir;
    const NonRegularFiles nodes(dir.path(), ".kzwave");
    for (const PathNode& node : nodes.to_read())
        expect_refused(node, [path = node.path] { (void)read_file_capped(path, 16 * 1024 * 1024); });
}

TEST(NonRegularFiles, AProjectWriteOntoANodeThatIsNotARegularFileIsRefusedAndLeavesTheNodeAsItWas) {
    TempDir dir;
    const NonRegularFiles nodes(dir.path(), ".kzwave");
    nlohmann::ordered_json project = nlohmann::ordered_json::object();
    project["patch_type"] = "kzwave";
    for (const PathNode& node : nodes.to_write())
        expect_refused(node, [path = node.path, project] { atomic_json_dump(path, project); });
}

TEST(NonRegularFiles, AProjectFileReachedThroughALinkStillReads) {
    TempDir dir;
    const fs::path project = dir.path() / "Song.kzwave";
    atomic_json_dump(project, nlohmann::ordered_json{{"patch_type", "kzwave"}});
    fs::create_symlink("Song.kzwave", dir.path() / "Link.kzwave");
    EXPECT_EQ(read_file_capped(dir.path() / "Link.kzwave", 1024), "{\n    \"patch_type\": \"kzwave\"\n}");
}
