// The knob readout: text shown for a value and the number a typed entry stands for.
#include <gtest/gtest.h>

#include <optional>

#include "knob/knob_entry.h"

namespace pellisar {
namespace {

TEST(KnobReadout, WholeNumbersFixedPointAndTheUnitAsGiven) {
    EXPECT_EQ(knob_readout_text(4.0, false, 1, QStringLiteral(":1")), QStringLiteral("4.0:1"));
    EXPECT_EQ(knob_readout_text(12.345, false, 2, QStringLiteral(" ms")), QStringLiteral("12.35 ms"));
    EXPECT_EQ(knob_readout_text(7.0, true, 2, QStringLiteral(" dB")), QStringLiteral("7 dB"));
    EXPECT_EQ(knob_readout_text(-3.5, false, 0, QString()), QStringLiteral("-4"));
    EXPECT_EQ(knob_readout_text(-0.001, false, 2, QString()), QStringLiteral("0.00"));
}

struct EntryCase {
    const char* typed;
    const char* unit;
    std::optional<double> expected;
};

TEST(KnobEntry, ReadsPlainDecimalsWithOptionalUnitAndRefusesTheRest) {
    const EntryCase cases[] = {
        {"8", ":1", 8.0},
        {"4.0:1", ":1", 4.0},
        {"  12.5  ", " ms", 12.5},
        {"20 ms", " ms", 20.0},
        {"20ms", " ms", 20.0},
        {"20   ms", " ms", 20.0},
        {"-3 dB", " dB", -3.0},
        {"+2", "", 2.0},
        {".5", "", 0.5},
        {"5.", "", 5.0},
        {"1,5", "", 1.5},        // a decimal comma is a decimal point, never dropped
        {"-0,25 dB", " dB", -0.25},
        {"50%", "%", 50.0},
        {"1e3", "", std::nullopt},  // an exponent is not silently read as 13
        {"abc", "", std::nullopt},
        {"", "", std::nullopt},
        {"-", "", std::nullopt},
        {".", "", std::nullopt},
        {"1.2.3", "", std::nullopt},
        {"1,000.5", "", std::nullopt},
        {"1 000", "", std::nullopt},
        {"12x", "", std::nullopt},
        {"5 Hz", " ms", std::nullopt},  // another unit
        {"5 dB", "", std::nullopt},     // a unit on a knob without one
        {"50%%", "%", std::nullopt},
        {"20 MS", " ms", std::nullopt},
        {"--5", "", std::nullopt},
        {"inf", "", std::nullopt},
        {"nan", "", std::nullopt},
        {"0x10", "", std::nullopt},
        {"\xd9\xa3", "", std::nullopt},  // ARABIC-INDIC DIGIT THREE
    };
    for (const EntryCase& c : cases) {
        const std::optional<double> got =
            parse_knob_entry(QString::fromUtf8(c.typed), QString::fromUtf8(c.unit));
        EXPECT_EQ(got, c.expected) << '"' << c.typed << "\" unit \"" << c.unit << '"';
    }
}

}  // namespace
}  // namespace pellisar
