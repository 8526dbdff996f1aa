// Presets loaded from, and saved onto, paths that are not regular files: refused at once
// with the reason naming the file; a refused save leaves the node as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "preset_test_support.h"
#include "process_ui/process_presets.h"
#include "special_files.h"
#include "temp_dir.h"

using namespace pellisar;
using special_files::error_within_deadline;
using special_files::identity;
using special_files::missing_parts;
using special_files::Node;
using special_files::SpecialFiles;
namespace fs = std::filesystem;

// Runs load_preset and save_preset against each node that SpecialFiles lays out in a temporary
// folder, going through error_within_deadline so that a call that blocks becomes a failure and not
// a hung run. An empty optional from it means the call did not come back in time; otherwise it
// holds the error's text, empty when the save went through. The load test gets its results out
// through shared state, the save test compares the node's identity before and after.
TEST(PresetSpecialFiles, ALoadOfANodeThatIsNotARegularFileIsRefusedAtOnceWithTheReason) {
    TempDir dir;
    const SpecialFiles nodes(dir.path(), ".json");
    const ProcessSpec spec = preset_test::gain_spec();
    for (const Node& node : nodes.to_read()) {
        SCOPED_TRACE(node.kind);
        const fs::path path = node.path;
        // Shared and captured by value, so a load still running after the deadline writes to live
        // memory, not to locals of a finished iteration.
        auto reason = std::make_shared<std::string>();
        auto loaded = std::make_shared<bool>(false);
        const std::optional<std::string> error = error_within_deadline([path, spec, reason, loaded] {
            const PresetLoad load = load_preset(path, spec);
            *loaded = load.values.has_value();
            *reason = load.reason;
        });
        if (!error) {
            ADD_FAILURE() << "did not return";
            continue;
        }
        EXPECT_FALSE(*loaded);
        EXPECT_EQ(reason->rfind("could not be read (", 0), 0u) << *reason;
        EXPECT_EQ(missing_parts(node, *reason), "") << *reason;
    }
}

TEST(PresetSpecialFiles, ASaveOntoANodeThatIsNotARegularFileIsRefusedAndLeavesTheNodeAsItWas) {
    TempDir dir;
    const SpecialFiles nodes(dir.path(), ".json");
    const ProcessSpec spec = preset_test::gain_spec();
    for (const Node& node : nodes.to_write()) {
        SCOPED_TRACE(node.kind);
        const fs::path path = node.path;
        // Taken before the save: a refusal that had already replaced the node would show as a
        // changed identity.
        const std::string before = identity(path);
        const std::optional<std::string> error =
            error_within_deadline([path, spec] { save_preset(path, spec, spec.defaults()); });
        if (!error) {
            ADD_FAILURE() << "did not return";
            continue;
        }
        EXPECT_NE(*error, "") << "saved";
        EXPECT_EQ(missing_parts(node, *error), "") << *error;
        EXPECT_EQ(identity(path), before);
    }
}
