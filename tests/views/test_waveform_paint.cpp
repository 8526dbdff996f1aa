// Pictures of the waveform item: the status texts, the envelope in its three regimes,
// the live overlays in their colours and places, the ruler and the level gutter, and
// the raster cache with its key.
#include "waveform_fixture.h"

#include <QColor>
#include <QFontMetricsF>

#include "app_constants/palette.h"
#include "sample_store/memory_store.h"
#include "waveform/waveform_constants.h"
#include "waveform/waveform_raster.h"

namespace waveform_test {
namespace {

// A colour of `rgb` at `alpha` laid over `under`, as the raster engine blends it.
QColor over(QColor rgb, int alpha, QColor under) {
    // The division truncates, so a result can sit one level below the painted one, which
    // near_colour's tolerance absorbs. White at alpha 128 over a channel of 18 gives (255 * 128 +
    // 18 * 127) / 255 = 136.
    const auto mix = [&](int top, int bottom) { return (top * alpha + bottom * (255 - alpha)) / 255; };
    return QColor(mix(rgb.red(), under.red()), mix(rgb.green(), under.green()), mix(rgb.blue(), under.blue()));
}

// The ground every expected colour is blended over and the level has_ink measures against, 18 in
// each channel.
const QColor BG("#121212");

::testing::AssertionResult near_colour(const QImage& image, QPointF at, QColor want, int tolerance = 4) {
    // Truncation picks the pixel that contains the point, so x = 142.5 reads column 142. Positions
    // are item units, which equal image pixels only in a grab at device scale 1.
    const QColor got = image.pixelColor(int(at.x()), int(at.y()));
    const bool ok = std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
                    std::abs(got.blue() - want.blue()) <= tolerance;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << at.x() << ", " << at.y() << ") got " << got.name().toStdString()
                                         << ", want " << want.name().toStdString();
}

// Whether any pixel of the rectangle differs clearly from the background.
bool has_ink(const QImage& image, QRectF area) {
    // The rectangle grows outward to whole pixels and is then cut to the image, so no read falls
    // outside it. An area wholly outside leaves an empty rectangle, the loops do not run and the
    // answer is "no ink".
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are summed, so faint antialiasing does not count as
            // ink: a grey 20 levels brighter sums to exactly 60 and is ignored, one 21 levels
            // brighter sums to 63 and counts.
            if (std::abs(c.red() - BG.red()) + std::abs(c.green() - BG.green()) + std::abs(c.blue() - BG.blue()) > 60)
                return true;
        }
    return false;
}

// Supplies the directory for the wave files and an item of fixed size, on which the literal
// coordinates in these tests depend. With 8 units of padding on each side and a 34-unit gutter, a
// width of 708 leaves a plot from x = 42 to 700, 658 units wide.
class WaveformPaintTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ItemHarness h{708, 210};
};

// Each picture is compared by area and as a whole: the areas show what is missing, and the
// whole-image comparisons tell the two status texts apart.
TEST_F(WaveformPaintTest, StatusPicturesHaveNoRulerGutterOrOverlays) {
    EXPECT_EQ(h.item->status_text(), QStringLiteral("Loading\u2026"));
    QImage loading = grab(h.item);
    // The rectangle is centred on (354, 105), the middle of the 708 by 210 item.
    EXPECT_TRUE(has_ink(loading, QRectF(254, 95, 200, 20)));      // the centred text
    EXPECT_TRUE(near_colour(loading, QPointF(20, 20), BG, 1));    // background inside the rounded corner
    EXPECT_TRUE(near_colour(loading, QPointF(0, 0), Qt::black, 1));  // outside the radius-4 corner

    WaveDocumentPtr empty = make_wav_document(dir, "empty.wav", 0, 2);
    // A document with no frames still gets a playhead, a drop preview and a scan text, so the
    // checks below show that the status picture suppresses them rather than that none was set.
    h.item->set_document(empty.get());
    h.item->set_playhead(0);
    h.item->set_drop_preview(0, 100);
    h.item->set_scan_text(QStringLiteral("Scanning\u2026 5%"));
    const QImage pic = grab(h.item);
    EXPECT_TRUE(has_ink(pic, QRectF(254, 95, 200, 20)));
    EXPECT_FALSE(has_ink(pic, QRectF(8, 8, 692, 16)));   // no ruler
    EXPECT_FALSE(has_ink(pic, QRectF(8, 24, 34, 60)));   // no gutter
    // The area begins where frame 0 would be drawn and ends at x = 192, short of the centred
    // status text at 254, so the text cannot be taken for an overlay.
    EXPECT_FALSE(has_ink(pic, QRectF(42, 24, 150, 60)));  // no overlays
    EXPECT_NE(pic, loading);                              // "Empty file", not "Loading…"

    h.item->set_document(nullptr);
    // Comparing whole images also proves that nothing of the playhead, preview or scan text set
    // above is left in the loading picture.
    EXPECT_EQ(grab(h.item), loading);  // detached: the loading picture again
}

TEST_F(WaveformPaintTest, OverlaysHaveTheirColoursAndPlaces) {
    // 658 frames in a 658-unit plot: frame f's centre is pixel column 42 + f.
    WaveDocumentPtr doc = make_wav_document(dir, "ov.wav", 658, 2);
    h.item->set_document(doc.get());
    // Heights of 24 to 202 belong to the plot: two lanes of 88 units with a gap from 112 to 114.
    // The rows 40 and 190 lie well away from the centre lines at 68 and 158, so only background
    // and overlays show there.
    const double lane0 = 40, lane1 = 190, gap = 113;
    const auto col = [&](int64_t f) { return h.item->x_at_sample(f); };

    // Cursor, selection, playhead and loop occupy separate frames, so each sampled pixel holds a
    // single overlay over the background and can be predicted with one blend.
    doc->set_cursor(100);
    h.item->set_playhead(300);
    doc->set_loops({{400, 450}});
    doc->set_selection(200, 250, std::vector<int>{1});
    QImage img = grab(h.item);
    EXPECT_TRUE(near_colour(img, {col(100), lane0}, over(QColor("#00ff66"), WF_CURSOR_ALPHA.get(), BG)));
    EXPECT_TRUE(near_colour(img, {col(300), lane0}, over(QColor("#2596be"), WF_PLAYHEAD_ALPHA.get(), BG), 8));
    EXPECT_TRUE(near_colour(img, {col(425), lane0}, over(QColor("#e67e22"), WF_LOOP_REGION_ALPHA.get(), BG)));
    EXPECT_TRUE(near_colour(img, {col(425), gap}, over(QColor("#e67e22"), WF_LOOP_REGION_ALPHA.get(), BG)));  // loops cover all lanes
    // A one-lane selection shades that lane only; the gap stays clear.
    const QColor shaded = over(QColor("#00ff66"), WF_SELECTION_ALPHA.get(), BG);
    EXPECT_TRUE(near_colour(img, {col(225), lane1}, shaded));
    EXPECT_TRUE(near_colour(img, {col(225), lane0}, BG));
    EXPECT_TRUE(near_colour(img, {col(225), gap}, BG));
    // Frame 260 lies past the selection's end at 250, which shows that the shading stops there.
    EXPECT_TRUE(near_colour(img, {col(260), lane1}, BG));

    doc->set_selection(200, 250);
    img = grab(h.item);
    EXPECT_TRUE(near_colour(img, {col(225), lane0}, shaded));
    EXPECT_TRUE(near_colour(img, {col(225), gap}, shaded));  // every channel: the gap too
}

TEST_F(WaveformPaintTest, ADropPreviewRunsOffTheRightEdgeAndMarksItsLandingOnlyWhenVisible) {
    WaveDocumentPtr doc = make_wav_document(dir, "drop.wav", 658, 1);
    h.item->set_document(doc.get());
    const QColor band = over(QColor("#00ff66"), WF_DROP_PREVIEW_ALPHA, BG);
    // The second argument is a length, not an end frame: this preview would reach frame 10600, far
    // beyond the 658 in the plot. The band therefore has to fill up to column 699, the last one
    // before the right edge.
    h.item->set_drop_preview(600, 10000);
    QImage img = grab(h.item);
    EXPECT_TRUE(near_colour(img, {699, 60}, band));
    // The landing line is expected in the full, unblended green, which tells it apart from the
    // translucent band it borders.
    EXPECT_TRUE(near_colour(img, {h.item->x_at_sample(600), 60}, QColor("#00ff66"), 6));  // the landing line
    EXPECT_TRUE(near_colour(img, {h.item->x_at_sample(590), 60}, BG));

    // A view of 200 frames over 658 units gives 3.29 units per frame. The preview set next covers
    // frames 100 to 400, so frame 350 is shaded and frame 450 is not.
    doc->set_view(300, 500);
    h.item->set_drop_preview(100, 300);  // lands before the view, reaches into it
    img = grab(h.item);
    EXPECT_TRUE(near_colour(img, {h.item->x_at_sample(350), 60}, band));
    // Column 42 is the first of the plot. Finding the plain band colour here shows that a landing
    // to the left of the view is not drawn as a line pinned to the edge.
    EXPECT_TRUE(near_colour(img, {42, 60}, band));
    EXPECT_TRUE(near_colour(img, {h.item->x_at_sample(450), 60}, BG));
}

TEST_F(WaveformPaintTest, MarkersDrawALineATriangleAndTheirNamesWhenTheyFit) {
    WaveDocumentPtr doc = make_wav_document(dir, "mk.wav", 658, 1);
    h.item->set_document(doc.get());
    // Frame 103 puts the second name only 3 units right of the first, so they collide. Frame 650
    // sits at column 692, so its name would start at about 699 with the plot ending at 700.
    doc->set_markers({{100, "Kick"}, {103, "Crowded"}, {650, "Late"}});
    const QImage img = grab(h.item);
    const QRectF plot = h.item->draw_rect();
    EXPECT_TRUE(near_colour(img, {h.item->x_at_sample(100), 150}, over(Qt::white, WF_MARKER_ALPHA, BG), 6));
    EXPECT_TRUE(near_colour(img, {h.item->x_at_sample(100) + 1, plot.top() + 1}, Qt::white, 30));  // the triangle
    // A name starts 7 units right of its marker's line, and the same offset places "Crowded"
    // below.
    const double name_left = h.item->x_at_sample(100) + 5 + 2;
    EXPECT_TRUE(has_ink(img, QRectF(name_left, plot.top() + 1, 20, 7)));
    // "Crowded" would start before "Kick" ends plus the gap: skipped, its line and
    // triangle still drawn.
    const QFontMetricsF metrics(h.item->palette().ruler_font);
    // The widths are measured with the item's own ruler font, so the expected ends follow whatever
    // font the palette holds.
    const double kick_end = name_left + metrics.horizontalAdvance(QStringLiteral("Kick"));
    const double crowded_end = h.item->x_at_sample(103) + 5 + 2 + metrics.horizontalAdvance(QStringLiteral("Crowded"));
    // Guards the next check: "Crowded" must reach clearly past "Kick", or the strip searched for
    // its ink would be too narrow to prove anything.
    ASSERT_GT(crowded_end, kick_end + 10);
    EXPECT_FALSE(has_ink(img, QRectF(kick_end + 2, plot.top() + 1, crowded_end - kick_end - 2, 7)));
    EXPECT_TRUE(near_colour(img, {h.item->x_at_sample(103), 150}, over(Qt::white, WF_MARKER_ALPHA, BG), 6));
    // "Late" would end past the plot's right edge: only its line and triangle show.
    EXPECT_FALSE(has_ink(img, QRectF(h.item->x_at_sample(650) + 8, plot.top() + 8, 40, 10)));
}

TEST_F(WaveformPaintTest, TheEnvelopeFillsItsColumnsAndFlatColumnsKeepOnePixel) {
    // 48000 frames over 658 pixels are about 73 frames per pixel, well inside the column regime.
    WaveDocumentPtr doc = make_wav_document(dir, "sq.wav", 48000, 2, 48000, square(64));
    h.item->set_document(doc.get());
    const QImage img = grab(h.item);
    const LaneMetrics lanes = h.item->lane_metrics();
    const double top = h.item->draw_rect().top();
    const double cy0 = top + lanes.lane_height / 2;
    // The distance from the centre line to a sample of 1.0: half the lane, reduced by
    // WF_AMP_SCALE. A sample value times this is its height above the centre.
    const double amp = lanes.lane_height * 0.5 * WF_AMP_SCALE;
    const QColor env = over(QColor("#2596be"), WF_ENV_ALPHA.get(), BG);
    for (double x : {60.0, 300.0, 690.0}) {
        EXPECT_TRUE(near_colour(img, {x, cy0 - 0.5 * amp}, env, 6)) << x;
        EXPECT_TRUE(near_colour(img, {x, cy0 + 0.8 * amp}, env, 6)) << x;
        EXPECT_TRUE(near_colour(img, {x, cy0 - 0.97 * amp}, BG, 6)) << x;  // above 0.9 of full scale
    }
}

// Both limits belong to the coarser regime: exactly 2 frames per pixel still gives columns, and
// exactly 0.25, or 4 pixels per frame, still gives lines.
TEST(WaveformRegimes, FramesPerDevicePixelChooseTheRegime) {
    EXPECT_EQ(envelope_regime(2.0), EnvelopeRegime::columns);
    EXPECT_EQ(envelope_regime(1.99), EnvelopeRegime::lines);
    EXPECT_EQ(envelope_regime(0.25), EnvelopeRegime::lines);
    EXPECT_EQ(envelope_regime(0.249), EnvelopeRegime::dots);
}

TEST_F(WaveformPaintTest, CloseZoomsDrawSamplesAsLinesAndThenAsDots) {
    // A ramp of 0.5 on channel 0: its samples sit half way up the lane.
    WaveDocumentPtr doc =
        make_wav_document(dir, "dots.wav", 1000, 1, 48000, [](int, int64_t) { return 0.5f; });
    h.item->set_document(doc.get());
    const LaneMetrics lanes = h.item->lane_metrics();
    // Subtracting moves up, since y grows downward. The samples are all 0.5, so the line is level
    // and its height is the same at every x.
    const double y = h.item->draw_rect().top() + lanes.lane_height / 2 - 0.5 * lanes.lane_height * 0.5 * WF_AMP_SCALE;
    const QColor env = over(QColor("#2596be"), WF_ENV_ALPHA.get(), BG);

    // The envelope's blue over the background, summed over the rows around the
    // samples' height at x: a one-pixel line gives one pixel's worth however it falls.
    const auto line_blue = [&](const QImage& img, double x) {
        int sum = 0;
        // Four rows are summed because an antialiased line between two pixel rows splits its blue,
        // say 0.3 and 0.7, while the total stays that of one full pixel.
        for (int row = int(y) - 1; row <= int(y) + 2; ++row) sum += img.pixelColor(int(x), row).blue() - BG.blue();
        return sum;
    };
    const int one_pixel = env.blue() - BG.blue();

    // Frames are about 41 pixels apart here, so the sample 4 pixels beside a dot is clear of both
    // that dot and the next.
    doc->set_view(100, 116);  // 16 frames over 658 pixels: dots of radius 2.5
    QImage img = grab(h.item);
    const double x = h.item->x_at_sample(108);
    // A lower bound only, since the dot adds its own blue to that of the line through it.
    EXPECT_GE(line_blue(img, x), one_pixel);
    EXPECT_TRUE(near_colour(img, {x, y + 2}, env, 12));  // inside the dot, below the line
    EXPECT_TRUE(near_colour(img, {x + 4, y + 2}, BG, 6));

    // About 0.61 frames per pixel, between the limits of 0.25 and 2, so the line regime applies.
    doc->set_view(100, 500);  // 400 frames: a polyline without dots
    img = grab(h.item);
    EXPECT_NEAR(line_blue(img, h.item->x_at_sample(300)), one_pixel, 24);
    EXPECT_TRUE(near_colour(img, {h.item->x_at_sample(300), y + 3}, BG, 6));
}

TEST_F(WaveformPaintTest, TheGutterShowsTheLadderOfItsLaneHeight) {
    WaveDocumentPtr doc = make_wav_document(dir, "gut.wav", 4800, 1);
    // One lane height with the decibel levels whose labels must and must not appear in the gutter,
    // and whether the centre has one.
    struct Case {
        double lane;
        std::vector<int> shown;
        std::vector<int> absent;
        bool center;
    };
    const Case cases[] = {
        {150, {3, 6, 12}, {}, true},
        {100, {6}, {3, 12}, true},
        {50, {}, {3, 6}, true},
    };
    for (const Case& c : cases) {
        // Turns the wanted lane height into an item height. A lane of 150 needs 150 + 16 + 16 =
        // 182, and the single channel gives the whole plot to one lane. The ruler's 16 units count
        // only for lanes of 30 or more.
        const double height = c.lane + 16 + (c.lane >= 30 ? 16 : 0);  // padding and the ruler
        h.item->set_size(708, height);
        h.item->set_document(doc.get());
        // The label positions below are computed from this height, so a wrong layout ends the test
        // here instead of failing as missing labels.
        ASSERT_DOUBLE_EQ(h.item->lane_metrics().lane_height, c.lane);
        const QImage img = grab(h.item);
        const QRectF plot = h.item->draw_rect();
        const double cy = plot.top() + c.lane / 2;
        const double amp = c.lane * 0.5 * WF_AMP_SCALE;
        // A band 3 units high around the expected level, kept between x = 8 and 38 so that it
        // stays inside the gutter.
        const auto ink_at = [&](double y) { return has_ink(img, QRectF(8, y - 1.5, 30, 3)); };
        EXPECT_EQ(ink_at(cy), c.center) << c.lane;
        for (int d : c.shown) {
            // A level of -d dB is an amplitude of 10^(-d/20), so -6 lies at about 0.50 of the
            // full-scale distance and -12 at about 0.25. Each shown label is expected twice,
            // mirrored about the centre line.
            EXPECT_TRUE(ink_at(cy - amp * std::pow(10.0, -d / 20.0))) << c.lane << " -" << d << " above";
            EXPECT_TRUE(ink_at(cy + amp * std::pow(10.0, -d / 20.0))) << c.lane << " -" << d << " below";
        }
        for (int d : c.absent) EXPECT_FALSE(ink_at(cy - amp * std::pow(10.0, -d / 20.0))) << c.lane << " -" << d;
    }
    // A lane of 29 units has no ladder and no gutter: the plot starts at the padding.
    h.item->set_size(708, 45);
    // 45 less 16 of padding leaves 29, so the ruler has given up its space as well: with it the
    // lane would be only 13.
    EXPECT_DOUBLE_EQ(h.item->lane_metrics().lane_height, 29.0);
    EXPECT_FALSE(h.item->db_ladder());
    EXPECT_DOUBLE_EQ(h.item->gutter_width(), 0.0);
    EXPECT_DOUBLE_EQ(h.item->draw_rect().left(), 8.0);
}

TEST_F(WaveformPaintTest, TheRulerLabelsFollowTheTimeModeAcrossAChromeScaleChange) {
    WaveDocumentPtr doc = make_wav_document(dir, "ruler.wav", 480000, 1);
    h.item->set_document(doc.get());
    // Just the ruler's strip is compared, so differences elsewhere in the picture cannot decide
    // the outcome.
    const QRectF strip(42, 8, 658, 16);
    const QImage hms = grab(h.item).copy(strip.toRect());
    EXPECT_TRUE(has_ink(grab(h.item), strip));
    h.item->set_time_mode(QStringLiteral("samples"));
    const QImage samples = grab(h.item).copy(strip.toRect());
    EXPECT_NE(hms, samples);
    // Going to 1.5 and back must keep the chosen mode and restore the strip pixel for pixel.
    h.item->set_chrome_scale(1.5);
    EXPECT_EQ(h.item->time_mode(), QStringLiteral("samples"));
    h.item->set_chrome_scale(1.0);
    EXPECT_EQ(grab(h.item).copy(strip.toRect()), samples);
    h.item->set_time_mode(QStringLiteral("bars"));  // unknown: "hms"
    EXPECT_EQ(h.item->time_mode(), QStringLiteral("hms"));
    EXPECT_EQ(grab(h.item).copy(strip.toRect()), hms);
}

// A 30-minute file at every zoom down to single samples, in both time modes and at
// every chrome scale: no ruler label reaches into the next one, and none is cut short
// before the plot's right edge.
TEST_F(WaveformPaintTest, RulerLabelsNeverOverlapAtAnyZoomOrChromeScale) {
    constexpr int64_t RATE = 48000;
    constexpr int64_t FRAMES = 30 * 60 * RATE;
    // One second of silence is stored once and shared by 1800 segments, so a file of 86,400,000
    // frames costs the memory of 48,000.
    const auto second = std::make_shared<MemoryStore>(Block::zeros(1, RATE));
    std::vector<Segment> pieces(size_t(FRAMES / RATE), Segment{second, 0, RATE});
    WaveDocument doc(std::make_shared<const SegmentList>(std::move(pieces), 1), RATE);
    h.item->set_document(&doc);
    int checked = 0;
    for (const char* mode : {"hms", "samples"}) {
        h.item->set_time_mode(QString::fromLatin1(mode));
        for (const double scale : {1.0, 1.5, 2.0}) {
            h.item->set_chrome_scale(scale);
            // Read after the scale is set, so the text is measured with the font in force at this
            // scale.
            const QFontMetricsF metrics(h.item->palette().ruler_font);
            const int64_t spans[] = {16, 40, 300, 5000, RATE, 60 * RATE, FRAMES};
            for (const int64_t span : spans) {
                // Each view ends at the file's end, where sample positions have eight digits and
                // labels are about as wide as this file can make them.
                doc.set_view(FRAMES - span, FRAMES);
                const auto labels = h.item->ruler_marks().labels;
                ASSERT_GE(labels.size(), 1u) << mode << " " << scale << " " << span;
                for (size_t k = 0; k < labels.size(); ++k) {
                    const auto& label = labels[k];
                    // A label with an empty box has no extent to compare, so it is left out both
                    // here and as a right-hand neighbour.
                    if (label.box.isEmpty()) continue;
                    const double text_right = label.box.left() + metrics.horizontalAdvance(label.text);
                    // A box that comes within 2 units of the plot's right edge may be narrower
                    // than its text. The 1e-9 absorbs floating-point error.
                    const bool at_edge = label.box.right() >= h.item->draw_rect().right() - 2.0 - 1e-9;
                    if (!at_edge) {
                        EXPECT_GE(label.box.right(), text_right - 1e-9) << label.text.toStdString();
                    }
                    if (k + 1 < labels.size() && !labels[k + 1].box.isEmpty()) {
                        // The measured end of the text is compared, not the end of its box, so a
                        // box cut too short cannot hide an overlap.
                        EXPECT_LT(text_right, labels[k + 1].box.left())
                            << mode << " scale " << scale << " span " << span << ": " << label.text.toStdString()
                            << " runs into " << labels[k + 1].text.toStdString();
                        ++checked;
                    }
                }
            }
        }
    }
    // Keeps the test from passing on nothing: across the 42 views, more than 20 neighbouring pairs
    // must really have been compared.
    EXPECT_GT(checked, 20);
    h.item->set_document(nullptr);
}

TEST_F(WaveformPaintTest, TheScanTextLiesOverThePicture) {
    WaveDocumentPtr doc = make_wav_document(dir, "scan.wav", 4800, 1);
    h.item->set_document(doc.get());
    const QImage plain = grab(h.item);
    h.item->set_scan_text(QStringLiteral("Scanning\u2026 42%"));
    const QImage scanning = grab(h.item);
    EXPECT_NE(plain, scanning);
    // Clearing the text must bring back exactly the earlier picture, so the text leaves nothing
    // behind.
    h.item->set_scan_text(std::nullopt);
    EXPECT_EQ(grab(h.item), plain);
}

// ---- the raster cache ----

TEST_F(WaveformPaintTest, TheRasterIsKeyedOnVersionViewSizeDeviceScaleAndPalette) {
    WaveDocumentPtr doc = make_wav_document(dir, "key.wav", 48000, 2, 48000, square(100));
    h.item->set_document(doc.get());
    // Attaching a document renders nothing by itself. The raster and its key come into being with
    // the first paint.
    EXPECT_FALSE(h.item->raster_key());
    grab(h.item);
    // A copy, so that later changes in the item can be compared with it.
    const std::optional<RasterKey> key = h.item->raster_key();
    ASSERT_TRUE(key);
    // The key is rebuilt from the document's and item's present state, with the harness's 708 by
    // 210 size and the default grab's device scale of 1.
    EXPECT_EQ(*key, make_raster_key(doc->version(), doc->view(), peak_coverage(*doc->content()), 708, 210, 1.0,
                                   h.item->palette_epoch()));

    // Live layers keep the raster.
    doc->set_cursor(500);
    doc->set_selection(10, 20);
    doc->set_markers({{30, "m"}});
    doc->set_loops({{40, 90}});
    h.item->set_playhead(77);
    h.item->set_drop_preview(5, 10);
    // No paint lies between the setters and this check, so an equal key means that none of them
    // dropped the raster.
    EXPECT_EQ(h.item->raster_key(), key);

    // A higher device scale renders anew, at its own key.
    grab(h.item, 2.0);
    EXPECT_DOUBLE_EQ(h.item->raster_key()->device_scale, 2.0);

    // Events and setters that change the picture drop it.
    struct Drop {
        const char* what;
        // Runs on the state the earlier entries left, as document and item are not reset between
        // them.
        std::function<void()> act;
    };
    // Setting the document that is already attached counts as a change too and drops the raster.
    const Drop drops[] = {
        {"view", [&] { doc->set_view(0, 1000); }},
        {"data", [&] { doc->set_content(doc->content()->with_gain(0, 10, 0.5)); }},
        {"size", [&] { h.item->set_size(700, 200); }},
        {"chrome scale", [&] { h.item->set_chrome_scale(1.3); }},
        {"document", [&] { h.item->set_document(doc.get()); }},
        {"invalidate", [&] { h.item->_invalidate_raster(); }},
    };
    for (const Drop& d : drops) {
        // The previous entry has just removed the raster, so a paint must restore it before the
        // next removal can be observed.
        grab(h.item);
        ASSERT_TRUE(h.item->raster_key()) << d.what;
        d.act();
        EXPECT_FALSE(h.item->raster_key()) << d.what;
    }
}

// Repaints are counted by the scene's change reports: each setter's call is followed by
// the events that deliver them, and a real change at the end shows they still arrive.
TEST_F(WaveformPaintTest, SetterRepaintsHappenOnlyOnAChange) {
    WaveDocumentPtr doc = make_wav_document(dir, "same.wav", 4800, 1);
    h.item->set_document(doc.get());
    grab(h.item);
    // Taken after a paint and compared at the end, to show that none of these setters touches the
    // raster, not even the time mode.
    const auto key = h.item->raster_key();
    QSignalSpy repaints(&h.scene, &QGraphicsScene::changed);
    const auto repaints_after = [&](const std::function<void()>& act) {
        // Reports still queued from earlier work are delivered and discarded first, so the count
        // covers the action alone. The scene gathers updates and emits its signal from the event
        // loop, so without the second round the count would stay 0.
        QCoreApplication::processEvents();
        repaints.clear();
        act();
        QCoreApplication::processEvents();
        return repaints.count();
    };
    // A pair of calls: the first must change the item's state and the second must leave it as it
    // is.
    struct Case {
        const char* what;
        std::function<void()> first;
        std::function<void()> again;
    };
    // The order matters: "drop preview cleared" needs the preview set by the entry before it, or
    // clearing would be no change. Its two calls differ in length, 9 and 3, yet count as equal
    // because without a start the length means nothing.
    const Case cases[] = {
        {"playhead", [&] { h.item->set_playhead(10); }, [&] { h.item->set_playhead(10); }},
        {"drop preview", [&] { h.item->set_drop_preview(5, 9); }, [&] { h.item->set_drop_preview(5, 9); }},
        {"drop preview cleared", [&] { h.item->set_drop_preview(std::nullopt, 9); },
         [&] { h.item->set_drop_preview(std::nullopt, 3); }},
        {"scan text", [&] { h.item->set_scan_text(QStringLiteral("Scanning\u2026 5%")); },
         [&] { h.item->set_scan_text(QStringLiteral("Scanning\u2026 5%")); }},
        {"time mode", [&] { h.item->set_time_mode(QStringLiteral("samples")); },
         [&] { h.item->set_time_mode(QStringLiteral("samples")); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repaints_after(c.first), 1) << c.what;
        EXPECT_EQ(repaints_after(c.again), 0) << c.what;
    }
    EXPECT_EQ(h.item->playhead(), 10);
    EXPECT_EQ(h.item->drop_preview(), std::nullopt);
    EXPECT_EQ(repaints_after([&] { h.item->set_playhead(11); }), 1);  // reports still arrive
    EXPECT_EQ(h.item->raster_key(), key);
}

}  // namespace
}  // namespace waveform_test

namespace waveform_test {
namespace {

// The columns written straight into the raster look exactly like a painter's batch of
// flat-capped vertical lines at i + 0.5 over the dashed centre lines, at the themed line
// width times the device scale.
TEST(WaveformColumns, TheDirectColumnFillMatchesPaintedLines) {
    QTemporaryDir dir;
    // A sine whose amplitude climbs from 0.3 to just under 0.9 every 9000 frames and then falls
    // back, at double the frequency on channel 1. Neighbouring columns thus get different heights,
    // with sudden steps among them.
    WaveDocumentPtr doc = make_wav_document(dir, "cols.wav", 96000, 2, 48000, [](int c, int64_t f) {
        return float(std::sin(double(f) * 0.0007 * (c + 1)) * (0.3 + 0.6 * double(f % 9000) / 9000.0));
    });
    struct Case {
        double device_scale;
        double line_width;
    };
    // The effective widths are 1, 4, 2 and 1.5 pixels. Widths above 1 make neighbouring columns
    // overlap, and 1.5 also leaves partly covered pixels at each side.
    for (const Case& k : {Case{1.0, 1.0}, Case{2.0, 2.0}, Case{1.0, 2.0}, Case{1.5, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "device scale " << k.device_scale << ", line width " << k.line_width);
        reset_themable_to_defaults();
        // A false result means the value was accepted. It is set before the palette is built and
        // the envelope rendered, so both calls come after the change.
        ASSERT_FALSE(set_themable(WF_LINE_WIDTH.id(), ThemableValue{QString(), k.line_width}));
        // The size is in device pixels, so the gap below is scaled but the size is not. At scale
        // 1.5 the gap is 3 and each lane (161 - 3) / 2 = 79 pixels.
        const QSize px(333, 161);
        const WaveformPalette palette = build_waveform_palette(1.0);
        const QImage got = render_envelope(*doc->content(), doc->view(), px, k.device_scale, palette);

        QImage want(px, QImage::Format_ARGB32_Premultiplied);
        want.fill(Qt::transparent);
        QPainter p(&want);
        p.setRenderHint(QPainter::Antialiasing, true);
        const double gap = 2.0 * k.device_scale, lane = (px.height() - gap) / 2.0, amp = lane * 0.5 * WF_AMP_SCALE;
        // The centre lines go down first, because the translucent envelope has to blend over them.
        p.setPen(palette.center_line);
        for (int c = 0; c < 2; ++c)
            p.drawLine(QLineF(0, c * (lane + gap) + lane / 2, px.width(), c * (lane + gap) + lane / 2));
        QPen pen = palette.envelope;
        // The width never falls below one pixel, whatever the theme and scale give.
        pen.setWidthF(std::max(1.0, k.line_width * k.device_scale));
        p.setPen(pen);
        // 96000 frames in 333 columns are about 288 frames each, so the column regime is the one
        // under test.
        const ColumnMinMax mm = doc->column_minmax(0, 96000, px.width());
        for (int c = 0; c < 2; ++c) {
            const double cy = c * (lane + gap) + lane / 2;
            std::vector<QLineF> lines;
            for (int i = 0; i < px.width(); ++i) {
                const double top = cy - mm.maxs.at(c, i) * amp;
                // The bottom is kept at least one pixel below the top. A column whose minimum
                // equals its maximum would otherwise be a line of no length, which flat caps leave
                // invisible.
                lines.emplace_back(i + 0.5, top, i + 0.5, std::max(cy - mm.mins.at(c, i) * amp, top + 1.0));
            }
            p.drawLines(lines.data(), int(lines.size()));
        }
        // Painting has to be finished before the image's pixels are read.
        p.end();
        int worst = 0;
        QPoint where;
        for (int y = 0; y < px.height(); ++y)
            for (int x = 0; x < px.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                // The largest difference in any one channel, alpha included, is what counts, so a
                // small area that is badly off cannot be averaged away.
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                if (d > worst) worst = d, where = QPoint(x, y);
            }
        // Up to 8 levels of 255 are allowed for rounding in blending and coverage. The worst
        // pixel's position and both its values go into the message.
        EXPECT_LE(worst, 8) << "at " << where.x() << ", " << where.y() << ": " << std::hex << got.pixel(where)
                            << " vs " << want.pixel(where);
    }
    // The themed values outlive this test's locals, so the defaults are restored for whatever runs
    // next in the same process.
    reset_themable_to_defaults();
}

}  // namespace
}  // namespace waveform_test
