// A stored value read as a flag, whatever kind it was stored as.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/setting_truth.h"

using Json = nlohmann::ordered_json;

TEST(SettingTruth, StoredValuesOfAnotherKindCountByTheirTruth) {
    const std::vector<std::pair<Json, bool>> cases = {
        {true, true}, {false, false}, {1, true},          {0, false},          {0.5, true},
        {"", false},  {"x", true},    {Json::array(), false}, {Json{1}, true}, {nullptr, false}};
    for (const auto& [value, truth] : cases) EXPECT_EQ(pellisar::setting_truth(value), truth) << value.dump();
}
