// Names in messages: a file name holding a control character is written with escapes,
// so the line that quotes it stays one line and cannot steer a terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/printable_name.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct NameCase {
    const char* label;
    std::string name;
    std::string shown;
};

class PrintableName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PrintableName, ControlCharactersAreEscapedAndEverythingElseKept) {
    EXPECT_EQ(pellisar::printable_name(fs::path("/takes") / GetParam().name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PrintableName,
    ::testing::Values(NameCase{"Plain", "Kick 01.wav", "Kick 01.wav"},
                      NameCase{"LineFeed", "Kick\n01.wav", "Kick\\n01.wav"},
                      NameCase{"CarriageReturnAndTab", "a\r\tb.wav", "a\\r\\tb.wav"},
                      NameCase{"TerminalColour", "\x1b[31mred.wav", "\\x1b[31mred.wav"},
                      NameCase{"OtherC0AndDelete", std::string("x\x01y\x7f.wav"), "x\\x01y\\x7f.wav"},
                      NameCase{"NextLineC1", "a\xc2\x85" "b.wav", "a\\x85b.wav"},
                      NameCase{"AccentsKept", "D\xc3\xa9j\xc3\xa0 vu.wav", "D\xc3\xa9j\xc3\xa0 vu.wav"},
                      NameCase{"NoBreakSpaceKept", "a\xc2\xa0" "b.wav", "a\xc2\xa0" "b.wav"},
                      NameCase{"InvalidUtf8Kept", "a\xff" "b.wav", "a\xff" "b.wav"},
                      NameCase{"BackslashDoubled", "a\\b.wav", "a\\\\b.wav"},
                      NameCase{"BackslashThenN", "Kick\\n01.wav", "Kick\\\\n01.wav"},
                      NameCase{"BackslashThenLineFeed", "Kick\\\n01.wav", "Kick\\\\\\n01.wav"},
                      NameCase{"BackslashThenHexDigits", "x\\x01y.wav", "x\\\\x01y.wav"}),
    [](const auto& info) { return std::string(info.param.label); });

// Two names that differ print differently: a backslash followed by "n" is not a line
// break, nor the escape of one.
TEST(PrintableName, ABackslashAndNAndALineBreakPrintDifferently) {
    EXPECT_NE(pellisar::escaped_controls("Kick\\n01.wav"), pellisar::escaped_controls("Kick\n01.wav"));
    EXPECT_NE(pellisar::escaped_controls("x\\x01.wav"), pellisar::escaped_controls("x\x01.wav"));
    EXPECT_NE(pellisar::escaped_controls("a\\\\nb.wav"), pellisar::escaped_controls("a\\\nb.wav"));
}

TEST(PrintableName, AWholePathIsEscapedInEveryComponent) {
    EXPECT_EQ(pellisar::printable_path("/tmp/a\nb/c\td.wav"), "/tmp/a\\nb/c\\td.wav");
}

TEST(PrintableName, TheReadersRefusalOfAFileNamedWithALineBreakIsOneLine) {
    TempDir dir;
    const fs::path path = dir.path() / "Field\nRecording.wav";
    std::ofstream(path, std::ios::binary) << "not a riff file at all";
    try {
        pellisar::scan_wav(path);
        FAIL() << "a file that is not RIFF was read";
    } catch (const pellisar::WavError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_NE(message.find("Field\\nRecording.wav"), std::string::npos) << message;
    }
}

// The refusals of a file named with a line break and of one named with a backslash and
// an "n", side by side in one folder, name each file as it is.
TEST(PrintableName, TheReadersRefusalsOfTwoNamesThatLookAlikeDiffer) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {{"Field\nRecording.wav", "Field\\nRecording.wav"},
                                                                    {"Field\\nRecording.wav", "Field\\\\nRecording.wav"}};
    std::vector<std::string> messages;
    for (const auto& [name, shown] : files) {
        std::ofstream(dir.path() / name, std::ios::binary) << "not a riff file at all";
        try {
            pellisar::scan_wav(dir.path() / name);
            ADD_FAILURE() << "a file that is not RIFF was read: " << shown;
        } catch (const pellisar::WavError& error) {
            messages.push_back(error.what());
            EXPECT_NE(messages.back().find(shown), std::string::npos) << messages.back();
        }
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0], messages[1]);
}

}  // namespace
