#pragma once
// How dead scratch goes, for tests that run a history both ways: copied away, where the
// file system has no holes, or freed in place, whole blocks at a time, where it has.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sample_store/scratch_usage.h"
#include "scratch_on_disk.h"

namespace scratch_reclaim {

enum class Reclaim { by_copy, in_place };

// "Reclaimed {mb} MB of scratch." for `bytes`.
inline std::string reclaimed_line(int64_t bytes) {
    char mb[64];
    std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(bytes) / 1e6);
    return std::string("Reclaimed ") + mb + " MB of scratch.";
}

// The bytes a reclaim gave back, against the `dead` bytes there were: all of them by a
// copy; in place, the whole blocks among them (the blocks at the two ends of a dead
// range may hold live frames too). The bytes held afterwards are the live ones, plus
// those partly live blocks in place.
inline void expect_reclaimed(Reclaim how, int64_t reclaimed, int64_t dead, const pellisar::ScratchUsage& after) {
    if (how == Reclaim::by_copy) {
        EXPECT_EQ(reclaimed, dead);
        EXPECT_EQ(after, (pellisar::ScratchUsage{after.live, after.live}));
        return;
    }
    const int64_t block = ScratchFolder::block_bytes();
    EXPECT_EQ(reclaimed % block, 0);
    EXPECT_LE(reclaimed, dead);
    EXPECT_GT(reclaimed, dead - 2 * block);
    EXPECT_LT(after.total - after.live, 2 * block);
}

}  // namespace scratch_reclaim
