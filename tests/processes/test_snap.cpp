// The zero-crossing snap handed to every waveform item: off, on, at the file's ends, in
// digital silence, and for a node that has gone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "commands/snap.h"
#include "fake_command_host.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"

namespace {

using namespace pellisar;
using commands_test::FakeHost;

// A mono sawtooth of period 2000 rising through zero at 1000 + 2000·k and falling
// through it at 2000·k; silence from `silent_from` on.
WaveDocumentPtr sawtooth(int64_t frames, int64_t silent_from) {
    Block samples = Block::zeros(1, frames);
    for (int64_t f = 0; f < std::min(frames, silent_from); ++f)
        samples.row(0)[f] = static_cast<float>(static_cast<double>(f % 2000) - 999.5) / 1000.0f;
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(samples));
    return std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), 48000);
}

TEST(ZeroCrossingSnap, MovesAFrameToTheNearestCrossingOnlyWhileSnappingIsOn) {
    FakeHost host;
    host.nodes[1] = CommandNode{1, sawtooth(20000, 16000), QStringLiteral("saw.wav"), 0};
    bool on = false;
    const SnapFn snap = make_snap_fn(host, 1, [&on] { return on; });
    EXPECT_EQ(snap(1200), 1200);
    on = true;
    struct Case {
        int64_t frame, snapped;
    };
    for (const Case c : {Case{1200, 1000}, Case{3050, 3000}, Case{1700, 2000}, Case{-50, 0}, Case{25000, 20000},
                         Case{0, 0}, Case{18000, 18000} /* digital silence: every frame is a crossing */}) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(snap(c.frame), c.snapped);
    }
    host.nodes.clear();
    EXPECT_EQ(snap(1200), 1200);  // the node has gone
}

// The window is all that is read, so a frame with no crossing within it stays put on
// any length.
TEST(ZeroCrossingSnap, LooksNoFurtherThanItsWindow) {
    FakeHost host;
    Block samples = Block::zeros(1, 50000);
    for (int64_t f = 0; f < 50000; ++f) samples.row(0)[f] = f < 25000 ? -0.5f : 0.5f;
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(samples));
    host.nodes[1] = CommandNode{1, std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), 48000),
                                QStringLiteral("step.wav"), 0};
    const SnapFn snap = make_snap_fn(host, 1, [] { return true; });
    EXPECT_EQ(snap(25000 - 4096), 25000);
    EXPECT_EQ(snap(25000 - 4098), 25000 - 4098);
}

}  // namespace
