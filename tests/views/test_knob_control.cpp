// The gestures both knob widgets share: the same script of drags, wheel turns and resets
// gives the same values and the same signals on the toolbar knob and on the knob field.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <initializer_list>
#include <vector>

#include "knob/knob_field.h"
#include "knob/toolbar_knob.h"
#include "knob_gestures.h"

namespace pellisar {
namespace {

std::vector<double> emitted(const QSignalSpy& spy) {
    std::vector<double> values;
    for (const QList<QVariant>& call : spy) values.push_back(call.at(0).toDouble());
    return values;
}

// Runs one gesture script on `knob` (0..100, default 80) and returns what it emitted.
std::vector<double> run_script(KnobControl& knob) {
    QSignalSpy spy(&knob, &KnobControl::valueChanged);
    knob_test::drag(&knob, 15, {5, -25, -45});  // +5, then the top, then still the top
    EXPECT_TRUE(knob_test::wheel(&knob, -120));  // one hundredth of the travel down
    EXPECT_FALSE(knob_test::wheel(&knob, 0));
    knob_test::double_click(&knob);                  // back to the default
    knob_test::double_click(&knob);                  // already there
    knob_test::double_click(&knob, Qt::RightButton);  // only the left button resets
    // A move with no left button held is no drag.
    QTest::mouseMove(&knob, QPoint(knob.width() / 2, 1));
    QTest::mousePress(&knob, Qt::RightButton, {}, QPoint(knob.width() / 2, 15));
    QTest::mouseMove(&knob, QPoint(knob.width() / 2, 1));
    QTest::mouseRelease(&knob, Qt::RightButton, {}, QPoint(knob.width() / 2, 1));
    EXPECT_DOUBLE_EQ(knob.value(), 80);
    return emitted(spy);
}

TEST(KnobGestures, BothKnobsAnswerTheSameScriptAlike) {
    ToolbarKnob toolbar(0, 100, 80);
    KnobField field(QStringLiteral("Level"), 0, 100, 80);
    const std::vector<double> expected{85, 100, 99, 80};
    EXPECT_EQ(run_script(toolbar), expected);
    EXPECT_EQ(run_script(field), expected);
    EXPECT_EQ(field.line_edit->text(), QStringLiteral("80.00"));
}

TEST(KnobGestures, WholeNumberAndLogarithmicTravelsAreShared) {
    struct Case {
        bool is_log;
        bool is_int;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
        ToolbarKnob toolbar(1, 1000, 10, c.is_log, c.is_int);
        KnobField field(QStringLiteral("Time"), 1, 1000, 10, c.is_log, c.is_int);
        for (KnobControl* knob : std::initializer_list<KnobControl*>{&toolbar, &field}) {
            knob_test::drag(knob, 15, {5});
            EXPECT_TRUE(knob_test::wheel(knob, 120));
        }
        EXPECT_DOUBLE_EQ(toolbar.value(), field.value()) << c.is_log << c.is_int;
        EXPECT_GT(field.value(), 10) << c.is_log << c.is_int;
    }
}

}  // namespace
}  // namespace pellisar
