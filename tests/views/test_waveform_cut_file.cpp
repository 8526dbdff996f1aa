// The waveform item over a file that another program cut short after its overview was
// scanned: once the cut is noticed, the overview drawn at the same view is drawn again,
// with silence past the cut, not from the picture cached before it.
#include "waveform_fixture.h"

#include <unistd.h>

#include "sample_store/file_store.h"

namespace waveform_test {
namespace {

constexpr int64_t FRAMES = 400000;
constexpr int64_t HELD = FRAMES / 2;

class WaveformCutFileTest : public SquareWaveItemTest {
protected:
    void SetUp() override {
        open_square_wave("cut.wav", FRAMES, true);
        h.item->set_document(doc.get());
        store = std::dynamic_pointer_cast<const FileStore>(doc->content()->segments()->front().store);
        ASSERT_NE(store, nullptr);
    }

    std::shared_ptr<const FileStore> store;
};

TEST_F(WaveformCutFileTest, TheOverviewIsDrawnAgainWithSilencePastTheCutOnceItIsNoticed) {
    ASSERT_FALSE(doc->is_scanning());
    QImage img = grab(h.item);
    ASSERT_TRUE(envelope_at(img, FRAMES - FRAMES / 10));
    const std::string path = store->path().string();
    ASSERT_EQ(::truncate(path.c_str(), store->data_offset() + HELD * 4), 0);
    // What the sample zoom or playback does past the cut: the read comes short.
    ASSERT_LT(store->read(FRAMES - 100, 100).frames(), 100);

    img = grab(h.item);
    EXPECT_TRUE(envelope_at(img, FRAMES / 10));
    EXPECT_FALSE(envelope_at(img, FRAMES - FRAMES / 10)) << "the lost audio is still drawn";
    EXPECT_EQ(img, [&] {
        h.item->_invalidate_raster();
        return grab(h.item);
    }());  // the same picture a fresh render gives
}

}  // namespace
}  // namespace waveform_test
