// A sliced drum kit end to end, through the waveform's own mouse events in a node window
// whose plot is 380 pixels wide (150 hits, one every 2.5 pixels): a click places the
// cursor and records nothing, "Add Marker at Cursor" then adds its marker at the
// clicked frame, and the saved cue chunk keeps every hit where it was; a real drag of a
// hit is one undoable step.
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "main/audio_saving.h"
#include "main/edit_front_doors.h"
#include "nodes_ui/wave_node_item.h"
#include "waveform/waveform_item.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

constexpr int64_t KIT_FRAMES = 480000;  // 10 s at 48 kHz
constexpr int64_t HIT_SPACING = 3200;
constexpr int KIT_HITS = 150;
constexpr double PLOT_W = 380.0;

std::vector<pellisar::Marker> kit_hits() {
    std::vector<pellisar::Marker> hits;
    for (int i = 0; i < KIT_HITS; ++i)
        hits.push_back({i * HIT_SPACING, QString::asprintf("Hit %03d", i + 1).toStdString()});
    return hits;
}

class MarkerClicksEndToEnd : public EditorEndToEnd {
protected:
    // The kit as a user has it: its hits saved in its cue chunk, opened in a node window
    // whose plot is PLOT_W wide.
    void SetUp() override {
        EditorEndToEnd::SetUp();
        write_stereo_wav(files / "kit.wav", KIT_FRAMES);
        node = open_through_dialog(files, QStringLiteral("kit.wav"));
        ASSERT_NE(node, 0);
        doc = probe(tool).registry().nodes().at(node).doc.get();
        doc->set_markers(kit_hits());
        ASSERT_TRUE(probe(tool).saving()._save_node(node)) << harness.lines().back();
        ASSERT_EQ(cues_saved().size(), size_t(KIT_HITS));
        while (doc->edits().can_undo()) doc->edits().undo(*doc);
        pellisar::WaveNodeItem* window = probe(tool).registry().nodes().at(node).item;
        waveform = window->waveform();
        window->set_size(window->width() + PLOT_W - waveform->draw_rect().width(), window->height());
        ASSERT_DOUBLE_EQ(waveform->draw_rect().width(), PLOT_W);
        ASSERT_EQ(doc->view(), (pellisar::FrameRange{0, KIT_FRAMES}));
    }

    std::vector<pellisar::CuePoint> cues_saved() const { return pellisar::scan_wav(files / "kit.wav").cues; }

    // One left-button event at item point `pos`, from the screen point `screen`.
    void send(QEvent::Type type, QPointF pos, QPoint screen) { send_waveform_mouse(waveform, type, pos, screen); }

    int node = 0;
    pellisar::WaveDocument* doc = nullptr;
    pellisar::WaveformItem* waveform = nullptr;
};

TEST_F(MarkerClicksEndToEnd, AClickPlacesTheCursorAndAMarkerAddedThereLeavesEveryHitInTheSavedCueChunk) {
    // Between 'Hit 073' and 'Hit 074', nearer the first: within grab of it.
    const QPointF at(waveform->x_at_sample(72 * HIT_SPACING) + 1.0, waveform->draw_rect().center().y());
    ASSERT_EQ(waveform->marker_at_x(at.x()), 72);
    const int64_t clicked = waveform->frame_at_x(at.x());
    ASSERT_NE(clicked, 72 * HIT_SPACING);
    const int64_t depth = doc->edits().depth();

    send(QEvent::GraphicsSceneMousePress, at, {500, 300});
    send(QEvent::GraphicsSceneMouseMove, at + QPointF(2, 0), {502, 300});  // the hand's wobble
    send(QEvent::GraphicsSceneMouseRelease, at, {500, 300});
    EXPECT_EQ(doc->cursor(), clicked);
    EXPECT_EQ(doc->markers(), kit_hits());
    EXPECT_EQ(doc->edits().depth(), depth) << "a click records nothing";
    EXPECT_FALSE(doc->dirty());

    emit probe(tool).canvas()->node_marker_requested(node, QStringLiteral("add"), -1);
    ASSERT_EQ(doc->markers().size(), size_t(KIT_HITS + 1));
    EXPECT_EQ(doc->markers()[73], (pellisar::Marker{clicked, "Marker 1"}));
    ASSERT_TRUE(probe(tool).saving()._save_node(node)) << harness.lines().back();

    std::vector<pellisar::CuePoint> cues = cues_saved();
    ASSERT_EQ(cues.size(), size_t(KIT_HITS + 1));
    EXPECT_EQ(cues[73].frame, clicked);
    EXPECT_EQ(cues[73].label, "Marker 1");
    cues.erase(cues.begin() + 73);
    for (int i = 0; i < KIT_HITS; ++i) {
        EXPECT_EQ(cues[size_t(i)].frame, i * HIT_SPACING) << i;
        EXPECT_EQ(cues[size_t(i)].label, kit_hits()[size_t(i)].name) << i;
    }
}

TEST_F(MarkerClicksEndToEnd, ADragOfAHitIsOneUndoableStep) {
    const QPointF at(waveform->x_at_sample(72 * HIT_SPACING), waveform->draw_rect().center().y());
    const int64_t depth = doc->edits().depth();
    send(QEvent::GraphicsSceneMousePress, at, {500, 300});
    for (int dx = 5; dx <= 30; dx += 5)
        send(QEvent::GraphicsSceneMouseMove, at + QPointF(dx, 0), {500 + dx, 300});
    send(QEvent::GraphicsSceneMouseRelease, at + QPointF(30, 0), {530, 300});
    const int64_t landed = waveform->frame_at_x(at.x() + 30);
    ASSERT_EQ(doc->edits().depth(), depth + 1);
    EXPECT_TRUE(doc->dirty());
    const std::vector<pellisar::Marker> moved = doc->markers();
    EXPECT_NE(moved, kit_hits());
    EXPECT_NE(std::find(moved.begin(), moved.end(), pellisar::Marker{landed, "Hit 073"}), moved.end());
    EXPECT_EQ(doc->cursor(), 0);
    probe(tool).edits().undo();
    EXPECT_TRUE(logged("INFO Undo: Move Marker"));
    EXPECT_EQ(doc->markers(), kit_hits());
    EXPECT_FALSE(doc->dirty());
}

}  // namespace
