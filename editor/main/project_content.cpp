/*
 * Turns the parsed JSON of a project file into plain values for the rebuild, without touching the
 * editor. Small readers check one value or pair each and throw on a wrong type;
 * read_project_content combines them, turning a throw inside a node entry into a skipped entry and
 * letting one from the list or the canvas part reach the caller. Missing and null values count as
 * absent throughout. A root that is no object reads as empty content, so is_project_object is the
 * test that tells a project from other JSON.
 */
#include "main/project_content.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "app_constants/identity_constants.h"
#include "canvas/canvas_constants.h"
#include "helpers_app/json_file.h"
#include "nodes_ui/node_constants.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// No stored window is made larger than the whole scene: its raster is sized from it.
constexpr double STORED_NODE_SIDE_MAX = 2.0 * CANVAS_CENTER;
constexpr double STORED_FRAME_MAGNITUDE_MAX = 9.0e18;  // inside int64; the document clamps

// Infinity and NaN are refused here because the later clamps and casts can't handle them: NaN
// passes through std::clamp unchanged.
double finite_number(const Json& value, const std::string& what) {
    if (!value.is_number()) throw std::runtime_error(what + " is not a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw std::runtime_error(what + " is not a finite number");
    return number;
}

// The two values under `key`, each read by `read`; absent when the key is missing or
// holds an empty list.
template <class T, class Read>
std::optional<std::pair<T, T>> stored_pair(const Json& object, const char* key, const char* kind, Read read) {
    if (stored_value_absent(object, key)) return std::nullopt;
    const Json& value = object.at(key);
    // An empty list counts as absent, but a list of any other wrong length is an error: [] gives
    // nothing, [100] throws.
    if (value.is_array() && value.empty()) return std::nullopt;
    const std::string what = std::string("\"") + key + "\"";
    if (!value.is_array() || value.size() != 2) throw std::runtime_error(what + " is not a pair of " + kind);
    return std::make_pair(read(value.at(0), what), read(value.at(1), what));
}

std::optional<std::pair<double, double>> number_pair(const Json& object, const char* key) {
    return stored_pair<double>(object, key, "numbers", finite_number);
}

StoredNode read_node(const Json& node) {
    if (!node.is_object()) throw std::runtime_error("a node entry is not an object");
    StoredNode stored;
    // The whole entry is kept, so fields not read here stay available to the rebuild.
    stored.object = node;
    stored.pos = QPointF(CANVAS_CENTER, CANVAS_CENTER);
    if (!stored_value_absent(node, "path")) {
        const Json& path = node.at("path");
        if (!path.is_string()) throw std::runtime_error("\"path\" of a node is not a text");
        stored.path = QString::fromStdString(path.get<std::string>());
    }
    if (const auto pos = number_pair(node, "pos")) stored.pos = QPointF(pos->first, pos->second);
    if (const auto size = number_pair(node, "size")) {
        // A size out of range is pulled to the nearest limit and doesn't cost the node: a stored
        // width of 0 becomes NODE_MIN_W.
        stored.size = QSizeF(std::clamp(size->first, NODE_MIN_W, STORED_NODE_SIDE_MAX),
                             std::clamp(size->second, NODE_MIN_H, STORED_NODE_SIDE_MAX));
    }
    return stored;
}

// What names a node object in a line about it: its stored file, else its place in the list.
QString entry_name(const Json& node, size_t index) {
    // Called while a failed entry is being handled, so it tests each type before reading and can't
    // fail on the same bad value. The index counts from 0, the text from 1.
    if (node.is_object()) {
        const auto path = node.find("path");
        if (path != node.end() && path->is_string() && !path->get<std::string>().empty())
            return QString::fromStdString(shown_prefix(path->get<std::string>()));
    }
    return QStringLiteral("#%1 of the list").arg(index + 1);
}

}  // namespace

bool stored_value_absent(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null();
}

int64_t stored_frame(const Json& value, const std::string& what) {
    // Tested first because is_number_integer is also true for unsigned values. Without this branch
    // 9223372036854775808 would wrap to a negative frame; here it becomes the int64 maximum.
    if (value.is_number_unsigned()) {
        const uint64_t frame = value.get<uint64_t>();
        return frame > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                   ? std::numeric_limits<int64_t>::max()
                   : static_cast<int64_t>(frame);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    const double number = finite_number(value, what);
    // A fraction is cut toward zero, 12.7 giving 12, and 1e20 becomes 9.0e18. The int64 maximum
    // can't serve as the limit, since as a double it rounds up to a value that no longer fits.
    return static_cast<int64_t>(std::clamp(number, -STORED_FRAME_MAGNITUDE_MAX, STORED_FRAME_MAGNITUDE_MAX));
}

std::optional<std::pair<int64_t, int64_t>> stored_frame_pair(const Json& object, const char* key) {
    return stored_pair<int64_t>(object, key, "frames", stored_frame);
}

// Everything the rebuild reads, checked before anything open is closed: content that does
// not read leaves the editor as it was, but one node object that does not read only
// loses that node.
ProjectContent read_project_content(const Json& root) {
    ProjectContent content;
    if (!stored_value_absent(root, "nodes")) {
        const Json& nodes = root.at("nodes");
        if (!nodes.is_array()) throw std::runtime_error("\"nodes\" is not a list");
        for (size_t index = 0; index < nodes.size(); ++index) {
            // The try sits inside the loop so that one bad entry is noted with its reason and the
            // following ones are still read.
            try {
                content.nodes.push_back(read_node(nodes[index]));
            } catch (const std::exception& exc) {
                content.skipped.push_back({entry_name(nodes[index], index), exc.what()});
            }
        }
    }
    if (!stored_value_absent(root, "canvas")) {
        const Json& canvas = root.at("canvas");
        if (!canvas.is_object()) throw std::runtime_error("\"canvas\" is not an object");
        // Without a stored zoom or centre the field is left as constructed, so the rebuild can
        // tell that none was saved.
        if (!stored_value_absent(canvas, "zoom_level"))
            content.zoom_level = finite_number(canvas.at("zoom_level"), "\"zoom_level\"");
        if (const auto center = number_pair(canvas, "center")) content.center = QPointF(center->first, center->second);
    }
    return content;
}

bool is_project_object(const Json& root) {
    if (!root.is_object()) return false;
    const auto type = root.find("patch_type");
    return type != root.end() && type->is_string() && type->get<std::string>() == PROJECT_FILE_TYPE;
}

}  // namespace pellisar
