// Recent lists: newest first, no duplicates, capped, the given list untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers_app/recent_list.h"

using pellisar::add_recent;

namespace {

TEST(AddRecentTest, APathAlreadyListedMovesToTheFrontOnce) {
    const std::vector<std::string> recent = {"/a.wav", "/b.wav", "/c.wav"};
    EXPECT_EQ(add_recent(recent, "/b.wav"), (std::vector<std::string>{"/b.wav", "/a.wav", "/c.wav"}));
    // The result is a new list, so callers must store what is returned.
    EXPECT_EQ(recent, (std::vector<std::string>{"/a.wav", "/b.wav", "/c.wav"}));
}

TEST(AddRecentTest, TheEleventhDistinctPathDropsTheOldest) {
    std::vector<std::string> recent;
    // Eleven additions meet a default cap of 10: take0, the first one added, falls off the end and
    // take1 becomes the last.
    for (int i = 0; i < 11; ++i) recent = add_recent(recent, "/take" + std::to_string(i) + ".wav");
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), "/take10.wav");
    EXPECT_EQ(recent.back(), "/take1.wav");
}

TEST(AddRecentTest, ComparesExactTextsAndHonoursTheCap) {
    EXPECT_EQ(add_recent({"/A.wav"}, "/a.wav"), (std::vector<std::string>{"/a.wav", "/A.wav"}));
    // With a cap of 2 the new path takes the first place and only "/x" still fits; a cap of 0
    // drops even the new path.
    EXPECT_EQ(add_recent({"/x", "/y", "/z"}, "/w", 2), (std::vector<std::string>{"/w", "/x"}));
    EXPECT_TRUE(add_recent({"/x"}, "/w", 0).empty());
}

}  // namespace
