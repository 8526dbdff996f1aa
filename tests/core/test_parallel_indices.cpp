/*
 * Checks that for_each_index_in_parallel runs its callback exactly once for each index below the
 * count, and that an exception thrown by one call reaches the caller only after every started call
 * has ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/parallel_channels.h"

namespace pellisar {
namespace {

TEST(ForEachIndexInParallel, CallsEveryIndexOnce) {
    for (const int64_t count : {0, 1, 3, 1000}) {
        // Atomic counters, since calls for different indices may run on different threads; a count
        // of 0 leaves the vector empty.
        std::vector<std::atomic<int>> calls(static_cast<size_t>(count));
        for_each_index_in_parallel(count, [&](int64_t i) { ++calls[static_cast<size_t>(i)]; });
        for (int64_t i = 0; i < count; ++i) EXPECT_EQ(calls[static_cast<size_t>(i)].load(), 1) << count << " " << i;
    }
}

TEST(ForEachIndexInParallel, AFailureIsRethrownOnceEveryCallHasEnded) {
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    EXPECT_THROW(for_each_index_in_parallel(200,
                                            [&](int64_t i) {
                                                ++started;
                                                if (i == 7) {
                                                    // The throw skips the increment at the end, so
                                                    // without this one started would exceed ended by
                                                    // one.
                                                    ++ended;
                                                    throw std::runtime_error("index 7");
                                                }
                                                // Slow calls: one still running when the failure is
                                                // rethrown would not have ended yet.
                                                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                                ++ended;
                                            }),
                 std::runtime_error);
    // Compared with each other, not with 200, so the test accepts indices left unstarted after the
    // failure.
    EXPECT_EQ(started.load(), ended.load());
}

}  // namespace
}  // namespace pellisar
