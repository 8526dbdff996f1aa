#pragma once
// The node window: the movable, selectable, resizable graphics item that frames one
// open document. From top to bottom: a header band (title, format and duration, a save
// cell and a close cell), the waveform plot as a child item, and a footer with a time
// zoom slider, a scroll bar and a selection and cursor readout; a resize grip in the
// bottom-right corner and a soft shadow under the body.
//
// The window is born loading (no document) and attaches its document when the load
// ends. It listens to the document and changes its visible range through the footer,
// never its content. What the user does to the window itself leaves through the shared
// NodeSignals hub. In the focus view it is shown full-bleed: edge to edge, without
// shadow, border or grip, neither movable nor selectable. GUI thread only.

#include <QFont>
#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "nodes/document_events.h"
#include "nodes/document_subscription.h"
#include "nodes_ui/node_chrome.h"
#include "nodes_ui/node_shadow.h"

class QGraphicsProxyWidget;
class QScrollBar;
class QSlider;

namespace pellisar {

class NodeSignals;
class WaveDocument;
class WaveformItem;
class WaveformSignals;

// The save cell of the header.
enum class SaveCellState { hidden, clean, dirty, untitled };
// "hidden", "clean", "dirty" or "untitled".
QString save_cell_state_name(SaveCellState state);

class WaveNodeItem : public QGraphicsItem {
public:
    // Item type the hosts use (with qgraphicsitem_cast) to find node windows.
    enum { Type = UserType + 1 };
    int type() const override { return Type; }

    // `title` is the editor's label until a document names the window; the size is
    // raised to at least 320 × 160. `wave_signals` may be null (the plot reports nothing).
    WaveNodeItem(int node_id, const QString& title, NodeSignals& node_signals, WaveformSignals* wave_signals,
                 double width = 720.0, double height = 260.0, QGraphicsItem* parent = nullptr);
    ~WaveNodeItem() override;
    WaveNodeItem(const WaveNodeItem&) = delete;
    WaveNodeItem& operator=(const WaveNodeItem&) = delete;

    const int node_id;
    NodeSignals& node_signals;  // the shared hub, not owned

    // ---- state, written only by the window itself ----
    // Held, not owned; null while loading or detached.
    WaveDocument* doc() const { return _doc; }
    // The plot, an owned child item.
    WaveformItem* waveform() const { return _waveform; }
    // The document's name once one is attached, else the editor's label.
    const QString& title() const { return _title; }
    // The header's format and duration readout.
    const QString& meta_text() const { return _meta_text; }
    // "hms" or "samples".
    const QString& time_mode() const { return _time_mode; }
    // The file path; empty when untitled or loading.
    const QString& tooltip_path() const { return _tooltip_path; }
    bool is_loading() const { return _is_loading; }    // no document attached
    bool is_scanning() const { return _is_scanning; }  // the document's peak scan runs

    // ---- document ----
    // Attaches `document` (never null): header, listener, waveform, footer and readout.
    void set_document(WaveDocument& document);
    // Drops the document but keeps the window: back to loading, footer disabled. The
    // header texts and the readout keep their last values until the next attach.
    void detach_document();
    // Title, path, format readout and dirty flag from the document; nothing without one.
    void refresh_header();
    // Clamps the fraction to 0..1; an unchanged flag with a change below half a percent
    // does nothing; else the scan text "Scanning… N%" (or none) reaches the plot.
    void set_scanning(bool scanning, double fraction = 0.0);
    double scan_fraction() const { return _scan_fraction; }
    // An unknown mode counts as "hms"; on a change the plot and the readout follow.
    // Callers run relayout afterwards.
    void set_time_mode(const QString& mode);
    // Recomputes the readout text; on a change the footer is laid out again.
    void refresh_readout();
    bool dirty() const { return _dirty; }

    // ---- geometry and presentation ----
    // Raised to the minimum; unchanged sizes do nothing; emits nothing.
    void set_size(double width, double height);
    double width() const { return _size.width(); }
    double height() const { return _size.height(); }
    double chrome_scale() const { return _chrome.scale; }
    const NodeChrome& chrome() const { return _chrome; }
    void set_full_bleed(bool on);
    bool full_bleed() const { return _full_bleed; }
    bool can_resize() const { return !_full_bleed; }
    bool is_resizing() const { return _resize.has_value(); }
    // The body box (0, 0, width, height) in the scene, the shadow excluded.
    virtual QRectF visible_face_scene_rect() const;
    QRectF body_rect() const { return QRectF(QPointF(0, 0), _size); }
    // Two rectangles whose union the window paints opaquely (its body without the
    // rounded corners), in item units; none when the body's colour is translucent.
    std::vector<QRectF> opaque_rects() const;
    // Places the plot and the footer controls and fits the readout.
    void relayout();

    // ---- header ----
    SaveCellState save_cell_state() const;
    QString save_cell_tooltip() const;
    // The header title as drawn before eliding.
    QString title_text() const;
    QRectF close_cell_rect() const;
    QRectF save_cell_rect() const;
    QRectF grip_rect() const;
    const QFont& title_font() const { return _title_font; }
    const QFont& meta_font() const { return _meta_font; }

    // ---- footer ----
    QSlider* zoom_slider() const { return _slider; }
    QScrollBar* scroll_bar() const { return _scroll; }
    QGraphicsProxyWidget* zoom_slider_proxy() const { return _slider_proxy; }
    QGraphicsProxyWidget* scroll_bar_proxy() const { return _scroll_proxy; }
    const QString& readout_text() const { return _readout_text; }
    const QString& readout_shown() const { return _readout_shown; }
    QRectF readout_rect() const { return _readout_rect; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

    // Protected for stand-ins that hold a document or draw a plot of their own (tests).
    WaveDocument* _doc = nullptr;
    WaveformItem* _waveform = nullptr;
    bool _is_loading = true;

private:
    struct ResizeDrag {
        QPointF press_scene_pos;
        QSizeF start_size;
    };

    struct FooterSheets {
        QString slider;
        QString scroll;
    };

    void build_footer();
    void apply_footer_styles();
    void style_footer_if_due();
    void apply_chrome(bool force);
    void layout_footer();
    void sync_footer();
    void set_footer_enabled(bool on);
    void on_slider_moved(int value);
    void on_scroll_moved(int value);
    void on_document_event(std::string_view event, const EventValues& values);
    void unsubscribe();
    // The one way the window sets or clears its own mouse cursor.
    void set_node_cursor(std::optional<Qt::CursorShape> shape);
    void update_hover(QPointF pos);
    bool header_busy() const { return _is_loading || _is_scanning; }
    double path_radius() const;
    QPainterPath body_path() const;

    void paint_shadow(QPainter& p);
    void paint_header(QPainter& p) const;
    void paint_header_texts(QPainter& p) const;
    void paint_readout(QPainter& p) const;
    void paint_grip(QPainter& p) const;

    QString _title;
    QString _meta_text;
    QString _time_mode;
    QString _tooltip_path;
    bool _is_scanning = false;
    QSizeF _size;
    NodeChrome _chrome;
    bool _chrome_built = false;
    bool _dirty = false;
    double _scan_fraction = 0.0;
    bool _full_bleed = false;
    std::optional<ResizeDrag> _resize;
    bool _press_consumed = false;  // a cell press: its moves and release do nothing
    DocumentSubscription _subscription;
    NodeShadow _shadow;
    QFont _title_font;
    QFont _meta_font;

    QSlider* _slider = nullptr;          // owned by its proxy
    QScrollBar* _scroll = nullptr;       // owned by its proxy
    QGraphicsProxyWidget* _slider_proxy = nullptr;  // child items
    QGraphicsProxyWidget* _scroll_proxy = nullptr;
    std::optional<FooterSheets> _footer_sheets;  // made, not yet worn (the window has not painted since)
    bool _syncing = false;               // the footer is being written from the document
    int64_t _scroll_unit = 1;            // frames per scroll-bar step, for very long files

    QString _readout_text;
    QString _readout_shown;
    QRectF _readout_rect;
};

}  // namespace pellisar
