// The size a process card opens at, from its declaration alone.
#include <gtest/gtest.h>

#include <string>

#include "process_ui/declarations/card_size.h"
#include "process_ui/declarations/level_catalogue.h"
#include "process_ui/declarations/trim_declaration.h"

namespace {

using namespace pellisar;

ParamSpec card_size_knob(std::string key, std::vector<std::string> show_for = {}) {
    return {.key = std::move(key),
            .label = "Knob",
            .kind = std::string(KIND_FLOAT),
            .default_value = 0.0,
            .depends_on = show_for.empty() ? "" : "type",
            .show_for = std::move(show_for),
            .as_knob = true};
}

ParamSpec card_size_choice(std::string key, std::vector<std::string> choices, std::vector<std::string> show_for = {}) {
    const std::string first = choices.front();
    return {.key = std::move(key),
            .label = "Choice",
            .kind = std::string(KIND_CHOICE),
            .default_value = first,
            .choices = std::move(choices),
            .depends_on = show_for.empty() ? "" : "type",
            .show_for = std::move(show_for)};
}

// Shaped like the EQ card: a type choice, eight band knobs shown for more or fewer
// types, and a bracket of two frequency knobs and two pole choices; a 150-pixel visual.
ProcessSpec eq_shaped_spec() {
    const std::vector<std::string> all = {"3-Band", "5-Band", "8-Band"};
    const std::vector<std::string> five = {"5-Band", "8-Band"};
    const std::vector<std::string> eight = {"8-Band"};
    const std::vector<std::string> bracket = {"Bracket"};
    ProcessSpec spec{.key = "eq", .title = "EQ", .description = "", .visual = "eq_curve", .visual_height = 150};
    spec.params = {card_size_choice("type", {"3-Band", "5-Band", "8-Band", "Bracket"}),
                   card_size_knob("gain_0", all),
                   card_size_knob("gain_1", all),
                   card_size_knob("gain_2", all),
                   card_size_knob("gain_3", five),
                   card_size_knob("gain_4", five),
                   card_size_knob("gain_5", eight),
                   card_size_knob("gain_6", eight),
                   card_size_knob("gain_7", eight),
                   card_size_knob("hp_freq", bracket),
                   card_size_knob("lp_freq", bracket),
                   card_size_choice("hp_poles", {"1", "2"}, bracket),
                   card_size_choice("lp_poles", {"1", "2"}, bracket)};
    return spec;
}

TEST(CardSize, CatalogueCards) {
    EXPECT_EQ(card_size_for(FADE_IN_SPEC), (CardSize{470, 500}));  // two rows, a knob row and the preview
    EXPECT_EQ(card_size_for(FADE_IN_SPEC, /*with_presets=*/false), (CardSize{470, 458}));
    EXPECT_EQ(card_size_for(GAIN_SPEC), (CardSize{470, 200 + 76 + 42}));
    // Flags between the threshold knobs close each knob row.
    EXPECT_EQ(card_size_for(TRIM_SILENCE_SPEC), (CardSize{470, 200 + 38 + 76 + 38 + 76 + 42}));
    // "From both ends" shows two amounts, the tallest of the mode states.
    EXPECT_EQ(card_size_for(trim_spec(48000, 48000), false), (CardSize{470, 200 + 38 + 38 + 2 * 38}));
}

TEST(CardSize, TheTallestVisibilityStateAndTheVisualCount) {
    // 8-Band: the type row and eight knobs in two rows; Bracket is as tall, not taller.
    EXPECT_EQ(card_size_for(eq_shaped_spec()), (CardSize{470, 592}));
}

TEST(CardSize, AHiddenRowDoesNotBreakAKnobRun) {
    ProcessSpec spec{.key = "probe", .title = "Probe", .description = ""};
    // "X" shows the choice after one knob: 38 + 76 + 38. "Y" hides it between two knobs,
    // which then share one row, 38 + 76; were the hidden choice to close the run, "Y"
    // would take two knob rows, 38 + 2 × 76, and be the tallest state.
    spec.params = {card_size_choice("type", {"X", "Y"}), card_size_knob("a"),
                   card_size_choice("flagged", {"on"}, {"X"}), card_size_knob("b", {"Y"})};
    EXPECT_EQ(card_size_for(spec, false).height, 200 + 38 + 76 + 38);
    // Shown in every state, the choice does split the two knobs.
    spec.params = {card_size_choice("type", {"X", "Y"}), card_size_knob("a"), card_size_choice("flagged", {"on"}),
                   card_size_knob("b")};
    EXPECT_EQ(card_size_for(spec, false).height, 200 + 38 + 76 + 38 + 76);
    spec.params.erase(spec.params.begin() + 2);
    EXPECT_EQ(card_size_for(spec, false).height, 200 + 38 + 76);
    // Six knobs take two rows.
    for (const char* key : {"c", "d", "e", "f"}) spec.params.push_back(card_size_knob(key));
    EXPECT_EQ(card_size_for(spec, false).height, 200 + 38 + 2 * 76);
}

}  // namespace
