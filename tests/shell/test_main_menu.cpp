// The main menu: its entries rebuilt from settings and providers, the recent lists, the
// device and buffer choices, provider failures, the help and system entries.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "menus/main_menu.h"
#include "temp_dir.h"
#include "test_menu_support.h"

using namespace pellisar;
using json = nlohmann::ordered_json;

namespace {

// The entry reached by a path of texts ("File", "Recent Audio", ...), or null.
QAction* entry(QMenu* menu, const std::vector<QString>& path) {
    // Walks down one text at a time: each step searches the entries of the current menu, then goes
    // into the submenu of the one it found. An empty path gives null, and so does a path that goes
    // on below a plain entry, because its menu() is null at the next step.
    QAction* found = nullptr;
    for (const QString& text : path) {
        if (!menu) return nullptr;
        found = nullptr;
        for (QAction* action : menu->actions()) {
            // Texts are compared as stored in the action, so a device shown as "USB & Phones" has
            // to be asked for as "USB && Phones". The loop does not stop at a match: of two
            // entries with the same text the later one is taken.
            if (!action->isSeparator() && action->text() == text) found = action;
        }
        if (!found) return nullptr;
        menu = found->menu();
    }
    return found;
}

// A separator becomes "-", which lets one list comparison check the texts, their order and the
// grouping together.
QStringList texts(QMenu* menu) {
    QStringList list;
    for (QAction* action : menu->actions()) list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

QStringList checked_texts(QMenu* menu) {
    QStringList list;
    for (QAction* action : menu->actions()) {
        if (action->isChecked()) list << action->text();
    }
    return list;
}

class MainMenuTest : public ::testing::Test {
protected:
    // The menu stays owned by the holder, so the reference is good only while the holder lives.
    // Called after make() has set the providers, so that rebuild() can ask them.
    MainMenu& built(std::unique_ptr<MainMenu>& holder) {
        holder->rebuild();
        return *holder;
    }
    std::unique_ptr<MainMenu> make(const QString& update = QString(), const QString& manual = QString()) {
        auto menu = std::make_unique<MainMenu>(shell.services(update, QString(), manual));
        // The ampersand in the second name lets the tests tell the shown text, where it is
        // doubled, from the name that is saved and sent, where it is not.
        menu->set_audio_devices_provider([] { return std::vector<std::string>{"Speakers", "USB & Phones"}; });
        menu->set_audio_inputs_provider([] { return std::vector<std::string>{"Mic"}; });
        return menu;
    }
    QMenu* submenu(MainMenu& menu, const std::vector<QString>& path) {
        QAction* action = entry(&menu, path);
        return action ? action->menu() : nullptr;
    }

    TempDir dir;
    // The services from shell.services() hold a pointer to this object. It has to outlive the
    // menus, which it does as a fixture member while the menus are locals of the test bodies.
    FakeShell shell;
};

TEST_F(MainMenuTest, TopLevelAndFileEntriesInOrder) {
    auto holder = make();
    MainMenu& menu = built(holder);
    EXPECT_EQ(texts(&menu), QStringList({"File", "Canvas", "Audio", "Help", "System"}));
    EXPECT_EQ(texts(submenu(menu, {"File"})),
              QStringList({"New Project", QString::fromUtf8("Open Project…"), "Recent Projects", "Save Project",
                           QString::fromUtf8("Save Project As…"), "-", QString::fromUtf8("New Audio File…"),
                           QString::fromUtf8("Open Audio…"), QString::fromUtf8("Export Regions…"), "Recent Audio", "-",
                           "Save All", "Close All"}));
    EXPECT_EQ(texts(submenu(menu, {"System"})),
              QStringList({"Open User Folder", "-", "Check for Updates", "Check on Launch", "-", "Enable Tooltips"}));
    EXPECT_EQ(texts(submenu(menu, {"Help"})), QStringList({"Manual", "About Pellisar"}));
}

TEST_F(MainMenuTest, FileCommandsSendTheirKeys) {
    auto holder = make();
    MainMenu& menu = built(holder);
    QSignalSpy actions(&menu, &MainMenu::file_action);
    // Pairs of shown text and key. The table order is also the order of triggering, so signal i of
    // the spy belongs to row i.
    const std::pair<QString, QString> commands[] = {
        {"New Project", "new_project"},     {QString::fromUtf8("Open Project…"), "open_project"},
        {"Save Project", "save_project"},   {QString::fromUtf8("Save Project As…"), "save_project_as"},
        {QString::fromUtf8("New Audio File…"), "new_audio"}, {QString::fromUtf8("Open Audio…"), "open_audio"},
        {QString::fromUtf8("Export Regions…"), "export_regions"}, {"Save All", "save_all"},
        {"Close All", "close_all"},
    };
    for (const auto& [text, key] : commands) entry(&menu, {"File", text})->trigger();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(commands)));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i][0].toString(), commands[i].second);
        EXPECT_TRUE(actions[i][1].toString().isEmpty());
    }
}

TEST_F(MainMenuTest, RecentListsShowNamesMarkMissingFilesAndSendThePath) {
    const std::filesystem::path present = dir.path() / "Kick & Snare.wav";
    // The stream is a temporary, closed at the end of this statement, so the file is on disk
    // before the menu is built.
    std::ofstream(present) << "x";
    const std::string missing = (dir.path() / "Song.kzwave").string();
    shell.settings["recent_projects"] = json::array({missing});
    shell.settings["recent_audio"] = json::array({present.string(), dir.path().string()});
    auto holder = make();
    MainMenu& menu = built(holder);

    QMenu* projects = submenu(menu, {"File", "Recent Projects"});
    ASSERT_NE(projects, nullptr);
    EXPECT_TRUE(projects->menuAction()->isEnabled());
    ASSERT_EQ(projects->actions().size(), 1);
    QAction* song = projects->actions()[0];
    EXPECT_EQ(song->text(), QStringLiteral("Song.kzwave (missing)"));
    EXPECT_EQ(song->toolTip(), QString::fromStdString(missing));

    QMenu* audio = submenu(menu, {"File", "Recent Audio"});
    ASSERT_EQ(audio->actions().size(), 2);
    // Qt takes a single ampersand in a menu text as the mark of a shortcut letter; a doubled one
    // is shown as one ampersand.
    EXPECT_EQ(audio->actions()[0]->text(), QStringLiteral("Kick && Snare.wav"));
    EXPECT_TRUE(audio->actions()[1]->text().endsWith(QStringLiteral(" (missing)")));  // a folder is no file

    QSignalSpy actions(&menu, &MainMenu::file_action);
    song->trigger();
    audio->actions()[0]->trigger();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0][0].toString(), QStringLiteral("open_recent_project"));
    EXPECT_EQ(actions[0][1].toString(), QString::fromStdString(missing));
    EXPECT_EQ(actions[1][0].toString(), QStringLiteral("open_recent_audio"));
    EXPECT_EQ(actions[1][1].toString(), QString::fromStdString(present.string()));
}

TEST_F(MainMenuTest, EmptyOrNullRecentListsAreDisabled) {
    // A null value and an empty array must come out alike: the submenu is there, but disabled and
    // without entries.
    shell.settings["recent_projects"] = nullptr;
    shell.settings["recent_audio"] = json::array();
    auto holder = make();
    MainMenu& menu = built(holder);
    for (const char* name : {"Recent Projects", "Recent Audio"}) {
        QMenu* recent = submenu(menu, {"File", QString::fromUtf8(name)});
        ASSERT_NE(recent, nullptr) << name;
        EXPECT_FALSE(recent->menuAction()->isEnabled()) << name;
        EXPECT_TRUE(recent->actions().isEmpty()) << name;
    }
}

TEST_F(MainMenuTest, RebuildingShowsEveryEntryOnce) {
    auto holder = make();
    MainMenu& menu = built(holder);
    const QStringList first = texts(submenu(menu, {"Audio", "Output Device"}));
    menu.rebuild();
    emit menu.aboutToShow();
    EXPECT_EQ(texts(&menu), QStringList({"File", "Canvas", "Audio", "Help", "System"}));
    EXPECT_EQ(texts(submenu(menu, {"Audio", "Output Device"})), first);
    // Counts child objects, not actions: submenus left over from an earlier build would no longer
    // be listed but would still be children, and would push this above five.
    EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 5);
}

TEST_F(MainMenuTest, OutputDeviceChecksTheSavedNameOrNone) {
    struct Case {
        json saved;
        QStringList checked;
    };
    // Null stands for no saved device and checks the default. A saved name is matched in its raw
    // form, while the checked text has the ampersand doubled. A name that the scan does not list
    // checks nothing, not even the default.
    const Case cases[] = {
        {nullptr, {"System Default"}},
        {"Speakers", {"Speakers"}},
        {"USB & Phones", {"USB && Phones"}},
        {"Gone Device", {}},
    };
    for (const Case& c : cases) {
        shell.settings["audio_device_name"] = c.saved;
        auto holder = make();
        MainMenu& menu = built(holder);
        QMenu* outputs = submenu(menu, {"Audio", "Output Device"});
        EXPECT_EQ(texts(outputs), QStringList({"System Default", "Speakers", "USB && Phones"}));
        EXPECT_EQ(checked_texts(outputs), c.checked) << c.saved.dump();
    }
}

TEST_F(MainMenuTest, DeviceAndBufferChoicesAreSentNotStored) {
    shell.settings["audio_buffer_size"] = 1024;
    auto holder = make();
    MainMenu& menu = built(holder);
    QMenu* buffers = submenu(menu, {"Audio", "Buffer Size"});
    EXPECT_EQ(texts(buffers), QStringList({"64 samples", "128 samples", "256 samples", "512 samples", "1024 samples",
                                           "2048 samples"}));
    EXPECT_EQ(checked_texts(buffers), QStringList({"1024 samples"}));

    QSignalSpy outputs(&menu, &MainMenu::audio_device_selected);
    QSignalSpy inputs(&menu, &MainMenu::audio_input_selected);
    QSignalSpy sizes(&menu, &MainMenu::buffer_size_selected);
    // The path takes the shown text with the doubled ampersand; the signal must give the device
    // name with a single one.
    entry(&menu, {"Audio", "Output Device", "USB && Phones"})->trigger();
    entry(&menu, {"Audio", "Output Device", "System Default"})->trigger();
    entry(&menu, {"Audio", "Input Device", "Mic"})->trigger();
    entry(&menu, {"Audio", "Buffer Size", "256 samples"})->trigger();
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_EQ(outputs[0][0].toString(), QStringLiteral("USB & Phones"));
    // The default entry is sent as an empty name, not as its text.
    EXPECT_EQ(outputs[1][0].toString(), QString());
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(inputs[0][0].toString(), QStringLiteral("Mic"));
    ASSERT_EQ(sizes.size(), 1);
    EXPECT_EQ(sizes[0][0].toInt(), 256);
    // count() is used because operator[] on the map would itself create the key being looked for.
    EXPECT_EQ(shell.settings.count("audio_device_name"), 0u);
    EXPECT_EQ(shell.settings["audio_buffer_size"], 1024);
}

TEST_F(MainMenuTest, WithoutAudioTheHeadlineExplainsWhy) {
    struct Case {
        bool with_error_provider;
        std::string reason;
        QString headline;
    };
    // The full headline appears when no reason is known, be it for want of a provider or because
    // it threw, and when the reason is that the SDL2 library could not be opened. Another reason,
    // such as the ALSA one, shortens the headline to "Audio unavailable".
    const Case cases[] = {
        {false, "", QString::fromUtf8("Audio unavailable — no SDL2 library found")},
        {true, "libSDL2-2.0.so.0: cannot open shared object file", QString::fromUtf8("Audio unavailable — no SDL2 library found")},
        {true, "ALSA: no such card", QStringLiteral("Audio unavailable")},
        {true, "!throw", QString::fromUtf8("Audio unavailable — no SDL2 library found")},
    };
    for (const Case& c : cases) {
        // Made directly, not through make(), which would set a device provider and so bring the
        // ordinary device list.
        MainMenu menu(shell.services());
        if (c.with_error_provider) {
            const std::string reason = c.reason;
            menu.set_audio_error_provider([reason]() -> std::string {
                if (reason == "!throw") throw std::runtime_error("no");
                return reason;
            });
        }
        menu.rebuild();
        QMenu* outputs = submenu(menu, {"Audio", "Output Device"});
        ASSERT_EQ(outputs->actions().size(), 1);
        QAction* headline = outputs->actions()[0];
        EXPECT_EQ(headline->text(), c.headline) << c.reason;
        EXPECT_FALSE(headline->isEnabled());
        // A known reason is the tooltip word for word. Otherwise the tooltip equals the headline,
        // which is what QAction::toolTip() falls back to when none was set.
        const bool has_reason = !c.reason.empty() && c.reason != "!throw";
        EXPECT_EQ(headline->toolTip(), has_reason ? QString::fromStdString(c.reason) : headline->text()) << c.reason;
        EXPECT_FALSE(submenu(menu, {"Audio", "Input Device"})->menuAction()->isEnabled());
        EXPECT_FALSE(submenu(menu, {"Audio", "Buffer Size"})->menuAction()->isEnabled());
    }
}

TEST_F(MainMenuTest, FailingProvidersAreLoggedAndTheMenuStillBuilds) {
    // The state provider below throws, so this stored map is what remains to decide the Canvas
    // check mark.
    shell.settings["tool_state"] = json{{"canvas_dark_mode", true}};
    MainMenu menu(shell.services());
    menu.set_ui_state_provider([]() -> json { throw std::runtime_error("state gone"); });
    menu.set_audio_devices_provider([]() -> std::vector<std::string> { throw std::runtime_error("no bus"); });
    menu.set_audio_inputs_provider([]() -> std::vector<std::string> { throw std::runtime_error("no mic"); });
    menu.rebuild();
    // logged() wants the level and the whole message to match, so the text after the colon must be
    // exactly the exception's what().
    EXPECT_TRUE(shell.logged("WARN", "Menu state provider failed: state gone"));
    EXPECT_TRUE(shell.logged("WARN", "Audio device scan failed: no bus"));
    EXPECT_TRUE(shell.logged("WARN", "Audio input scan failed: no mic"));
    EXPECT_TRUE(entry(&menu, {"Canvas", "Dark Mode"})->isChecked());  // from the stored tool_state
    // A scan that throws counts as one that found no devices: the default entry stays, unlike the
    // headline shown when no device provider is set.
    EXPECT_EQ(texts(submenu(menu, {"Audio", "Output Device"})), QStringList({"System Default"}));
    EXPECT_EQ(texts(submenu(menu, {"Audio", "Input Device"})), QStringList({"System Default"}));
}

TEST_F(MainMenuTest, DarkModeFollowsTheUiStateAndSendsTheNewState) {
    struct Case {
        bool with_provider;
        json state;
        bool checked;
    };
    // Only a map that holds the flag as true reads as dark here; a map without the key, an array
    // or a string reads as off. The last two rows set no provider and go through the stored
    // tool_state.
    const Case cases[] = {
        {true, json{{"canvas_dark_mode", true}}, true},
        {true, json{{"time_format", "hms"}}, false},
        {true, json::array({1}), false},
        {false, json{{"canvas_dark_mode", true}}, true},
        {false, "not a map", false},
    };
    for (const Case& c : cases) {
        MainMenu menu(shell.services());
        if (c.with_provider) {
            menu.set_ui_state_provider([state = c.state] { return state; });
        } else {
            shell.settings["tool_state"] = c.state;
        }
        menu.rebuild();
        QAction* dark = entry(&menu, {"Canvas", "Dark Mode"});
        EXPECT_EQ(dark->isChecked(), c.checked) << c.state.dump();
        QSignalSpy toggled(&menu, &MainMenu::dark_mode_toggled);
        // Triggering a checkable action flips it first, so the signal carries the opposite of the
        // state just checked.
        dark->trigger();
        ASSERT_EQ(toggled.size(), 1);
        EXPECT_EQ(toggled[0][0].toBool(), !c.checked);
    }
}

TEST_F(MainMenuTest, CanvasHelpAndSystemEntriesSendTheirSignals) {
    auto holder = make();
    MainMenu& menu = built(holder);
    QSignalSpy fit(&menu, &MainMenu::fit_to_content_requested);
    QSignalSpy about(&menu, &MainMenu::about_requested);
    QSignalSpy folder(&menu, &MainMenu::open_user_folder_requested);
    entry(&menu, {"Canvas", "Fit to Content"})->trigger();
    entry(&menu, {"Help", "About Pellisar"})->trigger();
    entry(&menu, {"System", "Open User Folder"})->trigger();
    EXPECT_EQ(fit.size(), 1);
    EXPECT_EQ(about.size(), 1);
    EXPECT_EQ(folder.size(), 1);
}

TEST_F(MainMenuTest, SystemFlagsAreReadAndWritten) {
    shell.settings["check_updates_on_launch"] = false;
    auto holder = make();
    MainMenu& menu = built(holder);
    QAction* launch = entry(&menu, {"System", "Check on Launch"});
    QAction* tooltips = entry(&menu, {"System", "Enable Tooltips"});
    EXPECT_FALSE(launch->isChecked());
    EXPECT_TRUE(tooltips->isChecked());  // default when absent
    // The launch flag goes from false to true and the tooltip flag from its default true to false.
    // Both are written straight to the settings, unlike the audio choices, which are only sent.
    launch->trigger();
    tooltips->trigger();
    EXPECT_EQ(shell.settings["check_updates_on_launch"], true);
    EXPECT_EQ(shell.settings["tooltips_enabled"], false);
}

TEST_F(MainMenuTest, ManualAndUpdateEntriesNeedTheirAddresses) {
    auto unconfigured = make();
    MainMenu& off = built(unconfigured);
    // make() without arguments leaves both addresses empty; the entries are then present but
    // disabled.
    EXPECT_FALSE(entry(&off, {"Help", "Manual"})->isEnabled());
    EXPECT_FALSE(entry(&off, {"System", "Check for Updates"})->isEnabled());

    // Holds percent escapes, so an address escaped a second time on its way to open_url would
    // differ in the comparison below.
    const QString manual = QStringLiteral("https://example.org/Talvenmark%20-%20Pellisar%20User%20Manual.pdf");
    auto configured = make(QStringLiteral("https://example.org/version.json"), manual);
    MainMenu& on = built(configured);
    QAction* manual_entry = entry(&on, {"Help", "Manual"});
    ASSERT_TRUE(manual_entry->isEnabled());
    EXPECT_TRUE(entry(&on, {"System", "Check for Updates"})->isEnabled());
    manual_entry->trigger();
    // The whole list is compared, so opening the address twice, or another one as well, fails too.
    // The recording open_url returns true, and the launch line below goes with that success.
    EXPECT_EQ(shell.opened, std::vector<QUrl>{QUrl(manual)});
    EXPECT_TRUE(shell.logged("INFO", "Launched the manual in the web browser."));
}

}  // namespace
