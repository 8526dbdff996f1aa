// The budget the waveform rasters share: which holders it asks to release and when, and
// that a plot whose raster was released paints the same picture again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "waveform/raster_budget.h"
#include "waveform_fixture.h"

namespace {

using namespace pellisar;
using namespace waveform_test;

struct Holder {
    std::string name;
    std::vector<std::string>* released;
};

TEST(RasterBudget, ReleasesTheLeastRecentlyDrawnUntilTheRestFits) {
    struct Case {
        const char* what;
        int64_t limit;
        std::vector<std::pair<int, int64_t>> draws;  // holder index, bytes
        std::vector<std::string> released;
        int64_t held;
    };
    // In the third case 40 + 40 + 90 is 170. Releasing a leaves 130, still over 100, so b goes too
    // and 90 remain. In the fourth, the second draw of a makes b the oldest.
    const std::vector<Case> cases = {
        {"within the limit nothing goes", 100, {{0, 40}, {1, 40}, {2, 20}}, {}, 100},
        {"the oldest goes first", 100, {{0, 40}, {1, 40}, {2, 40}}, {"a"}, 80},
        {"as many as it takes", 100, {{0, 40}, {1, 40}, {2, 90}}, {"a", "b"}, 90},
        {"a redraw makes a holder the newest", 100, {{0, 40}, {1, 40}, {0, 40}, {2, 40}}, {"b"}, 80},
        {"a redraw at a new size counts the new size", 100, {{0, 40}, {1, 40}, {0, 10}}, {}, 50},
        {"the holder drawn last is kept even alone over the limit", 100, {{0, 40}, {1, 150}}, {"a"}, 150},
    };
    for (const Case& c : cases) {
        RasterBudget budget(c.limit);
        std::vector<std::string> released;
        // Filled in one go and never resized, because the budget keys and the callbacks hold
        // pointers to its elements.
        std::vector<Holder> holders = {{"a", &released}, {"b", &released}, {"c", &released}};
        for (const auto& [index, bytes] : c.draws) {
            Holder* holder = &holders[size_t(index)];
            // The callback only records the name. The budget takes the released bytes off its
            // total by itself, as the held count shows.
            budget.drawn(holder, bytes, [holder] { holder->released->push_back(holder->name); });
        }
        EXPECT_EQ(released, c.released) << c.what;
        EXPECT_EQ(budget.held_bytes(), c.held) << c.what;
    }
}

TEST(RasterBudget, AForgottenHolderIsNeverAskedAndFreesItsShare) {
    RasterBudget budget(100);
    std::vector<std::string> released;
    Holder a{"a", &released}, b{"b", &released}, c{"c", &released};
    budget.drawn(&a, 60, [&] { released.push_back(a.name); });
    budget.drawn(&b, 30, [&] { released.push_back(b.name); });
    budget.forget(&a);
    budget.forget(&a);  // twice is harmless
    EXPECT_EQ(budget.held_bytes(), 30);
    // With a still counted this would be 60 + 30 + 60 = 150 and force a release. Without it the
    // sum is 90 and fits.
    budget.drawn(&c, 60, [&] { released.push_back(c.name); });
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(budget.holders(), 2u);
}

TEST(RasterBudget, APlotWhoseRasterWasReleasedPaintsTheSamePictureAgain) {
    QTemporaryDir dir;
    const WaveDocumentPtr doc = make_wav_document(dir, "tone.wav", 48000, 2, 48000, square(4800));
    ItemHarness first{708, 210, 1};
    first.item->set_document(doc.get());
    // Painting is what builds the raster and enters it in the budget.
    const QImage before = grab(first.item);
    ASSERT_TRUE(first.item->raster_key());

    // Enough other plots drawn after it to push its raster out of the shared budget.
    const int64_t raster_bytes = RasterBudget::shared().held_bytes();
    ASSERT_GT(raster_bytes, 0);
    std::vector<std::unique_ptr<ItemHarness>> others;
    // Stops once the first plot has lost its raster. The running sum also ends the loop after
    // about a budget's worth of plots, so a budget that never releases fails the assertion below
    // and does not hang the test.
    for (int64_t held = 0; first.item->raster_key() && held <= RasterBudget::shared().limit_bytes(); held += raster_bytes) {
        others.push_back(std::make_unique<ItemHarness>(708, 210, 2 + int(others.size())));
        others.back()->item->set_document(doc.get());
        grab(others.back()->item);
    }
    ASSERT_FALSE(first.item->raster_key()) << "the budget never released the first plot's raster";
    EXPECT_LE(RasterBudget::shared().held_bytes(), RasterBudget::shared().limit_bytes());

    const QImage after = grab(first.item);
    EXPECT_TRUE(first.item->raster_key());
    // QImage compares the pixels, so the rebuilt raster must match exactly.
    EXPECT_EQ(after, before);
}

}  // namespace
