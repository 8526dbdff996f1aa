#pragma once
// The editor's record of one open node, and the canvas geometry of a node window that
// Focus mode keeps to restore when it ends.

#include <QFileInfo>
#include <QPointF>
#include <QString>

#include <cstdint>

#include <memory>

#include "common/block.h"
#include "nodes/wave_document.h"

namespace pellisar {

class WaveNodeItem;

// `path` with its links resolved; empty when it names no file.
inline QString resolved_file_path(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

struct NodeRecord {
    int node_id = 0;
    QString path;                  // empty for an untitled document
    // `path` with its links resolved when the node was made (empty when it could not
    // be): the file the node holds, which "already open" compares against.
    QString resolved_path;
    QString label;                 // the file name, or the untitled name
    WaveNodeItem* item = nullptr;  // owned by the scene that shows it
    WaveDocumentPtr doc;           // null while the node loads
    bool activate_on_load = false;
    // The captured noise profile (every channel of the stretch, channels × frames) and its
    // length; null and 0 until the first capture. Lives with the node, never saved.
    std::shared_ptr<const Block> noise_profile;
    int64_t noise_profile_frames = 0;

    // Points the record at `file` (empty: untitled). Every change of the node's file goes
    // through here, so "already open" always compares the file the node holds now.
    void hold_file(const QString& file) {
        path = file;
        resolved_path = resolved_file_path(file);
    }
};

struct NodeGeometry {
    QPointF pos;
    double width = 0.0;
    double height = 0.0;
};

}  // namespace pellisar
