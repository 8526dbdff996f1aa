/*
 * Exercises the parsing and building of WAV metadata chunks on byte payloads held in memory.
 * Payloads are built by fixture helpers, often cut short or patched at fixed offsets, then parsed
 * and compared with whole structs or exact error texts. Builders are checked by reading single
 * fields back at their byte offsets and by passing their output to the matching parser. Malformed
 * fmt payloads are expected to throw, while short or overstated lists, loops and cue points are
 * expected to yield whatever is complete.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/byte_cursor.h"
#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "test_wav_fixtures.h"

using namespace pellisar;
using namespace wav_fixture;

namespace {

std::string wav_chunks_error_of(const Bytes& fmt) {
    try {
        // Only WavError is caught here, so an exception of another type, such as the
        // std::out_of_range a ByteCursor throws, escapes and fails the calling test.
        _parse_fmt(fmt);
    } catch (const WavError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ByteCursor, RefusesEverythingPastItsEnd) {
    const Bytes bytes = {1, 2, 3, 4, 5, 6};
    const ByteCursor cursor(bytes);
    // Values are little-endian: bytes 1, 2 read as 0x0201.
    EXPECT_EQ(cursor.u16(0), 0x0201);
    EXPECT_EQ(cursor.u32(2), 0x06050403u);
    EXPECT_THROW(cursor.u32(3), std::out_of_range);
    // An offset this large would wrap if the bound were tested as offset + 2, which comes to 1, so
    // the check has to hold without that addition overflowing.
    EXPECT_THROW(cursor.u16(SIZE_MAX), std::out_of_range);
    const ByteCursor inner = cursor.sub(2, 3);
    EXPECT_EQ(inner.size(), 3u);
    EXPECT_THROW(inner.u32(0), std::out_of_range);  // bytes exist in the parent, not in the view
    EXPECT_THROW(cursor.sub(4, 3), std::out_of_range);
    EXPECT_THROW(cursor.sub(1, SIZE_MAX), std::out_of_range);
    // The clamped form shortens instead of throwing: from offset 4 of 6 bytes only 2 are left, and
    // a start beyond the end gives an empty view.
    EXPECT_EQ(cursor.sub_clamped(4, 100).size(), 2u);
    EXPECT_EQ(cursor.sub_clamped(9, 1).size(), 0u);
    // Arguments are start, record size and declared count. Four bytes follow offset 2, room for
    // two 2-byte records, and the result is the smaller of that and the declared count. This is
    // what keeps a forged or damaged count from driving a read past the end.
    EXPECT_EQ(cursor.whole_records(2, 2, 10), 2u);
    EXPECT_EQ(cursor.whole_records(2, 2, 1), 1u);
    EXPECT_EQ(cursor.whole_records(2, 2, UINT32_MAX), 2u);
}

TEST(ParseFmt, ReadsPcmFloatAndExtensible) {
    const WavFormat pcm = _parse_fmt(fmt_payload(1, 2, 44100, 16));
    EXPECT_EQ(pcm, (WavFormat{44100, 2, 16, false, 0, false}));

    // The outer tag of an extensible chunk only says that it is extensible. Whether the samples
    // are PCM or float comes from the tag inside the sub-format, here 3 for float.
    const WavFormat flt = _parse_fmt(extensible_payload(3, 2, 48000, 32, 0x3));
    EXPECT_TRUE(flt.is_float);
    EXPECT_TRUE(flt.extensible);
    EXPECT_EQ(flt.channel_mask, 0x3u);
    EXPECT_EQ(flt.bit_depth, 32);

    // Extra bytes after the 16 a PCM chunk needs are ignored.
    Bytes longer = fmt_payload(3, 1, 8000, 64);
    longer.insert(longer.end(), {0, 0, 9, 9});
    EXPECT_EQ(_parse_fmt(longer), (WavFormat{8000, 1, 64, true, 0, false}));
}

TEST(ParseFmt, RefusesWhatItCannotDecodeWithTheExactText) {
    // A fmt chunk needs 16 bytes, so 12 is malformed whatever the fields say. The extensible one
    // is cut at 18, which would do for a plain chunk but lacks the mask and sub-format.
    Bytes twelve = fmt_payload(1, 2, 44100, 16);
    twelve.resize(12);
    Bytes short_ext = extensible_payload(1, 2, 44100, 16, 3);
    short_ext.resize(18);
    // Several payloads are wrong in more than one way, which pins the order of the checks: the
    // 0xABCD payload also has zero channels and a zero rate but is refused for its tag, and zero
    // channels are reported before a zero rate. Block align 7 fails because it does not divide by
    // 2 channels. The frame limit is 65535 bytes, as the field has 16 bits: 21846 channels × 3
    // bytes is 65538.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {twelve, "Malformed fmt chunk"},
        {short_ext, "Malformed WAVE_FORMAT_EXTENSIBLE fmt chunk"},
        {fmt_payload(2, 2, 44100, 16), "Unsupported WAV encoding (format tag 0x0002); only PCM and float are supported"},
        {extensible_payload(0x92, 2, 44100, 16, 3),
         "Unsupported WAV encoding (format tag 0x0092); only PCM and float are supported"},
        {fmt_payload(0xABCD, 0, 0, 16, 0),
         "Unsupported WAV encoding (format tag 0xABCD); only PCM and float are supported"},
        {fmt_payload(1, 0, 0, 16, 0), "WAV declares zero channels"},
        {fmt_payload(1, 2, 0, 16), "WAV declares a zero sample rate"},
        // Larger block aligns that are no whole container per sample, or whose samples
        // have no settled place in a container (offset-binary 8-bit, float).
        {fmt_payload(1, 2, 44100, 16, 7),
         "Unsupported fmt chunk: block align 7 does not match 2 channels of 16-bit samples"},
        {fmt_payload(1, 2, 44100, 8, 4),
         "Unsupported fmt chunk: block align 4 does not match 2 channels of 8-bit samples"},
        {fmt_payload(3, 2, 48000, 32, 16),
         "Unsupported fmt chunk: block align 16 does not match 2 channels of 32-bit samples"},
        // Frames wider than any block align field can state, whatever the field says.
        {fmt_payload(1, 65535, 44100, 16, 4),
         "Malformed fmt chunk: 65535 channels of 16-bit samples make frames of 131070 bytes, more than the 65535 "
         "its block align can state"},
        {fmt_payload(1, 32768, 44100, 16, 0),
         "Malformed fmt chunk: 32768 channels of 16-bit samples make frames of 65536 bytes, more than the 65535 "
         "its block align can state"},
        {fmt_payload(3, 21846, 48000, 24, 65535),
         "Malformed fmt chunk: 21846 channels of 24-bit samples make frames of 65538 bytes, more than the 65535 "
         "its block align can state"},
    };
    for (const auto& [payload, message] : cases) EXPECT_EQ(wav_chunks_error_of(payload), message);
}

TEST(ParseFmt, WholeContainersWiderThanTheSampleAreTakenAsTheLayout) {
    // The container width is block align divided by channels, reported only when it divides evenly
    // and exceeds the packed sample width; 0 stands for packed. Block align 12 over 3 channels
    // gives 4 bytes for a 3-byte sample, so 4. Block align 6 over 2 channels gives 3, the packed
    // width, so 0. The 32767-channel row makes frames of 65534 bytes, just inside the field's
    // limit, and the 8-bit row with 65535 channels meets it exactly.
    const struct {
        Bytes payload;
        int bits;
        int container_bytes;
    } cases[] = {
        {fmt_payload(1, 2, 48000, 24, 8), 24, 4},
        {fmt_payload(1, 3, 48000, 24, 12), 24, 4},
        {fmt_payload(1, 1, 48000, 24, 6), 24, 6},
        {fmt_payload(1, 2, 44100, 16, 6), 16, 3},
        {fmt_payload(1, 2, 44100, 32, 16), 32, 8},
        {fmt_payload(1, 2, 44100, 24, 6), 24, 0},  // packed
        {fmt_payload(1, 3, 48000, 24, 4), 24, 0},  // too small for a frame: packed
        {fmt_payload(1, 32767, 44100, 16, 2), 16, 0},  // too small, and the widest frame a field can state
        {fmt_payload(1, 65535, 44100, 8, 1), 8, 0},
        {fmt_payload(1, 2, 44100, 16, 0), 16, 0},  // unstated
    };
    for (const auto& c : cases) {
        // The bit depth must stay that of the sample even where the container is wider; the two
        // are reported separately. The block align is printed on failure to tell the rows apart.
        const FmtLayout layout = _parse_fmt_layout(c.payload);
        EXPECT_EQ(layout.fmt.bit_depth, c.bits);
        EXPECT_EQ(layout.container_bytes, c.container_bytes) << read_u16(c.payload, 12);
    }
    Bytes ext = extensible_payload(1, 2, 48000, 24, 3);
    // Offset 12 is the low byte of the little-endian block align. Two channels in 8 bytes give
    // 4-byte containers, so the rule holds for the extensible form too.
    ext[12] = 8;  // block align 8
    EXPECT_EQ(_parse_fmt_layout(ext).container_bytes, 4);
    EXPECT_TRUE(_parse_fmt_layout(ext).fmt.extensible);
}

// A block align of 0 counts as unstated and is not an error. For 20 bits the sample width rounds
// up to 3 bytes, so 2 × 3 = 6 matches.
TEST(ParseFmt, BlockAlignZeroOrOddWidthsAreNotJudged) {
    EXPECT_EQ(_parse_fmt(fmt_payload(1, 2, 44100, 16, 0)).channels, 2);
    // 20-bit samples sit in 3-byte containers; the decoder refuses them later.
    EXPECT_EQ(_parse_fmt(fmt_payload(1, 2, 44100, 20, 6)).bit_depth, 20);
}

TEST(ParseSmpl, ReadsWholeLoopRecordsOnly) {
    // The fixed part of a smpl chunk is 36 bytes. At 35 nothing is taken from it, not even the
    // root note, whose own bytes are all present.
    Bytes short_header = smpl_payload(60, {});
    short_header.resize(35);
    const SmplInfo none = _parse_smpl(short_header);
    EXPECT_TRUE(none.loops.empty());
    EXPECT_FALSE(none.root_note);

    // The last argument overrides the declared loop count: the header claims three loops but only
    // two records follow, and the records present win.
    const SmplInfo two_of_three = _parse_smpl(smpl_payload(61, {{100, 199}, {5, 6}}, 3));
    EXPECT_EQ(two_of_three.root_note, 61);
    EXPECT_EQ(two_of_three.loops, (std::vector<SmplLoop>{{100, 199}, {5, 6}}));

    // Loop records are 24 bytes. Two of them make 36 + 48 = 84 bytes; with one byte gone, 47 / 24
    // leaves one whole record.
    Bytes cut = smpl_payload(200, {{1, 2}, {3, 4}});
    cut.pop_back();  // the second record is one byte short
    const SmplInfo one = _parse_smpl(cut);
    EXPECT_EQ(one.loops, (std::vector<SmplLoop>{{1, 2}}));
    EXPECT_EQ(one.root_note, 200);  // stored as is, no range check

    // A count far beyond the payload allocates nothing for it.
    EXPECT_TRUE(_parse_smpl(smpl_payload(60, {}, -2)).loops.empty());
}

TEST(ParseCue, ReadsWholePointsUpToTheCount) {
    EXPECT_TRUE(_parse_cue(Bytes{1, 0, 0}).empty());
    // The position 4000000000 does not fit a signed 32-bit integer, so it shows that the value is
    // read as unsigned and kept in a wider type.
    Bytes cue = cue_payload({{1, 100}, {7, 4000000000u}});
    EXPECT_EQ(_parse_cue(cue), (std::vector<CuePoint>{{1, 100, ""}, {7, 4000000000LL, ""}}));
    cue[0] = 1;  // count 1
    EXPECT_EQ(_parse_cue(cue).size(), 1u);
    // Sets the count to 0xFF0000FF, over four billion. The result is still bounded by the two
    // 24-byte points that the payload holds.
    cue[0] = 0xFF, cue[3] = 0xFF;
    EXPECT_EQ(_parse_cue(cue).size(), 2u);
}

TEST(ParseList, AdtlLabelsTakeTextUpToNulAndLaterWins) {
    // A labl body is a 4-byte cue id followed by text. The last record has only 3 bytes, too few
    // for the id, and is passed over without ending the walk or raising an error.
    const Bytes adtl = list_payload("adtl", {{"labl", labl_body(2, "two")},
                                             {"note", labl_body(3, "ignored")},
                                             {"labl", labl_body(5, "old")},
                                             {"labl", labl_body(5, "new")},
                                             {"labl", Bytes{1, 0, 0}}});
    const auto labels = _parse_adtl_labels(adtl);
    EXPECT_EQ(labels, (std::map<uint32_t, std::string>{{2, "two"}, {5, "new"}}));
    // Each parser checks the list type first: labl records inside an INFO list give no labels, and
    // an adtl list gives no INFO fields.
    EXPECT_TRUE(_parse_adtl_labels(list_payload("INFO", {{"labl", labl_body(1, "x")}})).empty());
    EXPECT_TRUE(_parse_list_info(adtl).empty());
}

TEST(ParseList, InfoFieldsDecodeKeysAndValues) {
    Bytes bad_utf8 = {'a', 0xFF, 'b', 0};
    Bytes after_nul = {'t', 'e', 'x', 't', 0, 'm', 'o', 'r', 'e'};
    const Bytes info = list_payload("INFO", {{"INAM", text_body("Name")},
                                             {"ICMT", after_nul},
                                             {"ISFT", bad_utf8},
                                             {"IAR ", text_body("Artist")},
                                             {"INAM", text_body("Renamed")}});
    // A repeated key replaces the value at its first position, so INAM stays at the front with the
    // later text. Keys lose their trailing space, values end at the first NUL, and the stray 0xFF
    // becomes U+FFFD.
    EXPECT_EQ(_parse_list_info(info), (std::vector<InfoField>{{"INAM", "Renamed"},
                                                              {"ICMT", "text"},
                                                              {"ISFT", "a\xEF\xBF\xBD" "b"},
                                                              {"IAR", "Artist"}}));
}

TEST(ParseList, TruncatedListKeepsWhatFits) {
    Bytes info = list_payload("INFO", {{"INAM", text_body("Name")}, {"ICMT", text_body("A long comment")}});
    // The first field ends at 4 + 8 + 6 = 18 bytes and the second header at 26. The full list is
    // 42 bytes, so 34 remain and 8 bytes of the second body survive: "A long c".
    info.resize(info.size() - 8);  // cut inside the second body
    EXPECT_EQ(_parse_list_info(info), (std::vector<InfoField>{{"INAM", "Name"}, {"ICMT", "A long c"}}));
    info.resize(4 + 8 + 6 + 5);  // a header of 5 bytes only: no second field
    EXPECT_EQ(_parse_list_info(info).size(), 1u);
    // A declared size of 4 GiB − 1 must not wrap the walk back into the payload.
    Bytes huge = list_payload("INFO", {{"INAM", text_body("x")}});
    // Bytes 8 to 11 hold the first field's size, after the 4-byte list type and the 4-byte field
    // id. The field is still returned, with its body limited to what is there.
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    EXPECT_EQ(_parse_list_info(huge).size(), 1u);
}

namespace {

// A sub-chunk of a LIST payload, followed by `pad` when its body is odd (nothing when
// the pad is left out).
Bytes list_sub_chunk(std::string_view id, const Bytes& body, std::optional<uint8_t> pad = 0) {
    Bytes b;
    text(b, id);
    // The size states the body without its pad byte, so a reader cannot tell from the size whether
    // a pad follows an odd body.
    u32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if ((body.size() & 1) && pad) b.push_back(*pad);
    return b;
}

// Puts the parts together exactly as given, adding no padding, so a part may be cut short or be
// bytes that form no sub-chunk at all.
Bytes joined(std::string_view type, const std::vector<Bytes>& parts) {
    Bytes b;
    text(b, type);
    for (const Bytes& part : parts) b.insert(b.end(), part.begin(), part.end());
    return b;
}

}  // namespace

// An odd field whose writer left its pad byte out is followed by the next field right
// after its body: the fields after it read right. Pad bytes that are there, of any
// value, are skipped as ever, whatever follows them (a field cut short by the list's
// end, bytes too few for a header).
TEST(ParseList, AnOddFieldWithoutItsPadByteLeavesTheNextFieldsRight) {
    const Bytes kick = text_body("Kick");  // 5 bytes
    const Bytes sampler = text_body("Sampler");
    const Bytes odd = text_body("Odd");  // 4 bytes
    const Bytes comment = text_body("A comment of some length");
    Bytes cut_comment = list_sub_chunk("ICMT", comment);
    // Keeps the 8-byte header and 4 bytes of text, while the size still claims 25.
    cut_comment.resize(12);
    // Chosen to mislead: together with the pad 'A' before them these 7 bytes look like a complete
    // header, id "Abcd" and size 0. Taking the pad as the start of an id would add a field that
    // does not exist; once it is skipped, 7 bytes are too few for a header.
    const Bytes trailing = {'b', 'c', 'd', 0, 0, 0, 0};
    struct Case {
        const char* what;
        Bytes payload;
        std::vector<std::string> fields;  // key and value
    };
    const std::vector<std::string> both = {"INAM Kick", "ISFT Sampler"};
    // The pad values matter because 'I' may also begin an id. With the pad left out, skipping a
    // byte would turn "ISFT" into "SFT" plus a size byte; with a pad 'I' present, not skipping
    // would read "IISF". In the cut-short case neither reading gives a field that fits the list,
    // and the pad must still be skipped.
    const std::vector<Case> cases = {
        {"a zero pad byte", joined("INFO", {list_sub_chunk("INAM", kick), list_sub_chunk("ISFT", sampler)}), both},
        {"a pad byte 0x20", joined("INFO", {list_sub_chunk("INAM", kick, ' '), list_sub_chunk("ISFT", sampler)}),
         both},
        {"a pad byte 'I'", joined("INFO", {list_sub_chunk("INAM", kick, 'I'), list_sub_chunk("ISFT", sampler)}),
         both},
        {"the pad byte left out",
         joined("INFO", {list_sub_chunk("INAM", kick, std::nullopt), list_sub_chunk("ISFT", sampler)}), both},
        {"two pad bytes left out, the last at the list's end",
         joined("INFO", {list_sub_chunk("INAM", kick, std::nullopt), list_sub_chunk("ISFT", sampler),
                         list_sub_chunk("ICMT", text_body("Ok?!"), std::nullopt)}),
         {"INAM Kick", "ISFT Sampler", "ICMT Ok?!"}},
        {"the pad byte left out before an even field",
         joined("INFO", {list_sub_chunk("INAM", kick, std::nullopt), list_sub_chunk("IART", odd)}),
         {"INAM Kick", "IART Odd"}},
        {"a pad byte 'I' before a field cut short by the list's end",
         joined("INFO", {list_sub_chunk("INAM", kick, 'I'), cut_comment}),
         {"INAM Kick", "ICMT A co"}},
        {"a pad byte 'A' before 7 bytes at the list's end",
         joined("INFO", {list_sub_chunk("INAM", kick, 'A'), trailing}), {"INAM Kick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> fields;
        for (const InfoField& f : _parse_list_info(c.payload)) fields.push_back(f.key + " " + f.value);
        EXPECT_EQ(fields, c.fields);
    }

    // The labels of an adtl list the same way, whose labl records are odd whenever
    // their text (with its NUL) is.
    const Bytes one = labl_body(1, "ab");  // 7 bytes
    const Bytes two = labl_body(2, "cd");
    const std::map<uint32_t, std::string> labels = {{1, "ab"}, {2, "cd"}};
    EXPECT_EQ(_parse_adtl_labels(joined("adtl", {list_sub_chunk("labl", one), list_sub_chunk("labl", two)})), labels);
    EXPECT_EQ(_parse_adtl_labels(joined("adtl", {list_sub_chunk("labl", one, 'l'), list_sub_chunk("labl", two)})),
              labels);
    EXPECT_EQ(
        _parse_adtl_labels(joined("adtl", {list_sub_chunk("labl", one, std::nullopt), list_sub_chunk("labl", two)})),
        labels);
    // The record parser returns sub-chunks of other ids as well, with the body untouched, cue id
    // and NUL included. A missing pad byte must not shift where the note starts.
    const std::vector<AdtlRecord> records =
        _parse_adtl_records(joined("adtl", {list_sub_chunk("labl", one, std::nullopt), list_sub_chunk("note", two)}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].id, "note");
    EXPECT_EQ(records[1].body, two);
}

TEST(Utf8WithReplacement, ReplacesEachBrokenSequence) {
    // Each longest prefix that could still begin a valid sequence becomes one mark, so E2 82
    // counts once and the following 'x' survives. C0 can never begin a character, ED may not be
    // followed by A0, nor F4 by 90; there the lead byte is marked alone and each stray
    // continuation byte gets a mark of its own.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{'o', 'k'}, "ok"},
        {{0xC3, 0xA9}, "\xC3\xA9"},
        {{0xF0, 0x9F, 0x8E, 0xB5}, "\xF0\x9F\x8E\xB5"},
        {{0xC3}, "\xEF\xBF\xBD"},
        {{0xE2, 0x82, 'x'}, "\xEF\xBF\xBDx"},  // one mark for the broken prefix
        {{0xC0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {{0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8_with_replacement(bytes), text);
}

TEST(FmtChunk, WritesTheThreeForms) {
    WavFormat fmt{44100, 2, 16, false, 0, false};
    // Bit depth, float flag and channel count come from the arguments, while the rate, mask and
    // extensible flag come from fmt. That is how one fmt serves for several output forms below.
    const Bytes pcm = _fmt_chunk(fmt, 16, false, 2);
    ASSERT_EQ(pcm.size(), 16u);
    EXPECT_EQ(read_u16(pcm, 0), 1);
    EXPECT_EQ(read_u32(pcm, 8), 44100u * 4);
    EXPECT_EQ(read_u16(pcm, 12), 4);

    // The float form ends with a 2-byte extension size of zero, hence 18 bytes rather than 16.
    const Bytes flt = _fmt_chunk(fmt, 32, true, 2);
    ASSERT_EQ(flt.size(), 18u);
    EXPECT_EQ(read_u16(flt, 0), 3);
    EXPECT_EQ(read_u16(flt, 16), 0);

    // Four channels bring the extensible form although fmt.extensible is false. The extension is
    // 22 bytes: valid bits at 18, mask at 20, the real format tag at 24 and the GUID's remaining
    // 14 bytes from 26. Block align is 4 × 3 = 12.
    const Bytes quad = _fmt_chunk(fmt, 24, false, 4);
    ASSERT_EQ(quad.size(), 40u);
    EXPECT_EQ(read_u16(quad, 0), 0xFFFE);
    EXPECT_EQ(read_u16(quad, 12), 12);
    EXPECT_EQ(read_u16(quad, 16), 22);
    EXPECT_EQ(read_u16(quad, 18), 24);
    EXPECT_EQ(read_u32(quad, 20), 0u);
    EXPECT_EQ(read_u16(quad, 24), 1);
    EXPECT_EQ(Bytes(quad.begin() + 26, quad.end()), Bytes(EXTENSIBLE_GUID_TAIL.begin(), EXTENSIBLE_GUID_TAIL.end()));

    // With the flag set even stereo keeps the extensible form, and the mask is carried through.
    fmt.extensible = true;
    fmt.channel_mask = 0x3;
    const Bytes ext = _fmt_chunk(fmt, 32, true, 2);
    ASSERT_EQ(ext.size(), 40u);
    EXPECT_EQ(read_u32(ext, 20), 3u);
    EXPECT_EQ(read_u16(ext, 24), 3);
    // What we write we read back as the same format.
    EXPECT_EQ(_parse_fmt(ext), (WavFormat{44100, 2, 32, true, 3, true}));
}

TEST(FmtChunk, RefusesValuesBeyondItsFields) {
    const WavFormat fmt{44100, 2, 16, false, 0, false};
    // Three separate limits: the channel count must fit 16 bits, the rate must fit 32, and so must
    // the byte rate. In the last case the rate of 4000000000 fits by itself, but times 8 channels
    // × 4 bytes it does not.
    EXPECT_THROW(_fmt_chunk(fmt, 16, false, 70000), WavError);
    EXPECT_THROW(_fmt_chunk({int64_t{1} << 33, 2, 16, false, 0, false}, 16, false, 2), WavError);
    EXPECT_THROW(_fmt_chunk({4000000000LL, 2, 16, false, 0, false}, 32, false, 8), WavError);  // byte rate
}

TEST(SmplChunk, LayoutAndSamplePeriod) {
    const Bytes smpl = build_smpl_chunk({{100, 199}}, 44100);
    ASSERT_EQ(smpl.size(), 60u);
    // The sample period is in nanoseconds, rounded to nearest: 10⁹ / 44100 = 22675.7 gives 22676,
    // and 10⁹ / 96000 = 10416.7 gives 10417. A rate of 0 gives 10⁹, the value for a rate of 1, so
    // nothing is divided by zero.
    EXPECT_EQ(read_u32(smpl, 8), 22676u);
    EXPECT_EQ(read_u32(smpl, 12), 60u);
    EXPECT_EQ(read_u32(smpl, 28), 1u);
    EXPECT_EQ(read_u32(smpl, 36), 0u);   // identifier
    EXPECT_EQ(read_u32(smpl, 40), 0u);   // forward
    EXPECT_EQ(read_u32(smpl, 44), 100u);
    EXPECT_EQ(read_u32(smpl, 48), 199u);
    EXPECT_EQ(read_u32(smpl, 56), 0u);   // endless
    EXPECT_EQ(read_u32(build_smpl_chunk({}, 48000, 72), 8), 20833u);
    EXPECT_EQ(read_u32(build_smpl_chunk({}, 96000, 72), 12), 72u);
    EXPECT_EQ(read_u32(build_smpl_chunk({}, 96000), 8), 10417u);
    EXPECT_EQ(read_u32(build_smpl_chunk({}, 0), 8), 1000000000u);
    const SmplInfo back = _parse_smpl(build_smpl_chunk({{1, 2}, {30, 40}}, 44100, 48));
    EXPECT_EQ(back.loops, (std::vector<SmplLoop>{{1, 2}, {30, 40}}));
    EXPECT_EQ(back.root_note, 48);
    // Loop bounds must fit an unsigned 32-bit field. Values outside it throw and are not wrapped,
    // and the same goes for a negative root note.
    EXPECT_THROW(build_smpl_chunk({{0, int64_t{1} << 32}}, 44100), WavError);
    EXPECT_THROW(build_smpl_chunk({{-1, 5}}, 44100), WavError);
    EXPECT_THROW(build_smpl_chunk({}, 44100, -1), WavError);
}

TEST(CueChunks, IdsFollowListPositionsAndLabelsArePadded) {
    // Ids count from 1 over the whole list, named or not. The unnamed first point uses up id 1, so
    // the labels belong to ids 2 and 3.
    const auto chunks = build_cue_chunks({{100, ""}, {200, "ab"}, {300, "c"}});
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].id, "cue ");
    EXPECT_EQ(_parse_cue(chunks[0].bytes), (std::vector<CuePoint>{{1, 100, ""}, {2, 200, ""}, {3, 300, ""}}));
    EXPECT_EQ(read_u32(chunks[0].bytes, 4 + 8), 0x61746164u);  // "data"
    EXPECT_EQ(read_u32(chunks[0].bytes, 4 + 4), 100u);          // position
    EXPECT_EQ(chunks[1].id, "LIST");
    const Bytes& adtl = chunks[1].bytes;
    EXPECT_EQ(std::string(adtl.begin(), adtl.begin() + 8), "adtllabl");
    // The padding NUL is counted in the size, which keeps each body even: "ab" takes 4 + 2 + 1 + 1
    // = 8 bytes and "c" takes 4 + 1 + 1 = 6. The list is then 4 + (8 + 8) + (8 + 6) = 34 bytes.
    EXPECT_EQ(read_u32(adtl, 8), 8u);  // 4 + "ab" + NUL + pad NUL
    EXPECT_EQ(read_u32(adtl, 12), 2u);
    EXPECT_EQ(read_u32(adtl, 4 + 16 + 4), 6u);  // 4 + "c" + NUL
    EXPECT_EQ(adtl.size(), 4u + 16 + 14);
    EXPECT_EQ(_parse_adtl_labels(adtl), (std::map<uint32_t, std::string>{{2, "ab"}, {3, "c"}}));

    // Without any names there is no LIST chunk, and without any points no chunk at all.
    const auto unnamed = build_cue_chunks({{5, ""}, {6, ""}});
    ASSERT_EQ(unnamed.size(), 1u);
    EXPECT_EQ(unnamed[0].id, "cue ");
    EXPECT_TRUE(build_cue_chunks({}).empty());
    EXPECT_THROW(build_cue_chunks({{int64_t{1} << 32, "far"}}), WavError);
    EXPECT_THROW(build_cue_chunks({{-1, ""}}), WavError);
}

TEST(LoopConversion, HalfOpenClampsAndDropsShortLoops) {
    // Inclusive ends gain one and are clamped to the frame count: {900, 5000} becomes {900, 1000},
    // and {-5, 3} becomes {0, 4}. Loops left with a single frame, such as {10, 10}, are dropped,
    // while the two frames of {998, 999} are enough.
    EXPECT_EQ(loops_to_half_open({{100, 199}, {900, 5000}, {10, 10}, {-5, 3}, {999, 999}, {998, 999}}, 1000),
              (std::vector<LoopRange>{{100, 200}, {900, 1000}, {0, 4}, {998, 1000}}));
    EXPECT_TRUE(loops_to_half_open({{5, 100}}, 0).empty());
    // The way back drops only empty or reversed ranges. The one-frame {0, 1} is kept as {0, 0},
    // which loops_to_half_open would drop, so the two are not exact inverses.
    EXPECT_EQ(loops_to_inclusive({{100, 200}, {5, 5}, {7, 6}, {0, 1}}), (std::vector<SmplLoop>{{100, 199}, {0, 0}}));
}

TEST(WavChunk, HeadReadsFromMemoryAndFromReference) {
    const WavChunk in_memory("LIST", {'a', 'd', 't', 'l', 1});
    EXPECT_EQ(in_memory.head(4), "adtl");
    EXPECT_EQ(in_memory.head(10).size(), 5u);
    auto source = std::make_shared<MemorySource>(Bytes{'x', 'I', 'N', 'F', 'O', 'y'});
    // The reference is a source, an offset and a length, so the leading 'x' lies outside the
    // chunk. Both kinds answer head() alike, and asking for more than the chunk holds returns what
    // there is.
    const WavChunk referenced = WavChunk::by_reference("LIST", {source, 1, 5});
    EXPECT_EQ(referenced.size(), 5);
    EXPECT_EQ(referenced.head(4), "INFO");
    EXPECT_EQ(referenced.load(), (Bytes{'I', 'N', 'F', 'O', 'y'}));
}
