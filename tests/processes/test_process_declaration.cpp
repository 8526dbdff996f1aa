// Process declarations: how any stored value is read back as a complete, valid
// values map, the dependent rows (variants and visibility) and the defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "process_ui/declarations/process_declaration.h"

namespace {

using namespace pellisar;

// Checks that a ProcessSpec turns stored JSON of whatever shape into a values map with one entry
// of the right type per declared row. Stored and expected values are mostly written as JSON text
// and parsed here, while nan and infinity, which JSON cannot spell as numbers, are built directly.
// The coercion table probes one row at a time. The later tests use a spec of four independent
// rows, or one of three rows in which length takes its range from unit and its visibility from
// mode. Both specs are built afresh for each test, so a test may alter its own copy.
ProcessValues declaration_json(const char* text) { return ProcessValues::parse(text); }

// Same JSON type, with a decimal number kept apart from a whole one.
bool same_kind(const ProcessValues& a, const ProcessValues& b) {
    // type_name() says "number" for 3 and for 3.0 alike, so is_number_float() is what separates a
    // whole number from a decimal one.
    return a.type_name() == b.type_name() && a.is_number_float() == b.is_number_float();
}

// Records shaped like the catalogue's: a gain knob, a minimum loop length, a pole count
// and two flags.
const ParamSpec GAIN_DB{.key = "gain_db",
                        .label = "Gain",
                        .kind = std::string(KIND_FLOAT),
                        .default_value = 0.0,
                        .minimum = -60.0,
                        .maximum = 24.0};
// The default of 500 lies well away from both limits, so a result of 10 or 10000 can only come
// from clamping and 500 from falling back.
const ParamSpec MIN_LOOP_MS{.key = "min_loop_ms",
                            .label = "Minimum loop",
                            .kind = std::string(KIND_INT),
                            .default_value = 500,
                            .minimum = 10,
                            .maximum = 10000};
// Labels and default are text, so a stored whole number 3 has to come back as "3" to count as a
// listed choice; "9" is the first digit outside the list.
const ParamSpec POLES{.key = "hp_poles",
                      .label = "Poles",
                      .kind = std::string(KIND_CHOICE),
                      .default_value = "2",
                      .choices = {"1", "2", "3", "4", "5", "6", "7", "8"}};
const ParamSpec NUDGE{.key = "nudge", .label = "Nudge", .kind = std::string(KIND_BOOL), .default_value = false};
// The opposite default to NUDGE. A stored text "false" gives false for NUDGE whether it is read or
// refused; here the result stays true, which shows that it is refused.
const ParamSpec KEEP{.key = "keep", .label = "Keep", .kind = std::string(KIND_BOOL), .default_value = true};

// One stored value and the value it must be read back as, under the record that declares its row.
// The name appears only in failure messages.
struct CoerceCase {
    const char* name;
    const ParamSpec* record;
    ProcessValues stored;
    // Compared by value and by kind of number, so "24.0" and "24" are different expectations.
    ProcessValues want;
};

TEST(ProcessSpecCoerce, EachKindReadsWhatItCanAndKeepsTheDefaultOtherwise) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // For numbers, the outcome depends on the kind as well as the value. Under the int row the
    // number 12.9 is cut to 12, but the text "12.9" is refused and gives 500. The number -0.5 is
    // first cut to 0 and then raised to 10, and true counts as 1 and also ends at 10. A value too
    // big for a signed 64-bit integer gives the default 500 rather than the upper limit, whereas
    // for the float row an overflowing text such as "1e999" clamps to 24.
    const CoerceCase cases[] = {
        {"float above the range clamps", &GAIN_DB, declaration_json("99"), declaration_json("24.0")},
        {"float below the range clamps", &GAIN_DB, declaration_json("-99.5"), declaration_json("-60.0")},
        {"float whole number becomes decimal", &GAIN_DB, declaration_json("3"), declaration_json("3.0")},
        {"float text of a number", &GAIN_DB, declaration_json(R"("-3.5")"), declaration_json("-3.5")},
        {"float text with blanks and a plus", &GAIN_DB, declaration_json(R"(" +7.25 ")"), declaration_json("7.25")},
        {"float text of no number", &GAIN_DB, declaration_json(R"("abc")"), declaration_json("0.0")},
        {"float text with trailing junk", &GAIN_DB, declaration_json(R"("3dB")"), declaration_json("0.0")},
        {"float empty text", &GAIN_DB, declaration_json(R"("")"), declaration_json("0.0")},
        {"float null", &GAIN_DB, declaration_json("null"), declaration_json("0.0")},
        {"float true", &GAIN_DB, declaration_json("true"), declaration_json("1.0")},
        {"float list", &GAIN_DB, declaration_json("[1]"), declaration_json("0.0")},
        {"float object", &GAIN_DB, declaration_json("{}"), declaration_json("0.0")},
        // Not-a-number gives the default: a stored "nan" must not open Gain at +24 dB.
        {"float text nan", &GAIN_DB, declaration_json(R"("nan")"), declaration_json("0.0")},
        {"float number nan", &GAIN_DB, ProcessValues(std::nan("")), declaration_json("0.0")},
        {"float text inf", &GAIN_DB, declaration_json(R"("inf")"), declaration_json("24.0")},
        {"float text -Infinity", &GAIN_DB, declaration_json(R"("-Infinity")"), declaration_json("-60.0")},
        {"float number inf", &GAIN_DB, ProcessValues(inf), declaration_json("24.0")},
        {"float number -inf", &GAIN_DB, ProcessValues(-inf), declaration_json("-60.0")},
        {"float text overflowing a double", &GAIN_DB, declaration_json(R"("1e999")"), declaration_json("24.0")},
        {"float text overflowing negative", &GAIN_DB, declaration_json(R"("-1e999")"), declaration_json("-60.0")},
        {"float text underflowing to zero", &GAIN_DB, declaration_json(R"("-1e-999")"), declaration_json("0.0")},
        {"float text with a huge exponent", &GAIN_DB, declaration_json(R"("10e99999999999999999999")"),
         declaration_json("24.0")},
        {"float text with a huge negative exponent", &GAIN_DB, declaration_json(R"("-10e-9223372036854775807")"),
         declaration_json("0.0")},
        {"int decimal cut toward zero", &MIN_LOOP_MS, declaration_json("12.9"), declaration_json("12")},
        {"int negative fraction cut to zero then clamped", &MIN_LOOP_MS, declaration_json("-0.5"),
         declaration_json("10")},
        {"int text of a fraction", &MIN_LOOP_MS, declaration_json(R"("12.9")"), declaration_json("500")},
        {"int text of a whole number", &MIN_LOOP_MS, declaration_json(R"("250")"), declaration_json("250")},
        {"int below the range", &MIN_LOOP_MS, declaration_json("5"), declaration_json("10")},
        {"int above the range", &MIN_LOOP_MS, declaration_json("20000"), declaration_json("10000")},
        {"int whole-valued decimal", &MIN_LOOP_MS, declaration_json("1000.0"), declaration_json("1000")},
        {"int true", &MIN_LOOP_MS, declaration_json("true"), declaration_json("10")},
        {"int beyond 64 bits", &MIN_LOOP_MS, declaration_json("18446744073709551615"), declaration_json("500")},
        {"int huge decimal", &MIN_LOOP_MS, declaration_json("1e300"), declaration_json("500")},
        {"int text beyond 64 bits", &MIN_LOOP_MS, declaration_json(R"("99999999999999999999")"),
         declaration_json("500")},
        {"int nan", &MIN_LOOP_MS, ProcessValues(std::nan("")), declaration_json("500")},
        {"int infinity", &MIN_LOOP_MS, ProcessValues(inf), declaration_json("500")},
        {"int null", &MIN_LOOP_MS, declaration_json("null"), declaration_json("500")},
        {"choice whole number as its digits", &POLES, declaration_json("3"), declaration_json(R"("3")")},
        {"choice text listed", &POLES, declaration_json(R"("4")"), declaration_json(R"("4")")},
        {"choice text not listed", &POLES, declaration_json(R"("9")"), declaration_json(R"("2")")},
        {"choice decimal number is no label", &POLES, declaration_json("3.0"), declaration_json(R"("2")")},
        {"choice flag", &POLES, declaration_json("true"), declaration_json(R"("2")")},
        {"choice null", &POLES, declaration_json("null"), declaration_json(R"("2")")},
        {"bool text false", &NUDGE, declaration_json(R"("false")"), declaration_json("false")},
        {"bool number 1", &NUDGE, declaration_json("1"), declaration_json("false")},
        {"bool number 0", &NUDGE, declaration_json("0"), declaration_json("false")},
        {"bool true", &NUDGE, declaration_json("true"), declaration_json("true")},
        {"bool false over a true default", &KEEP, declaration_json("false"), declaration_json("false")},
        {"bool text over a true default", &KEEP, declaration_json(R"("false")"), declaration_json("true")},
    };
    for (const CoerceCase& c : cases) {
        // The spec holds just the row under test, so no controller or neighbouring row can
        // influence the result.
        const ProcessSpec spec{.key = "probe", .title = "Probe", .description = "", .params = {*c.record}};
        ProcessValues stored = ProcessValues::object();
        stored[c.record->key] = c.stored;
        // at() throws when the key is absent, so a dropped row fails the test instead of comparing
        // as null. The value is copied because the map returned by coerce() is a temporary.
        const ProcessValues got = spec.coerce(stored).at(c.record->key);
        // Equality goes by numeric value, so 3 would pass for 3.0 here; the kind check that
        // follows catches that. A nan that slipped through would fail, as nan equals nothing.
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_TRUE(same_kind(got, c.want)) << c.name << ": " << got.type_name() << " " << got.dump();
    }
}

// The order of the rows matters: it is the key order that the declaration order test expects.
ProcessSpec small_spec() {
    return {.key = "probe", .title = "Probe", .description = "", .params = {GAIN_DB, MIN_LOOP_MS, POLES, NUDGE}};
}

TEST(ProcessSpecCoerce, AnythingButAMapGivesExactlyTheDefaults) {
    const ProcessSpec spec = small_spec();
    const ProcessValues defaults =
        declaration_json(R"({"gain_db": 0.0, "min_loop_ms": 500, "hp_poles": "2", "nudge": false})");
    // The literal map is checked against defaults() first, so the comparisons below rest on an
    // independent statement of the defaults.
    EXPECT_EQ(spec.defaults(), defaults);
    // Each text is valid JSON whose top level is not an object. The string "gain_db" is also the
    // name of a row, and must still not be taken for a map.
    for (const char* stored : {"null", "[]", "[1, 2]", R"("gain_db")", "3", "true"})
        EXPECT_EQ(spec.coerce(declaration_json(stored)), defaults) << stored;
    // A default-built value is null, which is what a caller with nothing stored would pass.
    EXPECT_EQ(spec.coerce(ProcessValues()), defaults);
}

TEST(ProcessSpecCoerce, TheResultHoldsExactlyTheSpecsKeysInDeclarationOrder) {
    const ProcessSpec spec = small_spec();
    // Nudge is stored first and gain_db last, with an undeclared key between them and two rows
    // missing, so neither the order nor the set of keys can be copied from the input.
    const ProcessValues got = spec.coerce(declaration_json(R"({"nudge": true, "stray": 1, "gain_db": -6})"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : got.items()) keys.push_back(key);
    // Sorted keys would put hp_poles before min_loop_ms, so this also requires a map type that
    // keeps insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"gain_db", "min_loop_ms", "hp_poles", "nudge"}));
    EXPECT_EQ(got["gain_db"], -6.0);
    EXPECT_EQ(got["min_loop_ms"], 500);  // missing: its default
    EXPECT_EQ(got["nudge"], true);
}

// A length knob ranged by its unit, and an amount shown only for some modes.
ProcessSpec dependent_spec() {
    const ParamSpec unit{.key = "unit",
                         .label = "Unit",
                         .kind = std::string(KIND_CHOICE),
                         .default_value = "Time",
                         .choices = {"Time", "Percent"}};
    const ParamSpec mode{.key = "mode",
                         .label = "Mode",
                         .kind = std::string(KIND_CHOICE),
                         .default_value = "A",
                         .choices = {"A", "B", "C"}};
    // The row has two separate controllers: unit selects the variant through depends_on, and mode
    // decides visibility through visible_on. The Percent variant leaves out the minimum, so that
    // one is inherited.
    const ParamSpec length{
        .key = "length",
        .label = "Length",
        .kind = std::string(KIND_INT),
        .default_value = 500,
        .minimum = 1,
        .maximum = 10000,
        .suffix = " ms",
        .depends_on = "unit",
        .variants = {{"Percent",
                      {.label = "Share", .default_value = 25, .maximum = 100.0, .suffix = " %", .is_log = false}},
                     {"Time", {}}},
        .show_for = {"B", "C"},
        .visible_on = "mode",
        .is_log = true};
    // Tests reach these rows by position: 0 is unit, 1 is mode and 2 is length.
    return {.key = "probe", .title = "Probe", .description = "", .params = {unit, mode, length}};
}

TEST(ProcessSpecDependents, ResolvedAppliesTheVariantOfTheControllingLabel) {
    const ProcessSpec spec = dependent_spec();
    const ParamSpec& length = spec.params[2];
    const ParamSpec percent = length.resolved("Percent");
    EXPECT_EQ(percent.label, "Share");
    EXPECT_EQ(percent.maximum, 100.0);
    EXPECT_EQ(percent.minimum, 1.0);  // not overridden
    EXPECT_EQ(percent.suffix, " %");
    // The row itself is logarithmic, so an override set to false has to be told apart from an
    // override that is not set.
    EXPECT_FALSE(percent.is_log);
    EXPECT_EQ(percent.default_value, 25);
    // An empty variant and a label without one give the record itself.
    for (const char* label : {"Time", "Bracket", ""}) {
        const ParamSpec same = length.resolved(label);
        EXPECT_EQ(same.label, "Length") << label;
        EXPECT_EQ(same.maximum, 10000.0) << label;
        EXPECT_TRUE(same.is_log) << label;
    }
}

TEST(ProcessSpecDependents, VisibilityFollowsShowForUnderItsOwnController) {
    const ProcessSpec spec = dependent_spec();
    const ParamSpec& length = spec.params[2];
    // The row names unit in depends_on as well, so this shows that visible_on takes precedence for
    // visibility.
    EXPECT_EQ(length.visibility_controller(), "mode");
    EXPECT_FALSE(length.visible_for("A"));
    EXPECT_TRUE(length.visible_for("B"));
    EXPECT_TRUE(length.visible_for("C"));
    // A row without show_for is shown for any label.
    for (const char* label : {"", "A", "anything"}) EXPECT_TRUE(spec.params[0].visible_for(label)) << label;
}

TEST(ProcessSpecDependents, ADependentIsReadInTheVariantOfItsControllersFinalValue) {
    const ProcessSpec spec = dependent_spec();
    EXPECT_EQ(spec.coerce(declaration_json(R"({"unit": "Percent"})"))["length"], 25);  // missing: the variant's default
    // 500 is inside the row's own range of 1 to 10000 but above the variant's maximum, so it
    // becomes 100. Unit has to be settled before length is clamped.
    EXPECT_EQ(spec.coerce(declaration_json(R"({"unit": "Percent", "length": 500})"))["length"], 100);
    EXPECT_EQ(spec.coerce(declaration_json(R"({"unit": "Time", "length": 500})"))["length"], 500);
    // A controller value that is no label falls back to its default, and so does the variant.
    EXPECT_EQ(spec.coerce(declaration_json(R"({"unit": "Years", "length": 5000})"))["length"], 5000);
    // A hidden row keeps its value in the map.
    EXPECT_EQ(spec.coerce(declaration_json(R"({"mode": "A", "length": 42})"))["length"], 42);
}

TEST(ProcessSpecDependents, DefaultsTakeTheVariantOfTheControllersDefault) {
    ProcessSpec spec = dependent_spec();
    // Only the controller's default changes; length still declares 500 itself, so the 25 below
    // must come from the Percent variant.
    spec.params[0].default_value = "Percent";
    EXPECT_EQ(spec.defaults()["length"], 25);
    EXPECT_EQ(spec.coerce(ProcessValues())["length"], 25);
}

TEST(ProcessSpecMigrate, RunsBeforeCoercionAndAFailureIsIgnored) {
    ProcessSpec spec = small_spec();
    spec.migrate = [](ProcessValues values) {
        // Moves a value from an old key to the current one without checking its range, leaving
        // that to the coercion that follows.
        values["gain_db"] = values.value("old_gain", 0.0);
        return values;
    };
    // The 99 arrives under the old key and comes out as 24, so it was moved first and clamped
    // afterwards.
    EXPECT_EQ(spec.coerce(declaration_json(R"({"old_gain": 99})"))["gain_db"], 24.0);

    // The return type must be written out, since a lambda whose body only throws would otherwise
    // be deduced to return void.
    spec.migrate = [](ProcessValues) -> ProcessValues { throw std::runtime_error("old layout"); };
    // The result is the stored -3 and not the default 0: a failed migration drops only its own
    // work, and the values as stored are still read.
    EXPECT_EQ(spec.coerce(declaration_json(R"({"gain_db": -3})"))["gain_db"], -3.0);

    // A migration that returns something other than a map is treated like one that throws; reading
    // the array instead would give the default 0.
    spec.migrate = [](ProcessValues) { return ProcessValues::array(); };
    EXPECT_EQ(spec.coerce(declaration_json(R"({"gain_db": -3})"))["gain_db"], -3.0);
}

TEST(ProcessSpecLookup, ParamFindsARowByKey) {
    const ProcessSpec spec = small_spec();
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(spec.param("hp_poles"), nullptr);
    EXPECT_EQ(spec.param("hp_poles")->label, "Poles");
    EXPECT_EQ(spec.param("missing"), nullptr);
    // small_spec() sets no apply_label, so this is the value a spec has when it declares none.
    EXPECT_EQ(spec.apply_label, "Apply");
}

}  // namespace
