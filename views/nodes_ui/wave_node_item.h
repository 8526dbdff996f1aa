#pragma once
// What the canvas, the focus view, the file bar and the minimap read of a node window:
// the movable, selectable graphics item that frames one open document. The node
// window itself (header, footer, drawing, resizing) derives from this; the hosts only
// tell node windows from the scene's other items by this type and read these fields.

#include <QGraphicsItem>
#include <QRectF>
#include <QString>

namespace pellisar {

class WaveDocument;
class WaveformItem;

class WaveNodeItem : public QGraphicsItem {
public:
    // Item type the hosts use (with qgraphicsitem_cast) to find node windows.
    enum { Type = UserType + 1 };
    int type() const override { return Type; }

    const int node_id;                  // fixed for the node window's life
    WaveDocument* doc = nullptr;        // absent while loading or detached
    WaveformItem* waveform = nullptr;   // the plot, a child item
    QString time_mode = "hms";          // "hms" or "samples"
    QString tooltip_path;               // the file path; empty when untitled or loading
    bool is_loading = true;             // until a document is attached
    bool is_scanning = false;           // while the document's peak scan runs

    // The body box (origin, width and height in item coordinates, the drop shadow
    // excluded) mapped to the scene; never empty. Fit to content and the minimap
    // frame node windows by it.
    virtual QRectF visible_face_scene_rect() const = 0;

protected:
    explicit WaveNodeItem(int id, QGraphicsItem* parent = nullptr) : QGraphicsItem(parent), node_id(id) {}
};

}  // namespace pellisar
