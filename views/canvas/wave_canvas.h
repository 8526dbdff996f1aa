#pragma once
// The canvas of Canvas mode: node windows floating on a fixed square scene, zoomed in
// whole rungs of ZOOM_STEP, with marquee zoom (Alt-drag), rubber-band selection
// (Ctrl-drag), panning (middle drag, or a left drag from empty space), fit to content,
// a faint logo watermark fixed in the viewport, a dark-mode background and the minimap
// in its bottom-right corner. GUI thread only.

#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <optional>

#include "canvas/node_host.h"
#include "theme/theme_hooks.h"

class QRubberBand;

namespace pellisar {

class AppContext;
class MinimapView;

class WaveCanvas : public NodeHostMixin, public PaletteHook {
    Q_OBJECT

public:
    struct FitResult {
        bool ok = false;
        int framed = 0;   // node windows framed, when ok
        QString reason;   // "empty" when not ok
    };
    struct ContentBounds {
        std::optional<QRectF> rect;  // union of the visible node windows' faces
        int count = 0;
    };

    // The watermark is the shipped logo, found through the context's resource_path.
    explicit WaveCanvas(const AppContext& context, QWidget* parent = nullptr);
    // The watermark is the SVG at `logo_path`; none when it is empty, missing or unreadable.
    explicit WaveCanvas(const QString& logo_path, QWidget* parent = nullptr);
    ~WaveCanvas() override;

    // Absolute rung, clamped to the ladder; equal to the current level: nothing at all.
    void set_zoom(int level);
    // set_zoom, then zoom_changed with the level even when it did not change, so every
    // listener (the toolbar's slider) learns it.
    void apply_zoom(int level);
    void zoom_in();
    void zoom_out();
    // Identity transform and level 0; always emits zoom_changed(0).
    void reset_zoom();

    // Frames every visible node window with `margin_fraction` (NaN: the default, then
    // clamped into [0, 1]) of the content's longer side around it, on the nearest rung.
    FitResult fit_to_content(double margin_fraction = 0.12);
    ContentBounds visible_content_bounds() const;
    // Whether a scene rectangle, or a shown item (false for none), meets the view.
    bool shows_in_view(const QRectF& scene_rect) const;
    bool shows_item(const QGraphicsItem* item) const;

    // Emits content_changed (the minimap rebuilds once the turn ends). Never per frame
    // of a drag.
    void notify_content_changed();

    void set_minimap_visible(bool visible);
    bool minimap_visible() const;
    void set_dark_mode(bool enabled);
    bool dark_mode() const { return _dark_mode; }
    // A close request for each selected node window, or the close-active request.
    void close_selected_nodes();
    // Whether the logo could be rendered for the watermark.
    bool has_watermark() const { return _watermark.has_value(); }

    // Whether a repaint leaves out the node windows wholly covered by opaque windows
    // above them in the painted part (on by default; the picture is the same).
    void set_skip_covered_windows(bool on) { _skip_covered = on; }
    bool skips_covered_windows() const { return _skip_covered; }

    // Re-applies the background brush from the live palette.
    void _rebuild_palette() override;

    // Read by the editor: the toolbar's zoom slider takes its range and value from these.
    int zoom_level = 0;
    const int min_zoom_level;
    const int max_zoom_level;
    MinimapView* minimap = nullptr;  // a child widget, made with the canvas

signals:
    void zoom_changed(int level);
    void selection_changed();
    void content_changed();
    void viewport_resized();
    void node_close_active_requested();

protected:
    std::unique_ptr<QMenu> build_node_window_menu(const WaveNodeItem& node, QPointF scene_pos) override;
    std::unique_ptr<QMenu> build_empty_area_menu() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void paintEvent(QPaintEvent* event) override;
    void drawItems(QPainter* painter, int count, QGraphicsItem* items[],
                   const QStyleOptionGraphicsItem options[]) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void apply_view_settings();
    void bind_shortcuts();
    void connect_signals();
    void apply_background();
    void run_launch_framing();
    void scale_by_rungs(int rungs);
    void show_marquee_band(const QRect& viewport_rect);
    void finish_marquee();
    void marquee_zoom(const QRect& band);
    void start_pan(QPoint view_pos);

    QRubberBand* _marquee = nullptr;
    std::optional<QPoint> _marquee_origin;
    std::optional<QPoint> _pan_last;  // viewport point of the last pan step
    bool _dark_mode = false;
    std::optional<QPixmap> _watermark;
    bool _shown_once = false;
    bool _skip_covered = true;
    std::optional<QRegion> _painting;  // the region of the paint under way
};

}  // namespace pellisar
