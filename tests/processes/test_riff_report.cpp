// The RIFF chunk report on small crafted files: the decoded rows of the chunks it
// knows, every warn and error row, the raw previews, and the bounds on what it reads
// and how many rows it makes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "nks_tags/payload/nks_file.h"
#include "riff_fixtures.h"
#include "riff_reader/report/parse_riff.h"
#include "riff_reader/report/riff_decoders.h"
#include "temp_dir.h"

namespace {

using namespace pellisar::riff;
using namespace riff_fixtures;
namespace fs = std::filesystem;

// A row and its descendants as "label | value" lines, indented two spaces a level;
// warn and error rows are marked (W) and (E).
void riff_report_dump_into(const Node& node, int depth, std::string& out) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + node.label;
    if (!node.value.empty()) out += " | " + node.value;
    if (node.kind == NodeKind::warn) out += " (W)";
    if (node.kind == NodeKind::error) out += " (E)";
    out += "\n";
    for (const Node& child : node.children) riff_report_dump_into(child, depth + 1, out);
}

// The first line is the root row, which carries the size on disk of a readable RIFF file. Tests
// that do not care about that size cut the text after the first newline.
std::string riff_report_dump(const Node& node) {
    std::string out;
    riff_report_dump_into(node, 0, out);
    return out;
}

// Writes crafted bytes to a file in a temporary directory and parses it by path. Calls within one
// test reuse the same name, so write_bytes has to replace the earlier contents whole, or leftovers
// would show up as trailing bytes.
class RiffReport : public ::testing::Test {
protected:
    Node report_of(const std::string& bytes, std::string_view mode = MODE_READABLE) {
        write_bytes(file(), bytes);
        return parse_riff(file(), mode);
    }
    fs::path file() const { return dir.path() / "take.wav"; }
    TempDir dir;
};

// Builds a smpl body: nine 32-bit words, then 24 bytes for each loop present. The declared count
// is separate, so the header can promise more loops than the bytes hold. The period 22676 ns gives
// 1e9 / 22676 = 44099.49, shown as 44099.5 Hz.
std::string smpl_body(uint32_t declared_loops, uint32_t present_loops) {
    std::string body = u32le(0) + u32le(0) + u32le(22676) + u32le(60) + u32le(0) + u32le(0) + u32le(0) +
                       u32le(declared_loops) + u32le(0);
    // Each loop's fields follow from its index: loop 1 gets mode 1, start 100 and end 150. The
    // mode cycles through 0 to 3, so four loops reach every value.
    for (uint32_t i = 0; i < present_loops; ++i)
        body += u32le(i) + u32le(i % 4) + u32le(100 * i) + u32le(100 * i + 50) + u32le(0) + u32le(0);
    return body;
}

// Builds a cue body: the declared count, then 24 bytes for each point present, the last word being
// the sample position. Ids start at 1, and point 3 sits at sample 3000.
std::string cue_body(uint32_t declared, uint32_t present) {
    std::string body = u32le(declared);
    for (uint32_t i = 0; i < present; ++i)
        body += u32le(i + 1) + u32le(0) + "data" + u32le(0) + u32le(0) + u32le(1000 * (i + 1));
    return body;
}

TEST_F(RiffReport, DecodesTheChunksItKnows) {
    // The INAM size of 5 counts the text's NUL but not the pad byte after it, which brings the
    // next id to an even offset. ISFT fills its 4 bytes with text, so a string without a NUL is
    // read too.
    const std::string info = "INAM" + u32le(5) + std::string("Kick\0", 5) + '\0' + "ISFT" + u32le(4) + "Tool";
    // The size 9 is the 4-byte cue id plus "Hit" and two NULs; the last byte is padding. The
    // report gives a labl's size, not its text.
    const std::string adtl = "labl" + u32le(9) + u32le(1) + std::string("Hit\0\0", 5) + '\0';
    // One byte a field: 0xFE comes out as -2 only when read as signed. Seven bytes is an odd size,
    // so finding the LIST after it depends on the pad byte being skipped.
    const std::string inst = std::string("\x3C\xFE\x03\x00\x7F\x01\x7F", 7);
    // The arguments of fmt_body are tag, channels, rate and bits. 32 bits in 1 channel make 4
    // bytes per frame, and 48000 times 4 makes 192000 bytes per second.
    const Node root = report_of(riff_bytes({{"fmt ", fmt_body(3, 1, 48000, 32)},
                                            {"smpl", smpl_body(2, 2)},
                                            {"cue ", cue_body(1, 1)},
                                            {"inst", inst},
                                            {"LIST", "INFO" + info},
                                            {"LIST", "adtl" + adtl},
                                            {"data", std::string(8, '\0')}}));
    EXPECT_EQ(riff_report_dump(root),
              "RIFF 'WAVE' | " + std::to_string(fs::file_size(file())) +
                  " bytes on disk\n"
                  "  <fmt> | (IEEE float)\n"
                  "    IEEE float (tag 3)\n"
                  "    1 channel\n"
                  "    48000 frames per sec\n"
                  "    192000 bytes per sec\n"
                  "    4 bytes per frame\n"
                  "    32 bits per sample\n"
                  "  <smpl> | (sample parameters)\n"
                  "    Sample period 22676 ns (44099.5 Hz)\n"
                  "    MIDI root note 60\n"
                  "    Loop #0\n"
                  "      mode 0 (forward)\n"
                  "      start 0\n"
                  "      end 50\n"
                  "    Loop #1\n"
                  "      mode 1 (alternating)\n"
                  "      start 100\n"
                  "      end 150\n"
                  "  <cue>\n"
                  "    Cue points | 1\n"
                  "    Cue 1 | sample 1000\n"
                  "  <inst> | (instrument properties)\n"
                  "    Unshifted Note | 60\n"
                  "    Fine Tune (cents) | -2\n"
                  "    Gain (dB) | 3\n"
                  "    Low Note | 0\n"
                  "    High Note | 127\n"
                  "    Low Velocity | 1\n"
                  "    High Velocity | 127\n"
                  "  <LIST> | Type: INFO\n"
                  "    <INAM> | Kick\n"
                  "    <ISFT> | Tool\n"
                  "  <LIST> | Type: adtl\n"
                  "    <labl> | [9 bytes]\n"
                  "  <data> | (waveform data — 8 bytes)\n");
}

TEST_F(RiffReport, FormatNamesAndLoopModes) {
    const std::pair<uint32_t, const char*> tags[] = {{1, "PCM"},       {3, "IEEE float"}, {6, "A-law"},
                                                     {7, "mu-law"},    {65534, "extensible"},
                                                     {85, "format code 85"}};
    for (const auto& [tag, name] : tags) EXPECT_EQ(_fmt_tag_name(tag), name);
    const Node root = report_of(riff_bytes({{"smpl", smpl_body(4, 4)}}));
    const Node& smpl = root.children.at(0);
    // The first two rows are the sample period and the root note, so loop i is child 2 + i. Mode 3
    // has no name and shows its number in the brackets instead.
    EXPECT_EQ(smpl.children.at(4).children.at(0).label, "mode 2 (backward)");
    EXPECT_EQ(smpl.children.at(5).children.at(0).label, "mode 3 (3)");
}

TEST_F(RiffReport, BroadcastExtensionShowsItsTextFields) {
    // The text fields sit at fixed offsets: description at 0, originator at 256, date at 320. The
    // bytes left NUL give no rows, and the blanks around "Desk" are trimmed.
    std::string bext(602, '\0');
    bext.replace(0, 5, "Snare");
    bext.replace(256, 8, "  Desk  ");
    bext.replace(320, 10, "2024-01-02");
    // The second chunk has 100 bytes, under the 338 that reach the end of the time field (320 + 10
    // for the date + 8 for the time), so it gives one warn row and no partial fields.
    const Node root = report_of(riff_bytes({{"bext", bext}, {"bext", std::string(100, 'x')}}));
    EXPECT_EQ(riff_report_dump(root).substr(riff_report_dump(root).find('\n') + 1),
              "  <bext> | (broadcast extension)\n"
              "    Description | Snare\n"
              "    Originator | Desk\n"
              "    Orig Date | 2024-01-02\n"
              "  <bext> | (broadcast extension)\n"
              "    ⚠ Short | 100 bytes; bext needs 338 (W)\n");
}

// Decoders are chosen by the exact id and a minimum size; everything else shows
// its printable strings.
TEST_F(RiffReport, UnknownChunksShowTheirStrings) {
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "run" + std::to_string(i + 10) + '\0';
    // The 14-byte fmt is below its decoder's minimum, and "list" differs from "LIST" in case only.
    // In junk, "ab" is too short to list, the run of blanks holds no text, and " name\t" is
    // trimmed. Its literal is split after \x01 because "\x01ab" would be read as one hex escape.
    const Node root = report_of(riff_bytes({{"fmt ", fmt_body().substr(0, 14)},
                                            {"list", "INFOtext"},
                                            {"junk", std::string("\x01" "ab\x02  \t  \x04 name\t\x05", 17)},
                                            {"bin ", std::string("\x01\x02\x03", 3)},
                                            {"many", fifty}}));
    const std::string text = riff_report_dump(root);
    EXPECT_NE(text.find("  <fmt> | 14 bytes\n    Data | [binary, no readable text]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  <list> | 8 bytes\n    String | INFOtext\n"), std::string::npos) << text;
    // Running the pattern from the junk row to the bin row proves that "name" is the only string
    // listed for junk.
    EXPECT_NE(text.find("  <junk> | 17 bytes\n    String | name\n  <bin>"), std::string::npos) << text;
    EXPECT_NE(text.find("  <bin> | 3 bytes\n    Data | [binary, no readable text]\n"), std::string::npos) << text;
    const Node& many = root.children.at(4);
    // Reaching 50 strings adds the closing ellipsis row, so the fifty here, run10 to run59, give
    // 51 children.
    ASSERT_EQ(many.children.size(), 51u);
    EXPECT_EQ(many.children.at(49).value, "run59");
    EXPECT_EQ(many.children.at(50).label, "…");
    EXPECT_EQ(many.children.at(50).value, "(more strings found, truncated)");
}

TEST_F(RiffReport, IdsWithHighBytesAreEscaped) {
    // The first id has a byte over 0x7F, so it is shown as a bytes literal, in double quotes
    // because it holds an apostrophe. The second is four printable characters, one of them a
    // backslash, and passes through unescaped.
    const Node root = report_of(riff_bytes({{std::string("\xE9t'a", 4), "ab"}, {"ab\\c", "cd"}}));
    EXPECT_EQ(root.children.at(0).label, "<b\"\\xe9t'a\">");
    EXPECT_EQ(root.children.at(1).label, "<ab\\c>");
}

// The irregularities a file can hold, each on a small crafted file: the rows that
// follow the RIFF header, as the report lists them.
TEST_F(RiffReport, WarnRowsOnCraftedFiles) {
    const std::string fmt = fmt_body();
    struct Case {
        const char* what;
        std::string bytes;
        std::string rows;
    };
    // The numbers in the rows follow from the chunk sizes. Two chunks of 8 + 2 bytes and the 4 of
    // "WAVE" make the implied 24. With a data size of 0 or 0xFFFFFFFF, the 14 bytes are 4 of audio
    // plus the 8 + 2 of the next chunk. The sub-chunk size 0xFFFFFFF8 plus its 8-byte header is 0
    // in 32-bit arithmetic, so a bounds check in that width would let it through.
    const Case cases[] = {
        {"a wrong RIFF size still lists every chunk", riff_bytes({{"abcd", "xy"}, {"efgh", "zw"}}, 1000),
         "  ⚠ Declared size | header says 1000, file implies 24 — the field is often wrong; parsing uses the real "
         "length (W)\n  <abcd> | 2 bytes\n    Data | [binary, no readable text]\n  <efgh> | 2 bytes\n"
         "    Data | [binary, no readable text]\n"},
        {"zero-size chunks go on, and a last data chunk of size 0 is empty",
         riff_bytes({{"none", ""}, {"abcd", "xy"}, {"data", ""}}),
         "  <none> | (empty chunk)\n  <abcd> | 2 bytes\n    Data | [binary, no readable text]\n"
         "  <data> | (empty chunk)\n"},
        {"a data size of 0 with bytes after it holds the rest of the file",
         riff_bytes({{"data", "abcd", 0}, {"next", "xy"}}),
         "  <data> | (waveform data — 14 bytes)\n    ⚠ Size unknown | header says 0 — the rest of the file, 14 "
         "bytes, is taken as audio; nothing after it is read as a chunk (W)\n"},
        {"an unknown data size holds the rest of the file", riff_bytes({{"data", "abcd", 0xFFFFFFFF}, {"next", "xy"}}),
         "  <data> | (waveform data — 14 bytes)\n    ⚠ Size unknown | header says 4294967295 — the rest of the "
         "file, 14 bytes, is taken as audio; nothing after it is read as a chunk (W)\n"},
        {"an odd chunk's pad byte is skipped", riff_bytes({{"odd ", "abcde"}, {"next", "xy"}}),
         "  <odd> | 5 bytes\n    String | abcde\n  <next> | 2 bytes\n    Data | [binary, no readable text]\n"},
        {"an odd last chunk without its pad ends cleanly", riff_bytes({{"odd ", "abcde", {}, false}}),
         "  <odd> | 5 bytes\n    String | abcde\n"},
        {"a chunk past the end stops the walk", riff_bytes({{"long", "abcd", 4000}}, {}, std::string(8, 'x')),
         "  <long> | 4000 bytes\n    ⚠ Malformed | size exceeds the remaining 12 bytes — parsing stopped (W)\n"},
        {"a data chunk past the end stops the walk", riff_bytes({{"data", "abcd", 4000}, {"next", "xy"}}),
         "  <data> | (waveform data — 4000 bytes)\n    ⚠ Malformed | size 4000 exceeds the remaining "
         "14 bytes — parsing stopped (W)\n"},
        {"a LIST sub-chunk past the body", riff_bytes({{"LIST", "INFO" + std::string("INAM") + u32le(0xFFFFFFF8)}}),
         "  <LIST> | Type: INFO\n    ⚠ Malformed | <INAM> runs past the LIST body (W)\n"},
        {"a 14-byte fmt is not a format", riff_bytes({{"fmt ", fmt.substr(0, 14)}}),
         "  <fmt> | 14 bytes\n    Data | [binary, no readable text]\n"},
        {"a cue chunk declaring more points than it holds", riff_bytes({{"cue ", cue_body(5, 3)}}),
         "  <cue>\n    Cue points | 5\n    Cue 1 | sample 1000\n    Cue 2 | sample 2000\n    Cue 3 | sample 3000\n"
         "    ⚠ Truncated | 5 cues declared; showing 3 (W)\n"},
    };
    for (const Case& c : cases) {
        const std::string text = riff_report_dump(report_of(c.bytes));
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.rows) << c.what;
    }
}

// The sub-chunks of a LIST walk by the file's pad rule: an odd field without its pad
// byte is said to be so and the next field reads right; a pad byte that is there, of
// any value, is skipped whatever follows it.
TEST_F(RiffReport, ListSubChunksWithoutTheirPadByte) {
    // Builds one sub-chunk whose size counts the closing NUL: "Kick" gives 5, an odd size that
    // takes a pad byte, and "Sampler" gives 8, which takes none. Passing std::nullopt leaves the
    // pad out.
    const auto field = [](const std::string& id, const std::string& text, std::optional<char> pad = '\0') {
        std::string out = id + u32le(static_cast<uint32_t>(text.size() + 1)) + text + '\0';
        if (text.size() % 2 == 0 && pad) out += *pad;
        return out;
    };
    const std::string sampler = field("ISFT", "Sampler");
    const std::string both = "  <LIST> | Type: INFO\n    <INAM> | Kick\n    <ISFT> | Sampler\n";
    struct Case {
        const char* what;
        std::string list;
        std::string rows;
    };
    // The case with 'A' is ambiguous: the pad byte and the 7 bytes after it would read as the
    // header of an empty chunk "Abcd". Skipping the pad leaves 7 bytes, too few for an 8-byte
    // header, so no row follows. In the adtl case the size 7 is a 4-byte cue id and "ab" with its
    // NUL.
    const Case cases[] = {
        {"a zero pad byte", "INFO" + field("INAM", "Kick") + sampler, both},
        {"a pad byte 0x20", "INFO" + field("INAM", "Kick", ' ') + sampler, both},
        {"a pad byte 'I'", "INFO" + field("INAM", "Kick", 'I') + sampler, both},
        {"the pad byte left out", "INFO" + field("INAM", "Kick", std::nullopt) + sampler,
         "  <LIST> | Type: INFO\n    <INAM> | Kick\n      ⚠ Pad byte missing | the size 5 is odd, but the next "
         "sub-chunk starts right after the last byte — its writer left the pad byte out (W)\n    <ISFT> | Sampler\n"},
        {"a pad byte 'A' before 7 bytes at the list's end",
         "INFO" + field("INAM", "Kick", 'A') + std::string("bcd\0\0\0\0", 7),
         "  <LIST> | Type: INFO\n    <INAM> | Kick\n"},
        {"an adtl label without its pad byte",
         "adtl" + std::string("labl") + u32le(7) + u32le(1) + std::string("ab\0", 3) + "labl" + u32le(8) + u32le(2) +
             std::string("cde\0", 4),
         "  <LIST> | Type: adtl\n    <labl> | [7 bytes]\n      ⚠ Pad byte missing | the size 7 is odd, but the next "
         "sub-chunk starts right after the last byte — its writer left the pad byte out (W)\n    <labl> | [8 bytes]\n"},
    };
    for (const Case& c : cases) {
        const std::string text = riff_report_dump(report_of(riff_bytes({{"LIST", c.list}})));
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.rows) << c.what;
    }
}

TEST_F(RiffReport, TrailingBytesAfterTheLastChunk) {
    // A chunk header takes 8 bytes, so 1 to 7 left over cannot hold one. The data size is even, so
    // no pad byte uses up one of them.
    for (int n = 1; n <= 7; ++n) {
        const Node root = report_of(riff_bytes({{"data", "abcd"}}, {}, std::string(static_cast<size_t>(n), 'x')));
        ASSERT_EQ(root.children.size(), 2u) << n;
        EXPECT_EQ(root.children.back().label, "⚠ Truncated");
        EXPECT_EQ(root.children.back().value, std::to_string(n) + " trailing byte(s) — incomplete chunk header");
        EXPECT_EQ(root.children.back().kind, NodeKind::warn);
    }
    // Eight bytes do form a header, here with a NUL id and size 0, so they are listed as an empty
    // chunk.
    EXPECT_EQ(report_of(riff_bytes({{"data", "abcd"}}, {}, std::string(8, '\0'))).children.back().value,
              "(empty chunk)");
}

TEST_F(RiffReport, SmplListsAtMost128Loops) {
    const Node root = report_of(riff_bytes({{"smpl", smpl_body(200, 200)}}));
    const Node& smpl = root.children.at(0);
    // Period and root note, the 128 loops listed, then the warn row. The loops start at child 2,
    // so the last one, #127, is child 129.
    ASSERT_EQ(smpl.children.size(), 2u + 128u + 1u);
    EXPECT_EQ(smpl.children.at(2 + 127).label, "Loop #127");
    EXPECT_EQ(smpl.children.back().label, "⚠ Truncated");
    EXPECT_EQ(smpl.children.back().value, "200 loops declared; showing 128");
    EXPECT_EQ(smpl.children.back().kind, NodeKind::warn);
    // A count far beyond the bytes present lists what is there.
    const Node short_root = report_of(riff_bytes({{"smpl", smpl_body(0xFFFFFFFF, 3)}}));
    // Two parameter rows, the three loops present and a closing row. The declared 0xFFFFFFFF times
    // 24 bytes does not fit in 32 bits, so the body's size has to limit the count.
    EXPECT_EQ(short_root.children.at(0).children.size(), 2u + 3u + 1u);
}

TEST_F(RiffReport, RawModesShowTheFirst32Bytes) {
    std::string bytes33;
    // An 'A' followed by the bytes 1 to 32. The preview stops at 32 bytes, so the 33rd, 0x20, is
    // the one dropped.
    for (int i = 0; i < 33; ++i) bytes33 += static_cast<char>(i == 0 ? 'A' : i);
    const std::string bytes32 = bytes33.substr(0, 32);
    const std::string file = riff_bytes({{"b32 ", bytes32}, {"b33 ", bytes33}, {"data", "abcd"}});

    const Node hex = report_of(file, MODE_HEX);
    std::string pairs = "41";
    for (int i = 1; i < 32; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, " %02X", i);
        pairs += pair;
    }
    // Both previews hold the same 32 pairs, but only the 33-byte chunk ends in an ellipsis, which
    // pins the limit from both sides. The data chunk keeps its summary row and gets no raw
    // preview.
    EXPECT_EQ(riff_report_dump(hex).substr(riff_report_dump(hex).find('\n') + 1),
              "  <b32> | 32 bytes\n    Raw Hex | " + pairs + "\n  <b33> | 33 bytes\n    Raw Hex | " + pairs +
                  "…\n  <data> | (waveform data — 4 bytes)\n");

    // The control byte 0x01 and DEL, 0x7F, become dots, while the tilde just below DEL and the
    // space stay as they are.
    const Node ascii = report_of(riff_bytes({{"text", "Hi\x01~\x7F z"}}), MODE_ASCII);
    EXPECT_EQ(ascii.children.at(0).children.at(0).label, "Raw ASCII");
    EXPECT_EQ(ascii.children.at(0).children.at(0).value, "Hi.~. z");
    EXPECT_EQ(report_of(file, MODE_ASCII).children.at(1).children.at(0).value, "A" + std::string(31, '.') + "…");
}

TEST_F(RiffReport, FilesThatAreNotRiffWave) {
    struct Case {
        std::string bytes;
        const char* label;
        std::string value;
    };
    // "RIFF\x04" is five bytes, so the file ends after one of the four size bytes. A form type is
    // shown as a bytes literal of the bytes present, as in b'WA'; an apostrophe in it turns the
    // quotes double.
    const Case cases[] = {
        {"", "✖ Not RIFF", "the file does not start with 'RIFF'"},
        {"RIFX" + u32le(4) + "WAVE", "✖ Not RIFF", "the file does not start with 'RIFF'"},
        {"RIFF\x04", "✖ Truncated", "file ends inside the RIFF size field"},
        {"RIFF" + u32le(4) + "AVI ", "✖ Not WAVE", "form type is b'AVI '"},
        {"RIFF" + u32le(4) + "WA", "✖ Not WAVE", "form type is b'WA'"},
        {"RIFF" + u32le(4) + std::string("W\0'\xff", 4), "✖ Not WAVE", "form type is b\"W\\x00'\\xff\""},
    };
    for (const Case& c : cases) {
        const Node root = report_of(c.bytes);
        EXPECT_EQ(root.value, "");
        ASSERT_EQ(root.children.size(), 1u) << c.label;
        EXPECT_EQ(root.children[0].label, c.label);
        EXPECT_EQ(root.children[0].value, c.value);
        EXPECT_EQ(root.children[0].kind, NodeKind::error);
    }
    // A path that cannot be read gives a tree with an error row, not an exception. The reason's
    // wording is left open, and a directory gets the same label.
    const Node missing = parse_riff(dir.path() / "gone.wav");
    ASSERT_EQ(missing.children.size(), 1u);
    EXPECT_EQ(missing.children[0].label, "✖ Cannot read");
    EXPECT_EQ(missing.children[0].kind, NodeKind::error);
    EXPECT_FALSE(missing.children[0].value.empty());
    EXPECT_EQ(parse_riff(dir.path()).children.at(0).label, "✖ Cannot read");
}

// However many chunks (or sub-chunks, or frames) a file holds, the report stops at
// its row cap with one warn row.
TEST_F(RiffReport, RowsAreCappedForTheWholeFile) {
    // Ten chunks more than the cap, each making a single row because it is empty. The warn row
    // comes on top of the cap, hence the + 1 below.
    std::vector<Chunk> empties(static_cast<size_t>(RIFF_MAX_ROWS) + 10, Chunk{"zero", ""});
    for (std::string_view mode : MODES) {
        const Node root = report_of(riff_bytes(empties), mode);
        ASSERT_EQ(root.children.size(), static_cast<size_t>(RIFF_MAX_ROWS) + 1) << mode;
        EXPECT_EQ(root.children.back().label, "⚠ Truncated");
        EXPECT_EQ(root.children.back().value,
                  "the report stops at " + std::to_string(RIFF_MAX_ROWS) + " rows; the rest of the file is not listed");
        EXPECT_EQ(root.children.back().kind, NodeKind::warn);
    }
    std::string subs = "INFO";
    for (int64_t i = 0; i < RIFF_MAX_ROWS; ++i) subs += "INAM" + u32le(0);
    const Node root = report_of(riff_bytes({{"LIST", subs}, {"next", "xy"}}));
    ASSERT_EQ(root.children.size(), 2u);
    // The LIST row itself counts toward the cap, which leaves one row fewer below it. The warn row
    // goes under the root and "next" is not listed, so the root has two children.
    EXPECT_EQ(root.children.at(0).children.size(), static_cast<size_t>(RIFF_MAX_ROWS) - 1);
    EXPECT_EQ(root.children.back().label, "⚠ Truncated");
}

TEST_F(RiffReport, Id3FramesShowTheirText) {
    // TIT2 is UTF-16: encoding byte 1, the FF FE mark, then "Hi". COMM holds encoding, language,
    // description and text, and its line breaks are shown as spaces. The ten NUL bytes are padding
    // that ends the frame walk, so the TIT3 after them must not be listed.
    const std::string frames = id3_frame("TIT2", std::string("\x01\xFF\xFEH\0i\0", 7)) +
                               id3_frame("COMM", std::string("\x00" "engdesc\0line one\nline\r two", 27)) +
                               id3_frame("PRIV", std::string("owner.example\0\x01\x02{\"a\": 1}", 24)) +
                               id3_frame("TXXX", "") + id3_frame("APIC", "xyz") + std::string(10, '\0') +
                               id3_frame("TIT3", std::string("\x00late", 5));
    // "ID3 " and "id3 " reach the same decoder; the second body starts with "ID2", so it gets the
    // warn row in place of a version.
    const Node root = report_of(riff_bytes({{"ID3 ", id3_tag(frames)}, {"id3 ", "ID2 not a tag"}}));
    EXPECT_EQ(riff_report_dump(root).substr(riff_report_dump(root).find('\n') + 1),
              "  <ID3> | (ID3v2 tags)\n"
              "    Version | ID3v2.4.0\n"
              "    Frame TIT2 | Hi\n"
              "    Frame COMM | desc : line one line two\n"
              "    Frame PRIV | [24 bytes]\n"
              "      MIME Type / Owner | owner.example\n"
              "      Text Block 1 | owner.example\n"
              "      NKS JSON / Data | {\"a\": 1}\n"
              "    Frame TXXX | [0 bytes]\n"
              "    Frame APIC | [3 bytes]\n"
              "  <id3> | (ID3v2 tags)\n"
              "    ⚠ Unrecognised | no ID3v2 header (W)\n");
}

// The tag chunk the NKS writer makes reads back as one GEOB frame carrying the marker.
TEST_F(RiffReport, ShowsTheNksTagChunk) {
    write_bytes(file(), riff_bytes({{"fmt ", fmt_body()}, {"data", "abcd"}}));
    pellisar::NksTags tags;
    tags.vendor = "Vendor";
    pellisar::write_nks(file(), tags);
    const Node root = parse_riff(file());
    // The fmt and data chunks stay in front and the tag chunk comes after them, so it is read as
    // the last child.
    ASSERT_EQ(root.children.size(), 3u);
    const Node& tag = root.children.back();
    EXPECT_EQ(tag.label, "<id3>");
    EXPECT_EQ(tag.value, "(ID3v2 tags)");
    ASSERT_EQ(tag.children.size(), 2u);
    EXPECT_EQ(tag.children[0].value, "ID3v2.4.0");
    const Node& frame = tag.children[1];
    EXPECT_EQ(frame.label, "Frame GEOB");
    ASSERT_FALSE(frame.children.empty());
    EXPECT_EQ(frame.children[0].label, "Text Block 1");
    EXPECT_EQ(frame.children[0].value, "com.native-instruments.nks.soundinfo");
}

}  // namespace
