#pragma once
// One open document as the file bar shows it.

#include <QString>

namespace pellisar {

struct FileBarEntry {
    int node_id = 0;  // the node window's id
    QString label;    // the file's display name
    bool dirty = false;  // unsaved changes

    bool operator==(const FileBarEntry&) const = default;
};

}  // namespace pellisar
