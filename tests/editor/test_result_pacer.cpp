// Worker results handed out a few per event-loop turn: order, the per-turn budget, and
// what is left when a result posts more or throws.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>
#include <vector>

#include "main/result_pacer.h"

namespace pellisar {
namespace {

// One turn: the queued calls posted before it.
void next_turn() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

TEST(ResultPacer, DeliversInOrderAtMostTheBudgetPerTurn) {
    ResultPacer pacer(4);
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) pacer.post([&seen, i] { seen.push_back(i); });
    EXPECT_TRUE(seen.empty()) << "nothing runs inside post";

    const std::vector<size_t> after_each_turn = {4, 8, 10, 10};
    for (size_t expected : after_each_turn) {
        next_turn();
        EXPECT_EQ(seen.size(), expected);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(pacer.pending(), 0u);
}

TEST(ResultPacer, AResultPostedDuringATurnWaitsBehindTheOthers) {
    ResultPacer pacer(2);
    std::vector<int> seen;
    pacer.post([&] {
        seen.push_back(1);
        pacer.post([&] { seen.push_back(3); });
    });
    pacer.post([&] { seen.push_back(2); });
    next_turn();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    next_turn();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(ResultPacer, AThrowingResultLeavesTheRestForTheNextTurn) {
    ResultPacer pacer(3);
    std::vector<int> seen;
    pacer.post([&] { seen.push_back(1); });
    pacer.post([] { throw std::runtime_error("bad result"); });
    pacer.post([&] { seen.push_back(3); });
    next_turn();  // the application's event hook reports the exception

    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(pacer.pending(), 1u);
    next_turn();
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}

TEST(ResultPacer, ClearDropsWhatIsWaiting) {
    ResultPacer pacer(1);
    int runs = 0;
    for (int i = 0; i < 3; ++i) pacer.post([&] { ++runs; });
    next_turn();
    pacer.clear();
    next_turn();
    next_turn();
    EXPECT_EQ(runs, 1);
    pacer.post([&] { ++runs; });
    next_turn();
    EXPECT_EQ(runs, 2) << "a cleared pacer still delivers what comes later";
}

}  // namespace
}  // namespace pellisar
