// Node work handed out a share per event-loop turn: order, the per-turn count and time
// budget, the cap of pieces in view, windows ahead of results, what runs at once, and what
// is left when a piece posts more or throws.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/turn_pacer.h"

namespace pellisar {
namespace {

using Lane = TurnPacer::Lane;
using std::chrono::milliseconds;

// One turn of the event loop: the pacer's timer fires once in it at most.
void next_turn() { QCoreApplication::processEvents(); }

TurnPacer::Budget results_only(int per_turn) { return TurnPacer::Budget{1, per_turn, milliseconds(0)}; }

// A clock the pieces move forward by what they "cost".
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    TurnPacer::Clock fn() {
        return [this] { return now; };
    }
    void spend(milliseconds ms) { now += ms; }
};

TEST(TurnPacer, DeliversInOrderAtMostTheBudgetPerTurn) {
    TurnPacer pacer(results_only(4));
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) pacer.post(Lane::results, [&seen, i] { seen.push_back(i); });
    EXPECT_TRUE(seen.empty()) << "nothing runs inside post";

    const std::vector<size_t> after_each_turn = {4, 8, 10, 10};
    for (size_t expected : after_each_turn) {
        next_turn();
        EXPECT_EQ(seen.size(), expected);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(pacer.pending(Lane::results), 0u);
}

TEST(TurnPacer, AResultPostedDuringATurnWaitsBehindTheOthers) {
    TurnPacer pacer(results_only(2));
    std::vector<int> seen;
    pacer.post(Lane::results, [&] {
        seen.push_back(1);
        pacer.post(Lane::results, [&] { seen.push_back(3); });
    });
    pacer.post(Lane::results, [&] { seen.push_back(2); });
    next_turn();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    next_turn();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(TurnPacer, AThrowingResultLeavesTheRestForTheNextTurn) {
    TurnPacer pacer(results_only(3));
    std::vector<int> seen;
    pacer.post(Lane::results, [&] { seen.push_back(1); });
    pacer.post(Lane::results, [] { throw std::runtime_error("bad result"); });
    pacer.post(Lane::results, [&] { seen.push_back(3); });
    next_turn();  // the application's event hook reports the exception

    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(pacer.pending(Lane::results), 1u);
    next_turn();
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}

TEST(TurnPacer, ClearDropsWhatIsWaiting) {
    TurnPacer pacer(results_only(1));
    int runs = 0;
    for (int i = 0; i < 3; ++i) pacer.post(Lane::results, [&] { ++runs; });
    next_turn();
    pacer.clear();
    next_turn();
    next_turn();
    EXPECT_EQ(runs, 1);
    pacer.post(Lane::results, [&] { ++runs; });
    next_turn();
    EXPECT_EQ(runs, 2) << "a cleared pacer still delivers what comes later";
}

// Each piece costs `cost`; the turn runs at least `at_least` of them, then more while it
// has spent less than `budget`.
TEST(TurnPacer, ATurnRunsItsCountThenWhatFitsInItsTime) {
    struct Case {
        std::string what;
        int at_least;
        int budget_ms;
        int cost_ms;
        std::vector<size_t> after_each_turn;  // of 10 pieces
    };
    const std::vector<Case> cases = {
        {"the budget is spent by the third piece", 1, 8, 3, {3, 6, 9, 10}},
        {"the count outlasts the budget", 4, 8, 10, {4, 8, 10}},
        {"cheap pieces all fit", 1, 8, 0, {10}},
        {"a zero budget is the count alone", 2, 0, 0, {2, 4, 6, 8, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Lane lane : {Lane::windows, Lane::results}) {
            FakeClock clock;
            TurnPacer pacer(TurnPacer::Budget{c.at_least, c.at_least, milliseconds(c.budget_ms)}, nullptr, clock.fn());
            size_t ran = 0;
            for (int i = 0; i < 10; ++i) {
                pacer.post(lane, [&] {
                    ++ran;
                    clock.spend(milliseconds(c.cost_ms));
                });
            }
            for (size_t expected : c.after_each_turn) {
                next_turn();
                EXPECT_EQ(ran, expected) << (lane == Lane::windows ? "windows" : "results");
            }
        }
    }
}

TEST(TurnPacer, ResultsStopAtTheirCapWhileWindowsGoOnByTime) {
    FakeClock clock;
    TurnPacer pacer(TurnPacer::Budget{1, 1, milliseconds(8), 3}, nullptr, clock.fn());
    size_t windows = 0;
    size_t results = 0;
    for (int i = 0; i < 5; ++i) pacer.post(Lane::windows, [&] { ++windows; });
    for (int i = 0; i < 7; ++i) pacer.post(Lane::results, [&] { ++results; });
    next_turn();
    EXPECT_EQ(windows, 5u) << "cheap windows all fit in the time";
    for (size_t expected : {3u, 6u, 7u}) {
        next_turn();
        EXPECT_EQ(results, expected);
    }
}

TEST(TurnPacer, AQueuedTurnStopsAtTheCapOfPiecesInView) {
    struct Case {
        std::string what;
        int at_least;
        int in_view_at_most;
        std::string pieces;                   // v: in view, o: out of view, in posting order
        std::vector<size_t> after_each_turn;  // pieces run so far
    };
    const std::vector<Case> cases = {
        {"out of view pieces pass the cap", 1, 2, "vovvovo", {3, 7}},
        {"the cap holds within the count", 3, 1, "vvvvv", {1, 2, 3, 4, 5}},
        {"the count's own pieces in view count toward the cap", 2, 2, "vvov", {3, 4}},
        {"no cap", 1, 0, "vvvvv", {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Lane lane : {Lane::windows, Lane::results}) {
            FakeClock clock;  // never moves: the time budget never ends a turn
            TurnPacer pacer(TurnPacer::Budget{c.at_least, c.at_least, milliseconds(8), 0, c.in_view_at_most}, nullptr,
                            clock.fn());
            std::string ran;
            for (const char kind : c.pieces) pacer.post(lane, [&ran, kind] { ran += kind; }, kind == 'v');
            for (size_t expected : c.after_each_turn) {
                next_turn();
                EXPECT_EQ(ran.size(), expected) << (lane == Lane::windows ? "windows" : "results");
            }
            EXPECT_EQ(ran, c.pieces) << "in their order";
        }
    }
}

// What a person drops opens at once up to the cap of windows in view; the rest of what
// shows follows a cap a turn, while what does not show still fills the count.
TEST(TurnPacer, ARunOrPostStopsAtTheCapInViewWithinItsCount) {
    FakeClock clock;
    TurnPacer pacer(TurnPacer::Budget{3, 1, milliseconds(8), 0, 1}, nullptr, clock.fn());
    std::vector<std::string> seen;
    pacer.run_or_post(Lane::windows, [&] { seen.push_back("first"); }, true);
    pacer.run_or_post(Lane::windows, [&] { seen.push_back("second in view"); }, true);
    pacer.run_or_post(Lane::windows, [&] { seen.push_back("out of view"); }, false);
    pacer.run_or_post(Lane::windows, [&] { seen.push_back("third in view"); }, true);
    EXPECT_EQ(seen, (std::vector<std::string>{"first"})) << "the cap, and then the order holds the rest";
    EXPECT_EQ(pacer.pending(Lane::windows), 3u);
    next_turn();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second in view", "out of view"}));
    next_turn();
    EXPECT_EQ(seen.back(), "third in view");
}

TEST(TurnPacer, ResultsWaitWhileWindowsAreStillToBeMade) {
    FakeClock clock;
    TurnPacer pacer(TurnPacer::Budget{2, 2, milliseconds(0)}, nullptr, clock.fn());
    std::vector<std::string> seen;
    pacer.post(Lane::results, [&] { seen.push_back("r1"); });
    for (int i = 1; i <= 3; ++i) pacer.post(Lane::windows, [&seen, i] { seen.push_back("w" + std::to_string(i)); });
    pacer.run_or_post(Lane::results, [&] { seen.push_back("r2"); });
    EXPECT_TRUE(seen.empty()) << "a result does not run ahead of the windows";

    next_turn();
    EXPECT_EQ(seen, (std::vector<std::string>{"w1", "w2"}));
    next_turn();
    EXPECT_EQ(seen, (std::vector<std::string>{"w1", "w2", "w3"})) << "no result in a turn that made a window";
    next_turn();
    EXPECT_EQ(seen, (std::vector<std::string>{"w1", "w2", "w3", "r1", "r2"})) << "the results in their order";
}

TEST(TurnPacer, RunOrPostRunsAtOnceUntilTheTurnsShareIsSpentThenKeepsOrder) {
    FakeClock clock;
    TurnPacer pacer(TurnPacer::Budget{2, 1, milliseconds(8)}, nullptr, clock.fn());
    std::vector<int> seen;
    const auto piece = [&](int i) {
        return [&seen, &clock, i] {
            seen.push_back(i);
            clock.spend(milliseconds(5));
        };
    };
    for (int i = 0; i < 5; ++i) pacer.run_or_post(Lane::windows, piece(i));
    // Two by count (10 ms spent by then), the rest waits.
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(pacer.pending(Lane::windows), 3u);

    pacer.run_or_post(Lane::windows, piece(5));
    EXPECT_EQ(seen.size(), 2u) << "behind what waits, even with time to spare";
    next_turn();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    next_turn();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    next_turn();  // the loop turns with nothing waiting: the next piece has a fresh share
    pacer.run_or_post(Lane::windows, piece(6));
    EXPECT_EQ(seen.back(), 6);
    EXPECT_EQ(pacer.pending(Lane::windows), 0u);
}

TEST(TurnPacer, RunAllEmptiesOneLaneInOrderAndClearLeavesTheOther) {
    TurnPacer pacer(TurnPacer::Budget{1, 1, milliseconds(0)});
    std::vector<std::string> seen;
    for (const char* name : {"a", "b", "c"}) pacer.post(Lane::windows, [&seen, name] { seen.push_back(name); });
    pacer.post(Lane::results, [&] { seen.push_back("result"); });

    pacer.run_all(Lane::windows);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(pacer.pending(Lane::results), 1u);

    pacer.post(Lane::windows, [&] { seen.push_back("dropped"); });
    pacer.clear(Lane::windows);
    next_turn();
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "result"}));
}

}  // namespace
}  // namespace pellisar
