// The main toolbar: every button's signal, setters that never emit, play state, engine
// availability, the command tables and the zoom slider.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_constants/app_constants.h"
#include "app_constants/services_constants.h"
#include "icons/glyph_icon.h"
#include "icons/icon_font.h"
#include "knob_gestures.h"
#include "meter/level_meter.h"
#include "knob/toolbar_knob.h"
#include "settings/settings_constants.h"
#include "temp_dir.h"
#include "toolbar/main_toolbar.h"
#include "toolbar/toolbar_constants.h"
#include "toolbar/toolbar_icons.h"
#include "toolbar/zoom_slider.h"

namespace pellisar {
namespace {

namespace fs = std::filesystem;

// QIcon has no equality operator, so icons are compared as pixels: both sides are rendered at the
// same size and the resulting images are tested for equality.
QImage icon_image(const QIcon& icon, int side = 32) { return icon.pixmap(QSize(side, side)).toImage(); }

// Spies on every signal the toolbar declares, to tell which of them fired.
class AllSignals {
public:
    // Starts at methodOffset, which skips the signals inherited from the base classes, and passes
    // over slots and invokable methods. What remains is what the toolbar itself declares, so a
    // newly declared signal is spied on without any change here.
    explicit AllSignals(MainToolbar& toolbar) {
        const QMetaObject& meta = MainToolbar::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() != QMetaMethod::Signal) continue;
            // The key is the bare name without its parameters. If two signals shared a name,
            // emplace would keep the first one and the map would hold a single entry for both.
            _spies.emplace(method.name().toStdString(), std::make_unique<QSignalSpy>(&toolbar, method));
        }
    }
    std::size_t count() const { return _spies.size(); }
    // Names of the signals that fired, each with how often.
    std::map<std::string, int> fired() const {
        std::map<std::string, int> out;
        // Signals that stayed quiet are left out, so comparing the result with a one-entry map
        // checks two things at once: the expected signal fired, and no other did.
        for (const auto& [name, spy] : _spies)
            if (spy->count() > 0) out[name] = static_cast<int>(spy->count());
        return out;
    }
    // Uses at(), so a misspelt signal name throws instead of inserting a null spy that would then
    // be dereferenced.
    QSignalSpy& operator[](const std::string& name) { return *_spies.at(name); }
    // Forgets the recorded emissions but keeps the spies connected, so the next emission is again
    // at index 0.
    void clear() {
        for (auto& entry : _spies) entry.second->clear();
    }

private:
    // Held by pointer because a QSignalSpy can be neither copied nor moved.
    std::map<std::string, std::unique_ptr<QSignalSpy>> _spies;
};

// Gives each test a shown toolbar in the default palette, with spies attached, and puts back the
// process-wide palette afterwards so that one test's colours do not reach the next.
class ToolbarTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The font comes from the source tree rather
    // than from the temporary resource directory, which stays empty unless a test fills it.
    static void SetUpTestSuite() {
        load_icon_font(QString::fromStdString((fs::path(PELLISAR_SOURCE_DIR) / ASSET_ICON_FONT).string()));
    }

    // The order matters: the palette is reset before the toolbar is built, and the spies come
    // last, so nothing emitted while the toolbar is constructed, resized or shown is counted
    // against a test.
    ToolbarTest() {
        reset_themable_to_defaults();
        // The resolver reads the resources member through this, so that directory has to outlive
        // the toolbar. Declaring it before the toolbar ensures that.
        toolbar = std::make_unique<MainToolbar>([this](std::string_view relative) { return resources.path() / relative; });
        toolbar->resize(1400, 80);
        toolbar->show();
        spies = std::make_unique<AllSignals>(*toolbar);
    }
    // Undoes the setup backwards: first the spies, then the toolbar they watch, and the palette
    // only when the fixture's toolbar no longer exists.
    ~ToolbarTest() override {
        spies.reset();
        toolbar.reset();
        restore_themable(saved);
    }

    // Initialised before the constructor body runs, so it captures the palette as it was before
    // reset_themable_to_defaults changes it.
    ThemableValues saved = themable_values();
    TempDir resources;  // holds no logo
    std::unique_ptr<MainToolbar> toolbar;
    std::unique_ptr<AllSignals> spies;
};

// One row of the click table: the button to press, the one signal it must cause and, for a
// checkable button, the state that signal must carry.
struct ClickCase {
    const char* button;
    // A pointer to member, so the table names a button without being tied to one toolbar; the loop
    // applies it to the fixture's instance.
    QPushButton* MainToolbar::*field;
    const char* signal;
    std::optional<bool> checked;  // the argument, for the checkable buttons
};

TEST_F(ToolbarTest, EveryButtonEmitsItsOwnSignalOnlyOnAClick) {
    // 18 of the signals belong to the rows below. The other three, vol_changed, zoom_changed and
    // edit_action_requested, have tests of their own. Declaring another signal breaks this count,
    // as a reminder to cover it.
    EXPECT_EQ(spies->count(), 21u);
    const ClickCase cases[] = {
        {"menu", &MainToolbar::menu_btn, "menu_clicked", {}},
        {"log", &MainToolbar::log_btn, "log_toggled", true},
        {"minimap", &MainToolbar::minimap_btn, "minimap_toggled", true},
        {"new project", &MainToolbar::project_new_btn, "project_new_requested", {}},
        {"open project", &MainToolbar::project_open_btn, "project_open_requested", {}},
        {"save project", &MainToolbar::project_save_btn, "project_save_requested", {}},
        {"save project as", &MainToolbar::project_save_as_btn, "project_save_as_requested", {}},
        {"save all", &MainToolbar::save_all_btn, "save_all_requested", {}},
        {"open audio", &MainToolbar::audio_open_btn, "audio_open_requested", {}},
        {"record", &MainToolbar::record_btn, "record_toggled", true},
        {"rewind", &MainToolbar::rewind_btn, "rewind_clicked", {}},
        {"play", &MainToolbar::play_btn, "play_toggled", true},
        {"stop", &MainToolbar::stop_btn, "stop_clicked", {}},
        {"loop", &MainToolbar::loop_btn, "loop_toggled", true},
        {"time", &MainToolbar::time_btn, "time_format_toggled", {}},
        {"about", &MainToolbar::about_btn, "about_clicked", {}},
        {"focus", &MainToolbar::focus_btn, "focus_mode_toggled", true},
        {"snap", &MainToolbar::snap_btn, "snap_toggled", true},
    };
    for (const ClickCase& c : cases) {
        spies->clear();
        QPushButton* button = (*toolbar).*(c.field);
        QTest::mouseClick(button, Qt::LeftButton);
        // The whole map is compared, so a button that fires twice or also triggers a second signal
        // fails here.
        EXPECT_EQ(spies->fired(), (std::map<std::string, int>{{c.signal, 1}})) << c.button;
        if (c.checked) {
            EXPECT_EQ((*spies)[c.signal].at(0).at(0).toBool(), *c.checked) << c.button;
            // The spies are not cleared between the two clicks, so index 0 is the first emission
            // and index 1 the second. The second click must report false, which also shows that
            // the button started unchecked.
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ((*spies)[c.signal].at(1).at(0).toBool(), false) << c.button;
        }
    }
}

// The spies are never cleared in this test, so the single check after the calls covers every one
// of them.
TEST_F(ToolbarTest, SettersNeverEmit) {
    toolbar->set_zoom_range(-10, 5);
    toolbar->set_zoom_silent(-3);
    // The current value of -3 lies outside 0 to 5, so the slider has to clamp it. That is a real
    // change of value, which a plain QSlider would announce.
    toolbar->set_zoom_range(0, 5);  // moves the value to 0 on the way
    toolbar->set_engine_available(false);
    toolbar->set_engine_available(true);
    toolbar->set_play_state(true);
    toolbar->set_play_state(false);
    toolbar->set_time_text(QStringLiteral("0:01:02.500"));
    toolbar->set_snap_checked(true);
    toolbar->set_minimap_checked(true);
    toolbar->set_log_checked(true);
    // Switched on and off again, because setting a state the button already has would change
    // nothing and prove nothing about silence.
    toolbar->set_focus_mode(true);
    toolbar->set_focus_mode(false);
    toolbar->set_edit_actions_enabled({{QStringLiteral("cut"), false}});
    toolbar->vol_knob->setValue(50);
    toolbar->_apply_theme();
    EXPECT_TRUE(spies->fired().empty());
    // These checks show that the setters took effect, so the silence above does not come from
    // calls that did nothing.
    EXPECT_EQ(toolbar->time_btn->text(), QStringLiteral("0:01:02.500"));
    EXPECT_TRUE(toolbar->snap_btn->isChecked());
    EXPECT_TRUE(toolbar->minimap_btn->isChecked());
    EXPECT_TRUE(toolbar->log_btn->isChecked());
}

TEST_F(ToolbarTest, PlayStateShowsStopOrPlayGlyphAndTooltip) {
    // Reference images, rendered while the default palette is in force. They keep those colours
    // when the theme changes further down.
    const QImage stop = icon_image(glyph_icon(ICON_STOP, COLOR_ERROR));
    const QImage play = icon_image(glyph_icon(ICON_PLAY, COLOR_ICON_DIM));
    ASSERT_FALSE(stop.isNull());
    // If the two glyphs rendered alike, for instance as the same blank image, the comparisons
    // below could not tell the states apart, so the test stops here.
    ASSERT_NE(stop, play);
    EXPECT_EQ(icon_image(toolbar->play_btn->icon()), play);
    EXPECT_EQ(toolbar->play_btn->toolTip(), QStringLiteral("Play Transport"));

    toolbar->set_play_state(true);
    EXPECT_TRUE(toolbar->play_btn->isChecked());
    EXPECT_EQ(icon_image(toolbar->play_btn->icon()), stop);
    EXPECT_EQ(toolbar->play_btn->toolTip(), QStringLiteral("Stop Transport"));

    // A re-theme keeps the glyph of the current state, in the new tint.
    ASSERT_FALSE(set_themable(COLOR_ERROR.id(), {QStringLiteral("#123456"), 0.0}).has_value());
    toolbar->_apply_theme();
    // The reference is rendered anew in the changed colour. The next check, against the image from
    // before the change, proves that the tint really moved.
    EXPECT_EQ(icon_image(toolbar->play_btn->icon()), icon_image(glyph_icon(ICON_STOP, COLOR_ERROR)));
    EXPECT_NE(icon_image(toolbar->play_btn->icon()), stop);

    toolbar->set_play_state(false);
    EXPECT_FALSE(toolbar->play_btn->isChecked());
    // The earlier play image is still valid here because it is tinted with COLOR_ICON_DIM, which
    // the re-theme did not touch.
    EXPECT_EQ(icon_image(toolbar->play_btn->icon()), play);
    EXPECT_EQ(toolbar->play_btn->toolTip(), QStringLiteral("Play Transport"));
    EXPECT_TRUE(spies->fired().empty());
}

TEST_F(ToolbarTest, EngineAvailabilityEnablesExactlyTheTransportCluster) {
    toolbar->set_engine_available(false);
    const std::set<QWidget*> transport = {toolbar->record_btn, toolbar->rewind_btn, toolbar->play_btn,
                                          toolbar->stop_btn, toolbar->loop_btn};
    // Goes through every push button at any depth, so the test fails if a transport button stays
    // enabled and equally if some other button is disabled along with them.
    for (QPushButton* button : toolbar->findChildren<QPushButton*>())
        EXPECT_EQ(button->isEnabled(), !transport.contains(button)) << button->toolTip().toStdString();
    EXPECT_TRUE(toolbar->vol_knob->isEnabled());
    EXPECT_TRUE(toolbar->time_btn->isEnabled());
    toolbar->set_engine_available(true);
    for (QWidget* button : transport) EXPECT_TRUE(button->isEnabled());
}

TEST_F(ToolbarTest, RecordFollowsItsStateUnlessBlocked) {
    // Unlike the toolbar's own setters, setting the button's checked state directly does emit.
    // Code that only wants to show a state has to block the button's signals, as the scope below
    // does.
    toolbar->record_btn->setChecked(true);
    ASSERT_EQ(spies->fired(), (std::map<std::string, int>{{"record_toggled", 1}}));
    EXPECT_TRUE((*spies)["record_toggled"].at(0).at(0).toBool());
    {
        // Silences the button until the end of the scope. The checked state still changes, but
        // nothing is reported.
        const QSignalBlocker quiet(toolbar->record_btn);
        toolbar->record_btn->setChecked(false);
    }
    EXPECT_EQ((*spies)["record_toggled"].count(), 1);
    toolbar->record_btn->setChecked(true);
    toolbar->record_btn->setChecked(false);
    // One emission from the first setChecked, none from the blocked one and two from the last pair
    // make three, so index 2 is the final switch to off.
    ASSERT_EQ((*spies)["record_toggled"].count(), 3);
    EXPECT_FALSE((*spies)["record_toggled"].at(2).at(0).toBool());
}

TEST_F(ToolbarTest, FocusModeIsShownSilentlyAndReportedOnClicks) {
    toolbar->set_focus_mode(true);
    EXPECT_TRUE(toolbar->focus_btn->isChecked());
    // Repeating the current state must be as silent as changing it.
    toolbar->set_focus_mode(true);
    EXPECT_TRUE(spies->fired().empty());
    // The button is already checked from the setter, so this click turns it off and the signal
    // carries false.
    QTest::mouseClick(toolbar->focus_btn, Qt::LeftButton);
    ASSERT_EQ((*spies)["focus_mode_toggled"].count(), 1);
    EXPECT_FALSE((*spies)["focus_mode_toggled"].at(0).at(0).toBool());
}

TEST_F(ToolbarTest, VolumeKnobTooltipFollowsItsValueAndOnlyTheUserEmits) {
    EXPECT_DOUBLE_EQ(toolbar->vol_knob->value(), VOL_DEFAULT);
    EXPECT_DOUBLE_EQ(toolbar->vol_knob->minimum(), 0);
    EXPECT_DOUBLE_EQ(toolbar->vol_knob->maximum(), 100);
    EXPECT_EQ(toolbar->vol_knob->toolTip(), QStringLiteral("Master Volume: 80%"));
    toolbar->vol_knob->setValue(50);
    EXPECT_EQ(toolbar->vol_knob->toolTip(), QStringLiteral("Master Volume: 50%"));
    EXPECT_TRUE(spies->fired().empty());
    // 200 pixels cover the whole travel, so 6 pixels are 0.03 of the 0 to 100 range, or 3, which
    // takes the knob from 50 to 53.
    knob_test::drag(toolbar->vol_knob, 15, {9});  // 6 px up: +3
    ASSERT_EQ(spies->fired(), (std::map<std::string, int>{{"vol_changed", 1}}));
    EXPECT_DOUBLE_EQ((*spies)["vol_changed"].at(0).at(0).toDouble(), 53);
    EXPECT_EQ(toolbar->vol_knob->toolTip(), QStringLiteral("Master Volume: 53%"));
}

// Collects the command keys of both tables in order. Separator rows carry no command and are
// skipped.
std::vector<std::string> table_keys() {
    std::vector<std::string> keys;
    for (const ToolbarButtonRow& row : EDIT_BUTTONS)
        if (!row.is_separator()) keys.push_back(row.key);
    for (const ToolbarButtonRow& row : PROCESS_BUTTONS)
        if (!row.is_separator()) keys.push_back(row.key);
    return keys;
}

TEST_F(ToolbarTest, EveryTableButtonRequestsItsCommandKey) {
    const std::vector<std::string> keys = table_keys();
    ASSERT_EQ(keys.size(), 15u);
    // The buttons are stored by key, so a key used twice across the two tables would leave fewer
    // buttons than keys and fail here.
    EXPECT_EQ(toolbar->edit_btns.size(), keys.size());
    for (const std::string& key : keys) {
        spies->clear();
        QPushButton* button = toolbar->edit_btns.at(QString::fromStdString(key));
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << key;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(spies->fired(), (std::map<std::string, int>{{"edit_action_requested", 1}})) << key;
        EXPECT_EQ((*spies)["edit_action_requested"].at(0).at(0).toString().toStdString(), key);
    }
    EXPECT_EQ(toolbar->edit_btns.at(QStringLiteral("__undo__"))->toolTip(), QStringLiteral("Undo"));
    EXPECT_EQ(toolbar->edit_btns.at(QStringLiteral("normalize"))->toolTip(), QString::fromUtf8("Normalize\u2026"));
}

TEST_F(ToolbarTest, EditActionsEnableByKeyAndIgnoreUnknownKeys) {
    // The unknown key goes in together with known ones, to show that it is passed over without
    // stopping the others from being applied.
    toolbar->set_edit_actions_enabled(
        {{QStringLiteral("cut"), false}, {QStringLiteral("trim"), false}, {QStringLiteral("no_such_key"), false}});
    // Checks every button and not just the two named ones, so disabling a command that was not
    // listed also fails.
    for (const auto& [key, button] : toolbar->edit_btns)
        EXPECT_EQ(button->isEnabled(), key != QStringLiteral("cut") && key != QStringLiteral("trim"))
            << key.toStdString();
    toolbar->set_edit_action_enabled(QStringLiteral("cut"), true);
    toolbar->set_edit_action_enabled(QStringLiteral("also_unknown"), false);
    EXPECT_TRUE(toolbar->edit_btns.at(QStringLiteral("cut"))->isEnabled());
    EXPECT_FALSE(toolbar->edit_btns.at(QStringLiteral("trim"))->isEnabled());
}

// A focused push button treats Space as a click on itself, so these buttons must refuse the focus
// for the key to stay available elsewhere.
TEST_F(ToolbarTest, ButtonsThatMustNotTakeSpaceNeverTakeTheFocus) {
    for (QPushButton* button : {toolbar->record_btn, toolbar->rewind_btn, toolbar->play_btn, toolbar->stop_btn,
                                toolbar->loop_btn, toolbar->time_btn})
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->toolTip().toStdString();
    EXPECT_NE(toolbar->menu_btn->focusPolicy(), Qt::NoFocus);
}

// A view keeps the keyboard focus, and so the Space key, while the user clicks the
// transport, the time readout and the command buttons.
TEST_F(ToolbarTest, ClickingTransportOrCommandButtonsLeavesTheFocusWithTheView) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QLineEdit(&window);
    layout->addWidget(view);
    toolbar->setParent(&window);
    layout->addWidget(toolbar.get());
    window.show();
    window.activateWindow();
    // QApplication::focusWidget reports a widget only while one of the application's windows is
    // active, so the test waits for activation before it relies on the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view);
    std::vector<QPushButton*> buttons = {toolbar->record_btn, toolbar->rewind_btn, toolbar->play_btn,
                                         toolbar->stop_btn, toolbar->loop_btn, toolbar->time_btn};
    for (const auto& entry : toolbar->edit_btns) buttons.push_back(entry.second);
    for (QPushButton* button : buttons) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), view) << button->toolTip().toStdString();
    }
    QTest::mouseClick(toolbar->menu_btn, Qt::LeftButton);  // an ordinary button does take it
    EXPECT_EQ(QApplication::focusWidget(), toolbar->menu_btn);
    // The window deletes its children when it goes out of scope, while the fixture's unique_ptr
    // also owns the toolbar. Detaching it first leaves the fixture as the only owner and avoids a
    // double delete.
    toolbar->setParent(nullptr);
}

TEST_F(ToolbarTest, ZoomSliderRangeSilentSetAndDoubleClickReset) {
    toolbar->set_zoom_range(-10, 5);
    toolbar->set_zoom_silent(-3);
    EXPECT_EQ(toolbar->zoom_slider->value(), -3);
    EXPECT_EQ(toolbar->zoom_slider->minimum(), -10);
    EXPECT_EQ(toolbar->zoom_slider->maximum(), 5);
    EXPECT_EQ(toolbar->zoom_slider->width(), SLIDER_WIDTH);
    EXPECT_TRUE(spies->fired().empty());
    // Setting the slider itself, rather than going through set_zoom_silent, does emit.
    toolbar->zoom_slider->setValue(2);
    ASSERT_EQ((*spies)["zoom_changed"].count(), 1);
    EXPECT_EQ((*spies)["zoom_changed"].at(0).at(0).toInt(), 2);
    // In a range of -10 to 5 the middle corresponds to about -2.5, so a value of 0 after the
    // double click can only come from the reset and not from the position of the pointer.
    const QPoint middle = toolbar->zoom_slider->rect().center();
    // The right button must leave the value at 2. Each double click is followed by its release so
    // that no button stays held for the next gesture.
    QTest::mouseDClick(toolbar->zoom_slider, Qt::RightButton, {}, middle);
    QTest::mouseRelease(toolbar->zoom_slider, Qt::RightButton, {}, middle);
    EXPECT_EQ(toolbar->zoom_slider->value(), 2);
    QTest::mouseDClick(toolbar->zoom_slider, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(toolbar->zoom_slider, Qt::LeftButton, {}, middle);
    EXPECT_EQ(toolbar->zoom_slider->value(), 0);
    EXPECT_EQ((*spies)["zoom_changed"].last().at(0).toInt(), 0);
}

TEST_F(ToolbarTest, MeterHasTheOutputChannelsAndTakesTheSpareWidth) {
    EXPECT_EQ(toolbar->meter->channel_count(), AUDIO_OUTPUT_CHANNELS);
    const int narrow = toolbar->meter->width();
    toolbar->resize(1800, 80);
    // Lets pending layout work finish before the width is read. The toolbar grows from 1400 to
    // 1800, and the meter must take all 400 pixels.
    QApplication::processEvents();
    EXPECT_EQ(toolbar->meter->width(), narrow + 400);
}

TEST_F(ToolbarTest, AboutShowsTheInfoGlyphWithoutTheLogo) {
    EXPECT_EQ(toolbar->about_btn->toolTip(), QStringLiteral("About ") + QString::fromUtf8(APP_NAME));
    EXPECT_EQ(toolbar->about_btn->iconSize(), QSize(ICON_SIZE_LG, ICON_SIZE_LG));
    EXPECT_EQ(icon_image(toolbar->about_btn->icon()), icon_image(glyph_icon(ICON_INFO, COLOR_UI_LIGHT)));
}

TEST_F(ToolbarTest, AboutShowsTheLogoFileWhenItExists) {
    // copy_file does not create missing directories, so the target folder has to exist first.
    fs::create_directories(resources.path() / "assets/images");
    fs::copy_file(fs::path(PELLISAR_SOURCE_DIR) / ASSET_LOGO_SVG, resources.path() / ASSET_LOGO_SVG);
    // A second toolbar is needed because the fixture's one was built before the logo file existed.
    MainToolbar with_logo([this](std::string_view relative) { return resources.path() / relative; });
    EXPECT_FALSE(with_logo.about_btn->icon().isNull());
    EXPECT_NE(icon_image(with_logo.about_btn->icon()), icon_image(glyph_icon(ICON_INFO, COLOR_UI_LIGHT)));
}

TEST_F(ToolbarTest, FirstRowStartsWithItsDefaults) {
    EXPECT_EQ(toolbar->time_btn->text(), QStringLiteral("0:00:00.000"));
    EXPECT_EQ(toolbar->time_btn->size(), QSize(TIME_DISPLAY_WIDTH, BTN_SIZE_SQ));
    EXPECT_EQ(toolbar->record_btn->toolTip(), QStringLiteral("Record to the end of the focused file"));
    EXPECT_EQ(toolbar->log_btn->toolTip(), QStringLiteral("Talvenmark Log Console"));
    EXPECT_EQ(toolbar->loop_btn->toolTip(),
              QStringLiteral("Loop the selection, or the whole file if nothing is selected.\n"
                             "Play still starts from the cursor"));
    EXPECT_EQ(toolbar->record_btn->iconSize(), QSize(ICON_SIZE_SM, ICON_SIZE_SM));
    EXPECT_EQ(toolbar->menu_btn->size(), QSize(BTN_SIZE_SQ, BTN_SIZE_SQ));
    // Builds the same two-layer icon from the same constants, so a change to the base, badge,
    // scale, offset or colours on only one side shows up as a pixel difference.
    EXPECT_EQ(icon_image(toolbar->save_all_btn->icon()),
              icon_image(stacked_glyph_icon(ICON_SAVE_ALL_BASE, COLOR_UI_LIGHT, ICON_SAVE_ALL_BADGE, COLOR_CONTROL,
                                            ICON_SAVE_ALL_BADGE_SCALE, ICON_SAVE_ALL_BADGE_OFFSET)));
}

}  // namespace
}  // namespace pellisar
