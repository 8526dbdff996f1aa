#pragma once
// A small stand-in for the node window's plot, for the host tests that need a node
// whose waveform answers without a real document behind it: a real node window whose
// own plot and footer are hidden and replaced by a waveform child that maps x linearly
// onto [0, frames), records the drop previews and the events it receives, and answers
// marker and loop queries from plain lists.

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "nodes/wave_document.h"
#include "sample_store/memory_store.h"
#include "waveform/waveform_item.h"

namespace pellisar::test {

class StubWaveformItem : public WaveformItem {
public:
    StubWaveformItem(QGraphicsItem* parent, QRectF rect, int64_t frames) : WaveformItem(0, nullptr, parent), _rect(rect), frames(frames) {}

    QRectF boundingRect() const override { return _rect; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override { p->fillRect(_rect, Qt::darkGray); }

    std::optional<int> marker_at_x(double x) const override {
        std::optional<int> best;
        double best_d = 6.0;
        for (int i = 0; i < int(marker_xs.size()); ++i) {
            const double d = std::abs(marker_xs[size_t(i)] - x);
            if (d <= best_d) best = i, best_d = d;
        }
        return best;
    }
    std::optional<int> loop_at_scene_pos(QPointF scene_pos) const override {
        if (!_rect.contains(mapFromScene(scene_pos))) return std::nullopt;
        const int64_t f = frame_at_scene_pos(scene_pos);
        for (int i = 0; i < int(loops.size()); ++i)
            if (f >= loops[size_t(i)].first && f < loops[size_t(i)].second) return i;
        return std::nullopt;
    }
    int64_t frame_at_scene_pos(QPointF scene_pos) const override {
        const double fx = (mapFromScene(scene_pos).x() - _rect.left()) / _rect.width();
        const int64_t f = int64_t(std::floor(fx * double(frames) + 1e-6));
        return std::clamp<int64_t>(f, 0, frames);
    }
    void set_drop_preview(std::optional<int64_t> frame, int64_t length) override {
        if (preview == frame && (!frame || preview_length == length)) return;
        preview = frame;
        preview_length = frame ? length : 0;
        preview_changes.emplace_back(frame, preview_length);
    }

    QRectF _rect;
    int64_t frames;
    std::vector<double> marker_xs;                     // item x of each marker
    std::vector<std::pair<int64_t, int64_t>> loops;   // half-open frame ranges
    std::optional<int64_t> preview;
    int64_t preview_length = 0;
    std::vector<std::pair<std::optional<int64_t>, int64_t>> preview_changes;
    int presses = 0;
    int shift_presses = 0;
    int wheels = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return e->ignore();
        ++presses;
        if (e->modifiers() & Qt::ShiftModifier) ++shift_presses;
        e->accept();
    }
    // Qt's default for items: a double-click is one more press.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override { mousePressEvent(e); }
    void wheelEvent(QGraphicsSceneWheelEvent* e) override {
        if (e->modifiers() == Qt::AltModifier) return e->ignore();
        ++wheels;
        e->accept();
    }
};

class StubNodeItem : public WaveNodeItem {
public:
    // A node window of `w` by `h` at `pos` whose waveform fills its body below a
    // 16-unit header and holds `frames` frames.
    StubNodeItem(int id, QPointF pos, double w = 720, double h = 260, int64_t frames = 48000)
        : WaveNodeItem(id, QStringLiteral("stub"), hub(), nullptr, w, h), w_(w), h_(h) {
        setPos(pos);
        _waveform->setVisible(false);
        zoom_slider_proxy()->setVisible(false);
        scroll_bar_proxy()->setVisible(false);
        stub_waveform = new StubWaveformItem(this, QRectF(6, 22, w - 12, h - 44), frames);
        _waveform = stub_waveform;
        _is_loading = false;
    }

    QRectF boundingRect() const override { return QRectF(-15, -15, w_ + 30, h_ + 36); }  // with shadow
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        p->fillRect(QRectF(0, 0, w_, h_), Qt::gray);
    }
    QPainterPath shape() const override {  // the whole box, shadow halo included
        QPainterPath path;
        path.addRect(boundingRect());
        return path;
    }
    QRectF visible_face_scene_rect() const override { return mapRectToScene(QRectF(0, 0, w_, h_)); }

    // The node hub every stand-in reports to.
    static NodeSignals& hub() {
        static NodeSignals signals_hub;
        return signals_hub;
    }

    // Attaches a silent document of `frames` frames (the waveform's frame count too),
    // owned by the stub, as the editor's set_document would.
    WaveDocument& attach_document(int64_t frames, int channels = 2, int64_t rate = 48000) {
        owned_doc = std::make_shared<WaveDocument>(
            segment_list_from_store(std::make_shared<MemoryStore>(Block::zeros(channels, frames))), rate);
        _doc = owned_doc.get();
        stub_waveform->frames = frames;
        _is_loading = false;
        return *owned_doc;
    }

    StubWaveformItem* stub_waveform = nullptr;
    std::shared_ptr<WaveDocument> owned_doc;
    int node_presses = 0;  // presses that reached the node window itself

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override {
        ++node_presses;
        WaveNodeItem::mousePressEvent(e);
    }

private:
    double w_, h_;
};

}  // namespace pellisar::test
