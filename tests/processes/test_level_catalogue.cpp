// The level, fade, trim and format declarations: what their cards open on, how their dependent
// rows resolve, the Trim Silence migration and the per-use exact Trim and Combine Audio
// declarations with the channel mapping of the latter.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helpers_dsp/fades.h"
#include "operations/catalogue.h"
#include "process_ui/declarations/combine_declaration.h"
#include "process_ui/declarations/level_catalogue.h"
#include "process_ui/declarations/level_constants.h"
#include "process_ui/declarations/new_audio_format.h"
#include "process_ui/declarations/trim_silence_migration.h"
#include "process_ui/declarations/trim_declaration.h"

namespace {

using namespace pellisar;

// Checks the declarations without an editor: a spec is asked for its defaults, or given a stored
// JSON map through coerce, and the answer is compared with JSON literals that the helper below
// parses. The fixed specs are reached by pointer through CATALOGUE, while trim_spec and
// combine_spec build theirs per call from a file's rate and frames or from two channel counts.
// Both sorts go through expect_well_formed and the odd-value sweep, so a new declaration joins
// those checks by being added to the list. The tests share no state that changes, so they can run
// in any order.
ProcessValues level_catalogue_json(const char* text) { return ProcessValues::parse(text); }

// Pointers rather than copies, so that a lookup by key can be compared by identity.
// TitlesAndApplyLabels pairs this list with its own table by index: a spec added here needs a row
// at the same position there, or that test reads past the end of its table.
const std::vector<const ProcessSpec*> CATALOGUE = {&GAIN_SPEC,         &NORMALIZE_SPEC, &FADE_IN_SPEC, &FADE_OUT_SPEC,
                                                   &TRIM_SILENCE_SPEC, &CONVERT_SPEC,   &NEW_AUDIO_SPEC};

// The invariants every declaration keeps, and that its defaults read back as themselves.
void expect_well_formed(const ProcessSpec& spec) {
    // The helper runs for many specs, so the key is attached to each failure raised below;
    // otherwise the output would not tell which declaration broke.
    SCOPED_TRACE(spec.key);
    // Filled in declaration order, so it serves two checks: a failed insert means a duplicate key,
    // and a missing controller means the dependent row was declared too early.
    std::set<std::string> seen;
    for (const ParamSpec& p : spec.params) {
        EXPECT_TRUE(seen.insert(p.key).second) << "duplicate key " << p.key;
        // A row can have two controllers: depends_on picks the variant that supplies its range and
        // default, visible_on decides whether it is shown. An empty name means there is none.
        for (const std::string& controller : {p.depends_on, p.visible_on}) {
            if (controller.empty()) continue;
            EXPECT_TRUE(seen.count(controller)) << p.key << " names " << controller << " before it is declared";
            const ParamSpec* c = spec.param(controller);
            // ASSERT leaves this helper on null, because the next two checks dereference the
            // pointer. The calling test still goes on to its next spec.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->kind, KIND_CHOICE);
            // Dependence is one level deep: a controller has a single fixed set of choices, so
            // resolving a row never requires resolving its controller first.
            EXPECT_FALSE(c->is_dependent()) << controller;
        }
        // An independent row is checked once. A dependent one gets a further pass for each
        // variant, so a fade length is checked against both its Time and its Percent range.
        std::vector<std::string> labels = {""};
        if (p.is_dependent())
            for (const auto& [label, fields] : p.variants) labels.push_back(label);
        for (const std::string& label : labels) {
            // The label picks default and limits together, so a variant that narrows the range but
            // leaves the default outside it fails here.
            const ParamSpec r = p.resolved(label);
            if (r.kind == KIND_CHOICE) {
                EXPECT_NE(std::find(r.choices.begin(), r.choices.end(), r.default_value.get<std::string>()),
                          r.choices.end())
                    << p.key;
            } else if (r.kind == KIND_FLOAT || r.kind == KIND_INT) {
                EXPECT_GE(r.default_value.get<double>(), r.minimum) << p.key << " " << label;
                EXPECT_LE(r.default_value.get<double>(), r.maximum) << p.key << " " << label;
            }
        }
    }
    const ProcessValues defaults = spec.defaults();
    // With the keys already known to be unique, equal sizes mean one value per declared row.
    EXPECT_EQ(defaults.size(), spec.params.size());
    EXPECT_EQ(spec.coerce(defaults), defaults);
    // JSON equality counts 500 and 500.0 as the same number, so only the dumped text shows that a
    // whole value was turned into a decimal one.
    EXPECT_EQ(spec.coerce(defaults).dump(), defaults.dump());  // decimal stays decimal, whole stays whole
}

TEST(LevelCatalogue, EverySpecIsWellFormedAndFoundByItsKey) {
    for (const ProcessSpec* spec : CATALOGUE) {
        expect_well_formed(*spec);
        // Compares addresses: the lookup has to return the declared object itself, not an equal
        // copy.
        EXPECT_EQ(find_process_spec(spec->key), spec);
    }
    expect_well_formed(trim_spec(48000, 12000));
    expect_well_formed(combine_spec(2, 2, "Replace"));
    // The lookup answers an unknown key with a null pointer, and trim_exact is such a key even
    // though exact Trim has a spec, which is built per file.
    EXPECT_EQ(find_process_spec("trim_exact"), nullptr);
    EXPECT_EQ(find_process_spec("nonsense"), nullptr);
}

// Every key set to the same odd value: the result is still complete, in range, and reads
// back as itself.
TEST(LevelCatalogue, OddStoredValuesStillGiveAValidMap) {
    // Each entry is JSON text. Beside wrong types there are numbers near the limits of a double,
    // the largest unsigned and the lowest signed 64-bit integer, and entries that are valid for
    // some rows only: "Keep" suits Convert's choices, true suits a switch.
    const char* odd_values[] = {"null", "[]", "{}", R"("")", R"("nan")", R"("-inf")", "-1e308", "1e308", "true",
                                R"("Keep")", "3.0", "18446744073709551615", "-9223372036854775808", R"([1, {"a": 2}])"};
    std::vector<ProcessSpec> specs = {trim_spec(48000, 12000), combine_spec(2, 2)};
    for (const ProcessSpec* spec : CATALOGUE) specs.push_back(*spec);
    for (const ProcessSpec& spec : specs) {
        for (const char* odd : odd_values) {
            SCOPED_TRACE(spec.key + " with " + odd);
            ProcessValues stored = ProcessValues::object();
            for (const ParamSpec& p : spec.params) stored[p.key] = level_catalogue_json(odd);
            const ProcessValues got = spec.coerce(stored);
            // Stops before the loop below, which looks up every declared key and would throw on a
            // missing one.
            ASSERT_EQ(got.size(), spec.params.size());
            EXPECT_EQ(spec.coerce(got).dump(), got.dump());
            for (const ParamSpec& p : spec.params) {
                const ProcessValues& value = got.at(p.key);
                // The controller is read from the coerced map, not the stored one, where it holds
                // the odd value too. Its repaired label decides the range that applies, for
                // example up to 100 for a Percent length but 10000 for a Time one.
                const ParamSpec r = p.is_dependent() ? p.resolved(got.at(p.depends_on).get<std::string>()) : p;
                if (r.kind == KIND_CHOICE) {
                    EXPECT_NE(std::find(r.choices.begin(), r.choices.end(), value.get<std::string>()), r.choices.end());
                } else if (r.kind == KIND_BOOL) {
                    EXPECT_TRUE(value.is_boolean()) << p.key;
                } else {
                    // Works in both directions: a decimal row must hold a decimal number and a
                    // whole-number row must not.
                    EXPECT_EQ(value.is_number_float(), r.kind == KIND_FLOAT) << p.key;
                    // A NaN would fail this comparison and the next, so the pair also proves that
                    // the value is a real number.
                    EXPECT_GE(value.get<double>(), r.minimum) << p.key;
                    EXPECT_LE(value.get<double>(), r.maximum) << p.key;
                }
            }
        }
    }
}

TEST(LevelCatalogue, TitlesAndApplyLabels) {
    const std::vector<std::vector<std::string>> want = {
        {"gain", "Gain", "Apply"},
        {"normalize", "Normalize", "Normalize"},
        {"fade_in", "Fade In", "Apply"},
        {"fade_out", "Fade Out", "Apply"},
        {"trim_silence", "Trim Silence", "Trim"},
        {"convert", "Convert", "Convert"},
        {"new_audio", "New Audio File", "Create"},
    };
    // Pairs each spec with its row by position, so both lists have to keep the same order.
    for (size_t i = 0; i < CATALOGUE.size(); ++i) {
        EXPECT_EQ(CATALOGUE[i]->key, want[i][0]);
        EXPECT_EQ(CATALOGUE[i]->title, want[i][1]);
        EXPECT_EQ(CATALOGUE[i]->apply_label, want[i][2]);
    }
    EXPECT_EQ(FADE_IN_SPEC.description, "Rise from silence over a set amount of time.");
    EXPECT_EQ(FADE_OUT_SPEC.description, "Fall to silence over a set amount of time.");
}

TEST(LevelCatalogue, CardsOpenOnTheirDefaults) {
    EXPECT_EQ(GAIN_SPEC.defaults(), level_catalogue_json(R"({"gain_db": 0.0})"));
    EXPECT_EQ(NORMALIZE_SPEC.defaults(),
              level_catalogue_json(R"({"target_db": -1.0, "mode": "Set to", "per_channel": false})"));
    // The length of 500 is the default of the Time variant, because the card opens on that unit;
    // under Percent the default would be 25.
    EXPECT_EQ(FADE_IN_SPEC.defaults(), level_catalogue_json(R"({"shape": "Linear", "unit": "Time", "length": 500})"));
    EXPECT_EQ(TRIM_SILENCE_SPEC.defaults(), level_catalogue_json(R"({"trim_start": true, "start_threshold_db": -60.0,
                                                    "trim_end": true, "end_threshold_db": -60.0})"));
    EXPECT_EQ(CONVERT_SPEC.defaults(),
              level_catalogue_json(R"({"sample_rate": "Keep", "bit_depth": "Keep", "dither": true})"));
    EXPECT_EQ(NEW_AUDIO_SPEC.defaults(),
              level_catalogue_json(R"({"sample_rate": "48000", "bit_depth": "24-bit", "channels": "Stereo"})"));
    EXPECT_EQ(new_audio_defaults(), NEW_AUDIO_SPEC.defaults());
}

TEST(LevelCatalogue, GainsRangeLineAndRememberedValue) {
    // The leading newline proves the range starts a line of its own. The upper limit carries a
    // plus sign, while Normalize's upper limit of zero is written without one.
    EXPECT_NE(GAIN_SPEC.params[0].tooltip.find("\nRange: -60.0 dB to +24.0 dB.\n"), std::string::npos)
        << GAIN_SPEC.params[0].tooltip;
    EXPECT_NE(NORMALIZE_SPEC.params[0].tooltip.find("\nRange: -60.0 dB to 0.0 dB."), std::string::npos)
        << NORMALIZE_SPEC.params[0].tooltip;
    EXPECT_EQ(GAIN_SPEC.coerce(level_catalogue_json(R"({"gain_db": 3.5})"))["gain_db"], 3.5);
}

// One stored length serves both units, so its limits, default, suffix and scale all have to follow
// the unit. The last three checks show the effect on stored maps.
TEST(LevelCatalogue, FadeLengthIsRangedByItsUnit) {
    const ParamSpec& length = *FADE_IN_SPEC.param("length");
    const ParamSpec percent = length.resolved("Percent");
    EXPECT_EQ(std::make_pair(percent.minimum, percent.maximum), std::make_pair(1.0, 100.0));
    EXPECT_EQ(percent.suffix, " %");
    EXPECT_FALSE(percent.is_log);
    EXPECT_TRUE(percent.as_knob);
    const ParamSpec time = length.resolved("Time");
    EXPECT_EQ(std::make_pair(time.minimum, time.maximum), std::make_pair(1.0, 10000.0));
    EXPECT_EQ(time.suffix, " ms");
    EXPECT_TRUE(time.is_log);
    // No length is stored, so the Percent variant's own default is used and not the 500 of Time.
    EXPECT_EQ(FADE_IN_SPEC.coerce(level_catalogue_json(R"({"unit": "Percent"})"))["length"], 25);
    // A length of 500 left over from Time is beyond the Percent maximum and is clamped to 100, not
    // replaced by the default of 25.
    EXPECT_EQ(FADE_IN_SPEC.coerce(level_catalogue_json(R"({"unit": "Percent", "length": 500})"))["length"], 100);
    EXPECT_EQ(FADE_IN_SPEC.coerce(level_catalogue_json(R"({"unit": "Time", "length": 500})"))["length"], 500);
}

TEST(LevelCatalogue, FadeLengthTooltipNamesTheEdge) {
    EXPECT_NE(FADE_IN_SPEC.param("length")->tooltip.find("from the start of the range."), std::string::npos);
    EXPECT_NE(FADE_OUT_SPEC.param("length")->tooltip.find("from the end of the range."), std::string::npos);
}

TEST(LevelCatalogue, FadePreviewsRiseOrFallInTheChosenShape) {
    const std::vector<float> rising = FADE_IN_SPEC.preview(level_catalogue_json(R"({"shape": "Sine"})"));
    // The card's label "Sine" is matched to the curve name "sine". Exact float equality holds only
    // if the preview has the same 256 points as the curve function gives.
    EXPECT_EQ(rising, fade_curve(256, "sine"));
    const std::vector<float> falling = FADE_OUT_SPEC.preview(level_catalogue_json(R"({"shape": "S-Curve"})"));
    // front() and back() on an empty vector are undefined, so the size has to be settled first.
    ASSERT_EQ(falling.size(), 256u);
    EXPECT_EQ(falling.front(), 1.0f);
    EXPECT_EQ(falling.back(), 0.0f);
    std::vector<float> s_curve = fade_curve(256, "s_curve");
    // A fall is the rising curve played backwards, not one minus the curve; the two differ for a
    // shape that is not symmetrical.
    std::reverse(s_curve.begin(), s_curve.end());
    EXPECT_EQ(falling, s_curve);
    const std::vector<float> linear = fade_curve(256, "linear");
    // The preview is handed raw values, without coerce. An unknown label, a wrong type, a missing
    // key and a null map all have to draw the linear curve instead of failing.
    for (const char* values : {R"({"shape": ""})", R"({"shape": "Wobbly"})", R"({"shape": 3})", "{}", "null"})
        EXPECT_EQ(FADE_IN_SPEC.preview(level_catalogue_json(values)), linear) << values;
}

TEST(LevelCatalogue, TrimSilenceCarriesTheOlderSingleThresholdOntoBothEnds) {
    struct Case {
        const char* stored;
        double start;
        double end;
    };
    // The single threshold fills only an end that has no value of its own, so a stored end of -70
    // survives beside -50. A null or a text gives the default of -60, while -200 is a number and
    // is clamped to -90.
    const Case cases[] = {
        {R"({"threshold_db": -50})", -50.0, -50.0},
        {R"({"threshold_db": -50, "end_threshold_db": -70})", -50.0, -70.0},
        {R"({"threshold_db": null})", -60.0, -60.0},
        {R"({"threshold_db": -200})", -90.0, -90.0},  // clamped like any other value
        {R"({"threshold_db": "abc"})", -60.0, -60.0},
    };
    for (const Case& c : cases) {
        const ProcessValues got = TRIM_SILENCE_SPEC.coerce(level_catalogue_json(c.stored));
        EXPECT_EQ(got["start_threshold_db"], c.start) << c.stored;
        EXPECT_EQ(got["end_threshold_db"], c.end) << c.stored;
        EXPECT_FALSE(got.contains("threshold_db")) << c.stored;
    }
    // Called directly, the migration only moves keys: trim_end stays as it was and no defaults are
    // filled in, which is left to coerce.
    EXPECT_EQ(_migrate_trim_silence(level_catalogue_json(R"({"threshold_db": -50, "trim_end": false})")),
              level_catalogue_json(R"({"trim_end": false, "start_threshold_db": -50, "end_threshold_db": -50})"));
    // A stored value that is not an object comes back unchanged, so the migration can run before
    // the type is checked.
    EXPECT_EQ(_migrate_trim_silence(level_catalogue_json("[1]")), level_catalogue_json("[1]"));
}

TEST(LevelCatalogue, ConvertAndNewAudioShareTheirRateAndDepthLabels) {
    // The loop below indexes the choices at i + 1, so a shorter list has to stop the test here.
    ASSERT_EQ(CONVERT_RATE_CHOICES.size(), CONVERT_SAMPLE_RATES.size() + 1);
    EXPECT_EQ(CONVERT_RATE_CHOICES[0], "Keep");
    for (size_t i = 0; i < CONVERT_SAMPLE_RATES.size(); ++i)
        EXPECT_EQ(CONVERT_RATE_CHOICES[i + 1], std::to_string(CONVERT_SAMPLE_RATES[i]));
    // New Audio offers the same rates without the leading "Keep", since there is no existing file
    // whose rate could be kept.
    EXPECT_EQ(NEW_AUDIO_SPEC.param("sample_rate")->choices,
              std::vector<std::string>(CONVERT_RATE_CHOICES.begin() + 1, CONVERT_RATE_CHOICES.end()));
    EXPECT_EQ(NEW_AUDIO_SPEC.param("bit_depth")->choices,
              (std::vector<std::string>{"8-bit", "16-bit", "24-bit", "32-bit float"}));
    EXPECT_EQ(CONVERT_SPEC.param("bit_depth")->choices,
              (std::vector<std::string>{"Keep", "8-bit", "16-bit", "24-bit", "32-bit float"}));
    EXPECT_EQ(CONVERT_DEPTH_BY_LABEL.find("16-bit"), 16);
    // Zero is a known label that asks for no change, whereas an empty optional means the label is
    // unknown; a caller has to tell them apart.
    EXPECT_EQ(CONVERT_DEPTH_BY_LABEL.find("Keep"), 0);
    EXPECT_EQ(CONVERT_DEPTH_BY_LABEL.find("12-bit"), std::nullopt);
    // A rate stored as a whole number is read as its label; a depth that is no choice
    // of the card keeps its default.
    EXPECT_EQ(
        new_audio_format(NEW_AUDIO_SPEC.coerce(level_catalogue_json(R"({"sample_rate": 44100, "bit_depth": "Keep"})"))),
        (NewAudioFormat{44100, 2, 24, false}));
}

// One file, given by rate and frame count, with the maximum and default its amount rows should
// have in each unit.
struct TrimCeilings {
    int64_t rate;
    int64_t frames;
    double ms_max;
    double ms_default;
    int64_t samples_max;
    int64_t samples_default;
};

// The maximum is the file's length, never below 1: 12000 frames at 48000 give 250 ms. It is capped
// at 86400000 ms or 2000000000 samples. The default is 1000 ms or 48000 samples, lowered to the
// maximum for shorter files. A rate of zero counts as 1, so 2 frames make 2000 ms.
TEST(ExactTrimSpec, AmountsAreRangedByTheFile) {
    const TrimCeilings cases[] = {
        {48000, 24000, 500.0, 500.0, 24000, 24000},
        {48000, 12000, 250.0, 250.0, 12000, 12000},
        {48000, 0, 1.0, 1.0, 1, 1},
        {0, 2, 2000.0, 1000.0, 2, 2},
        {44100, 441000, 10000.0, 1000.0, 441000, 48000},
        {1, 1000000000000, 86400000.0, 1000.0, 2000000000, 48000},
    };
    for (const TrimCeilings& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.rate));
        const ProcessSpec spec = trim_spec(c.rate, c.frames);
        // All three amounts share one range, since each on its own could reach across the whole
        // file.
        for (const char* key : {"length", "start", "end"}) {
            const ParamSpec ms = spec.param(key)->resolved("Milliseconds");
            EXPECT_EQ(ms.kind, KIND_FLOAT);
            EXPECT_EQ(ms.maximum, c.ms_max);
            EXPECT_EQ(ms.default_value, c.ms_default);
            EXPECT_EQ(ms.decimals, 3);
            EXPECT_EQ(ms.suffix, " ms");
            const ParamSpec samples = spec.param(key)->resolved("Samples");
            EXPECT_EQ(samples.kind, KIND_INT);
            EXPECT_EQ(samples.maximum, double(c.samples_max));
            EXPECT_EQ(samples.default_value, c.samples_default);
            EXPECT_EQ(samples.suffix, " samples");
            EXPECT_FALSE(samples.as_knob);
        }
    }
}

// An amount row has two controllers: the unit picks its range, as resolved() shows above, and the
// mode decides whether it is visible.
TEST(ExactTrimSpec, ModeDecidesWhichAmountsAreShown) {
    const ProcessSpec spec = trim_spec(48000, 12000);
    const auto shown = [&](const char* mode) {
        std::vector<std::string> keys;
        for (const ParamSpec& p : spec.params) {
            // Only rows controlled by the mode are collected, so rows that are shown under every
            // mode stay out of the expected lists.
            if (p.visibility_controller() == "mode" && p.visible_for(mode)) keys.push_back(p.key);
        }
        return keys;
    };
    EXPECT_EQ(shown("To length"), (std::vector<std::string>{"length"}));
    EXPECT_EQ(shown("From start"), (std::vector<std::string>{"start"}));
    EXPECT_EQ(shown("From end"), (std::vector<std::string>{"end"}));
    EXPECT_EQ(shown("From both ends"), (std::vector<std::string>{"start", "end"}));
}

TEST(ExactTrimSpec, SamplesAreReadAsWholeNumbers) {
    const ProcessSpec spec = trim_spec(48000, 48000);
    // The fraction is cut off, not rounded, so 1000.7 becomes 1000. The length of 99999 is clamped
    // to the 48000 frames of the file.
    const ProcessValues got =
        spec.coerce(level_catalogue_json(R"({"unit": "Samples", "start": 1000.7, "length": 99999})"));
    EXPECT_EQ(got["start"], 1000);
    // Needed beside the equality above, which 1000.0 would pass as well.
    EXPECT_TRUE(got["start"].is_number_integer());
    EXPECT_EQ(got["length"], 48000);
    EXPECT_EQ(got["end"], 48000);  // missing: the Samples default, at most the frame count
    EXPECT_EQ(spec.coerce(level_catalogue_json(R"({"start": 500.25})"))["start"], 500.25);  // milliseconds stay decimal
}

// Four fixed rows come first: mode, two gains and shape. One route row per source channel follows,
// so route_0 sits at index 4 and the total is four plus the source count.
TEST(CombineSpec, RouteRowsFollowTheChannelCounts) {
    const ProcessSpec mono_into_stereo = combine_spec(1, 2, "Insert");
    ASSERT_EQ(mono_into_stereo.params.size(), 5u);
    EXPECT_EQ(mono_into_stereo.params[4].key, "route_0");
    EXPECT_EQ(mono_into_stereo.params[4].label, "Ch1 goes to");
    // The label names the source channel, while the choices after Auto and Drop name the
    // destination's channels.
    EXPECT_EQ(mono_into_stereo.params[4].choices, (std::vector<std::string>{"Auto", "Drop", "L", "R"}));
    EXPECT_EQ(mono_into_stereo.defaults()["mode"], "Insert");

    const ProcessSpec stereo_into_three = combine_spec(2, 3);
    ASSERT_EQ(stereo_into_three.params.size(), 6u);
    EXPECT_EQ(stereo_into_three.params[4].label, "L goes to");
    EXPECT_EQ(stereo_into_three.params[5].label, "R goes to");
    EXPECT_EQ(stereo_into_three.params[5].choices,
              (std::vector<std::string>{"Auto", "Drop", "Ch1", "Ch2", "Ch3"}));
    EXPECT_EQ(stereo_into_three.defaults()["mode"], "Mix");
    // An unknown opening mode falls back to Mix.
    EXPECT_EQ(combine_spec(2, 2, "Shuffle").defaults()["mode"], "Mix");
    // Four fixed rows plus source channel 3 gives index 7, the last of four channels.
    EXPECT_EQ(combine_spec(4, 4).params[7].label, "Rs goes to");
}

TEST(CombineSpec, GainsShowForMixAndCrossfadeAndTheShapeForCrossfade) {
    const ProcessSpec spec = combine_spec(2, 2, "Replace");
    // Unlike the exact Trim helper, this keeps rows without a controller, which is why the mode
    // and the routes are in every list. The mode is passed in, so the "Replace" the spec was built
    // with does not affect the result.
    const auto shown = [&](const char* mode) {
        std::vector<std::string> keys;
        for (const ParamSpec& p : spec.params)
            if (p.visible_for(mode)) keys.push_back(p.key);
        return keys;
    };
    const std::vector<std::string> routes_and_mode = {"mode", "route_0", "route_1"};
    EXPECT_EQ(shown("Mix"), (std::vector<std::string>{"mode", "dst_gain_db", "src_gain_db", "route_0", "route_1"}));
    EXPECT_EQ(shown("Crossfade"),
              (std::vector<std::string>{"mode", "dst_gain_db", "src_gain_db", "shape", "route_0", "route_1"}));
    EXPECT_EQ(shown("Insert"), routes_and_mode);
    EXPECT_EQ(shown("Replace"), routes_and_mode);
}

TEST(CombineMapping, RoutesBecomeAChannelMappingOrNoneForAllAuto) {
    struct Case {
        const char* values;
        int source;
        int destination;
        // Indexed by source channel; each entry is a destination index, or -1 for a dropped
        // channel. No value means that every route is Auto.
        std::optional<std::vector<int>> want;
    };
    // A missing route counts as Auto, so dropping only route_1 gives {0, -1}. Into a mono
    // destination, Auto on the second channel lands on 0. A name the destination lacks is dropped:
    // "Ch3" does not exist in a stereo file, whose channels are L and R. A route that is not text,
    // such as 7, is dropped too.
    const Case cases[] = {
        {R"({"route_0": "Auto", "route_1": "Auto"})", 2, 2, std::nullopt},
        {"{}", 2, 2, std::nullopt},
        {R"({"route_1": "Drop"})", 2, 2, std::vector<int>{0, -1}},
        {R"({"route_0": "R"})", 1, 2, std::vector<int>{1}},
        {R"({"route_0": "Ch1", "route_1": "Auto"})", 2, 1, std::vector<int>{0, 0}},
        {R"({"route_2": "Ch3"})", 3, 2, std::vector<int>{0, 1, -1}},
        {R"({"route_0": "R", "route_1": "L"})", 2, 2, std::vector<int>{1, 0}},
        {R"({"route_0": "Ls"})", 2, 4, std::vector<int>{2, 1}},
        {R"({"route_0": 7})", 1, 2, std::vector<int>{-1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combine_mapping(level_catalogue_json(c.values), c.source, c.destination), c.want) << c.values;
}

// The position of a name is the index that combine_mapping returns, so "Ls" stands for 2. Only the
// two- and four-channel layouts have letter names; one and three channels are numbered.
TEST(CombineMapping, ChannelNames) {
    EXPECT_EQ(channel_names(1), (std::vector<std::string>{"Ch1"}));
    EXPECT_EQ(channel_names(2), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(channel_names(3), (std::vector<std::string>{"Ch1", "Ch2", "Ch3"}));
    EXPECT_EQ(channel_names(4), (std::vector<std::string>{"L", "R", "Ls", "Rs"}));
    EXPECT_TRUE(channel_names(0).empty());
}

}  // namespace
