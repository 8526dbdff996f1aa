#pragma once
// The content of the Export Regions card: the list of regions (all selected at first,
// extended selection), the folder field with its Browse… button and the prefix field
// with the Add timestamp box. Holds nothing beyond its widgets. GUI thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "export_regions/naming/export_targets.h"
#include "nodes/regions.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pellisar {

// The text of a frame position in the node's own time mode.
using FrameText = std::function<QString(int64_t frame)>;

class ExportRegionsPanel : public QWidget {
    Q_OBJECT

public:
    ExportRegionsPanel(const std::vector<Region>& regions, int64_t sample_rate, FrameText time_text,
                       const QString& start_folder, QWidget* parent = nullptr);

    // The selected rows' positions, the fields trimmed and the box.
    ExportRegionsValues values() const;
    // The zero-based positions of the selected rows, ascending.
    std::vector<int64_t> selected_indices() const;

    QListWidget* region_list() const { return _list; }
    QLineEdit* folder_field() const { return _folder; }
    QLineEdit* prefix_field() const { return _prefix; }
    QCheckBox* timestamp_box() const { return _timestamp; }
    QPushButton* browse_button() const { return _browse; }

private:
    void _browse_folder();

    QListWidget* _list = nullptr;
    QLineEdit* _folder = nullptr;
    QPushButton* _browse = nullptr;
    QLineEdit* _prefix = nullptr;
    QCheckBox* _timestamp = nullptr;
};

// A row of the list: the position + 1 zero-padded to EXPORT_INDEX_DIGITS, three spaces,
// start – end, and three spaces and the name when the region has one.
QString region_row_text(int64_t index, const Region& region, const FrameText& time_text);

}  // namespace pellisar
