// libFuzzer target for the project file reader: the input as a project file's text,
// parsed as outside JSON, then its content read as a project rebuild reads it, and each
// node object's view state as the restore reads it. Any input gives JSON or a
// JsonReadError, content or a std::runtime_error; anything else escaping is a crash. The
// JSON keeps its depth bound and reads back from its own text; the content keeps its
// bounds: every node object read or skipped, finite places, sizes inside the scene.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "app_constants/services_constants.h"
#include "canvas/canvas_constants.h"
#include "helpers_app/json_file.h"
#include "main/project_content.h"
#include "nodes_ui/node_constants.h"

using namespace pellisar;
using Json = nlohmann::ordered_json;

namespace {

int fuzz_depth(const Json& value) {
    int deepest = 0;
    if (value.is_structured())
        for (const Json& item : value) deepest = std::max(deepest, fuzz_depth(item));
    return value.is_structured() ? deepest + 1 : 0;
}

bool fuzz_finite(QPointF point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

void fuzz_view_state(const Json& node) {
    try {
        (void)stored_frame_pair(node, "view");
        (void)stored_frame_pair(node, "selection");
        if (!stored_value_absent(node, "cursor")) (void)stored_frame(node.at("cursor"), "\"cursor\"");
    } catch (const std::runtime_error&) {
    }
}

void fuzz_content(const Json& root) {
    ProjectContent content;
    try {
        content = read_project_content(root);
    } catch (const std::runtime_error&) {
        return;
    }
    const auto nodes = root.find("nodes");
    const size_t listed = nodes != root.end() && nodes->is_array() ? nodes->size() : 0;
    if (content.nodes.size() + content.skipped.size() != listed) __builtin_trap();
    for (const StoredNode& node : content.nodes) {
        if (!fuzz_finite(node.pos)) __builtin_trap();
        if (node.size && (node.size->width() < NODE_MIN_W || node.size->width() > 2 * CANVAS_CENTER ||
                          node.size->height() < NODE_MIN_H || node.size->height() > 2 * CANVAS_CENTER))
            __builtin_trap();
        fuzz_view_state(node.object);
    }
    if (content.zoom_level && !std::isfinite(*content.zoom_level)) __builtin_trap();
    if (content.center && !fuzz_finite(*content.center)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json root;
    try {
        root = parse_outside_json(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const JsonReadError&) {
        return 0;
    }
    if (fuzz_depth(root) > JSON_MAX_DEPTH) __builtin_trap();
    if (parse_outside_json(json_text(root, JSON_FILE_INDENT)) != root) __builtin_trap();
    if (root.is_object()) fuzz_content(root);
    (void)is_project_object(root);
    return 0;
}
