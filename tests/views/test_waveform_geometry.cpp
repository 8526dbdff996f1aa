// The waveform item's layout and its frame ↔ x mapping: the ruler, lanes, level ladder
// and gutter thresholds, the plot rectangle of the default node, and the mapping at
// every zoom.
#include "waveform_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "waveform/waveform_constants.h"
#include "waveform/waveform_geometry.h"

namespace waveform_test {
namespace {

// Checks how the waveform item divides its rectangle into ruler, gutter, lanes and plot, and how
// frames map to x and back. The layout tests call free functions with bare sizes and scales; the
// mapping and hit tests write a WAV document to a temporary directory, attach it to an item and
// query the item. The last test follows the item's registration with its documents as either side
// goes away. Documents are owned by the test and attached by raw pointer, and one declared after
// the harness is destroyed before the item.
class WaveformGeometryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

// Padding of 8 on every side leaves 692 × 194 of the 708 × 210 item. The 34-unit gutter then puts
// the left edge at 42 and the 16-unit ruler puts the top at 24, so the plot is 658 × 178.
TEST_F(WaveformGeometryTest, TheDefaultNodeGivesAStereoPlotFrom42To700And24To202) {
    ItemHarness h(708, 210);
    WaveDocumentPtr doc = make_wav_document(dir, "st.wav", 48000, 2);
    h.item->set_document(doc.get());
    EXPECT_DOUBLE_EQ(h.item->raw_plot_height(), 194.0);
    EXPECT_DOUBLE_EQ(h.item->ruler_height(), 16.0);
    // The two lanes share what the gap leaves: (178 − 2) / 2 = 88.
    EXPECT_EQ(h.item->lane_metrics(), (LaneMetrics{178.0, 88.0, 2.0}));
    EXPECT_EQ(h.item->db_ladder(), std::vector<int>{6});
    EXPECT_DOUBLE_EQ(h.item->gutter_width(), 34.0);
    EXPECT_EQ(h.item->draw_rect(), QRectF(QPointF(42, 24), QPointF(700, 202)));

    // One channel has no gap to give up, so its lane takes all 178 units and has room for the 3
    // and 12 dB marks that a lane of 88 lacks.
    WaveDocumentPtr mono = make_wav_document(dir, "mono.wav", 48000, 1);
    h.item->set_document(mono.get());
    EXPECT_DOUBLE_EQ(h.item->lane_metrics().lane_height, 178.0);
    EXPECT_EQ(h.item->db_ladder(), (std::vector<int>{3, 6, 12}));
}

TEST_F(WaveformGeometryTest, WithoutADocumentThereIsNoRulerNoGutterAndOneLane) {
    ItemHarness h(708, 210);
    EXPECT_DOUBLE_EQ(h.item->ruler_height(), 0.0);
    EXPECT_DOUBLE_EQ(h.item->gutter_width(), 0.0);
    EXPECT_EQ(h.item->draw_rect(), QRectF(8, 8, 692, 194));
    // With no frames to divide by, the two scales fall back to 0 and 1 and are not reciprocals of
    // each other. Frame 100 therefore lies at the plot's left edge: 8 + 100 × 0.
    EXPECT_DOUBLE_EQ(h.item->px_per_frame(), 0.0);
    EXPECT_DOUBLE_EQ(h.item->frames_per_px(), 1.0);
    EXPECT_EQ(h.item->frame_at_x(300), 0);
    EXPECT_DOUBLE_EQ(h.item->x_at_frame(100), 8.0);
}

// A mark at −d dB lies at 10^(−d/20) of the half amplitude: 6 dB at about 0.501, 12 dB at 0.251.
// Adding 12 halves the smallest gap, so the lane must double from about 58.8 to 117.9. The 3 dB
// mark is only 0.207 from the 6 dB one and needs 142.6; the 24 dB mark is 0.063 from the centre
// and needs 467.1.
TEST(WaveformLadder, LaneHeightsChooseTheLadderAsTheirMarksFit) {
    struct Case {
        double lane;
        std::optional<std::vector<int>> ladder;
    };
    // Neighbouring cases straddle the thresholds. No value means there is no ladder at all, as for
    // a lane under 30, while an empty list is a ladder that has no levels yet.
    const Case cases[] = {
        {29.0, std::nullopt},      {30.0, std::vector<int>{}},        {50.0, std::vector<int>{}},
        {58.7, std::vector<int>{}}, {58.9, std::vector<int>{6}},       {100.0, std::vector<int>{6}},
        {117.8, std::vector<int>{6}}, {118.0, std::vector<int>{6, 12}}, {142.5, std::vector<int>{6, 12}},
        {142.6, std::vector<int>{3, 6, 12}}, {150.0, std::vector<int>{3, 6, 12}},
        {467.0, std::vector<int>{3, 6, 12}}, {467.2, std::vector<int>{3, 6, 12, 24}},
    };
    for (const Case& c : cases) EXPECT_EQ(db_ladder_for_lane(c.lane), c.ladder) << c.lane;
}

// The padding of 8 does not scale, the gutter does. A width of 152 leaves 136 inside, a quarter of
// which is exactly 34; at scale 2 the gutter needs 68, so the inner width must be 272 and the item
// 288. Below that the gutter is dropped whole, not narrowed.
TEST(WaveformLayoutRules, TheGutterNeedsAQuarterOfTheInnerWidthAndGrowsWithTheChromeScale) {
    struct Case {
        double width;
        double scale;
        double gutter;
    };
    // 34 × 1.25 rounds half to even: 42.
    for (const Case& c : {Case{152, 1.0, 34}, Case{151.9, 1.0, 0}, Case{288, 2.0, 68}, Case{287, 2.0, 0},
                          Case{400, 1.25, 42}, Case{16, 1.0, 0}}) {
        EXPECT_DOUBLE_EQ(compute_waveform_layout(c.width, 300, 1, c.scale).gutter_width, c.gutter)
            << c.width << " at " << c.scale;
    }
}

// A tall node window grows its chrome scale and with it the level labels; the ladder
// then keeps its labels a box apart, so "-24.0", "-Inf." and "-24.0" never overlap.
TEST(WaveformLayoutRules, LevelLabelsNeverOverlapAtAnyChromeScale) {
    for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
        for (const int channels : {1, 2}) {
            for (double height = 60.0; height <= 2400.0; height += 37.0) {
                // 1200 is wide enough for the gutter at the largest scale: it takes 102 at scale
                // 3, and a quarter of the inner 1184 is 296.
                const WaveformLayout l = compute_waveform_layout(1200, height, channels, scale);
                if (!l.ladder || l.gutter_width <= 0.0) continue;
                // Distances are taken from the lane's centre line, the 0.0 entry in the list. The
                // lower half mirrors the upper one, so one half is enough to check.
                const double half_amplitude = l.lanes.lane_height * 0.5 * WF_AMP_SCALE;
                std::vector<double> marks{0.0};
                for (int d : *l.ladder) marks.push_back(half_amplitude * std::pow(10.0, -d / 20.0));
                // Ladder levels grow quieter, so their distances from the centre shrink; sorting
                // puts neighbours side by side for the differences below.
                std::sort(marks.begin(), marks.end());
                // The height of a label's box: the scaled font size, rounded half to even like the
                // gutter, plus 4 units.
                const double box = std::nearbyint(WF_DB_FONT_PX * scale) + 4.0;
                for (size_t i = 1; i < marks.size(); ++i)
                    EXPECT_GE(marks[i] - marks[i - 1], box) << "scale " << scale << ", height " << height;
            }
        }
    }
    // At scale 1 the ladders are those of the lane heights alone.
    EXPECT_EQ(compute_waveform_layout(708, 210, 1, 1.0).ladder, (std::vector<int>{3, 6, 12}));
}

TEST(WaveformLayoutRules, TheRulerShowsWhileEachLaneKeepsThirtyUnitsBesideIt) {
    // Mono at scale 1: raw plot − 16 ≥ 30, so an item at least 62 high.
    EXPECT_DOUBLE_EQ(compute_waveform_layout(400, 62, 1, 1.0).ruler_height, 16.0);
    // 61.9 less 16 of padding and 16 of ruler leaves the lane 29.9.
    EXPECT_DOUBLE_EQ(compute_waveform_layout(400, 61.9, 1, 1.0).ruler_height, 0.0);
    // Stereo: (raw − 16 − 2) / 2 ≥ 30.
    EXPECT_DOUBLE_EQ(compute_waveform_layout(400, 94, 2, 1.0).ruler_height, 16.0);
    // (93 − 16 − 16 − 2) / 2 = 29.5 for each lane, half a unit short.
    EXPECT_DOUBLE_EQ(compute_waveform_layout(400, 93, 2, 1.0).ruler_height, 0.0);
    // The strip follows the chrome scale.
    EXPECT_DOUBLE_EQ(compute_waveform_layout(400, 300, 1, 2.0).ruler_height, 32.0);
    // Without a document there is never a ruler.
    EXPECT_DOUBLE_EQ(compute_waveform_layout(400, 300, std::nullopt, 1.0).ruler_height, 0.0);
}

// The padding alone is larger than this item, so plain subtraction would give negative sizes. The
// plot is held to at least 1 × 1, which also keeps the frames-per-unit division by its width
// valid.
TEST(WaveformLayoutRules, TinySizesKeepAPositivePlot) {
    const WaveformLayout l = compute_waveform_layout(1, 1, 4, 1.0);
    EXPECT_GE(l.plot.width(), 1.0);
    EXPECT_GE(l.plot.height(), 1.0);
    EXPECT_FALSE(l.ladder.has_value());
    EXPECT_DOUBLE_EQ(l.gutter_width, 0.0);
}

TEST_F(WaveformGeometryTest, SizeAndScaleSettersClampAndIgnoreTinyChanges) {
    ItemHarness h;
    // Both a negative and a zero size are raised to 1.
    h.item->set_size(-5, 0);
    EXPECT_DOUBLE_EQ(h.item->width(), 1.0);
    EXPECT_DOUBLE_EQ(h.item->height(), 1.0);
    EXPECT_EQ(h.item->boundingRect(), QRectF(0, 0, 1, 1));
    // The epoch moves on when the scale really changes, so an equal epoch shows that the setter
    // ignored the call.
    const int64_t epoch = h.item->palette_epoch();
    h.item->set_chrome_scale(0.5);  // counts as 1.0, the current scale
    EXPECT_EQ(h.item->palette_epoch(), epoch);
    // Differences this small count as no change, so rounding noise in a computed scale does not
    // renew the palette.
    h.item->set_chrome_scale(1.0 + 1e-10);
    EXPECT_EQ(h.item->palette_epoch(), epoch);
    h.item->set_chrome_scale(2.0);
    EXPECT_EQ(h.item->palette_epoch(), epoch + 1);
    EXPECT_EQ(h.item->palette().ruler_font_px, 18);
}

TEST_F(WaveformGeometryTest, FrameAtXInvertsXAtSampleAtEveryZoom) {
    ItemHarness h(708, 210);
    WaveDocumentPtr doc = make_wav_document(dir, "map.wav", 100000, 2);
    h.item->set_document(doc.get());
    struct View {
        int64_t start, end;
    };
    // The views run from about 152 frames per unit (100000 over 658) through exactly one to about
    // 41 units per frame (16 frames), and one starts at an odd frame.
    for (const View v : {View{0, 100000}, View{1000, 1658}, View{500, 516}, View{99000, 99330}, View{3, 50003}}) {
        doc->set_view(v.start, v.end);
        // Shows that the document took the view as given; a clamped view would make the
        // expectations below meaningless.
        ASSERT_EQ(doc->view(), (FrameRange{v.start, v.end}));
        // Probes roughly a hundred frames per view. The lower bound of 1 matters for the short
        // view, where 16 / 97 is 0 and the loop would never advance.
        const int64_t step = std::max<int64_t>(1, (v.end - v.start) / 97);
        for (int64_t f = v.start; f < v.end; f += step)
            ASSERT_EQ(h.item->frame_at_x(h.item->x_at_sample(f)), f) << v.start << ".." << v.end;
        const QRectF plot = h.item->draw_rect();
        // The right edge gives the view's end, which is one past the last visible frame.
        EXPECT_EQ(h.item->frame_at_x(plot.right()), v.end);
        // Positions outside the plot are clamped to the view, not extrapolated.
        EXPECT_EQ(h.item->frame_at_x(plot.right() + 500), v.end);
        EXPECT_EQ(h.item->frame_at_x(plot.left() - 500), v.start);
        EXPECT_DOUBLE_EQ(h.item->x_at_frame(v.start), plot.left());
        EXPECT_DOUBLE_EQ(h.item->frames_per_px(), double(v.end - v.start) / plot.width());
        EXPECT_DOUBLE_EQ(h.item->px_per_frame(), plot.width() / double(v.end - v.start));
    }
}

TEST_F(WaveformGeometryTest, LanesAndChannelChoicesFollowTheQuartersOfThePlot) {
    ItemHarness h(708, 210);
    WaveDocumentPtr doc = make_wav_document(dir, "lanes.wav", 1000, 2);
    h.item->set_document(doc.get());
    // Plot y 24..202: lane 0 is 24..112, the gap 112..114, lane 1 114..202.
    EXPECT_EQ(h.item->lane_at_y(30), 0);
    // The gap belongs to neither lane.
    EXPECT_EQ(h.item->lane_at_y(113), std::nullopt);
    EXPECT_EQ(h.item->lane_at_y(150), 1);
    EXPECT_EQ(h.item->lane_at_y(10), std::nullopt);
    EXPECT_EQ(h.item->lane_at_y(205), std::nullopt);
    // The middle half (y 68.5 .. 157.5) means both channels, as do the ruler and padding.
    EXPECT_EQ(h.item->channels_at_y(30), std::vector<int>{0});
    // y 100 is inside lane 0 and still means both channels: the choice goes by quarters of the
    // whole plot, 178 / 4 = 44.5 from the top and bottom, not by lane bounds.
    EXPECT_EQ(h.item->channels_at_y(100), std::nullopt);
    EXPECT_EQ(h.item->channels_at_y(190), std::vector<int>{1});
    EXPECT_EQ(h.item->channels_at_y(15), std::nullopt);
    EXPECT_EQ(h.item->channels_at_y(206), std::nullopt);

    WaveDocumentPtr mono = make_wav_document(dir, "m.wav", 1000, 1);
    h.item->set_document(mono.get());
    // With a single channel there is nothing to choose, even in an outer quarter.
    EXPECT_EQ(h.item->channels_at_y(30), std::nullopt);
}

TEST_F(WaveformGeometryTest, HitTestsTakeTheNearestCandidateAndTheLaterOneOnATie) {
    ItemHarness h(708, 210);
    WaveDocumentPtr doc = make_wav_document(dir, "hits.wav", 658, 1);  // one frame per unit
    h.item->set_document(doc.get());
    doc->set_markers({{100, "a"}, {104, "b"}});
    doc->set_loops({{200, 300}, {300, 400}});
    doc->set_selection(500, 600);
    const auto x = [&](int64_t f) { return h.item->x_at_sample(f); };
    EXPECT_EQ(h.item->marker_at_x(x(100)), 0);
    EXPECT_EQ(h.item->marker_at_x(x(102)), 1);  // equally near both: the later
    // 7 units past the marker at 104 is out of its reach, though a selection edge still answers at
    // 7 units, as the check at 507 below shows.
    EXPECT_EQ(h.item->marker_at_x(x(111)), std::nullopt);
    // Frame 300 is both the end of loop 0 and the start of loop 1; the later candidate wins the
    // tie.
    EXPECT_EQ(h.item->loop_edge_at_x(x(300)), (WaveformItem::LoopEdgeHit{1, "start"}));
    EXPECT_EQ(h.item->loop_edge_at_x(x(205)), (WaveformItem::LoopEdgeHit{0, "start"}));
    EXPECT_EQ(h.item->loop_edge_at_x(x(397)), (WaveformItem::LoopEdgeHit{1, "end"}));
    EXPECT_EQ(h.item->loop_edge_at_x(x(250)), std::nullopt);
    EXPECT_EQ(h.item->selection_edge_at_x(x(507)), "start");
    EXPECT_EQ(h.item->selection_edge_at_x(x(594)), "end");
    EXPECT_EQ(h.item->selection_edge_at_x(x(550)), std::nullopt);
    // A selection narrower than the reach has both edges near the pointer. At 502 they are 2 units
    // away each, so the tie goes to the end.
    doc->set_selection(500, 504);
    EXPECT_EQ(h.item->selection_edge_at_x(x(502)), "end");
    // Loops are half-open: 299 is the last frame of loop 0, 300 already belongs to loop 1, and 400
    // to neither.
    EXPECT_EQ(h.item->loop_at_frame(299), 0);
    EXPECT_EQ(h.item->loop_at_frame(300), 1);
    EXPECT_EQ(h.item->loop_at_frame(400), std::nullopt);
}

TEST_F(WaveformGeometryTest, ScenePositionsMapThroughTheItemsPlacement) {
    ItemHarness h(708, 210);
    WaveDocumentPtr doc = make_wav_document(dir, "scene.wav", 658, 1);
    h.item->set_document(doc.get());
    // Away from the origin, scene and item coordinates differ, so a lookup that skipped the
    // mapping would give the wrong frame.
    h.item->setPos(1000, 500);
    doc->set_loops({{100, 200}});
    const QPointF inside = h.item->mapToScene(at_frame(h.item, 150));
    EXPECT_EQ(h.item->frame_at_scene_pos(inside), 150);
    EXPECT_EQ(h.item->loop_at_scene_pos(inside), 0);
    EXPECT_EQ(h.item->loop_at_scene_pos(inside + QPointF(0, 400)), std::nullopt);  // below the item
    h.item->set_document(nullptr);
    // Without a document the frame lookup answers 0 and the loop lookup answers nothing, so
    // callers can tell only the second from a real hit.
    EXPECT_EQ(h.item->frame_at_scene_pos(inside), 0);
    EXPECT_EQ(h.item->loop_at_scene_pos(inside), std::nullopt);
}

}  // namespace
}  // namespace waveform_test

namespace waveform_test {
namespace {

// A scene torn down after the documents it showed: the item must not reach into a
// document that is gone, neither when it is destroyed nor when it is re-attached; the
// documents it left or outlived no longer call it.
TEST(WaveformLifetime, AnItemOutlivingItsDocumentLeavesItAlone) {
    QTemporaryDir dir;
    // Held by pointer so that the test can destroy the item before the last document.
    auto h = std::make_unique<ItemHarness>();
    WaveDocumentPtr doc = make_wav_document(dir, "gone.wav", 100, 1);
    h->item->set_document(doc.get());
    EXPECT_EQ(doc->listener_count(), 1u);
    // The item still has this document attached when it dies; attaching the next one must not try
    // to unregister from it.
    doc.reset();
    WaveDocumentPtr next = make_wav_document(dir, "next.wav", 100, 1);
    h->item->set_document(next.get());
    // Painting fills the raster and sets its key, which the view change below then has to clear.
    grab(h->item);
    ASSERT_TRUE(h->item->raster_key());
    next->set_view(10, 60);  // the new document's events still arrive: the raster drops
    EXPECT_FALSE(h->item->raster_key());

    WaveDocumentPtr later = make_wav_document(dir, "later.wav", 100, 1);
    h->item->set_document(later.get());
    EXPECT_EQ(next->listener_count(), 0u);  // left when the item moved on
    h.reset();
    EXPECT_EQ(later->listener_count(), 0u);  // left when the item died
    // Changes a document whose item is destroyed: a registration left behind would call into freed
    // memory here.
    later->set_cursor(5);
}

}  // namespace
}  // namespace waveform_test
