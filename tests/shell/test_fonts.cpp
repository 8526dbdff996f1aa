// Font registration from the Fonts folders, and fonts by role.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app_constants/app_constants.h"
#include "control_texts.h"
#include "fonts/font_manager.h"
#include "temp_dir.h"

namespace pellisar {
namespace {

namespace fs = std::filesystem;

using LogLines = std::vector<std::pair<std::string, std::string>>;

// Checks how font files are registered from two folders, how the font roles turn into families and
// how a monospace family is chosen. The manager reports through a log function, and the one made
// here appends to a list held by reference, so that list must outlive the manager. Most loading
// tests use files that are not fonts and read the resulting warnings as a record of what was
// tried. The role tests change themable values shared by the whole process, so a fixture saves and
// restores them, while the chooser and the cache are tested with made-up lookups.
LogFn capture(LogLines& lines) {
    return [&lines](const std::string& message, const std::string& level) { lines.emplace_back(message, level); };
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a manager reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

QString fonts_qstring(const fs::path& path) { return QString::fromStdString(path.string()); }

// A file Qt cannot parse is reported when, and only when, the manager tries to register
// it, so the WARN lines show exactly which files were read and in which order. (Only
// rejected files here: a registered font must outlive the process's use of it.)
TEST(FontManager, RegistersFontFilesDirectlyInEachFolderInNameOrder) {
    TempDir dir;
    const fs::path shipped = dir.path() / "shipped";
    const fs::path user = dir.path() / "user";
    write_bytes(shipped / "a.TTF", "not a font");
    write_bytes(shipped / "B.otf", "not a font");
    write_bytes(shipped / "readme.txt", "not a font");
    write_bytes(shipped / "sub" / "nested.ttf", "not a font");
    write_bytes(shipped / "looks.ttf.bak", "not a font");
    // A folder with a font's extension, which must not be taken for a file.
    fs::create_directories(shipped / "folder.ttf");
    write_bytes(user / "c.ttf", "not a font");

    LogLines log;
    FontManager fonts(fonts_qstring(shipped), fonts_qstring(user), capture(log));
    EXPECT_FALSE(fonts.loaded());
    fonts.load();

    // The extension is matched whatever its case, but names sort by character code: "B" (66) comes
    // before "a" (97). The shipped folder is read before the user's. The text file, the .bak file,
    // the nested font and the folder leave no line.
    const LogLines expected = {{"Qt rejected font B.otf (unparseable)", "WARN"},
                               {"Qt rejected font a.TTF (unparseable)", "WARN"},
                               {"Qt rejected font c.ttf (unparseable)", "WARN"}};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(fonts.loaded());
}

// A font file's name is shown with its control characters escaped (no file's name holds
// a NUL).
TEST(FontManager, LinesNamingAFontFileShowItsControlCharactersEscaped) {
    for (const ControlText& c : control_texts()) {
        if (c.text.find('\0') != std::string::npos) continue;
        TempDir dir;
        write_bytes(dir.path() / (c.text + ".ttf"), "not a font");
        LogLines log;
        FontManager fonts(fonts_qstring(dir.path()), {}, capture(log));
        fonts.load();
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ(log, (LogLines{{"Qt rejected font " + c.shown + ".ttf (unparseable)", "WARN"}})) << c.kind;
    }
}

TEST(FontManager, RegistersTheShippedFontsByTheirInnerFamilyName) {
    LogLines log;
    FontManager fonts(fonts_qstring(fs::path(PELLISAR_SOURCE_DIR) / ASSET_FONTS_DIR), {}, capture(log));
    fonts.load();
    EXPECT_TRUE(log.empty());
    // An empty log is not enough here, since a missing folder is skipped silently as well; finding
    // the family shows that the font was registered.
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(ICON_FONT_FAMILY)));
}

TEST(FontManager, SecondLoadDoesNothing) {
    TempDir dir;
    write_bytes(dir.path() / "bad.ttf", "not a font");
    LogLines log;
    FontManager fonts(fonts_qstring(dir.path()), {}, capture(log));
    fonts.load();
    fonts.load();
    // Trying the file again would have added a second warning.
    EXPECT_EQ(log.size(), 1u);
}

TEST(FontManager, MissingOrAbsentFoldersAreSkippedSilently) {
    TempDir dir;
    LogLines log;
    // One folder does not exist and the other path is empty. Neither is an error, and the manager
    // still counts as loaded.
    FontManager fonts(fonts_qstring(dir.path() / "missing"), {}, capture(log));
    fonts.load();
    EXPECT_TRUE(fonts.loaded());
    EXPECT_TRUE(log.empty());
}

TEST(FontManager, RefusesAnOversizedFileUnread) {
    TempDir dir;
    const fs::path huge = dir.path() / "huge.ttf";
    write_bytes(huge, "");
    // One byte over the limit, the smallest size that is refused. The message differs from the
    // "unparseable" one, which shows that the size check came first.
    fs::resize_file(huge, static_cast<std::uintmax_t>(FONT_FILE_MAX_BYTES) + 1);  // sparse
    LogLines log;
    FontManager fonts(fonts_qstring(dir.path()), {}, capture(log));
    fonts.load();
    const LogLines expected = {
        {"Font registration failed for huge.ttf: the file is larger than 67108864 bytes", "WARN"}};
    EXPECT_EQ(log, expected);
}

// Every test leaves the font roles as it found them.
class FontRoleTest : public ::testing::Test {
protected:
    void SetUp() override { reset_themable_to_defaults(); }
    void TearDown() override { restore_themable(_saved); }

    static void set_role(const FontRoleEntry& role, const char* value) {
        // The call returns a value only on failure. A failed assertion leaves just this helper,
        // not the test that called it.
        ASSERT_FALSE(set_themable(role.id(), {QString::fromUtf8(value), 0.0}).has_value());
    }

private:
    // Initialised when the fixture is constructed, which is before SetUp resets the roles, so it
    // holds the values from before the test.
    ThemableValues _saved = themable_values();
};

TEST_F(FontRoleTest, UnsetRolesGiveTheApplicationFamilyAndAConcreteMonospace) {
    const QString app_family = QGuiApplication::font().family();
    EXPECT_EQ(font_app(), app_family);
    EXPECT_EQ(font_header(), app_family);
    EXPECT_FALSE(font_mono().isEmpty());
    EXPECT_NE(font_mono().toLower(), QStringLiteral("monospace"));  // a concrete family exists here
}

TEST_F(FontRoleTest, RoleValuesResolveAsDocumented) {
    const QString app_family = QGuiApplication::font().family();
    // Read while the roles are at their defaults, so the rows below do not depend on which fonts
    // this machine has.
    const QString probed_mono = font_mono();
    struct Case {
        const FontRoleEntry* role;
        const char* value;
        QString (*read)();
        QString expected;
    };
    // "system" means the application's family even for the mono role, and "system-mono" means the
    // probed family even for the others. An empty header value acts like "system", and another
    // name is passed through unchanged.
    const std::vector<Case> cases = {
        {&FONT_APP, "system", font_app, app_family},
        {&FONT_APP, "system-mono", font_app, probed_mono},
        {&FONT_APP, "DejaVu Serif", font_app, QStringLiteral("DejaVu Serif")},
        {&FONT_HEADER, "system-mono", font_header, probed_mono},
        {&FONT_HEADER, "", font_header, app_family},
        {&FONT_MONO, "system", font_mono, app_family},
        {&FONT_MONO, "system-mono", font_mono, probed_mono},
        {&FONT_MONO, "DejaVu Serif", font_mono, QStringLiteral("DejaVu Serif")},
    };
    for (const Case& c : cases) {
        // Each row starts from the defaults, so a role set by an earlier row cannot affect this
        // one.
        reset_themable_to_defaults();
        set_role(*c.role, c.value);
        EXPECT_EQ(c.read(), c.expected) << c.role->name() << " = '" << c.value << "'";
    }
}

TEST_F(FontRoleTest, FontsByRoleHaveThePixelSizeAndWeight) {
    const QFont mono = font_mono_px(10, true);
    EXPECT_EQ(mono.family(), font_mono());
    EXPECT_EQ(mono.pixelSize(), 10);
    EXPECT_TRUE(mono.bold());

    set_role(FONT_HEADER, "DejaVu Serif");
    const QFont header = font_header_px(FONT_SIZE_BODY);
    EXPECT_EQ(header.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(header.pixelSize(), 12);
    EXPECT_EQ(header.weight(), QFont::Normal);

    EXPECT_EQ(font_app_px(0).pixelSize(), 1);  // never a size Qt refuses
}

TEST(ChooseMonoFamily, PrefersAConcreteFamilyOverTheGenericAlias) {
    struct Case {
        QString system_fixed;
        std::map<QString, QString> resolves;  // requested name to resolved family
        QString expected;
    };
    // A concrete system family wins outright; "Monospace" in either case, or an empty name, starts
    // the search. A candidate counts only if it resolves to itself, ignoring case: "Courier New"
    // passes as "courier new" and keeps its requested spelling, while "Menlo" resolving to "DejaVu
    // Sans" does not. If none passes, the system name is kept, or "Courier" when it is empty.
    // Menlo beats Consolas although the map sorts Consolas first, so the order comes from the
    // function.
    const std::vector<Case> cases = {
        {"DejaVu Sans Mono", {{"Menlo", "Menlo"}}, "DejaVu Sans Mono"},
        {"Monospace", {{"DejaVu Sans Mono", "DejaVu Sans Mono"}, {"Liberation Mono", "Liberation Mono"}},
         "DejaVu Sans Mono"},
        {"monospace", {{"Menlo", "Menlo"}, {"Consolas", "Consolas"}}, "Menlo"},
        {"Monospace", {{"Courier New", "courier new"}}, "Courier New"},
        {"Monospace", {{"Menlo", "DejaVu Sans"}, {"Courier", "Nimbus Mono"}}, "Monospace"},
        {"", {}, "Courier"},
        {"", {{"Liberation Mono", "Liberation Mono"}}, "Liberation Mono"},
    };
    for (const Case& c : cases) {
        const auto resolver = [&c](const QString& name) {
            const auto it = c.resolves.find(name);
            // Like a font system that substitutes, it answers an unknown name with another family
            // rather than with nothing.
            return it == c.resolves.end() ? QStringLiteral("DejaVu Sans") : it->second;
        };
        EXPECT_EQ(choose_mono_family(c.system_fixed, resolver), c.expected) << c.system_fixed.toStdString();
    }
}

TEST(MonoFamilyCache, ProbesOnlyOnTheFirstCall) {
    // A cache of its own, so earlier font lookups in the process cannot have filled it.
    MonoFamilyCache cache;
    int probes = 0;
    const auto probe = [&probes] {
        ++probes;
        return QStringLiteral("Liberation Mono");
    };
    EXPECT_EQ(cache.get(probe), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(cache.get(probe), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(probes, 1);
}

}  // namespace
}  // namespace pellisar
