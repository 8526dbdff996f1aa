#pragma once
// Shared by the waveform item's tests: fixture WAV files written by the core's writer
// into a temporary folder and opened as real documents, a scene holding one waveform
// item at a known size, synthesized scene mouse and wheel events, and pictures of the
// item painted offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "nodes/wave_document.h"
#include "sample_store/store.h"
#include "waveform/waveform_item.h"
#include "waveform/waveform_signals.h"

namespace waveform_test {

using namespace pellisar;

// Sample value of channel c at frame f.
using SampleFn = std::function<float(int c, int64_t f)>;

inline SampleFn silence() {
    return [](int, int64_t) { return 0.0f; };
}

// A full-scale square wave of `period` frames on every channel.
inline SampleFn square(int64_t period) {
    return [period](int, int64_t f) { return (f / (period / 2)) % 2 == 0 ? 0.9f : -0.9f; };
}

// Writes a float WAV of `frames` × `channels` at `rate` into `dir` and opens it; with
// `scan` the peak pyramid of its store is filled before returning.
inline WaveDocumentPtr make_wav_document(const QTemporaryDir& dir, const std::string& name, int64_t frames,
                                         int channels = 2, int64_t rate = 48000, const SampleFn& fn = silence(),
                                         bool scan = true) {
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / name;
    WavFormat fmt;
    fmt.sample_rate = rate;
    fmt.channels = channels;
    fmt.bit_depth = 32;
    fmt.is_float = true;
    write_wav_stream(
        path,
        [&](int64_t start, int64_t count) {
            Block b(channels, count);
            for (int c = 0; c < channels; ++c)
                for (int64_t i = 0; i < count; ++i) b.at(c, i) = fn(c, start + i);
            return b;
        },
        frames, fmt);
    WaveDocumentPtr doc = open_document(path);
    if (scan)
        for (const auto& store : doc->scanning_stores()) store->scan_pyramid();
    return doc;
}

// One waveform item of `w` × `h` in its own scene, with the hub it reports to.
struct ItemHarness {
    explicit ItemHarness(double w = 708, double h = 210, int node_id = 7) {
        item = new WaveformItem(node_id, &hub);
        scene.addItem(item);
        item->set_size(w, h);
    }

    WaveformSignals hub;
    QGraphicsScene scene;
    WaveformItem* item = nullptr;  // owned by the scene
};

// Sends one synthesized mouse event at item point `pos` to the item.
inline bool send_mouse(WaveformItem* item, QEvent::Type type, QPointF pos,
                       Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton,
                       QPoint screen_pos = QPoint()) {
    QGraphicsSceneMouseEvent e(type);
    e.setPos(pos);
    e.setScenePos(item->mapToScene(pos));
    e.setScreenPos(screen_pos.isNull() ? pos.toPoint() : screen_pos);
    e.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
    e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    e.setModifiers(mods);
    e.setAccepted(false);
    item->scene()->sendEvent(item, &e);
    return e.isAccepted();
}

inline bool press(WaveformItem* item, QPointF pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return send_mouse(item, QEvent::GraphicsSceneMousePress, pos, mods);
}
inline bool move_to(WaveformItem* item, QPointF pos) {
    return send_mouse(item, QEvent::GraphicsSceneMouseMove, pos);
}
inline bool release(WaveformItem* item, QPointF pos) {
    return send_mouse(item, QEvent::GraphicsSceneMouseRelease, pos);
}
inline void click(WaveformItem* item, QPointF pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    press(item, pos, mods);
    release(item, pos);
}
inline bool double_click(WaveformItem* item, QPointF pos) {
    return send_mouse(item, QEvent::GraphicsSceneMouseDoubleClick, pos);
}

inline bool wheel(WaveformItem* item, QPointF pos, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QGraphicsSceneWheelEvent e(QEvent::GraphicsSceneWheel);
    e.setPos(pos);
    e.setScenePos(item->mapToScene(pos));
    e.setDelta(delta);
    e.setOrientation(Qt::Vertical);
    e.setModifiers(mods);
    e.setAccepted(false);
    item->scene()->sendEvent(item, &e);
    return e.isAccepted();
}

// A point at the centre of frame f's span, at height y (default: the plot's middle).
inline QPointF at_frame(const WaveformItem* item, int64_t f, std::optional<double> y = std::nullopt) {
    return {item->x_at_sample(f), y.value_or(item->draw_rect().center().y())};
}

// The item painted alone into an image of its size times `scale`, over black.
inline QImage grab(WaveformItem* item, double scale = 1.0) {
    QImage image(int(std::ceil(item->width() * scale)), int(std::ceil(item->height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.scale(scale, scale);
    item->paint(&p, nullptr, nullptr);
    p.end();
    return image;
}

// An item of 708 × 210 over a one-channel 48 kHz float file of a square wave of 64
// frames, for the suites that follow what its overview shows.
class SquareWaveItemTest : public ::testing::Test {
protected:
    // Writes and opens the file `name` of `frames` frames and hands it to the item;
    // with `scan` its overview is scanned first.
    void open_square_wave(const std::string& name, int64_t frames, bool scan) {
        _frames = frames;
        doc = make_wav_document(dir, name, frames, 1, 48000, square(64), scan);
    }

    // Whether the envelope shows in the plot column that draws `frame`, half way up the lane.
    bool envelope_at(const QImage& img, int64_t frame) const {
        const QRectF plot = h.item->draw_rect();
        const double x = plot.left() + double(frame) / double(_frames) * plot.width();
        const LaneMetrics lanes = h.item->lane_metrics();
        const double y = plot.top() + lanes.lane_height / 2 - 0.5 * lanes.lane_height * 0.5 * 0.95;
        return img.pixelColor(int(x), int(y)).blue() > 100;
    }

    QTemporaryDir dir;
    ItemHarness h{708, 210};
    WaveDocumentPtr doc;

private:
    int64_t _frames = 0;
};

}  // namespace waveform_test
