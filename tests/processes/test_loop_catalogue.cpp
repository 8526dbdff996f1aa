// The loop, transient and combine declarations: what their cards open on, their rows and
// ranges, the Cross Loop unit switch without a converter, and the Combine Audio card's
// rows for the channel layouts a paste or a drop brings.
#include <gtest/gtest.h>

#include <QComboBox>

#include <string>
#include <vector>

#include "knob/knob_field.h"
#include "process_ui/process_form.h"
#include "operations/catalogue.h"
#include "process_ui/declarations/combine_declaration.h"
#include "process_ui/declarations/loop_catalogue.h"

namespace {

using namespace pellisar;

// Compares process specs against literal tables and drives live forms built from them. The fixed
// specs are global objects reached through find_process_spec and param, while the combine spec is
// built for given channel counts and an opening mode. Row keys are flattened in declaration order,
// so comparing them checks the order of a card's rows as well as their presence. The form tests
// change a combo box and then read the result back from the widgets, the row visibility or the
// form's values.
std::vector<std::string> keys_of(const ProcessSpec& spec) {
    std::vector<std::string> keys;
    for (const ParamSpec& p : spec.params) keys.push_back(p.key);
    return keys;
}

TEST(LoopCatalogue, EachSpecIsFoundByItsKeyWithItsTitleApplyLabelAndRows) {
    struct Case {
        const ProcessSpec* spec;
        const char* key;
        const char* title;
        const char* apply;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {&FIND_LOOP_SPEC, "find_loop", "Find Loop", "Find",
         {"ignore_start_pct", "ignore_tail_pct", "min_loop_ms", "quality", "crossfade"}},
        {&CROSS_LOOP_SPEC, "cross_loop", "Cross Loop", "Apply", {"mode", "unit", "length", "shape", "nudge"}},
        {&DETECT_TRANSIENTS_SPEC, "detect_transients", "Detect Transients", "Detect",
         {"attack_pct", "release_pct", "min_level_pct", "min_duration_ms", "mark_ends", "replace"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Compares addresses: the lookup must hand back the global spec itself, not an equal copy.
        EXPECT_EQ(find_process_spec(c.key), c.spec);
        EXPECT_EQ(c.spec->title, c.title);
        EXPECT_EQ(c.spec->apply_label, c.apply);
        EXPECT_EQ(keys_of(*c.spec), c.rows);
        // Coercing the defaults must change nothing, so each default has to lie inside its own
        // choices and range. Comparing the dumped text also makes key order and number formatting
        // count.
        EXPECT_EQ(c.spec->coerce(c.spec->defaults()).dump(), c.spec->defaults().dump());
    }
    EXPECT_EQ(find_process_spec("combine"), nullptr);  // built per use
}

TEST(LoopCatalogue, FindLoopOpensOnTwentyEightyFiveHundredHighAndNoCrossfade) {
    // Starting from an empty object shows that coerce fills in the missing keys from the defaults.
    const ProcessValues defaults = FIND_LOOP_SPEC.coerce(ProcessValues::object());
    EXPECT_EQ(defaults.dump(),
              R"({"ignore_start_pct":"20%","ignore_tail_pct":"80%","min_loop_ms":500,"quality":"High","crossfade":false})");
    EXPECT_EQ(FIND_LOOP_SPEC.param("ignore_start_pct")->choices,
              (std::vector<std::string>{"0%", "10%", "20%", "30%", "40%"}));
    EXPECT_EQ(FIND_LOOP_SPEC.param("ignore_tail_pct")->choices,
              (std::vector<std::string>{"60%", "70%", "80%", "90%", "100%"}));
    EXPECT_EQ(FIND_LOOP_SPEC.param("quality")->choices, (std::vector<std::string>{"Fast", "Normal", "High"}));
    const ParamSpec& min_loop = *FIND_LOOP_SPEC.param("min_loop_ms");
    EXPECT_EQ(min_loop.kind, KIND_INT);
    EXPECT_EQ(min_loop.minimum, 10);
    EXPECT_EQ(min_loop.maximum, 10000);
    EXPECT_TRUE(min_loop.is_log);
    EXPECT_EQ(FIND_LOOP_SPEC.param("crossfade")->tooltip,
              "Blend the 10 ms before the loop start into its\ntail so the wrap is click-free. This edits the audio.");
    // A stored value outside the choices falls back to its default, the rest is kept.
    const ProcessValues stored = FIND_LOOP_SPEC.coerce(
        ProcessValues{{"ignore_start_pct", "15%"}, {"min_loop_ms", 20000}, {"quality", "Fast"}});
    EXPECT_EQ(stored.at("ignore_start_pct"), "20%");
    // A number out of range is clamped to the nearest bound instead of reset: 20000 becomes the
    // maximum 10000, not the default 500. The choice "15%" has no nearest entry to move to, so it
    // goes back to "20%".
    EXPECT_EQ(stored.at("min_loop_ms"), 10000);
    EXPECT_EQ(stored.at("quality"), "Fast");
}

TEST(LoopCatalogue, CrossLoopLengthFollowsItsUnit) {
    const ParamSpec& length = *CROSS_LOOP_SPEC.param("length");
    // resolved takes the value of the unit row and returns a spec carrying that unit's suffix,
    // range, default and scale, so one length row serves both units.
    const ParamSpec time = length.resolved("Time");
    const ParamSpec percent = length.resolved("Percent");
    EXPECT_EQ(time.suffix, " ms");
    EXPECT_DOUBLE_EQ(time.minimum, 1.0);
    EXPECT_DOUBLE_EQ(time.maximum, 20000.0);
    EXPECT_DOUBLE_EQ(time.default_value.get<double>(), 50.0);
    EXPECT_TRUE(time.is_log);
    EXPECT_EQ(percent.suffix, " %");
    EXPECT_DOUBLE_EQ(percent.minimum, 0.1);
    EXPECT_DOUBLE_EQ(percent.maximum, 50.0);
    EXPECT_DOUBLE_EQ(percent.default_value.get<double>(), 10.0);
    // The percent range runs in even steps of 1.0, unlike the logarithmic time range, which spans
    // 1 to 20000.
    EXPECT_FALSE(percent.is_log);
    EXPECT_DOUBLE_EQ(percent.step, 1.0);
    const ProcessValues defaults = CROSS_LOOP_SPEC.defaults();
    EXPECT_EQ(defaults.at("mode"), "Pre-roll");
    EXPECT_EQ(defaults.at("shape"), "Sine");
    EXPECT_EQ(defaults.at("nudge"), false);
    EXPECT_EQ(CROSS_LOOP_SPEC.param("mode")->choices, (std::vector<std::string>{"Pre-roll", "Wrap"}));
}

// Without a converter the number crosses a unit switch unchanged, clamped to the new range.
TEST(LoopCatalogue, CrossLoopUnitSwitchCarriesTheNumberAcrossAndClampsIt) {
    struct Case {
        const char* from;
        double value;
        const char* to;
        double shown;
    };
    // 200 ms is above the percent maximum of 50 and is cut to 50, while 50 sits exactly on that
    // limit and passes. 10 % becomes 10 ms, not the time default of 50, so a switch must not
    // reload defaults.
    const std::vector<Case> cases = {
        {"Time", 50.0, "Percent", 50.0},
        {"Time", 1.0, "Percent", 1.0},
        {"Time", 200.0, "Percent", 50.0},
        {"Percent", 10.0, "Time", 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.value));
        ProcessForm form(CROSS_LOOP_SPEC, ProcessValues{{"unit", c.from}, {"length", c.value}});
        // Setting the text from code emits currentIndexChanged but not activated, so the form has
        // to react to a signal that programmatic changes raise too.
        qobject_cast<QComboBox*>(form.widget_for("unit"))->setCurrentText(QString::fromLatin1(c.to));
        EXPECT_DOUBLE_EQ(qobject_cast<KnobField*>(form.widget_for("length"))->value(), c.shown);
        // The knob and the collected values are checked separately, because the clamped number has
        // to reach both.
        EXPECT_DOUBLE_EQ(form.values().at("length").get<double>(), c.shown);
    }
}

TEST(LoopCatalogue, DetectTransientsRowsAndRanges) {
    struct Row {
        const char* key;
        double fallback, minimum, maximum, step;
        int decimals;
        const char* suffix;
    };
    // The two rows whose minimum is 0.1 need one decimal, since with none that minimum would be
    // shown as 0.
    const std::vector<Row> rows = {
        {"attack_pct", 75.0, 1.0, 100.0, 1.0, 0, " %"},
        {"release_pct", 80.0, 0.1, 100.0, 1.0, 1, " %"},
        {"min_level_pct", 15.0, 0.1, 100.0, 0.5, 1, " %"},
        {"min_duration_ms", 50.0, 10.0, 3000.0, 5.0, 0, " ms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const ParamSpec& p = *DETECT_TRANSIENTS_SPEC.param(row.key);
        EXPECT_DOUBLE_EQ(p.default_value.get<double>(), row.fallback);
        EXPECT_DOUBLE_EQ(p.minimum, row.minimum);
        EXPECT_DOUBLE_EQ(p.maximum, row.maximum);
        EXPECT_DOUBLE_EQ(p.step, row.step);
        EXPECT_EQ(p.decimals, row.decimals);
        EXPECT_EQ(p.suffix, row.suffix);
        EXPECT_TRUE(p.as_knob);
        EXPECT_FALSE(p.is_dependent());  // release stays shown whether or not ends are marked
    }
    EXPECT_TRUE(DETECT_TRANSIENTS_SPEC.param("min_duration_ms")->is_log);
}

TEST(LoopCatalogue, CombineCardRowsForAStereoPasteAndAMonoDrop) {
    {
        // The first count decides how many route rows there are, the second which channels each
        // can be sent to. With 2 and 2 the two roles look alike; the mono case below tells them
        // apart.
        const ProcessSpec spec = combine_spec(2, 2, "Replace");
        ProcessForm form(spec, spec.defaults());
        EXPECT_EQ(form.values().at("mode"), "Replace");
        EXPECT_EQ(spec.param("route_0")->label, "L goes to");
        EXPECT_EQ(spec.param("route_1")->label, "R goes to");
        EXPECT_EQ(spec.param("route_1")->choices, (std::vector<std::string>{"Auto", "Drop", "L", "R"}));
        struct Shown {
            const char* mode;
            bool gains, shape;
        };
        // One form goes through all the modes in turn, so rows must reappear as well as hide. It
        // opens on Replace, which makes Mix a real change that has to bring the gain rows back.
        for (const Shown& s : {Shown{"Mix", true, false}, Shown{"Crossfade", true, true}, Shown{"Insert", false, false},
                               Shown{"Replace", false, false}}) {
            SCOPED_TRACE(s.mode);
            qobject_cast<QComboBox*>(form.widget_for("mode"))->setCurrentText(QString::fromLatin1(s.mode));
            EXPECT_EQ(!form.is_row_hidden("dst_gain_db"), s.gains);
            EXPECT_EQ(!form.is_row_hidden("src_gain_db"), s.gains);
            EXPECT_EQ(!form.is_row_hidden("shape"), s.shape);
        }
    }
    const ProcessSpec mono = combine_spec(1, 2, "Insert");
    EXPECT_EQ(mono.defaults().at("mode"), "Insert");
    // A lone source channel is labelled by number rather than as L, yet its choices still name L
    // and R because the target has two channels.
    EXPECT_EQ(mono.param("route_0")->label, "Ch1 goes to");
    EXPECT_EQ(mono.param("route_0")->choices, (std::vector<std::string>{"Auto", "Drop", "L", "R"}));
    // One source channel gives one route row, and param answers null for a key the spec does not
    // hold.
    EXPECT_EQ(mono.param("route_1"), nullptr);
}

}  // namespace
