#pragma once
// The view of Focus mode: no canvas, just a scene exactly as large as the viewport, into
// which the editor moves the active node window and sizes it to fill the view. Node
// menus, Space, Escape and drops behave as on the canvas; the zoom keys ask the editor
// to zoom the focused waveform instead of the view. GUI thread only.

#include "canvas/node_host.h"
#include "theme/theme_hooks.h"

class QGraphicsScene;

namespace pellisar {

class AppContext;

class FocusView : public NodeHostMixin, public PaletteHook {
    Q_OBJECT

public:
    explicit FocusView(const AppContext& context, QWidget* parent = nullptr);
    explicit FocusView(QWidget* parent = nullptr);

    // Re-applies the background brush from the live palette.
    void _rebuild_palette() override;

signals:
    // After every resize, once the scene rectangle follows the viewport.
    void viewport_resized();
    void waveform_zoom_requested(double factor);
    void waveform_zoom_reset_requested();

protected:
    std::unique_ptr<QMenu> build_node_window_menu(const WaveNodeItem& node, QPointF scene_pos) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void apply_view_settings();
    void bind_shortcuts();

    // The editor reaches it through scene(): it adds the focused node window there,
    // removes it again and sets its rectangle.
    QGraphicsScene* const _scene;
};

}  // namespace pellisar
