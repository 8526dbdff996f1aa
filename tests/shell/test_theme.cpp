// Theme discovery in the Themes folders and applying a theme over the default palette.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app_constants/app_constants.h"
#include "bad_json_files.h"
#include "control_texts.h"
#include "temp_dir.h"
#include "theme/theme_manager.h"

namespace pellisar {
namespace {

namespace fs = std::filesystem;

using LogLines = std::vector<std::pair<std::string, std::string>>;

// Writes theme files into temporary folders, lets a ThemeManager find them and checks the names it
// offers, the palette after a theme is applied and the lines it logs. The manager scans its
// folders while it is constructed, so files have to be written first, and scan warnings are
// already in the log when the constructor returns. Applying a theme changes the shared palette,
// which the tests read back through its entries. The fixture resets that palette before a test and
// restores it afterwards.
void theme_write_text(const fs::path& path, const std::string& text) {
    // Makes the missing parent folders too, and does nothing if they exist already.
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a manager reads it. Binary mode keeps them exactly as given, which the broken-file cases
    // depend on.
    std::ofstream(path, std::ios::binary) << text;
}

// The name goes in unescaped, so it must not hold quotes, backslashes or control characters. The
// colours are the text of a whole JSON object.
std::string theme_json(const std::string& name, const std::string& colors = "{}") {
    return "{\"theme_name\": \"" + name + "\", \"colors\": " + colors + "}";
}

QString theme_qstring(const fs::path& path) { return QString::fromStdString(path.string()); }

// Order counts when the result is compared with theme_names(), so list the names sorted.
std::vector<QString> names(std::initializer_list<const char*> list) {
    std::vector<QString> result;
    for (const char* name : list) result.push_back(QString::fromUtf8(name));
    return result;
}

// A shipped and a user Themes folder in a fresh temporary folder; the palette is put
// back after every test.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { reset_themable_to_defaults(); }
    void TearDown() override { restore_themable(_saved); }

    // Call this after the files are written, since the scan happens in the constructor. The
    // callback holds a pointer to the fixture, which outlives a manager local to a test.
    ThemeManager manager() {
        return ThemeManager(
            theme_qstring(shipped), theme_qstring(user),
            [this](const std::string& message, const std::string& level) { log.emplace_back(message, level); });
    }

    // Must stay declared before the two paths below: members are initialised in declaration order,
    // and both paths are made from this folder.
    TempDir dir;
    // Only the path is set here. The folder comes into being when a test writes a file below it,
    // so a test that writes none runs with the folder missing.
    const fs::path shipped = dir.path() / "assets" / "themes";
    const fs::path user = dir.path() / "Themes";
    // Pairs of message and level, gathered from every manager a test creates. Tests that loop over
    // cases clear it before making the next manager.
    LogLines log;

private:
    // Taken during construction, before SetUp resets the palette.
    ThemableValues _saved = themable_values();
};

TEST_F(ThemeTest, WithoutThemeFilesOnlyTheDefaultExists) {
    ThemeManager themes = manager();
    EXPECT_EQ(themes.theme_names(), names({"Talvenmark Default"}));
    // Moves the palette away from the defaults first; otherwise the comparison below would pass
    // even if applying did nothing.
    ASSERT_FALSE(set_themable(COLOR_AUDIO.id(), {"#010101", 0}));
    // An unknown name is answered with the default theme, and the returned name tells the caller
    // which theme was really applied.
    EXPECT_EQ(themes.apply_theme(QStringLiteral("Talvenmark Slate")), QStringLiteral("Talvenmark Default"));
    EXPECT_TRUE(themable_values() == themable_defaults());
    EXPECT_TRUE(log.empty());
}

// Names come from inside the files, not from the file names. Day is listed before Night although
// it lies in the user folder, so the list is sorted and not grouped by folder.
TEST_F(ThemeTest, FindsThemesInSubfoldersOfBothFolders) {
    theme_write_text(shipped / "dark" / "deep" / "night.json", theme_json("Night"));
    theme_write_text(user / "mine" / "day.json", theme_json("Day"));
    theme_write_text(user / "Upper.JSON", theme_json("Upper"));  // the suffix is matched exactly
    theme_write_text(user / "notes.json.txt", theme_json("Notes"));
    ThemeManager themes = manager();
    EXPECT_EQ(themes.theme_names(), names({"Day", "Night", "Talvenmark Default"}));
    EXPECT_TRUE(log.empty());
}

// Replacing across the two folders is the normal way to override a theme and leaves no log line,
// unlike two files of one name within the same folder.
TEST_F(ThemeTest, UserThemeReplacesAShippedThemeOfTheSameNameSilently) {
    theme_write_text(shipped / "a.json", theme_json("Same", R"({"COLOR_AUDIO": "#111111"})"));
    theme_write_text(user / "z" / "b.json", theme_json("Same", R"({"COLOR_AUDIO": "#222222"})"));
    ThemeManager themes = manager();
    EXPECT_EQ(themes.apply_theme(QStringLiteral("Same")), QStringLiteral("Same"));
    EXPECT_EQ(COLOR_AUDIO.text(), "#222222");
    EXPECT_TRUE(log.empty());
}

// The fallback looks the default up by name, so an unknown theme also ends at the file that took
// over that name.
TEST_F(ThemeTest, AFileNamedLikeTheDefaultReplacesTheBuiltInDefault) {
    theme_write_text(user / "default.json", theme_json("Talvenmark Default", R"({"COLOR_BG_MID": "#333333"})"));
    ThemeManager themes = manager();
    EXPECT_EQ(themes.apply_theme(QStringLiteral("missing")), QStringLiteral("Talvenmark Default"));
    EXPECT_EQ(COLOR_BG_MID.text(), "#333333");
}

// Ages of two files that share a theme name, the colour that must win and the complete warning.
struct CollisionCase {
    int a_age_s;  // seconds before now of a.json's modification time
    int b_age_s;
    const char* winner;
    const char* warning;
};

// With a.json 100 seconds old and b.json 10, b.json is newer and wins; with the ages swapped
// a.json stays. At 50 and 50 the file read later, b.json, replaces the first.
TEST_F(ThemeTest, WithinOneFolderTheNewerFileWinsWhateverThePathOrder) {
    const std::vector<CollisionCase> cases = {
        {100, 10, "#bbbbbb", "Theme name collision: 'Twin' — b.json replaces older a.json."},
        {10, 100, "#aaaaaa", "Theme name collision: 'Twin' — b.json is older than a.json; keeping the newer file."},
        {50, 50, "#bbbbbb", "Theme name collision: 'Twin' — b.json replaces older a.json."},
    };
    // Read once for all cases, so that equal ages give exactly equal modification times.
    const auto now = fs::file_time_type::clock::now();
    for (const CollisionCase& c : cases) {
        TempDir folder;
        theme_write_text(folder.path() / "a.json", theme_json("Twin", R"({"COLOR_AUDIO": "#aaaaaa"})"));
        theme_write_text(folder.path() / "b.json", theme_json("Twin", R"({"COLOR_AUDIO": "#bbbbbb"})"));
        fs::last_write_time(folder.path() / "a.json", now - std::chrono::seconds(c.a_age_s));
        fs::last_write_time(folder.path() / "b.json", now - std::chrono::seconds(c.b_age_s));
        // Has to come before the constructor, because the collision is logged during the scan.
        log.clear();
        ThemeManager themes(theme_qstring(folder.path()), {}, [this](const std::string& m, const std::string& l) {
            log.emplace_back(m, l);
        });
        themes.apply_theme(QStringLiteral("Twin"));
        EXPECT_EQ(COLOR_AUDIO.text(), c.winner) << c.warning;
        EXPECT_EQ(log, (LogLines{{c.warning, "WARN"}}));
    }
}

// One file content that must not become a theme, and what the log says about it.
struct BogusCase {
    const char* content;
    const char* warning;  // the text after "Failed to load theme bad.json: ", or "" for none
};

// There are two outcomes. An array, a string or an object lacking one of the two members is passed
// over without a line, while a number, null, true, a member of the wrong type or unreadable JSON
// gives one warning.
TEST_F(ThemeTest, BogusFilesAreSkippedAndTheScanGoesOn) {
    // Well-formed JSON nested 100 deep, so nothing but the limit of 32 levels can refuse it.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // A named variable because the case table keeps a pointer to its characters, which must stay
    // valid through the loop.
    const std::string deep_object = R"({"theme_name": "Deep", "colors": {"a": )" + deep + "}}";
    // In the invalid UTF-8 case, the text up to and including the quote that opens the name is 16
    // bytes long, so the first bad byte is column 17. The value 1e400 is beyond the range of a
    // double.
    const std::vector<BogusCase> cases = {
        {"[1, 2]", ""},
        {"\"text\"", ""},
        {R"({"theme_name": "No colours"})", ""},
        {R"({"colors": {}})", ""},
        {"42", "the top level is not an object"},
        {"null", "the top level is not an object"},
        {"true", "the top level is not an object"},
        {R"({"theme_name": ["X"], "colors": {}})", "\"theme_name\" is not a text"},
        {R"({"theme_name": 7, "colors": {}})", "\"theme_name\" is not a text"},
        {R"({"theme_name": "X", "colors": ["COLOR_AUDIO"]})", "\"colors\" is not an object"},
        {R"({"theme_name": "X", "colors": "#ffffff"})", "\"colors\" is not an object"},
        {"", "the file is empty"},
        {"{\"theme_name\": \"X\", ", "the file ends too early"},
        {"{\"theme_name\": \"\xff\xfe\", \"colors\": {}}", "the file is not valid JSON at line 1, column 17"},
        {deep_object.c_str(), "the file holds a value nested deeper than 32 levels"},
        {R"({"theme_name": "X", "colors": {"WF_LINE_WIDTH": 1e400}})", "the file holds a number too large"},
    };
    for (const BogusCase& c : cases) {
        TempDir folder;
        theme_write_text(folder.path() / "bad.json", c.content);
        // Sorts after bad.json and is therefore read after it, so finding this theme shows that
        // the scan went on past the bad file.
        theme_write_text(folder.path() / "good.json", theme_json("Good"));
        log.clear();
        ThemeManager themes(theme_qstring(folder.path()), {}, [this](const std::string& m, const std::string& l) {
            log.emplace_back(m, l);
        });
        EXPECT_EQ(themes.theme_names(), names({"Good", "Talvenmark Default"})) << c.content;
        if (*c.warning == '\0') {
            EXPECT_TRUE(log.empty()) << c.content;
        } else {
            // Stops the test here if no line was logged, since the checks below read the first
            // one.
            ASSERT_EQ(log.size(), 1u) << c.content;
            EXPECT_EQ(log[0].second, "WARN");
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(log[0].first.rfind("Failed to load theme bad.json: ", 0), 0u) << log[0].first;
            EXPECT_NE(log[0].first.find(c.warning), std::string::npos) << log[0].first;
        }
    }
}

TEST_F(ThemeTest, AFileThatIsNoJsonIsToldInPlainWordsAfterItsName) {
    for (const BadJsonFile& bad : bad_json_files()) {
        // Opening the file for writing truncates it, so each round replaces the bad.json of the
        // round before.
        theme_write_text(user / "bad.json", bad.text);
        log.clear();
        ThemeManager themes = manager();
        // The problem text completes a sentence that begins with "the file".
        EXPECT_EQ(log, (LogLines{{"Failed to load theme bad.json: the file " + bad.problem, "WARN"}})) << bad.name;
        // The check above does not end the test on failure, so an empty log is still possible here
        // and must not be indexed.
        EXPECT_EQ(parser_words_in(log.empty() ? "" : log[0].first), "") << bad.name;
    }
}

TEST_F(ThemeTest, RefusesAThemeFileLargerThanTheCap) {
    std::string padded = theme_json("Huge");
    // Spaces after the opening brace are legal JSON whitespace, so the file is refused for its
    // size alone. The padding equals the cap and the JSON adds 36 bytes to it.
    padded.insert(1, static_cast<std::size_t>(THEME_FILE_MAX_BYTES), ' ');
    theme_write_text(user / "huge.json", padded);
    ThemeManager themes = manager();
    EXPECT_FALSE(themes.has_theme(QStringLiteral("Huge")));
    EXPECT_EQ(log, (LogLines{{"Failed to load theme huge.json: the file is larger than 1048576 bytes", "WARN"}}));
}

TEST_F(ThemeTest, ReadsAtMostTheCappedNumberOfFilesPerFolder) {
    // The loop includes the cap itself and so writes one file more than may be read.
    for (int i = 0; i <= THEME_SCAN_MAX_FILES; ++i) {
        char file[32];
        // Zero padding makes path order the same as number order; without it t10 would sort before
        // t2 and a different file would be left out. With a cap of 1000 the one left out is
        // t01000.json.
        std::snprintf(file, sizeof file, "t%05d.json", i);
        theme_write_text(user / file, theme_json("T" + std::to_string(i)));
    }
    ThemeManager themes = manager();
    EXPECT_TRUE(themes.has_theme(QStringLiteral("T0")));
    EXPECT_FALSE(themes.has_theme(QString::fromStdString("T" + std::to_string(THEME_SCAN_MAX_FILES))));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].first.find("reading only the first 1000"), std::string::npos) << log[0].first;
}

// Theme B names neither the background nor the alpha that A changed. After B they must be back at
// #2e2e2e and 200, so themes do not pile up on one another.
TEST_F(ThemeTest, ApplyingStartsFromTheDefaultsEveryTime) {
    theme_write_text(user / "a.json", theme_json("A", R"({"COLOR_BG_MID": "#101010", "WF_ENV_ALPHA": 100})"));
    theme_write_text(user / "b.json", theme_json("B", R"({"COLOR_AUDIO": "#202020"})"));
    ThemeManager themes = manager();
    themes.apply_theme(QStringLiteral("A"));
    EXPECT_EQ(COLOR_BG_MID.text(), "#101010");
    EXPECT_EQ(WF_ENV_ALPHA.get(), 100);
    themes.apply_theme(QStringLiteral("B"));
    EXPECT_EQ(COLOR_BG_MID.text(), "#2e2e2e");
    EXPECT_EQ(WF_ENV_ALPHA.get(), 200);
    EXPECT_EQ(COLOR_AUDIO.text(), "#202020");
}

// A name that differs in case alone counts as unknown, so the default is applied and the audio
// colour stays #2596be.
TEST_F(ThemeTest, ThemeNamesCompareExactly) {
    theme_write_text(user / "a.json", theme_json("Slate", R"({"COLOR_AUDIO": "#303030"})"));
    ThemeManager themes = manager();
    EXPECT_EQ(themes.apply_theme(QStringLiteral("slate")), QStringLiteral("Talvenmark Default"));
    EXPECT_EQ(COLOR_AUDIO.text(), "#2596be");
}

TEST_F(ThemeTest, SetsEveryKindOfThemableEntry) {
    theme_write_text(user / "all.json", theme_json("All", R"({
        "COLOR_NODE_SEAM_SHADOW": "#80102030", "NODE_CORNER_RADIUS": 12, "FONT_MONO": "system",
        "FONT_APP": "DejaVu Serif", "WF_LINE_WIDTH": 1.5, "WF_CURSOR_ALPHA": 255.0})"));
    ThemeManager themes = manager();
    themes.apply_theme(QStringLiteral("All"));
    // Eight-digit colours put alpha first, so "#80102030" is alpha 0x80 and red 0x10, while
    // QColor's constructor takes alpha last.
    EXPECT_EQ(COLOR_NODE_SEAM_SHADOW.color(), QColor(0x10, 0x20, 0x30, 0x80));
    EXPECT_EQ(NODE_CORNER_RADIUS.get(), 12);
    EXPECT_DOUBLE_EQ(WF_LINE_WIDTH.get(), 1.5);
    // The file says 255.0; a number written with a fraction part is accepted for a whole-number
    // entry when its value is whole.
    EXPECT_EQ(WF_CURSOR_ALPHA.get(), 255);
    EXPECT_EQ(font_app(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(font_mono(), QGuiApplication::font().family());  // "system" is the application font
    EXPECT_TRUE(log.empty());
}

// Only themable entries can be set: fixed constants and unknown names are ignored.
TEST_F(ThemeTest, MembersNamingNoThemableEntryChangeNothing) {
    // The lower-case "color_audio" is here because entry names are matched by case, so it counts
    // as unknown.
    theme_write_text(user / "a.json", theme_json("Sneaky", R"({
        "APP_NAME": "Other", "ASSET_FONTS_DIR": "/etc", "URL_UPDATE_CHECK": "http://example.invalid",
        "NOT_AN_ENTRY": "#ffffff", "color_audio": "#000000"})"));
    ThemeManager themes = manager();
    themes.apply_theme(QStringLiteral("Sneaky"));
    EXPECT_TRUE(themable_values() == themable_defaults());
    // The application name is not part of the themable values, so the comparison above could not
    // show a change to it.
    EXPECT_STREQ(APP_NAME, "Talvenmark - Pellisar");
    // Unknown names pass without a line, whereas a bad value for a known entry is logged.
    EXPECT_TRUE(log.empty());
}

// The first text is a complete key and value, pasted into a JSON object. The second may stop short
// of the full reason, as it is compared as a prefix.
struct BadMemberCase {
    const char* member;
    const char* reason;
};

// Each file holds one bad member and one good background colour, so the test sees both that the
// bad one is skipped and that the good one still applies.
TEST_F(ThemeTest, BadMembersAreSkippedWithAWarningAndTheRestApplies) {
    // Types are not converted: "200" and true are no numbers. The last font text matters because
    // the family name ends up between single quotes in the application sheet, where its quote and
    // brace would end the rule and begin another.
    const std::vector<BadMemberCase> cases = {
        {R"("COLOR_AUDIO": 5)", "COLOR_AUDIO (expected a text)"},
        {R"("COLOR_AUDIO": "red")", "COLOR_AUDIO (expected a colour text"},
        {R"("COLOR_AUDIO": null)", "COLOR_AUDIO (expected a text)"},
        {R"("WF_ENV_ALPHA": 300)", "WF_ENV_ALPHA (expected a whole number from 0 to 255)"},
        {R"("WF_ENV_ALPHA": "200")", "WF_ENV_ALPHA (expected a number)"},
        {R"("WF_ENV_ALPHA": true)", "WF_ENV_ALPHA (expected a number)"},
        {R"("WF_LINE_WIDTH": 0)", "WF_LINE_WIDTH (expected a number above 0"},
        {R"("WF_LINE_WIDTH": -2.5)", "WF_LINE_WIDTH (expected a number above 0"},
        {R"("NODE_CORNER_RADIUS": 1000)", "NODE_CORNER_RADIUS (expected a whole number from 0 to 64)"},
        {R"("FONT_APP": 12)", "FONT_APP (expected a text)"},
        {R"("FONT_APP": "x'; } QWidget { color: red")", "FONT_APP (expected a font family name"},
    };
    for (const BadMemberCase& c : cases) {
        TempDir folder;
        theme_write_text(folder.path() / "t.json",
                   theme_json("T", std::string("{") + c.member + R"(, "COLOR_BG_MID": "#010203"})"));
        log.clear();
        reset_themable_to_defaults();
        ThemeManager themes(theme_qstring(folder.path()), {}, [this](const std::string& m, const std::string& l) {
            log.emplace_back(m, l);
        });
        // A theme that failed to load is recorded and skipped, so the remaining cases still run.
        if (!themes.has_theme(QStringLiteral("T"))) {
            ADD_FAILURE() << "not loaded: " << c.member;
            continue;
        }
        themes.apply_theme(QStringLiteral("T"));
        EXPECT_EQ(COLOR_BG_MID.text(), "#010203") << c.member;
        // Starts from the defaults and changes the one good entry, then compares the whole
        // palette. This also catches a bad member that altered some other entry. An entry's id is
        // its index in the values.
        ThemableValues expected = themable_defaults();
        expected[static_cast<std::size_t>(COLOR_BG_MID.id())].text = QStringLiteral("#010203");
        EXPECT_TRUE(themable_values() == expected) << c.member;
        ASSERT_EQ(log.size(), 1u) << c.member;
        EXPECT_EQ(log[0].second, "WARN");
        EXPECT_EQ(log[0].first.rfind(std::string("Theme 'T': skipped ") + c.reason, 0), 0u) << log[0].first;
    }
}

// A theme's name comes from its file, and so do the names of the files: every line that
// quotes one shows its control characters escaped (a NUL can be in a name, not in a
// file's name).
TEST_F(ThemeTest, LinesQuotingAThemeOrItsFileShowTheirControlCharactersEscaped) {
    // Both files get this same time, so the tie rule applies and the collision line is fixed:
    // b.json replaces a.json.
    const auto now = fs::file_time_type::clock::now();
    for (const ControlText& c : control_texts()) {
        SCOPED_TRACE(c.kind);
        TempDir folder;
        // The JSON library escapes the control characters, so the file is valid and the name
        // regains them when read. The number 5 is no colour text, which makes applying the theme
        // log a line quoting its name.
        const std::string named = nlohmann::ordered_json{{"theme_name", c.text}, {"colors", {{"COLOR_AUDIO", 5}}}}.dump();
        theme_write_text(folder.path() / "a.json", named);
        theme_write_text(folder.path() / "b.json", named);
        fs::last_write_time(folder.path() / "a.json", now);
        fs::last_write_time(folder.path() / "b.json", now);
        const bool file_name = c.text.find('\0') == std::string::npos;
        // The JSON breaks off after the key, so this file fails to load and its warning has to
        // quote the file name.
        if (file_name) theme_write_text(folder.path() / (c.text + ".json"), "{\"theme_name\": ");
        log.clear();
        ThemeManager themes(theme_qstring(folder.path()), {}, [this](const std::string& m, const std::string& l) {
            log.emplace_back(m, l);
        });
        themes.apply_theme(QString::fromStdString(c.text));
        // The collision comes from the scan and the skipped member from apply_theme, so they
        // appear in this order.
        LogLines expected = {{"Theme name collision: '" + c.shown + "' — b.json replaces older a.json.", "WARN"},
                             {"Theme '" + c.shown + "': skipped COLOR_AUDIO (expected a text).", "WARN"}};
        if (file_name) {
            const LogLines::value_type broken{"Failed to load theme " + c.shown + ".json: the file ends too early", "WARN"};
            // Files are read in path order: the broken one's name sorts before or after "a".
            expected.insert(c.text < "a.json" ? expected.begin() : expected.begin() + 1, broken);
        }
        EXPECT_EQ(log, expected);
        for (const auto& [message, level] : log) EXPECT_FALSE(holds_control_byte(message)) << message;
    }
}

TEST_F(ThemeTest, ShippedThemesLoadAndApplyCleanly) {
    // Reads the themes in the source tree itself, so a mistake in one of those files fails here.
    const fs::path assets = fs::path(PELLISAR_SOURCE_DIR) / ASSET_THEMES_DIR;
    ThemeManager themes(theme_qstring(assets), {},
                        [this](const std::string& m, const std::string& l) { log.emplace_back(m, l); });
    const std::vector<QString> all = themes.theme_names();
    // The count includes the default theme, which exists even without a file.
    EXPECT_GE(all.size(), 3u);
    for (const QString& name : all) {
        // Getting the same name back shows that the theme was found and did not fall back to the
        // default.
        EXPECT_EQ(themes.apply_theme(name), name);
        if (name != QLatin1String(DEFAULT_THEME_NAME)) {
            // A theme that leaves the palette at its defaults would mean its members were unknown,
            // refused or equal to the defaults. The default theme is exempt, as it may match them.
            EXPECT_FALSE(themable_values() == themable_defaults()) << name.toStdString();
        }
    }
    // The message is evaluated only when the check fails, that is when the log has a first line to
    // show.
    EXPECT_TRUE(log.empty()) << log.front().first;
}

}  // namespace
}  // namespace pellisar
