// The application style's tooltip delay and the application-wide tooltip switch.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include "app/tooltip_blocker.h"
#include "app/tooltip_delay_style.h"
#include "settings/settings_manager.h"
#include "temp_dir.h"

using pellisar::TooltipBlocker;
using Json = nlohmann::ordered_json;

namespace {

// Checks the style's wake-up delay for tooltips and the event filter that can suppress them. The
// blocker is given a function that reads a setting, and its answer decides whether a ToolTip event
// is swallowed. The tests first call the filter directly with made-up readers, then install it on
// the application with real settings behind it.
TEST(TooltipDelayStyle, AnswersTheWakeUpDelayAndPassesOtherHintsToFusion) {
    pellisar::TooltipDelayStyle style;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
    EXPECT_EQ(style.baseStyle()->name().toLower(), "fusion");
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay),
              style.baseStyle()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay));
}

// A true result means that Qt would deliver the event no further. The label is only a receiver and
// is never shown.
bool filtered(TooltipBlocker& blocker, QEvent::Type type) {
    QLabel target;
    QHelpEvent event(type, QPoint(1, 1), QPoint(1, 1));
    return blocker.eventFilter(&target, &event);
}

TEST(TooltipBlocker, SwallowsTooltipsOnlyWhileTheSettingIsFalse) {
    struct Case {
        Json stored;
        bool swallowed;
    };
    // Only a stored JSON false swallows the tooltip; null and the string "no" let it through.
    for (const Case& c : {Case{false, true}, Case{true, false}, Case{nullptr, false}, Case{"no", false}}) {
        TooltipBlocker blocker([&](const std::string& key, const Json&) {
            EXPECT_EQ(key, "tooltips_enabled");
            return c.stored;
        });
        EXPECT_EQ(filtered(blocker, QEvent::ToolTip), c.swallowed) << c.stored.dump();
        EXPECT_FALSE(filtered(blocker, QEvent::WhatsThis));
    }
}

TEST(TooltipBlocker, AFailingReadLetsTheTooltipThrough) {
    // The return type has to be spelled out, since a lambda that only throws would be deduced to
    // return void.
    TooltipBlocker blocker([](const std::string&, const Json&) -> Json { throw std::runtime_error("gone"); });
    EXPECT_FALSE(filtered(blocker, QEvent::ToolTip));
}

TEST(TooltipBlocker, OnTheApplicationItFollowsTheSettingAtTheNextHover) {
    TempDir dir;
    pellisar::SettingsManager settings(dir.path() / "settings.json", {});
    settings.load();
    // The setting is read again for each tooltip event, so a change takes effect without the
    // blocker being told.
    TooltipBlocker blocker([&](const std::string& key, const Json& fallback) { return settings.get(key, fallback); });
    qApp->installEventFilter(&blocker);

    QLabel label(QStringLiteral("gain"));
    label.setToolTip(QStringLiteral("Gain in decibels"));
    label.show();
    const auto hover = [&] {
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), label.mapToGlobal(QPoint(2, 2)));
        // sendEvent delivers at once, passing the application's filters first, so the result can
        // be read on the next line.
        QApplication::sendEvent(&label, &event);
        // The text is compared too, so that a tooltip left by another widget does not count.
        const bool shown = QToolTip::isVisible() && QToolTip::text() == label.toolTip();
        QToolTip::hideText();
        return shown;
    };

    settings.set("tooltips_enabled", false);
    EXPECT_FALSE(hover());
    settings.set("tooltips_enabled", true);
    EXPECT_TRUE(hover());
    qApp->removeEventFilter(&blocker);
}

}  // namespace
