// The preset row of a process card: saving under a typed name, the overwrite and delete
// questions asked inside the row, loading from its menu, and the log lines of each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control_texts.h"
#include "preset_test_support.h"
#include "process_ui/preset_bar.h"
#include "process_ui/process_presets.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pellisar;
using preset_test::gain_spec;
using preset_test::read_text;
using preset_test::write_text;

using LogLine = std::pair<std::string, std::string>;  // (level, message)
using LogLines = std::vector<LogLine>;

// Stands in for the card: it records the keys that reach it and owns a window
// shortcut on Escape and Return, neither of which may fire while the row asks.
class CardStandIn : public QWidget {
public:
    // Keys that the focused child left unhandled: Qt passes those on to the parent widget.
    std::vector<int> keys;
    // Counted apart from the keys, because a shortcut fires before normal key delivery and would
    // never show up in the list above.
    int shortcuts = 0;

    CardStandIn() {
        for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
            // A QShortcut acts for its whole window by default, so it competes for Escape and
            // Return even while the name field has the focus. The row must claim those keys first.
            auto* shortcut = new QShortcut(QKeySequence(key), this);
            QObject::connect(shortcut, &QShortcut::activated, this, [this] { ++shortcuts; });
        }
    }

protected:
    // Does not call the base class, so a key that arrives here is recorded and goes no further.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// Plays the card's part around a real PresetBar: it supplies the form values, receives loaded ones
// and collects log lines. Tests drive the row through its widgets and then look at the files, the
// form and the log.
class PresetBarTest : public ::testing::Test {
protected:
    void SetUp() override { make_bar(dir.path() / "Presets"); }

    // Can be called again in a test to move to another presets root. The old card goes away with
    // its bar, and every widget pointer is fetched anew; form, pushes and log carry over, so a
    // test clears the log itself when it matters.
    void make_bar(const fs::path& presets_root) {
        card = std::make_unique<CardStandIn>();
        root = presets_root;
        folder = preset_dir_for(root, spec);
        auto* layout = new QVBoxLayout(card.get());
        // The bar gets a function for the current values rather than a copy, so a save writes what
        // the form holds at that moment.
        bar_widget = new PresetBar(
            spec, folder, [this] { return form; },
            [this](const ProcessValues& values) {
                form = values;
                // Counting the calls tells a refused load apart from one that happens to deliver
                // equal values.
                ++pushes;
            },
            [this](const std::string& message, const std::string& level) { log.emplace_back(level, message); },
            card.get());
        layout->addWidget(bar_widget);
        card->resize(470, 60);
        card->show();
        // Focus changes and window shortcuts work only in an active window, so the tests would be
        // meaningless before this is reached.
        QApplication::setActiveWindow(card.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
        field = bar_widget->findChild<QLineEdit*>();
        browse = bar_widget->findChild<QPushButton*>("PresetBrowse");
        // Both small buttons carry the same object name, so the "+" text tells them apart; the
        // conditional picks which member receives the pointer.
        for (QPushButton* button : bar_widget->findChildren<QPushButton*>("PresetSmall"))
            (button->text() == "+" ? add : remove) = button;
        ASSERT_TRUE(field && browse && add && remove);
    }

    // The menu's entries, read while it is open; the entry named `pick` (if any) is chosen.
    std::vector<QString> browse_and_pick(const QString& pick = QString()) {
        std::vector<QString> entries;
        // The click below does not return while the menu is open, so the menu can only be read
        // from a timer that runs inside its event loop. The timer has to be started before the
        // click.
        auto* poll = new QTimer(bar_widget);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // No popup yet: leave the timer running and look again at the next tick.
            if (!menu) return;
            poll->stop();
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                entries.push_back(action->isEnabled() ? action->text() : "(disabled) " + action->text());
                // Only top-level entries are looked at; a preset inside a submenu needs its own
                // walk.
                if (action->text() == pick) chosen = action;
            }
            // Triggered after the loop, so the list is complete before the choice can change
            // anything.
            if (chosen) chosen->trigger();
            // Closing the menu is what lets the click return, also when nothing was chosen.
            menu->close();
        });
        poll->start(1);
        browse->click();
        // The timer's function refers to local variables, so it must be gone before this function
        // returns.
        delete poll;
        return entries;
    }

    // Types at the cursor without clearing the field first, and answers with the main Return key;
    // the keypad's Enter is tested separately.
    void type_and_return(const QString& text) {
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The name field and the browse button take turns in the row, so both are checked. isVisible()
    // also needs the card to be shown, which make_bar does.
    bool asking() const { return field->isVisible() && !browse->isVisible(); }

    std::vector<std::string> files_in_folder() const {
        std::vector<std::string> names;
        // With an error code, a missing folder yields an empty list instead of an exception.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Reads the value back from the file, not from the bar, so it shows what was really written. A
    // missing or malformed file throws and fails the test.
    double saved_gain(const std::string& name) const {
        return nlohmann::json::parse(read_text(folder / (name + ".json")))["params"]["gain_db"].get<double>();
    }

    TempDir dir;
    ProcessSpec spec = gain_spec();
    ProcessValues form = gain_spec().defaults();
    int pushes = 0;
    LogLines log;
    fs::path root;
    fs::path folder;
    // Declared after the form, the log and the other members that the bar's functions use, so it
    // is destroyed before them.
    std::unique_ptr<CardStandIn> card;
    PresetBar* bar_widget = nullptr;  // owned by the card
    QLineEdit* field = nullptr;
    QPushButton* browse = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
};

TEST_F(PresetBarTest, TheRowStartsIdleWithItsLabelsAndTooltips) {
    EXPECT_EQ(browse->text(), "Preset");
    EXPECT_EQ(browse->toolTip(), "Browse saved presets for this process");
    EXPECT_EQ(add->toolTip(), "Save the current settings as a preset");
    // The label is the real minus sign U+2212, not a hyphen.
    EXPECT_EQ(remove->text(), QString::fromUtf8("\u2212"));
    EXPECT_EQ(remove->toolTip(), "Delete the selected preset");
    EXPECT_EQ(field->placeholderText(), QString::fromUtf8("Preset name\u2026"));
    EXPECT_FALSE(field->isVisible());
    EXPECT_GE(browse->minimumWidth(), 150);
    EXPECT_EQ(add->width(), 30);
    EXPECT_EQ(remove->width(), 30);
}

TEST_F(PresetBarTest, PlusAsksForANameAndReturnSavesUnderItsSafeForm) {
    add->click();
    EXPECT_TRUE(asking());
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_EQ(field->text(), "");
    // Focus may arrive only after events have been processed. The wait ends as soon as it does;
    // the minute is just the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 60000));

    // Changed after "+" was clicked: the file must hold -6, so the form is read when the name is
    // confirmed.
    form["gain_db"] = -6.0;
    // The outer spaces are dropped and the slash becomes an underscore. Kept as typed, the slash
    // would have made a folder "Drums" with a file in it.
    type_and_return("  Drums/Kick ");
    EXPECT_EQ(files_in_folder(), (std::vector<std::string>{"Drums_Kick.json"}));
    EXPECT_EQ(saved_gain("Drums_Kick"), -6.0);
    EXPECT_EQ(log, (LogLines{{"INFO", "Saved preset 'Drums_Kick' for Gain."}}));
    EXPECT_FALSE(asking());
    EXPECT_EQ(browse->text(), "Drums_Kick");
    EXPECT_EQ(field->text(), "");
    // Return was used up by the row: it reached the card neither as a key nor through the
    // shortcut.
    EXPECT_TRUE(card->keys.empty());
    EXPECT_EQ(card->shortcuts, 0);

    add->click();
    // Nothing usable is left of a name made of dots, so the preset is saved as "Untitled".
    type_and_return("...");
    EXPECT_EQ(files_in_folder(), (std::vector<std::string>{"Drums_Kick.json", "Untitled.json"}));
    EXPECT_EQ(browse->text(), "Untitled");
}

TEST_F(PresetBarTest, AnEmptyOrBlankNameClosesTheFieldAndSavesNothing) {
    for (const QString& typed : {QString(), QString("   ")}) {
        add->click();
        type_and_return(typed);
        EXPECT_FALSE(asking());
    }
    // The preset folder itself must not appear either; it is created by the first real save.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(card->keys.empty());
    EXPECT_EQ(card->shortcuts, 0);
}

TEST_F(PresetBarTest, EscapeEndsTheQuestionAndNeverReachesTheCard) {
    add->click();
    QTest::keyClicks(field, "Warm");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(asking());
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(card->keys.empty());
    // Both ways are checked, since Escape could reach the card as an unhandled key or fire its
    // shortcut.
    EXPECT_EQ(card->shortcuts, 0);
    // Once the row is idle, Escape belongs to the card again.
    QTest::keyClick(add, Qt::Key_Escape);
    EXPECT_EQ(card->shortcuts, 1);
}

TEST_F(PresetBarTest, AnExistingNameAsksToOverwriteReturnReplacesAndEscapeKeeps) {
    // The file gets 1 and the form 5, so the saved gain shows whether the old preset was kept or
    // replaced.
    form["gain_db"] = 1.0;
    save_preset(folder / "Warm.json", spec, form);
    form["gain_db"] = 5.0;

    add->click();
    // The first Return only opens the question; the file still holds 1 until a second one
    // confirms.
    type_and_return("Warm");
    EXPECT_TRUE(asking());
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->text(), "Overwrite \"Warm\"? Enter to confirm");
    EXPECT_EQ(saved_gain("Warm"), 1.0);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(asking());
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_EQ(saved_gain("Warm"), 1.0);
    // Giving up the overwrite must not make "Warm" the current preset, or "−" would offer to
    // delete it.
    EXPECT_EQ(browse->text(), "Preset");
    EXPECT_TRUE(log.empty());

    add->click();
    type_and_return("Warm");
    // The keypad's Enter counts as confirmation as well as Return.
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_FALSE(asking());
    EXPECT_EQ(saved_gain("Warm"), 5.0);
    EXPECT_EQ(browse->text(), "Warm");
    EXPECT_EQ(log, (LogLines{{"INFO", "Saved preset 'Warm' for Gain."}}));
    EXPECT_TRUE(card->keys.empty());
    EXPECT_EQ(card->shortcuts, 0);
}

TEST_F(PresetBarTest, MinusWithoutACurrentPresetAsksToChooseOne) {
    // Nothing has been saved or loaded yet, so there is no current preset: the row stays idle and
    // only a log line is written.
    remove->click();
    EXPECT_FALSE(asking());
    EXPECT_EQ(log, (LogLines{{"INFO", "Delete preset: choose a preset first."}}));
}

TEST_F(PresetBarTest, MinusAsksInTheRowAndReturnDeletesTheCurrentPreset) {
    add->click();
    type_and_return("Warm");
    // Drops the line of the save, so the comparison at the end sees only what deleting wrote.
    log.clear();

    remove->click();
    EXPECT_TRUE(asking());
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->text(), "Delete \"Warm\"? Enter to confirm");
    // Escape keeps both the file and the current preset, which is why the second click asks about
    // the same one.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(fs::exists(folder / "Warm.json"));
    EXPECT_EQ(browse->text(), "Warm");

    remove->click();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(asking());
    EXPECT_FALSE(fs::exists(folder / "Warm.json"));
    EXPECT_EQ(browse->text(), "Preset");
    // A further click shows that the current preset was really forgotten, not just that the label
    // was reset.
    remove->click();
    EXPECT_EQ(log, (LogLines{{"INFO", "Deleted preset 'Warm'."}, {"INFO", "Delete preset: choose a preset first."}}));
    EXPECT_TRUE(card->keys.empty());
    EXPECT_EQ(card->shortcuts, 0);
}

TEST_F(PresetBarTest, APlusOrMinusReplacesTheOpenQuestion) {
    add->click();
    // Saving makes "Warm" the current preset, which gives "−" something to ask about.
    type_and_return("Warm");
    remove->click();
    ASSERT_TRUE(field->isReadOnly());
    // The read-only question has to turn back into an empty, editable field; text left over would
    // end up in the new name.
    add->click();
    EXPECT_TRUE(asking());
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_EQ(field->text(), "");
    remove->click();
    EXPECT_EQ(field->text(), "Delete \"Warm\"? Enter to confirm");
}

TEST_F(PresetBarTest, TheFieldLosingTheFocusEndsTheQuestion) {
    add->click();
    // Without the focus there would be nothing to lose, and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 60000));
    QTest::keyClicks(field, "Warm");
    // The focus moves within this call, so the row is checked straight away without waiting.
    add->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(asking());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(log.empty());
}

// A preset's name is its file's, and "process" is read from inside it: the lines about a
// picked preset show the control characters of both escaped (no file's name holds a NUL).
TEST_F(PresetBarTest, LinesAboutAPickedPresetShowTheControlCharactersOfItsNameAndProcessEscaped) {
    for (const ControlText& c : control_texts()) {
        SCOPED_TRACE(c.kind);
        // A text with a NUL can't name a file, so "Other" stands in for the name; the process text
        // is still tested with it.
        const bool file_name = c.text.find('\0') == std::string::npos;
        const std::string name = file_name ? c.text : std::string("Other");
        const std::string shown = file_name ? c.shown : std::string("Other");
        // Each round starts with an empty folder, so the menu holds only this round's two presets.
        fs::remove_all(folder);
        // dump() escapes control characters, so the file is valid JSON and the bar gets the raw
        // text when it parses it.
        const nlohmann::ordered_json foreign = {{"process", c.text}, {"params", nlohmann::ordered_json::object()}};
        write_text(folder / (name + ".json"), foreign.dump());
        // This one belongs to the right process, so the success line is tested with the same
        // awkward name as the warning.
        write_text(folder / (name + " kept.json"), R"({"process": "gain", "params": {"gain_db": 3}})");
        log.clear();
        browse_and_pick(QString::fromStdString(name));
        browse_and_pick(QString::fromStdString(name + " kept"));
        EXPECT_EQ(log, (LogLines{{"WARN", "Preset '" + shown + "' belongs to '" + c.shown + "'."},
                                 {"INFO", "Loaded preset '" + shown + " kept'."}}));
        // Checked apart from the expected texts: no raw control byte may be left in any line.
        for (const auto& [level, message] : log) EXPECT_FALSE(holds_control_byte(message)) << message;
    }
}

TEST_F(PresetBarTest, APresetPickedFromTheMenuLoadsCoercedIntoTheForm) {
    // Three repairs in one file: 99 is limited to 24, the unknown shape falls back to "Linear",
    // and the absent dither takes its default of true.
    write_text(folder / "Loud.json", R"({"process": "gain", "params": {"gain_db": 99, "shape": "Wobble"}})");
    write_text(folder / "Bright.json", R"({"process": "highpass", "params": {"gain_db": 3}})");
    write_text(folder / "Broken.json", "{");

    // All three are listed, the foreign and the broken one included: their content is judged only
    // when they are picked.
    EXPECT_EQ(browse_and_pick("Loud"), (std::vector<QString>{"Bright", "Broken", "Loud"}));
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(form, (ProcessValues{{"gain_db", 24.0}, {"shape", "Linear"}, {"dither", true}}));
    EXPECT_EQ(browse->text(), "Loud");
    EXPECT_EQ(log, (LogLines{{"INFO", "Loaded preset 'Loud'."}}));

    log.clear();
    browse_and_pick("Bright");
    browse_and_pick("Broken");
    // Still the one push from "Loud": a refused preset changes neither the form nor the current
    // preset.
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(browse->text(), "Loud");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], (LogLine{"WARN", "Preset 'Bright' belongs to 'highpass'."}));
    EXPECT_EQ(log[1], (LogLine{"WARN", "Preset 'Broken' could not be read ('Broken.json' ends too early)."}));

    // The loaded preset is the current one: "−" offers to delete it.
    remove->click();
    EXPECT_EQ(field->text(), "Delete \"Loud\"? Enter to confirm");
}

TEST_F(PresetBarTest, AnEmptyFolderShowsADisabledNoPresetsEntry) {
    // The folder does not exist yet, which looks the same as an empty one.
    EXPECT_EQ(browse_and_pick(), (std::vector<QString>{"(disabled) (No presets)"}));
    // A subfolder without presets does not count as content.
    fs::create_directories(folder / "Empty");
    EXPECT_EQ(browse_and_pick(), (std::vector<QString>{"(disabled) (No presets)"}));
    EXPECT_TRUE(log.empty());
}

TEST_F(PresetBarTest, AFactoryPresetIsNotDeleted) {
    // The process folder is a link into the factory mirror: its presets are the shipped ones.
    write_text(root / "Factory" / "Gain" / "Warm.json", R"({"params": {"gain_db": 2}})");
    // Only the parent is created, because the link takes the folder's own place and can't be made
    // over an existing one.
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(root / "Factory" / "Gain", folder);
    browse_and_pick("Warm");
    log.clear();

    remove->click();
    // The warning comes at once instead of a question, so there is nothing to confirm by mistake.
    EXPECT_FALSE(asking());
    EXPECT_TRUE(fs::exists(root / "Factory" / "Gain" / "Warm.json"));
    EXPECT_EQ(log, (LogLines{{"WARN", "'Warm' is a factory preset and cannot be deleted."}}));
}

TEST_F(PresetBarTest, APresetInAFactoryFolderOfTheProcessFolderIsNotDeleted) {
    write_text(folder / "Factory" / "Warm.json", R"({"params": {"gain_db": 2}})");
    // The preset sits in a submenu, which browse_and_pick does not enter, so this timer walks one
    // level deeper.
    auto* poll = new QTimer(bar_widget);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll->stop();
        for (QAction* action : menu->actions())
            if (action->menu() && action->text() == "Factory")
                for (QAction* inner : action->menu()->actions())
                    if (inner->text() == "Warm") inner->trigger();
        menu->close();
    });
    poll->start(1);
    browse->click();
    delete poll;
    // Fatal because, without "Warm" as the current preset, "−" would only ask to choose one and
    // the file would survive for the wrong reason.
    ASSERT_EQ(browse->text(), "Warm");
    log.clear();

    remove->click();
    EXPECT_FALSE(asking());
    EXPECT_TRUE(fs::exists(folder / "Factory" / "Warm.json"));
    EXPECT_EQ(log, (LogLines{{"WARN", "'Warm' is a factory preset and cannot be deleted."}}));
}

TEST_F(PresetBarTest, AUserFolderBelowAFolderNamedFactoryStillDeletes) {
    // "Factory" is above the presets root here. Only a folder of that name within the root
    // protects a preset; otherwise this user could delete nothing.
    make_bar(dir.path() / "Factory" / "home" / "Documents" / "Presets");
    add->click();
    type_and_return("Warm");
    remove->click();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(fs::exists(folder / "Warm.json"));
    EXPECT_EQ(log.back(), (LogLine{"INFO", "Deleted preset 'Warm'."}));
}

TEST_F(PresetBarTest, AFailedSaveOrDeleteIsAnErrorLineAndChangesNothing) {
    make_bar(dir.path() / "Blocked");
    // The process folder would lie below "Process". With a plain file of that name in the way it
    // can't be created, so the save has to fail.
    write_text(dir.path() / "Blocked" / "Process", "a file where the folder should be");
    add->click();
    type_and_return("Warm");
    EXPECT_FALSE(asking());
    EXPECT_EQ(browse->text(), "Preset");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, "ERROR");
    // rfind with position 0 tests for a prefix. The rest is the system's reason, which varies, so
    // the next line only asks that there is one.
    EXPECT_EQ(log[0].second.rfind("Preset save failed: ", 0), 0u) << log[0].second;
    EXPECT_GT(log[0].second.size(), std::string("Preset save failed: ").size());

    make_bar(dir.path() / "Presets");
    add->click();
    type_and_return("Warm");
    // Removed directly on disk, so the bar still takes "Warm" as its current preset and the delete
    // finds no file.
    fs::remove(folder / "Warm.json");  // gone behind the row's back
    log.clear();
    remove->click();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(asking());
    // After a failed delete the current preset stays, unlike after a successful one.
    EXPECT_EQ(browse->text(), "Warm");
    EXPECT_EQ(log, (LogLines{{"ERROR", "Preset delete failed: No such file or directory"}}));
}

}  // namespace
