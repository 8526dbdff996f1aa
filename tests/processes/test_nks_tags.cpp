// NKS tags: the ID3 chunk byte by byte, the payload map, reading the last tag chunk,
// the rewrite of the file (its chunks, its failures, links and stray temporary
// files) and the field sanitizers.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/writer_temporary.h"
#include "nks_tags/payload/id3_chunk.h"
#include "nks_tags/payload/msgpack_value.h"
#include "nks_tags/payload/nks_file.h"
#include "nks_tags/payload/nks_payload.h"
#include "nks_tags/payload/nks_sanitize.h"
#include "riff_fixtures.h"
#include "sparse_file.h"
#include "temp_dir.h"

namespace {

using namespace pellisar;
using namespace riff_fixtures;
namespace fs = std::filesystem;

const std::string MARKER = std::string("com.native-instruments.nks.soundinfo") + '\0';

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

std::string str8(const std::string& s) { return static_cast<char>(0xA0 | s.size()) + s; }

// The payload of an untagged file named kick.wav, encoded by hand: seven keys in
// order, tempo as a float64 (0xCB) zero.
std::string default_payload_bytes() {
    return "\x87" + str8("__ni_internal") + "\x81" + str8("source") + str8("other") + str8("author") + str8("") +
           str8("bankchain") + "\x90" + str8("comment") + str8("") + str8("name") + str8("kick") + str8("tempo") +
           "\xCB" + std::string(8, '\0') + str8("vendor") + str8("");
}

std::string id3_body(const std::string& payload) {
    const auto g = static_cast<uint32_t>(3 + 37 + payload.size());
    return "ID3" + std::string("\x04\0\0", 3) + synchsafe(10 + g) + "GEOB" + synchsafe(g) + std::string(5, '\0') + MARKER + payload;
}

std::string as_string(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The first `n` bytes of a file, without reading the rest.
std::string nks_head_of(const fs::path& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

MsgpackValue str(std::string s) { return {std::move(s)}; }

NksTags defaults_named(std::string name) {
    NksTags tags;
    tags.name = std::move(name);
    return tags;
}

class NksFile : public ::testing::Test {
protected:
    fs::path file() const { return dir.path() / "kick.wav"; }
    // What a write leaves in the folder: the names given, no temporary file of its own.
    void expect_folder_holds(std::set<std::string> names) const { EXPECT_EQ(folder_entries(dir.path()), names); }
    std::string tag_chunk_for(const NksTags& tags) const { return as_string(build_id3_chunk(tags)); }
    TempDir dir;
};

TEST(NksId3, SynchsafeSizes) {
    const std::pair<uint64_t, std::array<uint8_t, 4>> table[] = {{127, {0x00, 0x00, 0x00, 0x7F}},
                                                                 {128, {0x00, 0x00, 0x01, 0x00}},
                                                                 {200, {0x00, 0x00, 0x01, 0x48}},
                                                                 {16384, {0x00, 0x01, 0x00, 0x00}},
                                                                 {(1u << 28) - 1, {0x7F, 0x7F, 0x7F, 0x7F}}};
    for (const auto& [value, bytes] : table) EXPECT_EQ(synchsafe_bytes(value), bytes) << value;
    // Beyond 28 bits the size would lose its top bits: refused, not written corrupt.
    for (const uint64_t value : {uint64_t{1} << 28, uint64_t{1} << 32}) {
        try {
            synchsafe_bytes(value);
            ADD_FAILURE() << value;
        } catch (const NksError& e) {
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos);
        }
    }
}

TEST(NksId3, ChunkBodyLayout) {
    NksTags tags;
    tags.name = "kick";
    const std::string body = as_string(build_id3_chunk(tags));
    EXPECT_EQ(body, id3_body(default_payload_bytes()));
    // A payload past 127 bytes shows the seven-bit split in both sizes.
    tags.vendor = std::string(50, 'v');
    tags.author = std::string(50, 'a');
    const std::string longer = as_string(build_id3_chunk(tags));
    const auto g = static_cast<uint32_t>(longer.size() - 20);
    EXPECT_GT(g, 127u);
    EXPECT_EQ(longer.substr(6, 4), synchsafe(10 + g));
    EXPECT_EQ(longer.substr(14, 4), synchsafe(g));
}

TEST(NksPayload, OptionalKeysAndTheBankChainCut) {
    NksTags tags;
    EXPECT_EQ(nks_payload_map(tags).size(), 7u);
    tags.device_type = "Sampler";
    tags.types = {{"Drums", "Kick"}, {"Bass"}};
    tags.characters = {"Dark"};
    const MsgpackMap full = nks_payload_map(tags);
    std::vector<std::string> keys;
    for (const auto& entry : full) keys.push_back(std::get<std::string>(entry.key.v));
    EXPECT_EQ(keys, (std::vector<std::string>{"__ni_internal", "author", "bankchain", "comment", "name", "tempo",
                                              "vendor", "deviceType", "types", "characters"}));
    EXPECT_EQ(full[8].value, (MsgpackValue{MsgpackArray{{MsgpackArray{str("Drums"), str("Kick")}},
                                                        {MsgpackArray{str("Bass")}}}}));

    struct Case {
        std::array<std::string, 3> chain;
        MsgpackArray written;
    };
    const Case cases[] = {{{"Kit", "", ""}, {str("Kit")}},
                          {{"", "Bank", " "}, {str(""), str("Bank")}},
                          {{" ", "\t", ""}, {}},
                          {{" Kit ", "  ", "Sub"}, {str(" Kit "), str("  "), str("Sub")}}};
    for (const Case& c : cases) {
        tags.bankchain = c.chain;
        EXPECT_EQ(nks_payload_map(tags)[2].value, (MsgpackValue{c.written})) << c.chain[0] << c.chain[1];
    }
}

// Values of other kinds than the record expects never make reading fail.
TEST(NksPayload, ReadingTakesWhatTheMapHolds) {
    const MsgpackMap map = {
        {str("bankchain"), {MsgpackArray{str("P"), {uint64_t{7}}, str("S"), str("extra")}}},
        {str("types"),
         {MsgpackArray{{MsgpackArray{str("Drums"), str("Kick")}}, {MsgpackArray{}}, str("Bass"), {MsgpackNil{}},
                       {false}, {uint64_t{0}}, str(""), {int64_t{-3}}}}},
        {str("characters"), {MsgpackArray{str("Dark"), {MsgpackArray{str("Wet"), str("Dry")}}, {MsgpackNil{}}}}},
        {str("vendor"), {uint64_t{42}}},
        {str("tempo"), str(" 120.5 ")},
        {str("__ni_internal"), str("not a map")},
        {str("vendor"), str("Later")},
    };
    const NksTags tags = nks_tags_from_payload(map, "kick");
    EXPECT_TRUE(tags.present);
    EXPECT_EQ(tags.bankchain, (std::array<std::string, 3>{"P", "7", "S"}));
    EXPECT_EQ(tags.types, (std::vector<std::vector<std::string>>{{"Drums", "Kick"}, {}, {"Bass"}, {"-3"}}));
    EXPECT_EQ(tags.characters, (std::vector<std::string>{"Dark", "Wet", "Dry"}));
    EXPECT_EQ(tags.vendor, "Later");
    EXPECT_EQ(tags.author, "");
    EXPECT_EQ(tags.tempo, 120.5);
    EXPECT_EQ(tags.ni_internal, default_ni_internal());
    EXPECT_EQ(tags.name, "kick");
    EXPECT_EQ(nks_tags_from_payload({{str("tempo"), str("fast")}, {str("name"), str("N")}}, "kick").tempo, 0.0);
    EXPECT_EQ(nks_tags_from_payload({{str("bankchain"), str("P")}}, "kick").bankchain,
              (std::array<std::string, 3>{}));
}

TEST(NksMsgpack, KeepsStrBinOrderAndWritesFloat64) {
    // {"b": bin "xy", "a": str "xy", "f": float32 1.5, "n": -200, "e": ext 5 "z"}
    const std::string encoded = bytes({0x85, 0xA1, 'b', 0xC4, 0x02, 'x', 'y', 0xA1, 'a', 0xA2, 'x', 'y', 0xA1, 'f',
                                       0xCA, 0x3F, 0xC0, 0x00, 0x00, 0xA1, 'n', 0xD1, 0xFF, 0x38, 0xA1, 'e', 0xD4,
                                       0x05, 'z'});
    const auto decoded = decode_first_msgpack({reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()});
    ASSERT_TRUE(decoded);
    const auto& map = std::get<MsgpackMap>(decoded->v);
    ASSERT_EQ(map.size(), 5u);
    EXPECT_EQ(map[0].value, (MsgpackValue{MsgpackBin{{'x', 'y'}}}));
    EXPECT_EQ(map[1].value, str("xy"));
    EXPECT_EQ(map[2].value, (MsgpackValue{1.5}));
    EXPECT_EQ(map[3].value, (MsgpackValue{int64_t{-200}}));
    EXPECT_EQ(map[4].value, (MsgpackValue{MsgpackExt{5, {'z'}}}));
    // Re-encoded the same but for the float, now 64-bit; whole floats stay floats.
    const std::string expected = bytes({0x85, 0xA1, 'b', 0xC4, 0x02, 'x', 'y', 0xA1, 'a', 0xA2, 'x', 'y', 0xA1, 'f',
                                        0xCB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0xA1, 'n', 0xD1, 0xFF, 0x38, 0xA1, 'e',
                                        0xD4, 0x05, 'z'});
    EXPECT_EQ(encode_msgpack(MsgpackValue{2.0}), bytes({0xCB, 0x40, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(encode_msgpack(*decoded), expected);
}

// A non-negative integer read in a signed form stays signed when written again, so a
// map keyed by int16 105 and by uint 105 keeps two keys rather than gaining a duplicate.
TEST(NksMsgpack, IntegersKeepTheirSignClass) {
    const std::string encoded =
        bytes({0x83, 0xD1, 0x00, 0x69, 0xA1, 'a', 0x69, 0xA1, 'b', 0xD3, 0, 0, 0, 1, 0, 0, 0, 0, 0xA1, 'c'});
    const auto decoded = decode_first_msgpack({reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()});
    ASSERT_TRUE(decoded);
    const auto& map = std::get<MsgpackMap>(decoded->v);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].key, (MsgpackValue{int64_t{105}}));
    EXPECT_EQ(map[1].key, (MsgpackValue{uint64_t{105}}));
    EXPECT_EQ(map[2].key, (MsgpackValue{int64_t{1} << 32}));
    const std::string again = encode_msgpack(*decoded);
    EXPECT_EQ(again, bytes({0x83, 0xD0, 0x69, 0xA1, 'a', 0x69, 0xA1, 'b', 0xD3, 0, 0, 0, 1, 0, 0, 0, 0, 0xA1, 'c'}));
    EXPECT_EQ(decode_first_msgpack({reinterpret_cast<const uint8_t*>(again.data()), again.size()}), decoded);
    for (const int64_t v : {int64_t{0}, int64_t{127}, int64_t{128}, int64_t{32768}, int64_t{-1}, int64_t{-129}}) {
        const std::string one = encode_msgpack(MsgpackValue{v});
        EXPECT_EQ(decode_first_msgpack({reinterpret_cast<const uint8_t*>(one.data()), one.size()}), MsgpackValue{v})
            << v;
    }
}

// Every value counts toward MSGPACK_MAX_VALUES (the array itself among them), and the
// reason of a failed decode is told apart.
TEST(NksMsgpack, DecodingIsBoundedInValues) {
    const auto array_of_nils = [](size_t n) {
        const auto byte = [n](int shift) { return static_cast<int>(n >> shift & 0xFF); };
        return "\xDD" + bytes({byte(24), byte(16), byte(8), byte(0)}) + std::string(n, '\xC0');
    };
    struct Case {
        std::string bytes;
        bool decodes;
        MsgpackFailure failure;
    };
    const std::vector<Case> cases = {
        {array_of_nils(MSGPACK_MAX_VALUES - 1), true, MsgpackFailure::none},
        {array_of_nils(MSGPACK_MAX_VALUES), false, MsgpackFailure::too_many_values},
        {"\x92\xC0", false, MsgpackFailure::ends_early},
        {"\xC1", false, MsgpackFailure::malformed},
    };
    for (const Case& c : cases) {
        MsgpackFailure failure = MsgpackFailure::malformed;
        const std::span<const uint8_t> input(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        const auto value = decode_first_msgpack(input, &failure);
        EXPECT_EQ(value.has_value(), c.decodes) << c.bytes.size();
        EXPECT_EQ(failure, c.failure) << c.bytes.size();
    }
}

// Hostile headers: counts far beyond the bytes present, nesting without end,
// truncation. None may allocate by the declared count or recurse without bound.
TEST(NksMsgpack, MalformedOrHostileInputDecodesToNothing) {
    std::string deep(200000, '\x91');
    deep += '\xC0';
    const std::string cases[] = {"",
                                 "\xDD\xFF\xFF\xFF\xFF",
                                 "\xDF\xFF\xFF\xFF\xFF\xA1k",
                                 "\xDB\xFF\xFF\xFF\xF0" "abc",
                                 "\xC6\xFF\xFF\xFF\xF0" "abc",
                                 "\x82\xA1k",
                                 "\xC1",
                                 deep};
    for (const std::string& c : cases)
        EXPECT_FALSE(decode_first_msgpack({reinterpret_cast<const uint8_t*>(c.data()), c.size()}))
            << c.substr(0, 6);
    const std::string trailing = "\x81\xA1k\x01garbage";
    EXPECT_TRUE(decode_first_msgpack({reinterpret_cast<const uint8_t*>(trailing.data()), trailing.size()}));
}

TEST_F(NksFile, UntaggedFileGetsTheDefaultRecord) {
    const std::string fmt = fmt_body();
    write_bytes(file(), riff_bytes({{"fmt ", fmt}, {"data", "abcd"}}));
    const NksTags before = read_nks(file());
    EXPECT_FALSE(before.present);
    EXPECT_EQ(before.name, "kick");
    EXPECT_EQ(before.ni_internal, default_ni_internal());
    write_nks(file(), before);
    const auto chunks = strict_chunks(slurp(file()));
    EXPECT_EQ(ids_of(chunks), (std::vector<std::string>{"fmt ", "data", "id3 "}));
    EXPECT_EQ(chunks[0].body, fmt);
    EXPECT_EQ(chunks[1].body, "abcd");
    EXPECT_EQ(chunks[2].body, id3_body(default_payload_bytes()));
    expect_folder_holds({"kick.wav"});
    const NksTags after = read_nks(file());
    EXPECT_TRUE(after.present);
    EXPECT_EQ(after.name, "kick");
}

TEST_F(NksFile, WriteThenReadGivesTheSameRecord) {
    write_bytes(file(), riff_bytes({{"fmt ", fmt_body()}, {"data", "abcdef"}}));
    NksTags tags;
    tags.vendor = "Vendor & Co";
    tags.author = "Someone";
    tags.comment = "line one\n\nline three";
    tags.bankchain = {"Product", "", "Sub"};
    tags.device_type = "Sampler";
    tags.types = {{"Drums", "Kick"}, {"Bass"}};
    tags.characters = {"Dark", "Wet"};
    tags.ni_internal = {{str("source"), str("mine")},
                        {str("blob"), {MsgpackBin{{0, 1, 2}}}},
                        {str("nested"), {MsgpackMap{{str("x"), {-1.25}}, {{uint64_t{3}}, {MsgpackNil{}}}}}},
                        {str("list"), {MsgpackArray{{true}, {int64_t{-70000}}, {uint64_t{1} << 40}}}}};
    tags.tempo = 127.25;
    tags.name = "Kick Hard";
    write_nks(file(), tags);
    NksTags expected = tags;
    expected.present = true;
    EXPECT_EQ(read_nks(file()), expected);
    // A second write of what was read changes no byte.
    const std::string once = slurp(file());
    write_nks(file(), read_nks(file()));
    EXPECT_EQ(slurp(file()), once);
}

TEST_F(NksFile, LastTagChunkWinsAndOneIsLeftAfterAWrite) {
    NksTags first;
    first.vendor = "First";
    NksTags second;
    second.vendor = "Second";
    const std::string undecodable = id3_body("") + "\xDD\xFF";
    write_bytes(file(), riff_bytes({{"ID3 ", tag_chunk_for(first)},
                                    {"fmt ", fmt_body()},
                                    {"iD3 ", tag_chunk_for(second)},
                                    {"id3 ", "no marker here"},
                                    {"data", "abcd"}}));
    EXPECT_EQ(read_nks(file()).vendor, "Second");
    write_nks(file(), read_nks(file()));
    const auto chunks = strict_chunks(slurp(file()));
    EXPECT_EQ(ids_of(chunks), (std::vector<std::string>{"fmt ", "data", "id3 "}));
    EXPECT_EQ(read_nks(file()).vendor, "Second");

    // A last tag chunk that does not decode hides the earlier one.
    write_bytes(file(), riff_bytes({{"id3 ", tag_chunk_for(first)}, {"id3 ", undecodable}}));
    const NksTags hidden = read_nks(file());
    EXPECT_FALSE(hidden.present);
    EXPECT_EQ(hidden.vendor, "");
}

// A file's own ID3 tag (a title, an artist another program wrote) survives a write: its
// frames follow the NKS frame in the new tag, a 2.4 frame byte for byte, a 2.3 frame
// with its header written the 2.4 way. What cannot be carried so is refused in a line
// that names the tag, and the file stays as it was.
TEST_F(NksFile, TheFilesOwnId3FramesAreCarriedIntoTheNewTagOrTheWriteIsRefused) {
    const std::string title = std::string("\x03", 1) + "Morning Take";
    const std::string artist = std::string("\x00", 1) + "Someone";
    const std::string v24_title = id3_frame("TIT2", title);
    const std::string v24_artist_read_only = id3_frame("TPE1", artist, {0x10, 0});
    NksTags old_tags;
    old_tags.vendor = "Old";
    const std::string old_nks_frame = tag_chunk_for(old_tags).substr(10);
    const std::string refused = " tag with frames NKS Tags cannot carry into the tag it writes (";
    const std::string dropped = "); writing would drop them, so the file was left as it is.";
    struct Case {
        const char* what;
        std::vector<Chunk> tag_chunks;
        std::string carried;  // the frames after the NKS frame
        std::string refusal;  // the error when the write is refused
    };
    const std::vector<Case> cases = {
        {"a 2.4 title", {{"id3 ", id3_tag(v24_title)}}, v24_title, ""},
        {"a 2.4 title and artist with padding", {{"id3 ", id3_tag(v24_title + v24_artist_read_only + std::string(64, '\0'))}},
         v24_title + v24_artist_read_only, ""},
        {"a 2.3 title and a read-only artist",
         {{"ID3 ", id3_tag(id3v23_frame("TIT2", title) + id3v23_frame("TPE1", artist, {0x20, 0}), 3)}},
         v24_title + v24_artist_read_only, ""},
        {"the tags of an earlier write and a title", {{"id3 ", id3_tag(old_nks_frame + v24_title)}}, v24_title, ""},
        {"a 2.4 tag of padding only", {{"id3 ", id3_tag(std::string(32, '\0'))}}, "", ""},
        {"a tag chunk without a tag", {{"id3 ", "not a tag"}}, "", ""},
        {"a compressed 2.3 frame", {{"id3 ", id3_tag(id3v23_frame("TIT2", title, {0, '\x80'}), 3)}}, "",
         "kick.wav holds an ID3v2.3.0" + refused + "its frame TIT2 is compressed, encrypted or grouped" + dropped},
        {"a 2.2 tag", {{"id3 ", id3_tag("TT2" + std::string("\0\0\x0d", 3) + title, 2)}}, "",
         "kick.wav holds an ID3v2.2.0" + refused + "this editor carries the frames of ID3v2.3 and ID3v2.4 tags only" +
             dropped},
        {"an unsynchronised tag", {{"id3 ", id3_tag(v24_title, 4, '\x80')}}, "",
         "kick.wav holds an ID3v2.4.0" + refused + "it is unsynchronised" + dropped},
        {"a frame cut short", {{"id3 ", id3_tag(v24_title).substr(0, 20)}}, "",
         "kick.wav holds an ID3v2.4.0" + refused + "its frame TIT2 is cut short" + dropped},
        {"frames that are no frames", {{"id3 ", id3_tag("tit2" + std::string(12, 'x'))}}, "",
         "kick.wav holds an ID3v2.4.0" + refused + "its frames do not read as ID3v2.4.0 frames" + dropped},
        {"two tags with a title each", {{"id3 ", id3_tag(v24_title)}, {"ID3 ", id3_tag(v24_title)}}, "",
         "kick.wav holds two ID3 tags with frames of their own; NKS Tags writes one tag, which would drop one of "
         "them, so the file was left as it is."},
    };
    NksTags tags;
    tags.vendor = "New";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Chunk> chunks = {{"fmt ", fmt_body()}};
        chunks.insert(chunks.end(), c.tag_chunks.begin(), c.tag_chunks.end());
        chunks.push_back({"data", "abcd"});
        const std::string before = riff_bytes(chunks);
        write_bytes(file(), before);
        if (!c.refusal.empty()) {
            try {
                write_nks(file(), tags);
                ADD_FAILURE() << "frames of the file's own tag were dropped";
            } catch (const NksError& e) {
                EXPECT_EQ(std::string(e.what()), c.refusal);
            }
            EXPECT_EQ(slurp(file()), before);
            expect_folder_holds({"kick.wav"});
            continue;
        }
        write_nks(file(), tags);
        const auto written = strict_chunks(slurp(file()));
        ASSERT_EQ(ids_of(written), (std::vector<std::string>{"fmt ", "data", "id3 "}));
        const std::vector<uint8_t> carried(c.carried.begin(), c.carried.end());
        EXPECT_EQ(written[2].body, as_string(build_id3_chunk(tags, carried)));
        EXPECT_EQ(read_nks(file()).vendor, "New");
        // Written again, the file keeps every byte: the frames are carried once.
        const std::string once = slurp(file());
        write_nks(file(), read_nks(file()));
        EXPECT_EQ(slurp(file()), once);
    }
}

// The tag written is an ID3v2.4 tag: the frames of a 2.3 tag that 2.4 replaced go in
// as their successors (TYER, TDAT and TIME as one TDRC, TORY as TDOR, IPLS as TIPL),
// those it has no place for are dropped, and so is any frame flagged to be discarded
// when its tag is altered; the write names what it dropped. A plain title beside them
// is carried in its 2.4 form, and a 2.4 tag keeps its frames as they stand.
TEST_F(NksFile, AVersion23TagsFramesTakeTheirVersion24FormOrAreDropped) {
    const auto latin1 = [](const std::string& text) { return std::string(1, '\0') + text; };
    const auto v23 = [](const std::string& id, const std::string& body, const std::string& flags = {0, 0}) {
        return id3v23_frame(id, body, flags);
    };
    const auto tag23 = [](const std::string& frames) { return Chunk{"id3 ", id3_tag(frames, 3)}; };
    const auto tdrc = [&](const std::string& time) { return id3_frame("TDRC", latin1(time)); };
    const std::string title = latin1("Morning Take");
    const std::string title23 = v23("TIT2", title);
    const std::string title24 = id3_frame("TIT2", title);
    const std::string year = v23("TYER", latin1("1987"));
    const std::string date = v23("TDAT", latin1("0503"));
    const std::string time = v23("TIME", latin1("1430"));
    const std::string people = latin1(std::string("producer\0Someone\0mixer\0Other\0", 30));
    const std::string people16 = std::string("\x01\xFF\xFEp\0r\0o\0\0\0\xFF\xFEO\0n\0e\0\0\0", 21);
    const std::string owner = std::string("owner.example\0\x01\x02", 16);
    struct Case {
        const char* what;
        std::vector<Chunk> tag_chunks;
        std::string carried;  // the frames after the NKS frame
        std::vector<std::string> undefined = {};
        std::vector<std::string> discarded = {};
    };
    const std::vector<Case> cases = {
        {"a year, a date and a time", {tag23(year + title23 + date + time)}, tdrc("1987-03-05T14:30") + title24},
        {"a year alone", {tag23(title23 + year)}, title24 + tdrc("1987")},
        {"the date before the year", {tag23(v23("TDAT", latin1("3112")) + title23 + v23("TYER", latin1("1999")))},
         tdrc("1999-12-31") + title24},
        {"a year in UTF-16", {tag23(v23("TYER", std::string("\x01\xFF\xFE" "2\0" "0\0" "0\0" "4\0\0\0", 13)))},
         tdrc("2004")},
        {"a year in big-endian UTF-16", {tag23(v23("TYER", std::string("\x01\xFE\xFF\0" "2\0" "0\0" "0\0" "5", 11)))},
         tdrc("2005")},
        {"a leap day", {tag23(v23("TYER", latin1("2000")) + v23("TDAT", latin1("2902")))}, tdrc("2000-02-29")},
        {"the 29th of February of a common year",
         {tag23(v23("TYER", latin1("1999")) + v23("TDAT", latin1("2902")) + time)},
         tdrc("1999"),
         {"TDAT", "TIME"}},
        {"a date and a time without a year", {tag23(title23 + date + time)}, title24, {"TDAT", "TIME"}},
        {"a time without a date", {tag23(year + time)}, tdrc("1987"), {"TIME"}},
        {"a time past the day", {tag23(year + date + v23("TIME", latin1("2460")))}, tdrc("1987-03-05"), {"TIME"}},
        {"a year that is no year", {tag23(v23("TYER", latin1("87")) + title23)}, title24, {"TYER"}},
        {"a second year", {tag23(year + v23("TYER", latin1("1990")))}, tdrc("1987"), {"TYER"}},
        {"a recording time already there", {tag23(v23("TDRC", latin1("1987-03")) + year + date)},
         tdrc("1987-03"), {"TYER", "TDAT"}},
        {"a read-only year", {tag23(v23("TYER", latin1("1987"), {0x20, 0}))},
         id3_frame("TDRC", latin1("1987"), {0x10, 0})},
        {"an original release year", {tag23(v23("TORY", latin1("1975")) + title23)},
         id3_frame("TDOR", latin1("1975")) + title24},
        {"an original release year that is no year", {tag23(v23("TORY", latin1("c. 1975")) + title23)}, title24,
         {"TORY"}},
        {"involved people", {tag23(title23 + v23("IPLS", people))}, title24 + id3_frame("TIPL", people)},
        {"involved people in UTF-16", {tag23(v23("IPLS", people16))}, id3_frame("TIPL", people16)},
        {"involved people beside their successor", {tag23(v23("TIPL", people) + v23("IPLS", people16))},
         id3_frame("TIPL", people), {"IPLS"}},
        {"frames without a successor",
         {tag23(v23("TRDA", latin1("March 5-6, 1987")) + title23 + v23("TSIZ", latin1("123456")) +
                v23("RVAD", std::string("\x03\x10\x01\x00\x01\x00\x7F\xFF\x7F\xFF", 10)) +
                v23("EQUA", std::string("\x10\x80\x64\x01\x00", 5)))},
         title24,
         {"TRDA", "TSIZ", "RVAD", "EQUA"}},
        {"a compressed frame without a successor", {tag23(v23("TSIZ", "zzzz", {0, '\x80'}) + title23)}, title24,
         {"TSIZ"}},
        {"2.3 frames to be discarded when the tag changes",
         {tag23(v23("PRIV", owner, {'\x80', 0}) + title23 + v23("TCON", latin1("Drums"), {'\x80', '\x80'}) +
                v23("TYER", latin1("1987"), {'\x80', 0}))},
         title24,
         {},
         {"PRIV", "TCON", "TYER"}},
        {"a 2.4 frame to be discarded when the tag changes", {{"id3 ", id3_tag(id3_frame("PRIV", owner, {0x40, 0}) + title24)}},
         title24,
         {},
         {"PRIV"}},
        {"a 2.3 frame to be discarded when the file changes", {tag23(v23("TIT2", title, {0x40, 0}))},
         id3_frame("TIT2", title, {0x20, 0})},
        {"a 2.4 frame to be discarded when the file changes", {{"id3 ", id3_tag(id3_frame("TIT2", title, {0x20, 0}))}},
         id3_frame("TIT2", title, {0x20, 0})},
        {"frames dropped for both reasons", {tag23(v23("TSIZ", latin1("1")) + v23("PRIV", owner, {'\x80', 0}) + title23)},
         title24,
         {"TSIZ"},
         {"PRIV"}},
        {"a 2.4 tag keeps what it holds", {{"id3 ", id3_tag(id3_frame("TYER", latin1("1987")) + title24)}},
         id3_frame("TYER", latin1("1987")) + title24},
        {"a second tag of dropped frames only", {tag23(v23("TSIZ", latin1("1"))), {"ID3 ", id3_tag(title23 + year, 3)}},
         title24 + tdrc("1987"),
         {"TSIZ"}},
    };
    NksTags tags;
    tags.vendor = "New";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Chunk> chunks = {{"fmt ", fmt_body()}};
        chunks.insert(chunks.end(), c.tag_chunks.begin(), c.tag_chunks.end());
        chunks.push_back({"data", "abcd"});
        write_bytes(file(), riff_bytes(chunks));
        DroppedId3Frames dropped;
        try {
            dropped = write_nks(file(), tags);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
            continue;
        }
        EXPECT_EQ(dropped.undefined, c.undefined);
        EXPECT_EQ(dropped.discarded, c.discarded);
        const auto written = strict_chunks(slurp(file()));
        ASSERT_EQ(ids_of(written), (std::vector<std::string>{"fmt ", "data", "id3 "}));
        const std::vector<uint8_t> carried(c.carried.begin(), c.carried.end());
        EXPECT_EQ(written[2].body, as_string(build_id3_chunk(tags, carried)));
        EXPECT_EQ(read_nks(file()).vendor, "New");
        // Written again, nothing is left to drop or to change.
        const std::string once = slurp(file());
        EXPECT_TRUE(write_nks(file(), read_nks(file())).empty());
        EXPECT_EQ(slurp(file()), once);
    }
}

// A tag chunk whose size runs past the end, or an odd last one without its pad byte,
// is read from the bytes present.
TEST_F(NksFile, ClampedTagChunkIsStillRead) {
    NksTags tags;
    tags.author = "Clamped";
    std::string tag = tag_chunk_for(tags);
    if (tag.size() % 2 == 0) {
        tags.author = "Clamped!";
        tag = tag_chunk_for(tags);
    }
    write_bytes(file(), riff_bytes({{"data", "abcd"}, {"id3 ", tag, static_cast<uint32_t>(tag.size() + 1000)}}));
    EXPECT_EQ(read_nks(file()).author, tags.author);
    write_bytes(file(), riff_bytes({{"data", "abcd"}, {"id3 ", tag, {}, false}}));
    EXPECT_EQ(read_nks(file()).author, tags.author);
}

TEST_F(NksFile, ReadingHostileOrMissingTagsGivesTheDefaults) {
    const std::string empty_map = id3_body("\x80");
    const std::string cases[] = {riff_bytes({{"id3 ", empty_map}}),
                                 riff_bytes({{"id3 ", id3_body("\xDD\xFF\xFF\xFF\xFF")}}),
                                 riff_bytes({{"id3 ", id3_body("\x93\x01\x02")}}),
                                 riff_bytes({{"id3 ", id3_body("\xA3" "abc")}}),
                                 riff_bytes({{"id3 ", id3_body("\xC6" + std::string("\x00\xB0\x00\x00", 4) + "x")}}),
                                 "RIFX" + riff_bytes({{"id3 ", tag_chunk_for(NksTags{})}}).substr(4),
                                 "",
                                 std::string(3, 'R')};
    for (const std::string& bytes : cases) {
        write_bytes(file(), bytes);
        const NksTags tags = read_nks(file());
        EXPECT_FALSE(tags.present) << bytes.size();
        EXPECT_EQ(tags, defaults_named("kick"));
    }
    EXPECT_EQ(read_nks(dir.path() / "gone.wav"), defaults_named("gone"));
}

// Tags the reader does not take in whole (a tag chunk longer than NKS_READ_CAP_BYTES
// whose payload or marker lies past that, or a payload of more values than
// MSGPACK_MAX_VALUES) are not "no tags": they read as absent with `too_large` set,
// so that a write can refuse to put defaults in their place. A long chunk whose
// payload ends within the bytes read is read as usual.
TEST_F(NksFile, TagsBeyondWhatIsReadAreMarkedTooLarge) {
    const size_t beyond = static_cast<size_t>(NKS_READ_CAP_BYTES) + 1024;
    // {"vendor": "Big", "comment": a text longer than the cap}: read whole, a record of tags.
    const std::string long_map = "\x82" + str8("vendor") + str8("Big") + str8("comment") + "\xDB" +
                                 bytes({0, 0xA0, 0, 0}) + std::string(0xA00000, 'c');
    // {"vendor": "Many", "junk": MSGPACK_MAX_VALUES nils}: under the cap in bytes.
    const std::string many = "\x82" + str8("vendor") + str8("Many") + str8("junk") + "\xDD" +
                             bytes({0, 1, 0x86, 0xA0}) + std::string(MSGPACK_MAX_VALUES, '\xC0');
    std::string marker_far = std::string(beyond, 'p') + id3_body(str8("late"));
    std::string padded = id3_body("\x81" + str8("vendor") + str8("Early"));
    padded.resize(padded.size() + beyond, '\0');
    struct Case {
        const char* what;
        std::string tag;
        bool too_large;
        std::string vendor;
    };
    const std::vector<Case> cases = {
        {"a payload past the cap", id3_body(long_map), true, ""},
        {"too many values", id3_body(many), true, ""},
        {"a marker past the cap", marker_far, true, ""},
        {"a long chunk whose payload ends early", padded, false, "Early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(file(), riff_bytes({{"fmt ", fmt_body()}, {"data", "abcd"}, {"id3 ", c.tag}}));
        const NksTags tags = read_nks(file());
        EXPECT_EQ(tags.too_large, c.too_large);
        EXPECT_EQ(tags.present, !c.too_large);
        EXPECT_EQ(tags.vendor, c.vendor);
        if (!c.too_large) continue;
        // The writer itself refuses to put other tags in their place, whatever the
        // caller hands it; the file stays as it was.
        const std::string before = slurp(file());
        NksTags fresh;
        fresh.vendor = "Fresh";
        for (const NksTags& given : {fresh, tags}) {
            try {
                write_nks(file(), given);
                ADD_FAILURE() << "tags that were read in part were written over";
            } catch (const NksError& e) {
                EXPECT_EQ(std::string(e.what()), "kick.wav holds NKS tags larger than this editor reads; writing "
                                                 "would replace them, so the file was left as it is.");
            }
            EXPECT_EQ(slurp(file()), before);
            expect_folder_holds({"kick.wav"});
        }
    }
    // A record marked as read in part is refused over any file, since it does not
    // hold the tags it came from.
    write_bytes(file(), riff_bytes({{"fmt ", fmt_body()}, {"data", "abcd"}}));
    NksTags partial;
    partial.too_large = true;
    EXPECT_THROW(write_nks(file(), partial), NksError);
    EXPECT_EQ(read_nks(file()).present, false);
    // A later chunk that reads whole decides, as the last tag chunk always does.
    NksTags later;
    later.vendor = "Later";
    write_bytes(file(), riff_bytes({{"id3 ", id3_body(long_map)}, {"id3 ", tag_chunk_for(later)}}));
    EXPECT_FALSE(read_nks(file()).too_large);
    EXPECT_EQ(read_nks(file()).vendor, "Later");
}

// The rewrite keeps what the reader sees: sizes clamped to the bytes present, pad
// bytes added, stray bytes dropped, the RIFF size made right.
TEST_F(NksFile, RewriteMendsTheLayout) {
    const std::string fmt = fmt_body();
    write_bytes(file(), riff_bytes({{"fmt ", fmt}, {"data", "abcd"}, {"odd ", "abc", {}, false}}, 7));
    write_nks(file(), NksTags{});
    const auto padded = strict_chunks(slurp(file()));
    EXPECT_EQ(ids_of(padded), (std::vector<std::string>{"fmt ", "data", "odd ", "id3 "}));
    EXPECT_EQ(padded.at(2).body, "abc");

    for (size_t stray = 1; stray <= 7; ++stray) {
        write_bytes(file(), riff_bytes({{"fmt ", fmt}, {"data", "abcd"}}, {}, std::string(stray, 'x')));
        write_nks(file(), NksTags{});
        EXPECT_EQ(ids_of(strict_chunks(slurp(file()))), (std::vector<std::string>{"fmt ", "data", "id3 "})) << stray;
    }

    write_bytes(file(), riff_bytes({{"fmt ", fmt}, {"data", "abcdefg", 1000, false}}));
    write_nks(file(), NksTags{});
    const auto chunks = strict_chunks(slurp(file()));
    ASSERT_EQ(ids_of(chunks), (std::vector<std::string>{"fmt ", "data", "id3 "}));
    EXPECT_EQ(chunks[1].body, "abcdefg");
}

TEST_F(NksFile, FailedWritesLeaveTheFileAndNoTemporary) {
    // What the editor does not open is not rewritten either, with the reader's line.
    struct Refused {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const std::vector<Refused> refused = {
        {"not RIFF/WAVE", "RIFF" + u32le(4) + "AVI " + std::string(20, 'x'), "kick.wav is not a RIFF/WAVE file"},
        {"no fmt chunk", riff_bytes({{"data", "abcd"}}), "kick.wav: no fmt chunk"},
        {"no data chunk", riff_bytes({{"fmt ", fmt_body()}, {"LIST", "INFO"}}), "kick.wav: no data chunk"},
        {"a short fmt chunk", riff_bytes({{"fmt ", fmt_body().substr(0, 12)}, {"data", "abcd"}}), "Malformed fmt chunk"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        write_bytes(file(), r.bytes);
        try {
            write_nks(file(), NksTags{});
            ADD_FAILURE() << "a file the editor does not open was written";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), r.message);
        }
        EXPECT_EQ(slurp(file()), r.bytes);
        expect_folder_holds({"kick.wav"});
    }

    EXPECT_THROW(write_nks(dir.path() / "gone.wav", NksTags{}), std::runtime_error);
    expect_folder_holds({"kick.wav"});

    // The file system refuses the bytes (a limit on a file's size), the temporary file
    // unnamed until the rename and named from the start: in a child, which reports
    // whether the write raised.
    const std::string wav = riff_bytes({{"fmt ", fmt_body()}, {"data", std::string(64 * 1024, 'a')}});
    write_bytes(file(), wav);
    for (const bool named : {false, true}) {
        use_named_writer_temporaries_only(named);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ignore_file_size_signal();
            const rlimit limit{4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            try {
                write_nks(file(), NksTags{});
            } catch (const std::system_error& e) {
                ::_exit(std::string_view(e.what()).find("File too large") != std::string_view::npos ? 0 : 2);
            }
            ::_exit(1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "1: no error, 2: unclear error, 3: no limit";
        EXPECT_EQ(slurp(file()), wav) << "named " << named;
        expect_folder_holds({"kick.wav"});
    }
    use_named_writer_temporaries_only(false);
}

// A RIFF size counts at most 0xFFFFFFFF bytes, and every chunk written is even, so the
// largest file a write can make has a RIFF size of 4 GiB less 2 bytes; at 4 GiB it
// refuses before it writes. The file is sparse, its audio a hole; the write runs in a
// child whose files may not grow past 1 MiB, so the row that passes the check ends on
// that limit, and a check that let the other through could not fill the disk either.
TEST_F(NksFile, TheRewriteFillsTheFourGigabytesARiffSizeCountsAndNoMore) {
    NksTags tags;
    tags.name = "kick";
    const auto tag_bytes = static_cast<int64_t>(build_id3_chunk(tags).size());
    const int64_t tag_written = 8 + tag_bytes + (tag_bytes & 1);
    // "WAVE", fmt, the data chunk's header, the audio and the tag chunk.
    const auto audio_for_riff_size = [&](int64_t riff_size) { return riff_size - 4 - 24 - 8 - tag_written; };
    constexpr int REFUSED = 10, REACHED_THE_LIMIT = 11, OTHER_REFUSAL = 12, OTHER_ERROR = 13, WRITTEN = 14,
                  NO_LIMIT = 15;
    const std::string refusal = "kick.wav cannot take the NKS tags: the file would exceed the 4 GiB a WAV file can hold.";
    struct Case {
        const char* what;
        int64_t riff_size;
        int outcome;
    };
    const Case cases[] = {
        {"a RIFF size of 4 GiB", int64_t{1} << 32, REFUSED},
        {"the largest even RIFF size", (int64_t{1} << 32) - 2, REACHED_THE_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t audio = audio_for_riff_size(c.riff_size);
        const std::string head = riff_bytes({{"fmt ", fmt_body()}, {"data", "", static_cast<uint32_t>(audio)}});
        write_sparse_file(file(), {{0, head}}, static_cast<int64_t>(head.size()) + audio);
        ASSERT_LT(disk_bytes(file()), 16 * 1024 * 1024) << "the fixture is not sparse";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ignore_file_size_signal();
            const rlimit limit{1 << 20, 1 << 20};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(NO_LIMIT);
            try {
                write_nks(file(), tags);
            } catch (const NksError& e) {
                ::_exit(e.what() == refusal ? REFUSED : OTHER_REFUSAL);
            } catch (const std::system_error& e) {
                ::_exit(std::string_view(e.what()).find("File too large") != std::string_view::npos ? REACHED_THE_LIMIT
                                                                                                   : OTHER_ERROR);
            } catch (...) {
                ::_exit(OTHER_ERROR);
            }
            ::_exit(WRITTEN);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.outcome)
            << "10 refused, 11 reached the file size limit, 12 another refusal, 13 another error, 14 written";
        EXPECT_EQ(static_cast<int64_t>(fs::file_size(file())), static_cast<int64_t>(head.size()) + audio);
        EXPECT_EQ(nks_head_of(file(), head.size()), head);
        expect_folder_holds({"kick.wav"});
    }
}

TEST_F(NksFile, LinkedTargetStaysALink) {
    const fs::path real = dir.path() / "real.wav";
    write_bytes(real, riff_bytes({{"fmt ", fmt_body()}, {"data", "abcd"}}));
    fs::create_symlink(real, file());
    NksTags tags;
    tags.vendor = "Through the link";
    write_nks(file(), tags);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(fs::read_symlink(file()), real);
    EXPECT_EQ(read_nks(real).vendor, "Through the link");
    expect_folder_holds({"kick.wav", "real.wav"});

    fs::remove(real);
    EXPECT_THROW(write_nks(file(), tags), std::system_error);
    EXPECT_TRUE(fs::is_symlink(file()));
}

TEST_F(NksFile, AFileNameOf255BytesTakesItsTags) {
    const fs::path longest = dir.path() / (std::string(251, 'k') + ".wav");
    write_bytes(longest, riff_bytes({{"fmt ", fmt_body()}, {"data", "abcd"}}));
    NksTags tags;
    tags.vendor = "Long name";
    write_nks(longest, tags);
    EXPECT_EQ(read_nks(longest).vendor, "Long name");
    expect_folder_holds({longest.filename().string()});
}

// The user's own files named like a temporary file of the write ("kick.wav.nkstmp",
// "kick.wav.tmp") are theirs: a file, a hard link, a symbolic link or a folder, each
// stays as it was, and the write goes through.
TEST_F(NksFile, TheUsersFilesNamedLikeATemporaryStay) {
    write_bytes(file(), riff_bytes({{"fmt ", fmt_body()}, {"data", "abcd"}}));
    const fs::path shared = dir.path() / "shared.bin";
    write_bytes(shared, "precious bytes");
    fs::create_hard_link(shared, dir.path() / "kick.wav.nkstmp");
    const fs::path pointed = dir.path() / "pointed.bin";
    write_bytes(pointed, "more precious bytes");
    fs::create_symlink(pointed, dir.path() / "kick.wav.tmp");
    fs::create_directory(dir.path() / "kick.wav.nkstmp.d");
    write_bytes(dir.path() / "kick.wav.nkstmp.d" / "keep", "x");
    NksTags tags;
    tags.vendor = "Beside the user's files";
    write_nks(file(), tags);
    EXPECT_EQ(read_nks(file()).vendor, "Beside the user's files");
    EXPECT_EQ(slurp(shared), "precious bytes");
    EXPECT_EQ(fs::hard_link_count(shared), 2u);
    EXPECT_EQ(slurp(pointed), "more precious bytes");
    EXPECT_EQ(fs::read_symlink(dir.path() / "kick.wav.tmp"), pointed);
    EXPECT_EQ(slurp(dir.path() / "kick.wav.nkstmp.d" / "keep"), "x");
    expect_folder_holds({"kick.wav", "shared.bin", "kick.wav.nkstmp", "pointed.bin", "kick.wav.tmp", "kick.wav.nkstmp.d"});
}

TEST(NksSanitize, Fields) {
    const std::pair<std::string, std::string> cases[] = {
        {"Kit 01 & (Live) [B+] Rock'n", "Kit 01 & (Live) [B+] Rock'n"},
        {"a_b-c.d", "a_b-c.d"},
        {"Caf\xC3\xA9 a/b, c", "Caf ab c"},
        {std::string(60, 'x'), std::string(50, 'x')},
        {"tab\tnew\nline", "tabnewline"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_field(in), out) << in;
}

TEST(NksSanitize, Comments) {
    const std::pair<std::string, std::string> cases[] = {
        {"one\ntwo\nthree\nfour\nfive\nsix", "one\ntwo\nthree\nfour"},
        {std::string(50, 'c') + "\nshort", std::string(45, 'c') + "\nshort"},
        {"a & b (c) d/e", "a  b c d/e"},
        {"first\n\nthird\r", "first\n\nthird"},
        {"", ""},
        {"end\n", "end\n"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_comment(in), out) << in;
}

}  // namespace
