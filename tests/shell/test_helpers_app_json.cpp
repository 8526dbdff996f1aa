// The atomic JSON writer: the exact text it writes and what a failed write leaves. The
// reader of outside JSON: its depth bound, its refusals, and the short quotes of values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "helpers_app/json_file.h"
#include "bad_json_files.h"
#include "control_texts.h"
#include "file_bytes.h"
#include "json_nesting.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Covers the JSON helpers from three sides: atomic_json_dump writes files, parse_outside_json and
// read_json_file take in text that may be broken, and shown_json and shown_prefix shorten values
// for messages. Nested texts are built on each side of JSON_MAX_DEPTH, and json_helpers_depth_of
// measures what was parsed from them. Refusals arrive as JsonReadError, whose kind and plain-word
// problem are compared with tables of cases. Most checks print the case's name, as many cases run
// inside one test.
TEST(AtomicJsonDumpTest, WritesIndentedAsciiInTheValuesOrderWithoutAFinalLineEnd) {
    TempDir dir;
    const fs::path target = dir.path() / "song.kzwave";
    Json value = Json::object();
    value["type"] = "kzwave";
    // Both characters must come out as ASCII escapes. U+1F600 does not fit in sixteen bits and
    // becomes a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give d83d
    // and whose lower ten bits 0x200 give de00.
    value["name"] = "caf\u00e9 \U0001F600";
    value["nodes"] = Json::array();
    value["canvas"] = Json{{"zoom", 1.0}, {"meta", Json::object()}};
    pellisar::atomic_json_dump(target, value);

    EXPECT_EQ(read_all(target),
              "{\n"
              "    \"type\": \"kzwave\",\n"
              "    \"name\": \"caf\\u00e9 \\ud83d\\ude00\",\n"
              "    \"nodes\": [],\n"
              "    \"canvas\": {\n"
              "        \"zoom\": 1.0,\n"
              "        \"meta\": {}\n"
              "    }\n"
              "}");
    // The target being the only entry shows that no temporary file is left behind.
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"song.kzwave"}));
}

TEST(AtomicJsonDumpTest, NonFiniteNumbersAreWrittenAsNullSoTheFileReadsBack) {
    TempDir dir;
    const fs::path target = dir.path() / "preset.json";
    // JSON has no notation for NaN or infinity; written as such, they would make the file
    // unreadable for the parser below.
    pellisar::atomic_json_dump(target, Json{{"gain", std::nan("")}, {"ceiling", INFINITY}});
    const Json reread = Json::parse(read_all(target));
    EXPECT_TRUE(reread["gain"].is_null());
    EXPECT_TRUE(reread["ceiling"].is_null());
}

TEST(AtomicJsonDumpTest, AValueWithoutJsonFormLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const fs::path target = dir.path() / "preset.json";
    pellisar::atomic_json_dump(target, Json{{"kept", true}});
    const std::string before = read_all(target);

    // The byte 0xff occurs nowhere in UTF-8, so the value cannot be turned into text. The failure
    // must come before the old file is touched.
    EXPECT_THROW(pellisar::atomic_json_dump(target, Json{{"name", std::string("bad \xff byte")}}), Json::type_error);
    EXPECT_EQ(read_all(target), before);
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"preset.json"}));
}

TEST(AtomicJsonDumpTest, AnUnwritableFolderRaisesAndCreatesNothing) {
    TempDir dir;
    // A plain file stands where the parent folder should be, so nothing can be created below it.
    // The kind of exception is left open.
    std::ofstream(dir.path() / "blocker") << "x";
    EXPECT_ANY_THROW(pellisar::atomic_json_dump(dir.path() / "blocker" / "p.json", Json::object()));
}

// How many arrays and objects are open at the deepest point of a parsed value, walked
// down the first member of each level (the texts below nest along one path).
int json_helpers_depth_of(const Json& value) {
    int depth = 0;
    const Json* level = &value;
    // A scalar opens no level, so 7 has depth 0.
    while (level->is_structured()) {
        ++depth;
        // An empty array or object counts as a level but has no first member to step into: [[]]
        // gives 2 and stops here.
        if (level->empty()) break;
        level = &*level->begin();
    }
    return depth;
}

// `levels` objects nested in one another under the key "a": {"a": {"a": {}}}.
std::string json_helpers_nested_objects(int levels) {
    std::string text;
    // The innermost {} is one of the levels, so the prefix is written levels - 1 times. For 3 that
    // is two prefixes, {} and two closing braces. levels must be at least 1: with 0 the count of
    // closing braces below would turn into a huge size.
    for (int i = 1; i < levels; ++i) text += "{\"a\": ";
    text += "{}";
    text.append(static_cast<size_t>(levels - 1), '}');
    return text;
}

// A case without refused is expected to parse, and then depth counts; otherwise the kind and the
// problem text do.
struct OutsideJsonCase {
    const char* name;
    std::string text;
    int depth;                                     // of the parsed value, when it parses
    std::optional<pellisar::JsonReadError::Kind> refused;
    std::string problem;  // when refused
};

TEST(OutsideJsonTest, ParsesUpToTheDepthBoundAndRefusesEveryOtherFailureWithItsKind) {
    using Kind = pellisar::JsonReadError::Kind;
    const int bound = pellisar::JSON_MAX_DEPTH;
    const std::vector<OutsideJsonCase> cases = {
        {"arrays at the bound", nested_json_arrays(bound, "1"), bound, std::nullopt, ""},
        {"objects at the bound", json_helpers_nested_objects(bound), bound, std::nullopt, ""},
        {"empty arrays at the bound", nested_json_arrays(bound), bound, std::nullopt, ""},
        {"a scalar", "7", 0, std::nullopt, ""},
        {"arrays one past", nested_json_arrays(bound + 1, "1"), 0, Kind::limit, too_deep_reason()},
        {"empty arrays one past", nested_json_arrays(bound + 1), 0, Kind::limit, too_deep_reason()},
        {"objects one past", json_helpers_nested_objects(bound + 1), 0, Kind::limit, too_deep_reason()},
        {"300,000 arrays", nested_json_arrays(300000), 0, Kind::limit, too_deep_reason()},
        {"300,000 objects", json_helpers_nested_objects(300000), 0, Kind::limit, too_deep_reason()},
        {"300,000 unclosed arrays", std::string(300000, '['), 0, Kind::limit, too_deep_reason()},
        {"1e999", R"({"x": 1e999})", 0, Kind::limit, NUMBER_1E999_REASON},
        {"-1e999", "[-1e999]", 0, Kind::limit, NUMBER_1E999_REASON},
        {"truncated", R"({"x": )", 0, Kind::syntax, "ends too early"},
        {"an unclosed text", "[\"abc", 0, Kind::syntax, "ends too early"},
        {"a literal cut short", "tru", 0, Kind::syntax, "ends too early"},
        {"empty", "", 0, Kind::syntax, "is empty"},
        {"white space alone", " \n\t ", 0, Kind::syntax, "is empty"},
        {"not UTF-8", "{\"x\": \"\xff\"}", 0, Kind::syntax, "is not valid JSON at line 1, column 8"},
        {"two values", "{} {}", 0, Kind::syntax, "is not valid JSON at line 1, column 4"},
        {"a NUL inside", std::string("[1, \0]", 6), 0, Kind::syntax, "is not valid JSON at line 1, column 5"},
        {"a line break in a text", "{\n\"x\": \"a\nb\"}", 0, Kind::syntax, "is not valid JSON at line 2, column 8"},
        {"a WAV", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), 0, Kind::not_json,
         "is not valid JSON at line 1, column 1"},
        {"a NUL first", std::string("\0{}", 3), 0, Kind::not_json, "is not valid JSON at line 1, column 1"},
        {"no value after white space", "\n\n  @", 0, Kind::not_json, "is not valid JSON at line 3, column 3"},
    };
    for (const OutsideJsonCase& c : cases) {
        try {
            const Json parsed = pellisar::parse_outside_json(c.text);
            EXPECT_FALSE(c.refused.has_value()) << c.name << " parsed";
            EXPECT_EQ(json_helpers_depth_of(parsed), c.depth) << c.name;
        } catch (const pellisar::JsonReadError& exc) {
            // This must be fatal, since the next line dereferences refused. It leaves the whole
            // test, so later cases do not run.
            ASSERT_TRUE(c.refused.has_value()) << c.name << ": " << exc.what();
            EXPECT_EQ(exc.kind(), *c.refused) << c.name;
            EXPECT_EQ(exc.problem(), c.problem) << c.name;
            // A text without a file is called "the text"; read_json_file puts the quoted file name
            // in that place.
            EXPECT_EQ(std::string(exc.what()), "the text " + c.problem) << c.name;
        }
    }
}

// An unclosed text is the parser's last token: quoted, it would put the rest of the file
// into the log line.
TEST(OutsideJsonTest, ARefusalQuotesNothingOfTheText) {
    // The hundred thousand letters make any quoting obvious, and the exact comparison below leaves
    // no room for even one.
    const std::string unclosed = "{\"notes\": \"" + std::string(100000, 'a');
    try {
        (void)pellisar::parse_outside_json(unclosed);
        ADD_FAILURE() << "an unclosed text parsed";
    } catch (const pellisar::JsonReadError& exc) {
        EXPECT_EQ(exc.kind(), pellisar::JsonReadError::Kind::syntax);
        EXPECT_EQ(std::string(exc.what()), "the text ends too early");
    }
}

// Each file as the readers of project, preset, settings, theme and version files take it
// in: its name, then the refusal in plain words.
TEST(OutsideJsonTest, AFileIsRefusedInPlainWordsUnderItsName) {
    TempDir dir;
    // The accented letter must appear unchanged in the message, while the tab must appear as a
    // backslash and a t.
    const fs::path file = dir.path() / "Caf\u00e9\tnotes.json";
    for (const BadJsonFile& bad : bad_json_files()) {
        write_all(file, bad.text);
        // The cap of 1 << 20 is 1,048,576 bytes; a file above it would fail with the size error
        // and not with a refusal.
        try {
            (void)pellisar::read_json_file(file, 1 << 20);
            ADD_FAILURE() << bad.name << " was read";
        } catch (const pellisar::JsonReadError& exc) {
            const std::string message = exc.what();
            EXPECT_EQ(message, "'Caf\u00e9\\tnotes.json' " + bad.problem) << bad.name;
            EXPECT_EQ(parser_words_in(message), "") << bad.name << ": " << message;
            // Two truth values are compared, so this holds in both directions: not_json for files
            // that do not begin as JSON, and another kind for those that do.
            EXPECT_EQ(exc.kind() == pellisar::JsonReadError::Kind::not_json, !bad.begins_as_json) << bad.name;
        }
    }
}

TEST(OutsideJsonTest, AFileIsReadWithinItsCapAndThenParsedByTheSameBound) {
    TempDir dir;
    const fs::path file = dir.path() / "deep.json";
    write_all(file, nested_json_arrays(pellisar::JSON_MAX_DEPTH));
    EXPECT_EQ(json_helpers_depth_of(pellisar::read_json_file(file, 1024)), pellisar::JSON_MAX_DEPTH);
    // One level too many still fits in 1024 bytes, so this refusal comes from the depth and not
    // from the size.
    write_all(file, nested_json_arrays(pellisar::JSON_MAX_DEPTH + 1));
    EXPECT_THROW((void)pellisar::read_json_file(file, 1024), pellisar::JsonReadError);
    // The file still holds the text that is too deep, so both errors are possible and the one
    // raised shows the order: the size is checked before anything is parsed. The handler for
    // JsonReadError stands first so that a parse refusal fails the test and is not taken for the
    // size error.
    try {
        (void)pellisar::read_json_file(file, 10);
        ADD_FAILURE() << "a file past its cap was read";
    } catch (const pellisar::JsonReadError&) {
        ADD_FAILURE() << "a file past its cap was parsed";
    } catch (const std::runtime_error& exc) {
        EXPECT_NE(std::string(exc.what()).find("is larger than 10 bytes"), std::string::npos) << exc.what();
    }
}

struct ShownCase {
    const char* name;
    Json value;
    std::string shown;
};

TEST(ShownValueTest, AMessageQuotesAtMostTheFirstSixtyBytesOfAValue) {
    const std::string sixty(60, 'x');
    // "é" is two bytes: one that would end at byte 61 is left out whole.
    const std::string accented = std::string(59, 'x') + "\u00e9" + "tail";
    // Punctuation counts towards the sixty bytes. Two brackets, two quotes and 56 letters make
    // exactly 60 and stay whole; the long text loses one byte to its opening quote and shows 59
    // letters. The deep list has 32 opening brackets, which leaves room for 28 closing ones. A
    // byte that is not UTF-8 is replaced here, whereas atomic_json_dump throws on it, so a message
    // can be built for any text.
    const std::vector<ShownCase> cases = {
        {"a short list", Json::array({1, "a"}), R"([1,"a"])"},
        {"sixty bytes", Json::array({std::string(56, 'x')}), "[\"" + std::string(56, 'x') + "\"]"},
        {"a deep list", Json::parse(nested_json_arrays(pellisar::JSON_MAX_DEPTH)),
         std::string(32, '[') + std::string(28, ']') + "..."},
        {"a long text", Json(sixty + "more"), "\"" + std::string(59, 'x') + "..."},
        {"bytes that are not UTF-8", Json(std::string("\xff")), "\"\\ufffd\""},
    };
    for (const ShownCase& c : cases) EXPECT_EQ(pellisar::shown_json(c.value), c.shown) << c.name;

    EXPECT_EQ(pellisar::shown_prefix(sixty), sixty);
    EXPECT_EQ(pellisar::shown_prefix(sixty + "y"), sixty + "...");
    EXPECT_EQ(pellisar::shown_prefix(accented), std::string(59, 'x') + "...");
    // Here 58 + 2 bytes end exactly at 60, so the accented letter is kept; after 59 letters it
    // would end at 61 and is dropped.
    EXPECT_EQ(pellisar::shown_prefix(std::string(58, 'x') + "\u00e9" + "tail"), std::string(58, 'x') + "\u00e9...");
}

// A text read from a file keeps its line whole: each control character is shown as an
// escape, a backslash doubled so that no escape reads as one; the cut counts the text's
// own bytes. A JSON value's text needs nothing more: its dump escapes them already.
TEST(ShownValueTest, AQuotedTextShowsItsControlCharactersEscaped) {
    for (const ControlText& c : control_texts()) {
        EXPECT_EQ(pellisar::shown_prefix(c.text), c.shown) << c.kind;
        const std::string longer = c.text + std::string(60, 'y');
        // The cut counts bytes before escaping: a control text of one byte leaves room for 59
        // letters, however long its escape is. The subtraction needs texts of at most 60 bytes, or
        // it would wrap around.
        EXPECT_EQ(pellisar::shown_prefix(longer), c.shown + std::string(60 - c.text.size(), 'y') + "...") << c.kind;
        EXPECT_FALSE(holds_control_byte(pellisar::shown_json(Json(c.text)))) << c.kind;
    }
    EXPECT_EQ(pellisar::shown_prefix("C:\\Samples\\kick.wav"), "C:\\\\Samples\\\\kick.wav");
    // The dump escapes the line break and the backslash once; a second pass would double the
    // backslashes again.
    EXPECT_EQ(pellisar::shown_json(Json("a\nb\\c")), "\"a\\nb\\\\c\"");
}

}  // namespace
