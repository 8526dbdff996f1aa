// The waveform item over a store whose peak pyramid a scan is still filling: the
// covered part draws as an envelope and the rest as the flat centre line, the raster
// follows the scan's progress by itself (no one drops it from outside), and painting
// while the scan thread writes reads only published columns.
#include "waveform_fixture.h"

#include <atomic>
#include <thread>

#include "common/cancel_token.h"
#include "common/core_constants.h"

namespace waveform_test {
namespace {

// More than one scan chunk, so one chunk leaves the store partly scanned.
constexpr int64_t FRAMES = PYRAMID_BUILD_CHUNK_FRAMES + PYRAMID_BUILD_CHUNK_FRAMES / 2;

class WaveformScanTest : public SquareWaveItemTest {
protected:
    void SetUp() override {
        open_square_wave("long.wav", FRAMES, false);
        ASSERT_EQ(doc->scanning_stores().size(), 1u);
        store = doc->scanning_stores().front();
        h.item->set_document(doc.get());
    }

    std::shared_ptr<const Store> store;
};

TEST_F(WaveformScanTest, ThePictureFollowsTheScanWithoutBeingDroppedFromOutside) {
    CancelToken token;
    store->scan_pyramid(&token, [&](int64_t, int64_t) { token.cancel(); });  // one chunk
    ASSERT_TRUE(doc->is_scanning());
    QImage img = grab(h.item);
    EXPECT_TRUE(envelope_at(img, FRAMES / 10));
    EXPECT_FALSE(envelope_at(img, FRAMES - FRAMES / 10));  // not covered: the flat centre line
    const std::optional<RasterKey> partial = h.item->raster_key();
    ASSERT_TRUE(partial);
    grab(h.item);
    EXPECT_EQ(h.item->raster_key(), partial);  // nothing new published: the raster is reused

    ASSERT_TRUE(store->scan_pyramid());
    EXPECT_FALSE(doc->is_scanning());
    img = grab(h.item);
    EXPECT_TRUE(envelope_at(img, FRAMES - FRAMES / 10));  // the whole overview
    ASSERT_TRUE(h.item->raster_key());
    EXPECT_GT(h.item->raster_key()->peak_coverage, partial->peak_coverage);
    EXPECT_EQ(img, [&] {
        h.item->_invalidate_raster();
        return grab(h.item);
    }());  // the same picture a fresh render gives
}

// The scan thread fills the pyramid while the GUI thread reads columns and repaints:
// every column it sees is either not yet covered (0) or final (the wave's ±0.9), never
// a torn or unfilled value, and the covered part only grows.
TEST_F(WaveformScanTest, PaintingWhileTheScanRunsSeesOnlyFinishedColumns) {
    std::atomic<bool> done{false};
    std::thread scanner([&] {
        store->scan_pyramid();
        done.store(true, std::memory_order_release);
    });
    int64_t covered_columns = 0;
    int rounds = 0;
    bool torn = false;
    while (!torn && (!done.load(std::memory_order_acquire) || rounds == 0)) {
        const ColumnMinMax mm = doc->column_minmax(0, FRAMES, 1400);
        int64_t filled = 0;
        for (int64_t i = 0; i < mm.maxs.frames(); ++i) {
            const float hi = mm.maxs.at(0, i), lo = mm.mins.at(0, i);
            const bool empty = hi == 0.0f && lo == 0.0f;
            const bool final = hi == 0.9f && lo == -0.9f;
            if (!empty && !final) torn = true;
            if (final) filled = i + 1;
            else if (filled == i && !empty) torn = true;
        }
        EXPECT_GE(filled, covered_columns);
        covered_columns = std::max(covered_columns, filled);
        grab(h.item);
        ++rounds;
    }
    scanner.join();
    EXPECT_FALSE(torn);
    RecordProperty("rounds_while_scanning", rounds);
    const ColumnMinMax mm = doc->column_minmax(0, FRAMES, 1400);
    for (int64_t i = 0; i < mm.maxs.frames(); ++i) ASSERT_EQ(mm.maxs.at(0, i), 0.9f) << i;
    EXPECT_TRUE(envelope_at(grab(h.item), FRAMES - FRAMES / 10));
}

}  // namespace
}  // namespace waveform_test
