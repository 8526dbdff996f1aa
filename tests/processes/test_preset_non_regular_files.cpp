// Presets loaded from, and saved onto, paths that are not regular files: refused at once
// with the reason naming the file; a refused save leaves the node as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "preset_test_support.h"
#include "process_ui/process_presets.h"
#include "non_regular_files.h"
#include "temp_dir.h"

using namespace pellisar;
using non_regular_files::expect_refused;
using non_regular_files::PathNode;
using non_regular_files::NonRegularFiles;
namespace fs = std::filesystem;

TEST(PresetNonRegularFiles, ALoadOfANodeThatIsNotARegularFileIsRefusedAtOnceWithTheReason) {
    TempDir dir;
    const NonRegularFiles nodes(dir.path(), ".json");
    const ProcessSpec spec = preset_test::gain_spec();
    for (PathNode node : nodes.to_read()) {
        node.expected_parts.push_back("could not be read (");
        expect_refused(node, [path = node.path, spec] {
            const PresetLoad load = load_preset(path, spec);
            if (!load.values) throw std::runtime_error(load.reason);
        });
    }
}

TEST(PresetNonRegularFiles, ASaveOntoANodeThatIsNotARegularFileIsRefusedAndLeavesTheNodeAsItWas) {
    TempDir dir;
    const NonRegularFiles nodes(dir.path(), ".json");
    const ProcessSpec spec = preset_test::gain_spec();
    for (const PathNode& node : nodes.to_write())
        expect_refused(node, [path = node.path, spec] { save_preset(path, spec, spec.defaults()); });
}
