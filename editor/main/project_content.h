#pragma once
// What a project file holds, read and checked: its node objects (the stored file, the
// place and size of each node window), the canvas view, and the view state a node takes
// when its audio has loaded. Outside input, bounded on the way in: every number finite,
// every size inside the scene, every frame inside 64 bits. Needs Qt Core alone, for the
// types the rebuild places windows with.

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellisar {

// One node object of a project file, with what the rebuild itself needs read out.
struct StoredNode {
    nlohmann::ordered_json object;
    QString path;  // the stored text
    QPointF pos;
    std::optional<QSizeF> size;
};

// A node object that does not read: its stored file (or its place in the list when that
// does not read either) and why.
struct SkippedNode {
    QString name;
    std::string reason;
};

// Everything a project rebuild reads, checked before it starts. A node object that does
// not read is skipped, not the whole project.
struct ProjectContent {
    std::vector<StoredNode> nodes;
    std::vector<SkippedNode> skipped;
    std::optional<double> zoom_level;
    std::optional<QPointF> center;
};

// True when `root` is an object whose "patch_type" is PROJECT_FILE_TYPE.
bool is_project_object(const nlohmann::ordered_json& root);

// The content of a project object: "nodes" (each object read by itself: one that does
// not read is listed in `skipped` with its stored file, or its place in the list, and
// why) and "canvas" ("zoom_level", "center"). A size is clamped between the node
// window's least size and twice the canvas centre (the whole scene). Raises std::runtime_error naming the
// key when "nodes" or "canvas" is of another kind or a canvas value does not read.
// Cost: one pass over the objects.
ProjectContent read_project_content(const nlohmann::ordered_json& root);

// True when `object` has no `key` or holds null there.
bool stored_value_absent(const nlohmann::ordered_json& object, const char* key);

// A stored frame: a whole number (one beyond int64 taken as its largest value) or a
// finite number clamped to ±9e18, inside int64 (the document clamps it again). Raises std::runtime_error
// "{what} is not a number" / "{what} is not a finite number".
int64_t stored_frame(const nlohmann::ordered_json& value, const std::string& what);

// The two frames under `key` ("view", "selection"); absent when the key is missing or
// holds an empty list. Raises std::runtime_error when it holds anything else than a
// pair of stored frames.
std::optional<std::pair<int64_t, int64_t>> stored_frame_pair(const nlohmann::ordered_json& object, const char* key);

}  // namespace pellisar
