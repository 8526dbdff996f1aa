// A press on a marker or a loop edge, through the item's own mouse events: released
// before the pointer has travelled the start-drag distance it is a plain click that
// places the cursor (snapped) and moves nothing, however densely the markers lie; only a
// pointer that travels the distance moves what it pressed on, reported once.
#include "waveform_fixture.h"

namespace waveform_test {
namespace {

// A sliced drum kit: 10 s at 48 kHz, a hit every 3,200 frames, 150 hits. In a 380-unit
// plot that is one marker every 2.5 units, so every press lands within grab of one.
constexpr int64_t KIT_FRAMES = 480000;
constexpr int64_t HIT_SPACING = 3200;
constexpr int KIT_HITS = 150;
constexpr double PLOT_W = 380.0;

std::vector<Marker> kit_markers() {
    std::vector<Marker> hits;
    for (int i = 0; i < KIT_HITS; ++i) hits.push_back({i * HIT_SPACING, QString::asprintf("Hit %03d", i + 1).toStdString()});
    return hits;
}

enum class Layout { Kit, LoneMarker, LoopEdge };
enum class Outcome { CursorPlaced, Moved };

class WaveformGrabDistanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc = make_wav_document(dir, "kit.wav", KIT_FRAMES, 1);
        h.item->set_document(doc.get());
        h.item->set_snap_fn([](int64_t f) { return f - f % 10; });
        ASSERT_DOUBLE_EQ(h.item->draw_rect().width(), PLOT_W);
    }

    // Lays out the markers and loops of `layout` and gives the x of what a press grabs.
    double lay_out(Layout layout) {
        doc->set_markers({});
        doc->set_loops({});
        switch (layout) {
            case Layout::Kit:
                doc->set_markers(kit_markers());
                return h.item->x_at_sample(72 * HIT_SPACING);  // 'Hit 073'
            case Layout::LoneMarker:
                doc->set_markers({{240000, "Downbeat"}});
                return h.item->x_at_sample(240000);
            case Layout::LoopEdge:
                doc->set_loops({{96000, 336000}});
                return h.item->x_at_sample(96000);
        }
        return 0.0;
    }

    // The offsets from the press of a pointer travelling `motion` one pixel at a time,
    // along x first.
    static std::vector<QPoint> steps(QPoint motion) {
        std::vector<QPoint> out;
        const int sx = motion.x() < 0 ? -1 : 1;
        const int sy = motion.y() < 0 ? -1 : 1;
        QPoint at;
        while (at.x() != motion.x()) out.push_back(at += QPoint(sx, 0));
        while (at.y() != motion.y()) out.push_back(at += QPoint(0, sy));
        return out;
    }

    bool send(QEvent::Type type, QPointF press_pos, QPoint offset) {
        return send_mouse(h.item, type, press_pos + QPointF(offset), Qt::NoModifier, Qt::LeftButton,
                          PRESS_SCREEN + offset);
    }

    static constexpr QPoint PRESS_SCREEN{600, 400};
    QTemporaryDir dir;
    ItemHarness h{PLOT_W + 50.0, 210};  // 8 of padding each side and the 34-unit level gutter
    WaveDocumentPtr doc;
    QSignalSpy selection{&h.hub, &WaveformSignals::selection_changed};
    QSignalSpy cursor{&h.hub, &WaveformSignals::cursor_moved};
    QSignalSpy markers{&h.hub, &WaveformSignals::markers_changed};
    QSignalSpy loops{&h.hub, &WaveformSignals::loops_changed};
};

TEST_F(WaveformGrabDistanceTest, APressMovesAMarkerOrLoopEdgeOnlyOnceThePointerHasTravelledTheDragDistance) {
    const int d = QApplication::startDragDistance();
    ASSERT_GT(d, 1);
    struct Case {
        std::string what;
        Layout layout;
        double beside;        // the press's distance right of the grabbed point, in units
        QPoint motion;        // of the pointer from press to release, in pixels
        bool moves_between;   // moves are delivered on the way, else only the release
        bool selection;       // a selection around the press beforehand
        Outcome want;
    };
    const std::vector<Case> cases = {
        {"kit: a click on a hit", Layout::Kit, 0.0, {0, 0}, true, false, Outcome::CursorPlaced},
        {"kit: a click 1 unit beside a hit", Layout::Kit, 1.0, {0, 0}, true, false, Outcome::CursorPlaced},
        {"kit: a wobble short of the distance", Layout::Kit, 0.0, {d - 1, 0}, true, false, Outcome::CursorPlaced},
        {"kit: a wobble inside a selection collapses it", Layout::Kit, 1.0, {-(d - 1), 0}, true, true,
         Outcome::CursorPlaced},
        {"kit: a vertical wobble", Layout::Kit, 0.0, {0, d - 1}, true, false, Outcome::CursorPlaced},
        {"kit: a drag of the distance", Layout::Kit, 0.0, {d, 0}, true, false, Outcome::Moved},
        {"kit: a drag leftwards past the neighbours", Layout::Kit, 1.0, {-(d + 20), 0}, true, true, Outcome::Moved},
        {"kit: a diagonal drag reaching the distance", Layout::Kit, 1.0, {d / 2, d - d / 2}, true, false,
         Outcome::Moved},
        {"kit: a release far off without a move", Layout::Kit, 0.0, {40, 0}, false, false, Outcome::Moved},
        {"kit: a release near without a move", Layout::Kit, 0.0, {d - 1, 0}, false, false, Outcome::CursorPlaced},
        {"lone marker: a click on it", Layout::LoneMarker, 0.0, {0, 0}, true, false, Outcome::CursorPlaced},
        {"lone marker: a wobble 4 units beside it, in a selection", Layout::LoneMarker, 4.0, {d - 1, 0}, true, true,
         Outcome::CursorPlaced},
        {"lone marker: a drag", Layout::LoneMarker, 0.0, {d + 30, 0}, true, false, Outcome::Moved},
        {"lone marker: a click far from it", Layout::LoneMarker, 40.0, {0, 0}, true, false, Outcome::CursorPlaced},
        {"loop edge: a click on it", Layout::LoopEdge, 0.0, {0, 0}, true, false, Outcome::CursorPlaced},
        {"loop edge: a wobble 3 units left of it, in a selection", Layout::LoopEdge, -3.0, {d - 1, 0}, true, true,
         Outcome::CursorPlaced},
        {"loop edge: a drag of the distance", Layout::LoopEdge, 0.0, {d, 0}, true, false, Outcome::Moved},
        {"loop edge: a release far off without a move", Layout::LoopEdge, 0.0, {60, 0}, false, false,
         Outcome::Moved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPointF press_pos(lay_out(c.layout) + c.beside, h.item->draw_rect().center().y());
        const int64_t press_frame = h.item->frame_at_x(press_pos.x());
        if (c.selection) doc->set_selection(press_frame - 20000, press_frame + 20000);
        else doc->set_selection(0, 0);
        doc->set_cursor(5);
        const FrameRange selection_before = doc->selection();
        const std::vector<Marker> markers_before = doc->markers();
        const std::vector<LoopRange> loops_before = doc->loops();
        for (QSignalSpy* spy : {&selection, &cursor, &markers, &loops}) spy->clear();

        ASSERT_TRUE(send(QEvent::GraphicsSceneMousePress, press_pos, {}));
        if (c.moves_between) {
            for (const QPoint step : steps(c.motion)) {
                EXPECT_TRUE(send(QEvent::GraphicsSceneMouseMove, press_pos, step));
                if (step.manhattanLength() < d) {
                    ASSERT_EQ(doc->markers(), markers_before) << "moved at " << step.x() << "," << step.y();
                    ASSERT_EQ(doc->loops(), loops_before) << "moved at " << step.x() << "," << step.y();
                }
            }
        }
        ASSERT_TRUE(send(QEvent::GraphicsSceneMouseRelease, press_pos, c.motion));

        if (c.want == Outcome::CursorPlaced) {
            const int64_t clicked = press_frame - press_frame % 10;
            EXPECT_EQ(doc->markers(), markers_before);
            EXPECT_EQ(doc->loops(), loops_before);
            EXPECT_EQ(markers.count() + loops.count(), 0);
            EXPECT_EQ(doc->cursor(), clicked);
            EXPECT_EQ(doc->selection(), (FrameRange{clicked, clicked}));
            ASSERT_EQ(cursor.count(), 1);
            EXPECT_EQ(cursor.at(0).at(1).toLongLong(), clicked);
            ASSERT_EQ(selection.count(), 1);
            EXPECT_EQ(selection.at(0), (QList<QVariant>{7, qint64(clicked), qint64(clicked)}));
            continue;
        }
        const int64_t released = h.item->frame_at_x(press_pos.x() + c.motion.x());
        const int64_t landed = released - released % 10;
        EXPECT_EQ(doc->cursor(), 5);
        EXPECT_EQ(doc->selection(), selection_before);
        EXPECT_EQ(cursor.count() + selection.count(), 0);
        if (c.layout == Layout::LoopEdge) {
            const std::vector<LoopRange> want = {{landed, 336000}};
            EXPECT_EQ(doc->loops(), want);
            EXPECT_EQ(markers.count(), 0);
            ASSERT_EQ(loops.count(), 1) << "one undoable step";
            EXPECT_EQ(loops.at(0).at(1).value<std::vector<LoopRange>>(), loops_before);
            EXPECT_EQ(loops.at(0).at(2).value<std::vector<LoopRange>>(), want);
            continue;
        }
        std::vector<Marker> want = markers_before;
        want[c.layout == Layout::Kit ? 72 : 0].frame = landed;  // the one pressed on; the rest stay
        EXPECT_EQ(doc->markers(), want);
        EXPECT_EQ(loops.count(), 0);
        ASSERT_EQ(markers.count(), 1) << "one undoable step";
        EXPECT_EQ(markers.at(0).at(1).value<std::vector<Marker>>(), markers_before);
        EXPECT_EQ(markers.at(0).at(2).value<std::vector<Marker>>(), want);
    }
}

// On the kit a click then Shift-click still select a range between two points of it,
// and double-clicking between two hits selects from one to the next: the click placed
// the cursor first and left every hit where it was.
TEST_F(WaveformGrabDistanceTest, OnTheKitAClickThenADoubleClickSelectsBetweenHitsAndMovesNone) {
    lay_out(Layout::Kit);
    const QPointF between(h.item->x_at_sample(40 * HIT_SPACING + HIT_SPACING / 2), h.item->draw_rect().center().y());
    ASSERT_TRUE(h.item->marker_at_x(between.x()));  // a hit within grab, as everywhere on the kit
    EXPECT_TRUE(send(QEvent::GraphicsSceneMousePress, between, {}));
    EXPECT_TRUE(send(QEvent::GraphicsSceneMouseRelease, between, {}));
    EXPECT_TRUE(send(QEvent::GraphicsSceneMouseDoubleClick, between, {}));
    send(QEvent::GraphicsSceneMouseRelease, between, {});
    EXPECT_EQ(doc->selection(), (FrameRange{40 * HIT_SPACING, 41 * HIT_SPACING}));
    EXPECT_EQ(doc->markers(), kit_markers());
    EXPECT_EQ(markers.count(), 0);

    const QPointF later(h.item->x_at_sample(90 * HIT_SPACING), between.y());
    click(h.item, between);
    click(h.item, later, Qt::ShiftModifier);
    const int64_t from = h.item->frame_at_x(between.x());
    const int64_t to = h.item->frame_at_x(later.x());
    EXPECT_EQ(doc->selection(), (FrameRange{from - from % 10, to - to % 10}));
    EXPECT_EQ(doc->markers(), kit_markers());
}

}  // namespace
}  // namespace waveform_test
