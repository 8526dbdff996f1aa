// The process card: the form built from a declaration (knob rows, dependent rows that
// relabel, re-range, convert and show or hide), values in and out, the card's size, the
// response plots, and the card's Apply, Cancel and Escape.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "knob/knob_field.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/declarations/card_size.h"
#include "process_ui/curve_preview.h"
#include "process_ui/eq_curve.h"
#include "process_ui/process_card_constants.h"
#include "process_ui/process_dialog.h"
#include "process_ui/process_form.h"
#include "process_ui/process_panel.h"

namespace {

using namespace pellisar;

// Builds small declarations that mimic an equalizer and a fade, then drives the form, the panel,
// the plots and the dialog made from them. Values enter as JSON, pass through the form's widgets
// and come back out through values(), while a change of a controlling choice relabels, re-ranges,
// converts or hides the rows that depend on it. The plots are tested through the numbers they
// compute, not through pixels. The dialog tests need an active host window and a running event
// loop, because Apply hands its values over in a later turn.
ParamSpec process_card_knob(std::string key, std::string label, double lo, double hi, double def) {
    ParamSpec p;
    p.key = std::move(key);
    p.label = std::move(label);
    p.kind = std::string(KIND_FLOAT);
    p.default_value = def;
    p.minimum = lo;
    p.maximum = hi;
    p.as_knob = true;
    return p;
}

ParamSpec process_card_choice(std::string key, std::string label, std::vector<std::string> choices) {
    ParamSpec p;
    p.key = std::move(key);
    p.label = std::move(label);
    p.kind = std::string(KIND_CHOICE);
    // The first choice is the default. It has to be read before the next line moves the list away,
    // after which front() would have nothing to refer to.
    p.default_value = choices.front();
    p.choices = std::move(choices);
    return p;
}

// The equalizer's shape: a type choice, eight gain knobs shown per type and relabelled
// per type, and the Bracket's two frequency knobs and two pole choices.
ProcessSpec eq_like_spec() {
    ProcessSpec spec;
    spec.key = "eq";
    spec.title = "EQ";
    spec.visual = VISUAL_EQ_CURVE;
    spec.visual_height = EQ_CURVE_H;
    spec.params.push_back(process_card_choice("eq_type", "Type", {"3-Band", "5-Band", "8-Band", "Bracket"}));
    // One entry per gain slot, listing the types that show it. Counted by type this gives three,
    // five and eight gains, and none for Bracket.
    const std::vector<std::vector<std::string>> shown = {
        {"3-Band", "5-Band", "8-Band"}, {"3-Band", "5-Band", "8-Band"}, {"3-Band", "5-Band", "8-Band"},
        {"5-Band", "8-Band"},           {"5-Band", "8-Band"},           {"8-Band"},
        {"8-Band"},                     {"8-Band"}};
    for (int slot = 0; slot < 8; ++slot) {
        ParamSpec gain =
            process_card_knob("gain_" + std::to_string(slot), "Band " + std::to_string(slot), -24.0, 24.0, 0.0);
        // The gains use depends_on because their labels change with the type as well; the Bracket
        // rows further down use visible_on, as the type merely shows or hides them.
        gain.depends_on = "eq_type";
        gain.show_for = shown[static_cast<size_t>(slot)];
        // 5-Band gets no variant, so the fixture holds both types that relabel a gain and one that
        // does not.
        gain.variants["8-Band"].label = "8B " + std::to_string(slot);
        gain.variants["3-Band"].label = "3B " + std::to_string(slot);
        spec.params.push_back(gain);
    }
    for (const char* side : {"hp_freq", "lp_freq"}) {
        ParamSpec freq = process_card_knob(side, side, 20.0, 20000.0, 20.0);
        freq.visible_on = "eq_type";
        freq.show_for = {"Bracket"};
        spec.params.push_back(freq);
    }
    for (const char* side : {"hp_poles", "lp_poles"}) {
        ParamSpec poles = process_card_choice(side, side, {"1", "2", "3", "4"});
        poles.visible_on = "eq_type";
        poles.show_for = {"Bracket"};
        spec.params.push_back(poles);
    }
    return spec;
}

// A fade's shape: a shape choice, a unit choice and a length whose range and unit follow
// the unit, with a preview curve.
ProcessSpec fade_like_spec() {
    ProcessSpec spec;
    spec.key = "fade_in";
    spec.title = "Fade In";
    spec.description = "Fades the range in.";
    spec.params.push_back(process_card_choice("shape", "Shape", {"Linear", "Cosine"}));
    spec.params.push_back(process_card_choice("unit", "Unit", {"Time", "Percent"}));
    // This is the Time form of the length, from 1 to 10000 ms with a default of 500. The Percent
    // variant replaces its label, default, range and suffix together.
    ParamSpec length = process_card_knob("length", "Length", 1.0, 10000.0, 500.0);
    length.depends_on = "unit";
    length.suffix = " ms";
    length.variants["Percent"] = ParamOverride{.label = "Length %", .default_value = ProcessValues(50.0),
                                               .minimum = 0.0, .maximum = 100.0, .suffix = " %"};
    spec.params.push_back(length);
    // A fixed curve that ignores the values; the panel test recognises it by its three points.
    spec.preview = [](const ProcessValues&) { return std::vector<float>{0.0f, 0.5f, 1.0f}; };
    return spec;
}

// The cast gives null when the key's widget is of another kind, so a caller has to ask with the
// helper that fits the declaration.
KnobField* knob_of(ProcessForm& form, const std::string& key) { return qobject_cast<KnobField*>(form.widget_for(key)); }
QComboBox* combo_of(ProcessForm& form, const std::string& key) { return qobject_cast<QComboBox*>(form.widget_for(key)); }

TEST(ProcessCardSize, TakesTheTallestVisibilityStateThePresetRowAndThePlot) {
    // 8-Band: the type row and two knob rows; Bracket: the type row, a row of two knobs
    // and two choice rows: both 190, plus the base, the preset row and the plot.
    EXPECT_EQ(card_size_for(eq_like_spec()), (CardSize{470, 200 + 190 + 42 + 150 + 10}));
    // Without the preset row the card is 42 lower and the plot's share stays: 550 instead of 592.
    // The 190 is 38 + 2 * 76 for 8-Band and 38 + 76 + 2 * 38 for Bracket, with 76 for a knob row
    // and 38 for a choice row.
    EXPECT_EQ(card_size_for(eq_like_spec(), false), (CardSize{470, 200 + 190 + 150 + 10}));
    // Two choice rows and a knob row, the preview.
    EXPECT_EQ(card_size_for(fade_like_spec()), (CardSize{470, 500}));

    ProcessSpec knobs_split;
    for (const char* key : {"a", "b", "c"}) knobs_split.params.push_back(process_card_knob(key, key, 0, 1, 0));
    // Put between the first and second knob on purpose. Three knobs in one run would fit a single
    // row and give 200 + 38 + 76 = 314, but rows keep the declared order, so the choice splits the
    // run and the height is 390.
    knobs_split.params.insert(knobs_split.params.begin() + 1, process_card_choice("mode", "Mode", {"x"}));
    // a | mode | b c: two knob runs around the choice row.
    EXPECT_EQ(card_size_for(knobs_split, false).height, 200 + 76 + 38 + 76);
}

TEST(ProcessFormBuild, KnobsShareRowsOfFiveAndOtherKindsTakeARowEach) {
    ProcessSpec spec;
    // Six knobs are one more than a row holds: k0 to k4 share the first row's parent widget and k5
    // starts the next.
    for (int i = 0; i < 6; ++i) spec.params.push_back(process_card_knob("k" + std::to_string(i), "K", 0.0, 10.0, 1.0));
    ParamSpec whole;
    whole.key = "count";
    whole.label = "Count";
    whole.kind = std::string(KIND_INT);
    whole.default_value = 3;
    whole.maximum = 10.0;
    spec.params.push_back(whole);
    ParamSpec flag;
    flag.key = "flag";
    flag.label = "Per channel";
    flag.kind = std::string(KIND_BOOL);
    flag.default_value = false;
    spec.params.push_back(flag);

    // Values are given for three of the eight parameters; the others open on their defaults.
    ProcessForm form(spec, ProcessValues{{"k5", 7.5}, {"count", 4}, {"flag", true}});
    EXPECT_NE(knob_of(form, "k0")->parentWidget(), knob_of(form, "k5")->parentWidget());
    EXPECT_EQ(knob_of(form, "k0")->parentWidget(), knob_of(form, "k4")->parentWidget());
    EXPECT_DOUBLE_EQ(knob_of(form, "k5")->value(), 7.5);
    EXPECT_EQ(qobject_cast<QSpinBox*>(form.widget_for("count"))->value(), 4);
    // A check box carries its label as its own text.
    EXPECT_EQ(qobject_cast<QCheckBox*>(form.widget_for("flag"))->text(), QStringLiteral("Per channel"));

    const ProcessValues out = form.values();
    // The types must survive the trip through the widgets: a count sent as 4.0, or a knob's 1.0
    // sent as 1, would change the kind of the stored value.
    EXPECT_TRUE(out["count"].is_number_integer());
    EXPECT_TRUE(out["k0"].is_number_float());
    EXPECT_EQ(out["flag"], true);
    // The form sends each declared parameter, also those the caller left out.
    EXPECT_EQ(out.size(), spec.params.size());
}

TEST(ProcessFormBuild, AChoiceNotOfferedOpensOnTheFirstItem) {
    // "Gone" is not among the declared choices, as when a stored value outlives the choice it
    // named.
    ProcessForm form(fade_like_spec(), ProcessValues{{"shape", "Gone"}});
    EXPECT_EQ(combo_of(form, "shape")->currentText(), QStringLiteral("Linear"));
}

TEST(ProcessFormDependents, SwitchingTheTypeRelabelsShowsAndHidesRowsAndKeepsTheirValues) {
    ProcessForm form(eq_like_spec(), ProcessValues{{"eq_type", "3-Band"}, {"gain_0", 3.0}, {"gain_2", -4.0}});
    EXPECT_EQ(form.row_label("gain_0"), QStringLiteral("3B 0"));
    EXPECT_FALSE(form.is_row_hidden("gain_2"));
    EXPECT_TRUE(form.is_row_hidden("gain_3"));
    EXPECT_TRUE(form.is_row_hidden("hp_freq"));

    // Attached after construction, so what the form emits while it is being built is not counted.
    QSignalSpy changed(&form, &ProcessForm::changed);
    combo_of(form, "eq_type")->setCurrentText(QStringLiteral("8-Band"));
    // At least one, since the test does not fix how many signals a switch with many dependent rows
    // may send.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(form.row_label("gain_0"), QStringLiteral("8B 0"));
    for (int slot = 0; slot < 8; ++slot) EXPECT_FALSE(form.is_row_hidden("gain_" + std::to_string(slot))) << slot;
    EXPECT_DOUBLE_EQ(knob_of(form, "gain_0")->value(), 3.0);
    // Set while the 8-Band type shows it, so that the switch back to 3-Band hides a row holding a
    // value other than its default.
    knob_of(form, "gain_7")->setValue(6.0);

    combo_of(form, "eq_type")->setCurrentText(QStringLiteral("3-Band"));
    EXPECT_TRUE(form.is_row_hidden("gain_7"));
    const ProcessValues out = form.values();
    EXPECT_DOUBLE_EQ(out["gain_7"].get<double>(), 6.0);  // hidden, still sent
    EXPECT_DOUBLE_EQ(out["gain_2"].get<double>(), -4.0);

    combo_of(form, "eq_type")->setCurrentText(QStringLiteral("Bracket"));
    EXPECT_FALSE(form.is_row_hidden("hp_poles"));
    EXPECT_TRUE(form.is_row_hidden("gain_0"));
    // The knob row of the gains is empty of shown knobs, so it hides too.
    EXPECT_TRUE(knob_of(form, "gain_0")->parentWidget()->isHidden());
}

TEST(ProcessFormDependents, AUnitChangeConvertsThroughTheConverterAndReRangesBeforeSettingTheValue) {
    std::vector<std::string> calls;
    ValueConverters converters = {{"length", [&calls](double value, const std::string& from, const std::string& to) {
                                       calls.push_back(from + ">" + to);
                                       return to == "Percent" ? value / 100.0 : value * 100.0;
                                   }}};
    // The converter must get 5000, the value from before the range narrows. Were the knob
    // re-ranged first and then read, it would hold 100 and convert to 1.
    ProcessForm form(fade_like_spec(), ProcessValues{{"unit", "Time"}, {"length", 5000.0}}, converters);
    combo_of(form, "unit")->setCurrentText(QStringLiteral("Percent"));
    KnobField* length = knob_of(form, "length");
    // 5000 ms converted to 50, inside the new 0..100 range rather than clamped to 100.
    EXPECT_DOUBLE_EQ(length->value(), 50.0);
    EXPECT_DOUBLE_EQ(length->maximum(), 100.0);
    EXPECT_EQ(length->suffix(), QStringLiteral(" %"));
    EXPECT_EQ(form.row_label("length"), QStringLiteral("Length %"));
    // One call for one change, with the old unit first and the new one second.
    EXPECT_EQ(calls, (std::vector<std::string>{"Time>Percent"}));
}

TEST(ProcessFormDependents, AFailingConverterGivesTheNewVariantsDefault) {
    ValueConverters converters = {
        {"length", [](double, const std::string&, const std::string&) -> double { throw std::runtime_error("no"); }}};
    // The three possible outcomes can be told apart: 5000 kept and clamped to the Percent range
    // would give 100, while the variant's default is 50. The exception must not leave the form
    // either.
    ProcessForm form(fade_like_spec(), ProcessValues{{"unit", "Time"}, {"length", 5000.0}}, converters);
    combo_of(form, "unit")->setCurrentText(QStringLiteral("Percent"));
    EXPECT_DOUBLE_EQ(knob_of(form, "length")->value(), 50.0);  // the Percent default
}

TEST(ProcessFormValuesIn, APresetSetsUnitAndLengthTogetherWithoutConversionAndSignalsOnce) {
    int conversions = 0;
    // Returns the value unchanged and counts the calls, so a conversion that should not happen
    // shows in the count even though the number would look right.
    ValueConverters converters = {{"length", [&conversions](double value, const std::string&, const std::string&) {
                                       ++conversions;
                                       return value;
                                   }}};
    ProcessForm form(fade_like_spec(), ProcessValues{{"unit", "Time"}, {"length", 800.0}}, converters);
    QSignalSpy changed(&form, &ProcessForm::changed);
    // The length is already in the unit that comes with it, so converting it on the change of unit
    // would spoil it. The undeclared key "stray" is passed over, and the whole set makes one
    // signal, not one per widget.
    form.set_values(ProcessValues{{"unit", "Percent"}, {"length", 25.0}, {"shape", "Cosine"}, {"stray", 1}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(conversions, 0);
    EXPECT_DOUBLE_EQ(knob_of(form, "length")->value(), 25.0);
    EXPECT_EQ(combo_of(form, "shape")->currentText(), QStringLiteral("Cosine"));

    // Values out of range are clamped by the coercion before they reach the widgets.
    form.set_values(ProcessValues{{"unit", "Percent"}, {"length", 400.0}});
    EXPECT_DOUBLE_EQ(knob_of(form, "length")->value(), 100.0);
    // A later user change of the unit converts again.
    combo_of(form, "unit")->setCurrentText(QStringLiteral("Time"));
    EXPECT_EQ(conversions, 1);
}

TEST(ProcessPanelContent, ThePreviewAndThePlotFollowTheForm) {
    // An empty object, not a null value: the panel then takes every parameter from its default.
    ProcessPanel fade(fade_like_spec(), ProcessValues::object());
    ASSERT_NE(fade.preview(), nullptr);
    EXPECT_EQ(fade.visual(), nullptr);
    EXPECT_EQ(fade.preview()->curve()->size(), 3u);
    EXPECT_EQ(fade.preset_bar(), nullptr);

    // With no eq_type given the form opens on the first choice, 3-Band, which shows gain_1.
    ProcessPanel eq(eq_like_spec(), ProcessValues{{"gain_1", 12.0}});
    ASSERT_NE(eq.visual(), nullptr);
    ASSERT_TRUE(eq.visual()->response().has_value());
    // Reads the response afresh at each call, so the same lambda serves before and after the knob
    // is moved.
    const auto peak = [&eq] {
        const std::vector<double>& db = *eq.visual()->response();
        return *std::max_element(db.begin(), db.end());
    };
    EXPECT_NEAR(peak(), 12.0, 0.5);
    knob_of(*eq.form(), "gain_1")->setValue(-6.0);
    // Sent by hand, so this step tests the panel's reaction to the form's signal and does not rest
    // on a value set from code announcing itself.
    emit eq.form()->changed();
    // With one band at -6 and the rest at 0 the curve has no real peak; a plot that had not
    // followed would still read about 12.
    EXPECT_LT(peak(), 1.0);
}

TEST(ProcessPlots, TheEqPlotSpansTwentyHertzToTwentyKilohertzInFourHundredPoints) {
    EqCurve curve;
    ASSERT_EQ(curve.frequencies().size(), 400u);
    EXPECT_DOUBLE_EQ(curve.frequencies().front(), 20.0);
    EXPECT_NEAR(curve.frequencies().back(), 20000.0, 1e-6);
    // A low rate caps the top at half the rate minus 1 Hz, and never below 40 Hz.
    EXPECT_NEAR(EqCurve(22050.0).frequencies().back(), 11024.0, 1e-6);
    // Half of 50 less 1 would be 24, which is below the floor, so the plot ends at 40 and keeps a
    // span above its 20 Hz start.
    EXPECT_NEAR(EqCurve(50.0).frequencies().back(), 40.0, 1e-9);

    // An unknown type must not leave the plot empty, and gain_0 is a band that 3-Band has.
    curve.set_values(ProcessValues{{"eq_type", "Unknown"}, {"gain_0", 6.0}});  // read as 3-Band
    ASSERT_TRUE(curve.response().has_value());
    EXPECT_NEAR(*std::max_element(curve.response()->begin(), curve.response()->end()), 6.0, 0.5);

    EqCurve broken(0.0);  // a rate the response cannot be computed for
    // The response is worked out from the values, so they are set first; the failure then shows as
    // an empty optional and not as an exception.
    broken.set_values(ProcessValues::object());
    EXPECT_FALSE(broken.response().has_value());
}

TEST(ProcessPlots, EachFilterPlotShowsItsOwnEdgeAlone) {
    // The curve is made without a parent widget, so the unique_ptr is what deletes it.
    std::unique_ptr<FilterCurve> highpass(make_highpass_curve());
    highpass->set_values(ProcessValues::object());  // 20 Hz, 2 poles
    const std::vector<double>& freqs = highpass->frequencies();
    const std::vector<double> hp = *highpass->response();
    for (size_t i = 0; i < freqs.size(); ++i) {
        // 300 Hz is fifteen times the 20 Hz edge, far enough for the two-pole slope to have
        // flattened out. Any drop above it would come from a low-pass edge that does not belong in
        // this plot.
        if (freqs[i] > 300.0) {
            EXPECT_NEAR(hp[i], 0.0, 0.1) << freqs[i];
        }
    }
    std::unique_ptr<FilterCurve> lowpass(make_lowpass_curve());
    // The pole count is a choice and therefore a string, here and in the declarations.
    lowpass->set_values(ProcessValues{{"freq", 1000.0}, {"poles", "4"}});
    const std::vector<double> lp = *lowpass->response();
    EXPECT_NEAR(lp.front(), 0.0, 0.1);  // no high-pass edge at the bottom
    // The plot ends more than four octaves above the 1000 Hz edge, where four poles have long
    // passed 40 dB of loss.
    EXPECT_LT(lp.back(), -40.0);
    // A declaration may name a visual that has no plot; the result is null, and a caller has to
    // check for it.
    EXPECT_EQ(make_process_visual("nothing"), nullptr);
}

// The card over a host window, answered by clicking its buttons or pressing Escape.
class ProcessDialogTest : public ::testing::Test {
protected:
    ProcessDialogTest() {
        window.resize(1200, 900);
        window.show();
        // Keyboard focus goes to the active window, and the Escape test sends its key to whichever
        // widget has the focus.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Cards closed during a test wait for deletion in the event queue. Flushing it here removes
    // them while the window, a member, still exists.
    ~ProcessDialogTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    OverlayPrompt* open(const ProcessValues& values = ProcessValues::object()) {
        return show_process_dialog(&window, fade_like_spec(), values,
                                   [this](const ProcessValues& chosen) {
                                       applied.push_back(chosen);
                                       // The pointer turns null once the prompt is deleted, so a
                                       // hidden card and a deleted one both count as gone.
                                       card_shown_at_apply = prompt && prompt->isVisible();
                                   },
                                   QStringLiteral("Applied to the whole file (0:01:00.000)."));
    }
    // Looks a button up by its exact text, capitals included, and gives null when the card has
    // none.
    static QPushButton* button(OverlayPrompt* prompt, const QString& text) {
        for (QPushButton* b : prompt->card()->findChildren<QPushButton*>())
            if (b->text() == text) {
            return b;
        }
        return nullptr;
    }

    QWidget window;
    QPointer<OverlayPrompt> prompt;
    std::vector<ProcessValues> applied;
    // Starts as true so that the check for false can pass only if the callback ran and found the
    // card gone.
    bool card_shown_at_apply = true;
};

TEST_F(ProcessDialogTest, ApplyHandsTheValuesOverOnceAfterTheCardIsGone) {
    // The prompt must be stored in the member, not in a local, because the callback looks at it
    // when Apply arrives.
    prompt = open(ProcessValues{{"length", 1200.0}});
    QPushButton* apply = button(prompt, QStringLiteral("APPLY"));
    ASSERT_NE(apply, nullptr);
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_TRUE(applied.empty());  // deferred to a later turn
    // Keeps the event loop turning until the deferred call has come in, or fails after a timeout.
    QTRY_COMPARE(applied.size(), size_t(1));
    EXPECT_DOUBLE_EQ(applied[0]["length"].get<double>(), 1200.0);
    EXPECT_EQ(applied[0]["unit"], "Time");
    EXPECT_FALSE(card_shown_at_apply);
    // Runs the card's pending deletion and the remaining events, the places where a second
    // hand-over could still come from.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(ProcessDialogTest, CancelAndEscapeNeverApply) {
    // Each card gets a length of its own, 100, 200 and 300, so the value that arrives tells which
    // card it came from.
    prompt = open(ProcessValues{{"length", 100.0}});
    QTest::mouseClick(button(prompt, QStringLiteral("CANCEL")), Qt::LeftButton);
    prompt = open(ProcessValues{{"length", 200.0}});
    // The key goes to the focused widget, as a real key press would, so this also relies on the
    // new card having taken the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // A third card applied: its values arrive first and alone, so neither answer before
    // it left a deferred Apply behind.
    prompt = open(ProcessValues{{"length", 300.0}});
    QTest::mouseClick(button(prompt, QStringLiteral("APPLY")), Qt::LeftButton);
    QTRY_COMPARE(applied.size(), size_t(1));
    EXPECT_DOUBLE_EQ(applied[0]["length"].get<double>(), 300.0);
}

TEST_F(ProcessDialogTest, TheMessageCarriesTheScopeLineAndTheCardItsSize) {
    prompt = open();
    // The declaration's description comes first and the caller's scope line after it, joined by a
    // line break.
    EXPECT_EQ(prompt->card()->findChild<QLabel*>(QStringLiteral("Msg"))->text(),
              QStringLiteral("Fades the range in.\nApplied to the whole file (0:01:00.000)."));
    // The same width that card_size_for gives for this declaration.
    EXPECT_EQ(prompt->card()->width(), 470);
}

}  // namespace
