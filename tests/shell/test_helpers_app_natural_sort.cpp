// Natural sort keys: numbers by value, text without regard to case, stable for ties.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers_app/natural_sort.h"

namespace {

// Sorts lists of names with natural_less and compares them with the order a person would expect.
// naturally_sorted works on its own copy and uses a stable sort, so names with equal keys keep
// their input order, which the case about ties relies on. A table of SortCase values drives
// NaturalSortTest, and a last test compares the keys directly.
std::vector<std::string> naturally_sorted(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return pellisar::natural_less(a, b); });
    return names;
}

struct SortCase {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> sorted;
};

class NaturalSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(NaturalSortTest, SortsAsPeopleExpect) { EXPECT_EQ(naturally_sorted(GetParam().input), GetParam().sorted); }

// In the ties case a1, a01 and A1 share one key, so the input order must come back. The very long
// numbers would sort the other way round as text, since 1 comes before 9. The accented names
// differ only in case before the number, so 1 and 2 decide.
INSTANTIATE_TEST_SUITE_P(
    Names, NaturalSortTest,
    ::testing::Values(
        SortCase{"NumbersByValueTextWithoutCase", {"Kick10", "kick2", "Kick1"}, {"Kick1", "kick2", "Kick10"}},
        SortCase{"EqualKeysKeepTheirOrder", {"a1", "a01", "A1"}, {"a1", "a01", "A1"}},
        SortCase{"ShorterKeyFirst", {"Snare 2 b", "Snare", "Snare 2"}, {"Snare", "Snare 2", "Snare 2 b"}},
        SortCase{"LeadingNumbers", {"10 Pads", "9 Leads", "Bass"}, {"9 Leads", "10 Pads", "Bass"}},
        SortCase{"NumbersBeyondSixtyFourBits",
                 {"take 100000000000000000000001", "take 99999999999999999999999", "take 2"},
                 {"take 2", "take 99999999999999999999999", "take 100000000000000000000001"}},
        SortCase{"CaseFoldingBeyondAscii", {"\xc3\x89t\xc3\xa9 2", "\xc3\xa9t\xc3\xa9 1"},
                 {"\xc3\xa9t\xc3\xa9 1", "\xc3\x89t\xc3\xa9 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NaturalSortKeyTest, KeysOfTheSameNameUpToCaseAndZerosAreEqual) {
    EXPECT_EQ(pellisar::natural_sort_key("Loop007.wav"), pellisar::natural_sort_key("loop7.WAV"));
    // Zeros and case are ignored, but a trailing space still makes a different key.
    EXPECT_NE(pellisar::natural_sort_key("loop7"), pellisar::natural_sort_key("loop7 "));
}

}  // namespace
