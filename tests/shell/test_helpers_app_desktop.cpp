// Geometry as hex text, and revealing a folder in the file manager.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include <QUrl>
#include <QWidget>

#include "helpers_app/file_manager.h"
#include "helpers_app/geometry_hex.h"
#include "helpers_app/path_text.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks two desktop helpers: a widget's geometry saved as hex text and restored from it, and a
// path shown in the file manager through an opener passed in by the caller. The file manager tests
// share a fixture whose recorder takes the desktop's place: it keeps the URL, counts the call and
// reports success, so nothing opens on screen.
TEST(GeometryHexTest, RoundTripsAWindowsGeometryThroughLowerCaseHex) {
    QWidget source;
    source.setGeometry(120, 140, 640, 360);
    const std::optional<std::string> hex = pellisar::geometry_to_hex(&source);
    ASSERT_TRUE(hex.has_value());
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);

    QWidget target;
    EXPECT_TRUE(pellisar::restore_geometry_hex(&target, hex));
    EXPECT_EQ(target.size(), QSize(640, 360));
}

TEST(GeometryHexTest, RefusesTextsThatAreNotASavedGeometry) {
    QWidget widget;
    widget.resize(300, 200);
    // The texts are refused for different reasons: absent, empty, not hex, hex with a trailing
    // space, an odd number of digits, and whole hex bytes that hold no saved geometry.
    for (const std::optional<std::string>& text :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("zz"),
          std::optional<std::string>("01d9d0cb0003 "), std::optional<std::string>("abc"),
          std::optional<std::string>("deadbeef")}) {
        EXPECT_FALSE(pellisar::restore_geometry_hex(&widget, text)) << text.value_or("(absent)");
    }
    // A refusal must leave the widget as it was, so the size set above is still there.
    EXPECT_EQ(widget.size(), QSize(300, 200));
}

class OpenInFileManagerTest : public ::testing::Test {
protected:
    // The returned opener captures the fixture, so it must not be used after the test ends.
    pellisar::UrlOpener recorder() {
        return [this](const QUrl& url) {
            opened = url;
            ++calls;
            return true;
        };
    }
    TempDir dir;
    QUrl opened;
    int calls = 0;
};

TEST_F(OpenInFileManagerTest, AFilePathRevealsItsFolder) {
    const fs::path file = dir.path() / "kick.wav";
    std::ofstream(file) << "x";
    EXPECT_TRUE(pellisar::open_in_file_manager(file, recorder()));
    EXPECT_EQ(opened, QUrl::fromLocalFile(pellisar::to_qstring(dir.path())));
}

TEST_F(OpenInFileManagerTest, AFolderIsRevealedItself) {
    EXPECT_TRUE(pellisar::open_in_file_manager(dir.path(), recorder()));
    EXPECT_EQ(opened.toLocalFile(), pellisar::to_qstring(dir.path()));
}

TEST_F(OpenInFileManagerTest, AMissingPathOpensNothing) {
    EXPECT_FALSE(pellisar::open_in_file_manager(dir.path() / "gone", recorder()));
    EXPECT_FALSE(pellisar::open_in_file_manager(fs::path(), recorder()));
    // Both calls share the one counter, so zero shows that the opener was reached for neither the
    // missing path nor the empty one.
    EXPECT_EQ(calls, 0);
}

TEST_F(OpenInFileManagerTest, TheDesktopsRefusalIsPassedOn) {
    EXPECT_FALSE(pellisar::open_in_file_manager(dir.path(), [](const QUrl&) { return false; }));
}

}  // namespace
