// The filter, dynamics and effect declarations: their defaults read back as themselves, the
// EQ's shared band slots relabel and show per type, and the dynamics table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QComboBox>

#include "process_ui/process_form.h"
#include "process_ui/declarations/card_size.h"
#include "operations/catalogue.h"
#include "process_ui/declarations/filter_catalogue.h"

namespace {

using namespace pellisar;

// Only the specs listed here go through the first test, so a new filter or effect must be added to
// be checked. The list holds addresses, which may be taken before the specs themselves are
// constructed, and the lookup below compares those addresses, not contents.
const std::vector<const ProcessSpec*> FILTER_CATALOGUE = {
    &EQ_SPEC,         &HIGHPASS_SPEC, &LOWPASS_SPEC,   &COMPRESSOR_SPEC,      &LIMITER_SPEC,    &TRANSIENT_SPEC,
    &NOISE_GATE_SPEC, &SATURATE_SPEC, &PITCH_MOD_SPEC, &NOISE_REDUCTION_SPEC, &CONVOLUTION_SPEC};

// Coercing must be stable: a full set of defaults passes through unchanged, and an empty object is
// filled up to that same set.
TEST(FilterCatalogue, DefaultsCoerceToThemselvesAndEverySpecIsFoundByItsKey) {
    for (const ProcessSpec* spec : FILTER_CATALOGUE) {
        SCOPED_TRACE(spec->key);
        const ProcessValues defaults = spec->defaults();
        EXPECT_EQ(defaults.size(), spec->params.size());
        // Comparing the dumped text is stricter than comparing values, since 20 and 20.0 are equal
        // as JSON numbers but print differently.
        EXPECT_EQ(spec->coerce(defaults).dump(), defaults.dump());
        EXPECT_EQ(spec->coerce(ProcessValues::object()).dump(), defaults.dump());
        EXPECT_EQ(find_process_spec(spec->key), spec);
        for (const ParamSpec& p : spec->params) {
            // Other kinds are skipped because the range check reads the default as a double.
            if (p.kind != KIND_FLOAT) continue;
            EXPECT_GE(p.default_value.get<double>(), p.minimum) << p.key;
            EXPECT_LE(p.default_value.get<double>(), p.maximum) << p.key;
        }
    }
}

TEST(FilterCatalogue, BandLabelsTakeTheShortestForm) {
    // The unit switches at exactly 1000: 999.5 stays in Hz while 1000 becomes "1 kHz". Decimals
    // appear only when needed, so 2500 gives "2.5 kHz" and 10000 gives "10 kHz".
    const std::vector<std::pair<double, std::string>> cases = {
        {63, "63 Hz"}, {250, "250 Hz"}, {999.5, "999.5 Hz"}, {1000, "1 kHz"}, {2500, "2.5 kHz"}, {10000, "10 kHz"}};
    for (const auto& [freq, label] : cases) EXPECT_EQ(_band_label(freq), label) << freq;
}

// slot → its label under 3-Band, 5-Band and 8-Band ("" where that type has no such band).
TEST(FilterCatalogue, EqSlotsAreSharedByThePeakingTypesWithTheirBandLabels) {
    // Each row is a slot and each column a type, in the order of the types list below. Slot 3, for
    // example, is hidden under 3-Band, "3 kHz" under 5-Band and "500 Hz" under 8-Band.
    const std::vector<std::vector<std::string>> labels = {
        {"250 Hz", "100 Hz", "63 Hz"}, {"1 kHz", "300 Hz", "125 Hz"}, {"4 kHz", "1 kHz", "250 Hz"},
        {"", "3 kHz", "500 Hz"},       {"", "10 kHz", "1 kHz"},       {"", "", "2 kHz"},
        {"", "", "4 kHz"},             {"", "", "8 kHz"}};
    const std::vector<std::string> types = {"3-Band", "5-Band", "8-Band"};
    for (int slot = 0; slot < 8; ++slot) {
        const ParamSpec* p = EQ_SPEC.param("gain_" + std::to_string(slot));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->depends_on, "eq_type");
        // Keys count from 0 but the tooltip counts from 1, so gain_0 is described as band 1.
        EXPECT_EQ(p->tooltip, "Peaking gain for band " + std::to_string(slot + 1) + ".");
        EXPECT_FALSE(p->visible_for("Bracket"));
        for (size_t t = 0; t < types.size(); ++t) {
            const std::string& want = labels[static_cast<size_t>(slot)][t];
            EXPECT_EQ(p->visible_for(types[t]), !want.empty()) << slot << " " << types[t];
            if (!want.empty()) {
                EXPECT_EQ(p->resolved(types[t]).label, want) << slot << " " << types[t];
            }
        }
        // The label before any type is resolved comes from the first type that has the slot:
        // 3-Band for slots 0 to 2, 5-Band for 3 and 4, 8-Band for the rest. So gain_4 reads "10
        // kHz" and gain_5 "2 kHz".
        EXPECT_EQ(p->label, labels[static_cast<size_t>(slot)][slot < 3 ? 0 : slot < 5 ? 1 : 2]);
    }
    for (const char* key : {"hp_freq", "lp_freq", "hp_poles", "lp_poles"}) {
        const ParamSpec* p = EQ_SPEC.param(key);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->visible_for("Bracket")) << key;
        EXPECT_FALSE(p->visible_for("3-Band")) << key;
    }
}

TEST(FilterCatalogue, EqValuesAlwaysHoldEveryGainAndTheBracket) {
    // A partial set with one known gain and one key, gain_9, that no slot has.
    const ProcessValues stored = ProcessValues::parse(R"({"eq_type": "5-Band", "gain_1": 3.5, "gain_9": 1})");
    const ProcessValues values = EQ_SPEC.coerce(stored);
    // Thirteen is the type, eight gains and four bracket values. Gains the chosen type does not
    // show, such as gain_7 under 5-Band, are still filled in at 0, and the unknown gain_9 is
    // dropped.
    EXPECT_EQ(values.size(), 13u);
    EXPECT_EQ(values["eq_type"], "5-Band");
    EXPECT_DOUBLE_EQ(values["gain_1"].get<double>(), 3.5);
    EXPECT_DOUBLE_EQ(values["gain_7"].get<double>(), 0.0);
    EXPECT_EQ(values["hp_poles"], "2");
    EXPECT_FALSE(values.contains("gain_9"));
    EXPECT_EQ(card_size_for(EQ_SPEC), (CardSize{470, 592}));
}

// The EQ's card: 3-Band on its three labelled knobs with the bracket hidden; 8-Band
// relabels the shared slots and keeps their values; Bracket hides every gain.
TEST(FilterCatalogue, TheEqCardShowsTheSlotsOfItsTypeUnderTheirBandLabels) {
    // Only gain_1 is given, so the type comes from its default, which has to be 3-Band for the
    // checks below.
    ProcessForm form(EQ_SPEC, EQ_SPEC.coerce(ProcessValues{{"gain_1", 4.5}}));
    const std::vector<std::string> three = {"250 Hz", "1 kHz", "4 kHz"};
    for (int slot = 0; slot < 8; ++slot) {
        const std::string key = "gain_" + std::to_string(slot);
        EXPECT_EQ(form.is_row_hidden(key), slot >= 3) << key;
        if (slot < 3) {
            EXPECT_EQ(form.row_label(key).toStdString(), three[static_cast<size_t>(slot)]);
        }
    }
    for (const char* key : {"hp_freq", "lp_freq", "hp_poles", "lp_poles"}) EXPECT_TRUE(form.is_row_hidden(key)) << key;
    // The search is by class alone, so the test relies on it finding the type's box and not
    // another combo box of the form.
    auto* type = form.findChild<QComboBox*>();
    ASSERT_NE(type, nullptr);
    // The checks follow with no turn of the event loop, so the form has to relabel its rows within
    // this call.
    type->setCurrentText(QStringLiteral("8-Band"));
    EXPECT_EQ(form.row_label("gain_0").toStdString(), "63 Hz");
    EXPECT_EQ(form.row_label("gain_7").toStdString(), "8 kHz");
    EXPECT_FALSE(form.is_row_hidden("gain_7"));
    // The value belongs to the slot, not the frequency: 4.5 set at "1 kHz" under 3-Band now sits
    // at "125 Hz".
    EXPECT_DOUBLE_EQ(form.values()["gain_1"].get<double>(), 4.5);
    type->setCurrentText(QStringLiteral("Bracket"));
    for (int slot = 0; slot < 8; ++slot) EXPECT_TRUE(form.is_row_hidden("gain_" + std::to_string(slot))) << slot;
    EXPECT_FALSE(form.is_row_hidden("lp_poles"));
}

TEST(FilterCatalogue, FiltersOpenOnTheirSideOfTheBracket) {
    EXPECT_DOUBLE_EQ(HIGHPASS_SPEC.defaults()["freq"].get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(LOWPASS_SPEC.defaults()["freq"].get<double>(), 20000.0);
    for (const ProcessSpec* spec : {&HIGHPASS_SPEC, &LOWPASS_SPEC}) {
        EXPECT_EQ(spec->defaults()["poles"], "2");
        EXPECT_EQ(spec->visual_height, 150);
        EXPECT_FALSE(spec->visual.empty());
    }
    EXPECT_NE(HIGHPASS_SPEC.visual, LOWPASS_SPEC.visual);
}

TEST(FilterCatalogue, DynamicsTableMapsTheFourKindsInOrder) {
    const std::vector<std::string> keys = {"compressor", "limiter", "transient", "noise_gate"};
    ASSERT_EQ(DYNAMICS_SPECS.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(DYNAMICS_SPECS[i].first, keys[i]);
        // The table's key and the key of the spec it points to are checked separately, since
        // either could be changed alone.
        EXPECT_EQ(DYNAMICS_SPECS[i].second->key, keys[i]);
    }
    EXPECT_EQ(find_dynamics_spec("transient")->title, "Transient Shaper");
    // The EQ has a spec in the catalogue but is not a dynamics kind, so this lookup gives null.
    EXPECT_EQ(find_dynamics_spec("eq"), nullptr);
}

// A logarithmic knob may start at 0 (the gate's hold); its default still lies in range.
TEST(FilterCatalogue, NoiseGateHoldIsALogKnobFromZero) {
    const ParamSpec* hold = NOISE_GATE_SPEC.param("hold_ms");
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(hold->is_log);
    EXPECT_DOUBLE_EQ(hold->minimum, 0.0);
    // A stored value below the range is raised to the minimum, so -5 becomes 0 and does not fall
    // back to the default.
    EXPECT_DOUBLE_EQ(NOISE_GATE_SPEC.coerce(ProcessValues::parse(R"({"hold_ms": -5})"))["hold_ms"].get<double>(), 0.0);
}

}  // namespace
