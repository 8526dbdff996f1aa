// The level meter: ballistics against an injected clock, latches, reset, clicks, layout
// and the colours it paints.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

#include "app_constants/app_constants.h"
#include "meter/level_meter.h"
#include "meter/meter_constants.h"
#include "meter/meter_layout.h"

namespace pellisar {
namespace {

constexpr double TICK = 0.033;

class MeterTest : public ::testing::Test {
protected:
    MeterTest() {
        reset_themable_to_defaults();
        meter.set_clock([this] { return now; });
    }
    ~MeterTest() override { restore_themable(saved); }

    // Silence fed every tick until `until` seconds.
    void feed_silence_until(double until) {
        while (now + TICK <= until + 1e-9) {
            now += TICK;
            meter.set_levels({0.0, 0.0}, {0.0, 0.0});
        }
    }

    ThemableValues saved = themable_values();
    double now = 1000.0;
    LevelMeter meter;
};

TEST(MeterDb, LinearToDecibelsWithTheFloor) {
    EXPECT_DOUBLE_EQ(_to_db(1.0), 0.0);
    EXPECT_NEAR(_to_db(0.5), -6.0206, 1e-4);
    EXPECT_DOUBLE_EQ(_to_db(1e-9), METER_MIN_DB);
    EXPECT_DOUBLE_EQ(_to_db(0.0), METER_MIN_DB);
    EXPECT_DOUBLE_EQ(_to_db(-0.5), METER_MIN_DB);
    EXPECT_DOUBLE_EQ(_to_db(std::nan("")), METER_MIN_DB);
    EXPECT_DOUBLE_EQ(_to_db(std::numeric_limits<double>::infinity()), METER_MIN_DB);
}

TEST_F(MeterTest, StartsSilentWithAtLeastOneChannel) {
    EXPECT_EQ(meter.channel_count(), 2);
    EXPECT_EQ(LevelMeter(0).channel_count(), 1);
    EXPECT_EQ(meter.height(), METER_H);
    EXPECT_EQ(meter.minimumWidth(), METER_MIN_W);
    EXPECT_FALSE(meter.clip_latched());
    EXPECT_EQ(meter.toolTip(),
              QString::fromUtf8("Output level \u2014 peak with RMS inside. Click to clear the clip indicator."));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(meter.channel(i).peak, METER_MIN_DB);
        EXPECT_EQ(meter.channel(i).maximum, METER_MIN_DB);
    }
}

// After one full-scale peak and silence every 33 ms: the bar falls 20 dB in 1.7 s, the
// hold line waits 1.2 s and then falls 6 dB a second.
TEST_F(MeterTest, PeakFallsTimedAndHoldWaitsThenFalls) {
    meter.set_levels({1.0, 1.0}, {0.5, 0.5});
    const double start = now;
    feed_silence_until(start + 1.0);
    EXPECT_NEAR(meter.channel(0).peak, -METER_FALL_DB_PER_SEC * (now - start), 1e-9);
    EXPECT_NEAR(meter.channel(0).peak, -11.8, 0.3);
    EXPECT_NEAR(meter.channel(0).rms, -6.02 - 11.8, 0.3);  // the same rate as the peak
    feed_silence_until(start + 1.19);
    EXPECT_EQ(meter.channel(0).hold, 0.0);
    feed_silence_until(start + 2.2);
    EXPECT_NEAR(meter.channel(0).hold, -6.0, 0.3);
    EXPECT_EQ(meter.channel(0).maximum, 0.0);
    // Silence reads as the floor, so that is where the bars come to rest.
    feed_silence_until(start + 12.0);
    EXPECT_EQ(meter.channel(0).peak, METER_MIN_DB);
    EXPECT_EQ(meter.channel(0).hold, METER_MIN_DB);
}

// The fall depends on the time between updates, not on how many arrive.
TEST_F(MeterTest, FallIsTheSameHoweverOftenLevelsArrive) {
    LevelMeter sparse;
    sparse.set_clock([this] { return now; });
    meter.set_levels({1.0}, {1.0});
    sparse.set_levels({1.0}, {1.0});
    const double start = now;
    feed_silence_until(start + 0.99);
    sparse.set_levels({0.0}, {0.0});
    EXPECT_NEAR(sparse.channel(0).peak, meter.channel(0).peak, 1e-9);
}

TEST_F(MeterTest, LouderPeakRaisesHoldAndRestartsItsTime) {
    meter.set_levels({0.5}, {0.1});
    now += 1.0;
    meter.set_levels({0.25}, {0.1});  // lower: the hold keeps -6 dB
    EXPECT_NEAR(meter.channel(0).hold, -6.02, 0.01);
    now += 0.1;
    meter.set_levels({1.0}, {0.1});  // higher: instant rise, hold and deadline follow
    EXPECT_DOUBLE_EQ(meter.channel(0).peak, 0.0);
    EXPECT_DOUBLE_EQ(meter.channel(0).hold, 0.0);
    EXPECT_DOUBLE_EQ(meter.channel(0).hold_deadline, now + METER_HOLD_SEC);
}

TEST_F(MeterTest, FirstUpdateAfterConstructionOrResetAppliesNoFall) {
    now += 500.0;
    meter.set_levels({0.0}, {0.0});
    EXPECT_EQ(meter.channel(0).peak, METER_MIN_DB);
    meter.set_levels({1.0}, {1.0});
    meter.reset();
    now += 500.0;
    meter.set_levels({0.0}, {0.0});
    EXPECT_EQ(meter.channel(0).peak, METER_MIN_DB);
    EXPECT_EQ(meter.channel(0).hold, METER_MIN_DB);
    now -= 5.0;  // a clock stepping back counts as no time
    meter.set_levels({0.0}, {0.0});
    EXPECT_EQ(meter.channel(0).peak, METER_MIN_DB);
}

TEST_F(MeterTest, ClipLatchesAtMinusZeroPointOneDecibel) {
    const struct {
        double peak;
        bool latched;
    } cases[] = {{0.98, false}, {0.99, true}, {1.0, true}, {1.5, true}, {0.5, false}};
    for (const auto& c : cases) {
        LevelMeter fresh;
        fresh.set_levels({c.peak}, {0.0});
        EXPECT_EQ(fresh.clip_latched(), c.latched) << c.peak;
    }
    meter.set_levels({0.0, 0.99}, {0.0, 0.0});  // any channel latches the one light
    EXPECT_TRUE(meter.clip_latched());
    meter.set_levels({0.0, 0.0}, {0.0, 0.0});
    EXPECT_TRUE(meter.clip_latched());  // latched, not live
}

TEST_F(MeterTest, ResetSilencesBarsButKeepsClipAndMaxima) {
    meter.set_levels({1.2, 0.5}, {0.5, 0.25});
    meter.reset();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(meter.channel(i).peak, METER_MIN_DB);
        EXPECT_EQ(meter.channel(i).rms, METER_MIN_DB);
        EXPECT_EQ(meter.channel(i).hold, METER_MIN_DB);
        EXPECT_EQ(meter.channel(i).hold_deadline, 0.0);
    }
    EXPECT_TRUE(meter.clip_latched());
    EXPECT_EQ(meter_readout_text(meter.channel(0).maximum), QStringLiteral("+1.6"));
    EXPECT_EQ(meter_readout_text(meter.channel(1).maximum), QStringLiteral("-6.0"));
}

TEST_F(MeterTest, LeftClickClearsClipAndMaximaOtherButtonsDoNot) {
    meter.resize(300, METER_H);
    meter.set_levels({1.0, 0.5}, {0.5, 0.25});
    QTest::mouseClick(&meter, Qt::RightButton, {}, QPoint(50, 10));
    EXPECT_TRUE(meter.clip_latched());
    EXPECT_EQ(meter.channel(0).maximum, 0.0);
    QTest::mouseClick(&meter, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_FALSE(meter.clip_latched());
    EXPECT_EQ(meter_readout_text(meter.channel(0).maximum), QString::fromUtf8("\u2014"));
    EXPECT_EQ(meter_readout_text(meter.channel(1).maximum), QString::fromUtf8("\u2014"));
    EXPECT_DOUBLE_EQ(meter.channel(0).peak, 0.0);  // the bars are not what a click clears
}

TEST_F(MeterTest, ChannelsBeyondTheListsAreSilentAndExtraEntriesIgnored) {
    meter.set_levels({0.5}, {0.25});
    EXPECT_NEAR(meter.channel(0).peak, -6.02, 0.01);
    EXPECT_EQ(meter.channel(1).peak, METER_MIN_DB);
    EXPECT_EQ(meter.channel(1).rms, METER_MIN_DB);
    meter.set_levels({0.5, 0.5, 1.0}, {0.25, 0.25, 1.0});  // a third channel it does not have
    EXPECT_FALSE(meter.clip_latched());
    meter.set_levels({0.5, 0.5}, {});  // RMS missing: the floor
    EXPECT_NEAR(meter.channel(1).rms, -12.04, 0.01);  // what was there, with no time passed
}

TEST(MeterReadout, SignedOneDecimalOrADash) {
    EXPECT_EQ(meter_readout_text(-60.0), QString::fromUtf8("\u2014"));
    EXPECT_EQ(meter_readout_text(-75.0), QString::fromUtf8("\u2014"));
    EXPECT_EQ(meter_readout_text(0.0), QStringLiteral("+0.0"));
    EXPECT_EQ(meter_readout_text(-3.24), QStringLiteral("-3.2"));
    EXPECT_EQ(meter_readout_text(_to_db(1.189)), QStringLiteral("+1.5"));
}

TEST(MeterLayout, ColumnsFromTheRightAndTheBarAreaTheRest) {
    const MeterGeometry g = meter_geometry(QSize(200, 26));
    EXPECT_EQ(g.frame, QRectF(0.5, 0.5, 199, 25));
    EXPECT_EQ(g.readout, QRectF(159.5, 1.5, 39, 23));
    EXPECT_EQ(g.clip, QRectF(149.5, 1.5, 9, 23));
    EXPECT_EQ(g.bars, QRectF(1.5, 1.5, 147, 23));
    EXPECT_DOUBLE_EQ(meter_x(g.bars, -60), 1.5);
    EXPECT_DOUBLE_EQ(meter_x(g.bars, -90), 1.5);
    EXPECT_DOUBLE_EQ(meter_x(g.bars, 0), 148.5);
    EXPECT_DOUBLE_EQ(meter_x(g.bars, 6), 148.5);
    EXPECT_EQ(meter_geometry(QSize(20, 26)).bars.width(), 1.0);
}

TEST(MeterLayout, ScaleLabelsLeaveOutWhatWouldCrowd) {
    auto dbs = [](double width) {
        std::vector<double> out;
        for (const ScaleLabel& label : meter_scale_labels(QRectF(1.5, 1.5, width, 23))) out.push_back(label.db);
        return out;
    };
    EXPECT_TRUE(dbs(149).empty());
    EXPECT_EQ(dbs(150), (std::vector<double>{-48, -36, -24, -12}));
    EXPECT_EQ(dbs(219), (std::vector<double>{-48, -36, -24, -12}));
    EXPECT_EQ(dbs(220), (std::vector<double>{-48, -36, -24, -12, -6}));
}

// A 200-pixel meter (bar area 1.5..148.5, no scale labels): row 0 with a -20 dB peak and a
// -40 dB RMS, row 1 silent, clip latched by a second update.
TEST_F(MeterTest, PaintsBarsClipAndBackgroundInThePaletteColours) {
    meter.resize(200, METER_H);
    meter.set_levels({0.1}, {0.01});
    const auto rgb = [](const ColorEntry& entry) { return entry.color().rgb(); };
    QImage image = meter.grab().toImage();
    EXPECT_EQ(image.pixelColor(40, 6).rgb(), rgb(COLOR_METER_RMS));    // inside the RMS bar
    EXPECT_EQ(image.pixelColor(40, 2).rgb(), rgb(COLOR_METER_PEAK));   // above it, the peak bar
    EXPECT_EQ(image.pixelColor(75, 6).rgb(), rgb(COLOR_METER_PEAK));   // past the RMS
    EXPECT_EQ(image.pixelColor(110, 6).rgb(), rgb(COLOR_BG_DEEP));     // past the peak
    EXPECT_EQ(image.pixelColor(40, 18).rgb(), rgb(COLOR_BG_DEEP));     // the silent row
    EXPECT_EQ(image.pixelColor(0, 12).rgb(), rgb(COLOR_BORDER_IDLE));  // the frame
    EXPECT_EQ(image.pixelColor(153, 12).rgb(), rgb(COLOR_BG_DARK));    // unlit clip cell
    const bool hold_drawn = image.pixelColor(99, 6).rgb() == rgb(COLOR_METER_HOLD) ||
                            image.pixelColor(100, 6).rgb() == rgb(COLOR_METER_HOLD);
    EXPECT_TRUE(hold_drawn);

    meter.set_levels({1.0}, {0.01});
    image = meter.grab().toImage();
    EXPECT_EQ(image.pixelColor(153, 12).rgb(), rgb(COLOR_METER_CLIP));
    // A re-theme reaches the bars once the palette is rebuilt.
    ASSERT_FALSE(set_themable(COLOR_METER_PEAK.id(), {QStringLiteral("#112233"), 0.0}).has_value());
    meter._apply_theme();
    EXPECT_EQ(meter.grab().toImage().pixelColor(75, 2).rgb(), QColor(0x11, 0x22, 0x33).rgb());
}

}  // namespace
}  // namespace pellisar
