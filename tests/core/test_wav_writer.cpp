/*
 * Checks PCM encoding and the streaming WAV writer by comparing what comes out with exact codes,
 * bytes, messages and file counts. Synthetic blocks go through a reader callback into
 * write_wav_stream, and the file it leaves is examined either as raw bytes or by scanning and
 * decoding it again. Encoder tests work purely in memory, while writer tests share a fixture
 * holding a temporary directory, whose entry count shows whether a refused or failed save left
 * something behind. Much of the arithmetic concerns sizes: pad bytes, chunk headers and the 32-bit
 * limit on the RIFF size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/pcm_encode.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "control_texts.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

using namespace pellisar;
using namespace wav_fixture;

namespace {

// The lambda holds a reference to the block, so the block must outlive the reader. Passing a
// temporary directly inside a write_wav_stream call works because the temporary lives until that
// whole expression ends; storing such a reader in a variable first would leave it dangling.
FrameReader reader_of(const Block& block) {
    return [&block](int64_t start, int64_t count) { return Block::copy_of(block.view().sub(start, count)); };
}

Block wav_writer_mono(std::initializer_list<float> values) {
    Block b(1, static_cast<int64_t>(values.size()));
    std::copy(values.begin(), values.end(), b.row(0));
    return b;
}

// A deterministic test signal, a little over full scale at its peaks.
Block wav_writer_sine_block(int channels, int64_t frames) {
    // Each channel has its own frequency and phase, so swapped or duplicated channels would change
    // the result. The 1.05 amplitude makes long enough signals pass full scale and exercise
    // clipping.
    Block b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            b.at(c, f) = static_cast<float>(1.05 * std::sin(0.01 * static_cast<double>(f) * (c + 1) + c));
    return b;
}

// Samples exactly on the lattice of `bits`-bit PCM, as a file of that depth decodes.
Block lattice_block(int channels, int64_t frames, int bits) {
    Block b(channels, frames);
    // floor turns the scaled sine into a whole code, and dividing by the scale puts it back in
    // sample range. Multiplying by scale - 1 keeps codes within plus or minus scale - 1, so no
    // sample needs clipping. At up to 24 bits the codes fit a float's significand exactly.
    const double scale = pcm_scale(bits);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            b.at(c, f) = static_cast<float>(std::floor(std::sin(0.003 * static_cast<double>(f) + c) * (scale - 1)) / scale);
    return b;
}

// The fields run rate, channels, bits, float flag, channel mask, extensible flag. One frame takes
// 2 × 16 / 8 = 4 bytes, which the size arithmetic in later tests relies on.
const WavFormat STEREO16_FORMAT{44100, 2, 16, false, 0, false};

// Puts a bar after each id, so one string comparison checks presence, order and repetition
// together. An empty result means the scan found no extra chunks.
std::string ids_of(const WavScan& scan) {
    std::string out;
    for (const WavChunk& chunk : scan.extra_chunks) out += chunk.id + "|";
    return out;
}

}  // namespace

// googletest builds a fresh fixture object for each test, so files made by one test do not enter
// another's count through _dir.
class WavWriter : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name) const { return _dir.path() / name; }
    // Counts direct entries of the directory, including any temporary file the writer may have
    // left beside its target. The empty braces stand for the end iterator.
    size_t files_in_dir() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(_dir.path()), {}));
    }
    TempDir _dir;
};

TEST(EncodePcm, RoundsHalvesToEvenAndClips) {
    // Joins each byte pair into an unsigned value, then narrows it to int16_t so that codes from
    // 0x8000 up appear as negatives.
    auto codes16 = [](std::initializer_list<float> xs) {
        const Bytes b = encode_pcm(wav_writer_mono(xs), 16, false);
        std::vector<int> out;
        for (size_t i = 0; i < b.size(); i += 2) out.push_back(static_cast<int16_t>(read_u16(b, i)));
        return out;
    };
    // q is one 16-bit step. The ties 0.5, 1.5 and 2.5 steps must give 0, 2 and 2, which rounding
    // away from zero would turn into 1, 2 and 3. Full scale 1.0 would be code 32768, one past the
    // range, so it clips to 32767, while -1.0 fits exactly.
    const float q = 1.0f / 32768.0f;
    EXPECT_EQ(codes16({1.0f, -1.0f, 0.5f * q, 1.5f * q, 2.5f * q, -0.5f * q, -1.5f * q, -2.5f * q, 3.0f, -7.0f}),
              (std::vector<int>{32767, -32768, 0, 2, 2, 0, -2, -2, 32767, -32768}));
    // NaN has no place in the range and must become silence, while infinities clip like any other
    // oversized sample.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(codes16({std::numeric_limits<float>::quiet_NaN(), inf, -inf}), (std::vector<int>{0, 32767, -32768}));

    // 8-bit codes are unsigned with silence at 128. Half a step rounds to 0 and gives 128, one and
    // a half steps round to 2 and give 130, and 1.0 would be 256 and clips to 255.
    EXPECT_EQ(encode_pcm(wav_writer_mono({-1.0f, 0.0f, 1.0f, 0.5f / 128, 1.5f / 128}), 8, false),
              (Bytes{0, 128, 255, 128, 130}));
    // Bytes come out low first: code -1 is FF FF FF, the positive limit 0x7FFFFF is FF FF 7F, and
    // the negative limit 0x800000 is 00 00 80.
    EXPECT_EQ(encode_pcm(wav_writer_mono({-1.0f / 8388608, 1.0f, -1.0f}), 24, false),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}));
    // At 32 bits 1.0 has to clip to 0x7FFFFFFF before the integer conversion would overflow, and
    // half a step again rounds to the even code 0.
    EXPECT_EQ(encode_pcm(wav_writer_mono({1.0f, -1.0f, 0.5f / 2147483648.0f}), 32, false),
              (Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80, 0, 0, 0, 0}));
}

TEST(EncodePcm, FloatKeepsValuesAndInterleavesChannels) {
    Block b(2, 2);
    b.at(0, 0) = 1.5f, b.at(1, 0) = -2.0f, b.at(0, 1) = 0.25f, b.at(1, 1) = 3.0f;
    // Dither is requested here, yet the values must come back exactly, including those beyond full
    // scale. The expected order is frame 0 of both channels, then frame 1.
    const Bytes f32 = encode_pcm(b, 32, true, true);
    EXPECT_EQ(_decode_pcm(f32, 32, true), (std::vector<float>{1.5f, -2.0f, 0.25f, 3.0f}));
    // Two channels × two frames × 8 bytes make 32 bytes. The first eight are copied out with
    // memcpy because the byte buffer need not be aligned for a double.
    const Bytes f64 = encode_pcm(b, 64, true);
    ASSERT_EQ(f64.size(), 32u);
    double first;
    std::memcpy(&first, f64.data(), 8);
    EXPECT_EQ(first, 1.5);
    // Index 1 is channel 1 of frame 0. Its value -2.0 survives as float but clips to -1.0 in PCM.
    EXPECT_EQ(_decode_pcm(encode_pcm(b, 24, false), 24, false)[1], -1.0f);
}

TEST(EncodePcm, RefusesWidthsItCannotWrite) {
    const Block b = wav_writer_mono({0.0f});
    // Returns an empty string when nothing is thrown, so a width that is wrongly accepted fails
    // the comparison. Exceptions other than WavError pass through and fail the test.
    auto message = [&](int bits, bool is_float) {
        try {
            encode_pcm(b, bits, is_float);
        } catch (const WavError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The valid widths depend on the encoding: 16 is refused as float though it is valid PCM, and
    // 64 is refused as PCM though it is valid float.
    EXPECT_EQ(message(16, true), "Unsupported float bit depth for writing: 16");
    EXPECT_EQ(message(20, false), "Unsupported PCM bit depth for writing: 20");
    EXPECT_EQ(message(64, false), "Unsupported PCM bit depth for writing: 64");
}

TEST(EncodePcm, DitherMovesCodesByAtMostOneAndLeavesLatticeSamples) {
    const Block signal = wav_writer_sine_block(2, 20000);
    // A fixed seed makes the run repeatable. The generator is shared by the three depths, so each
    // continues where the previous one stopped.
    DitherRng rng(3);
    for (int bits : {8, 16, 24}) {
        SCOPED_TRACE(bits);
        const auto plain = _decode_pcm(encode_pcm(signal, bits, false), bits, false);
        const auto dithered = _decode_pcm(encode_pcm(signal, bits, false, true, &rng), bits, false);
        ASSERT_EQ(plain.size(), dithered.size());
        int64_t moved = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            // Multiplying the difference of decoded samples by the scale turns it back into code
            // steps, so one limit serves all three depths.
            const double codes = std::abs(double(plain[i]) - double(dithered[i])) * pcm_scale(bits);
            ASSERT_LE(codes, 1.0);
            moved += codes > 0;
        }
        // The upper limit alone would also pass if dither did nothing. With 40000 samples, more
        // than 8000 must have changed code.
        EXPECT_GT(moved, static_cast<int64_t>(plain.size() / 5));

        // Audio already on the target lattice is never touched by dither.
        const Block exact = lattice_block(2, 5000, bits);
        EXPECT_EQ(encode_pcm(exact, bits, false, true, &rng), encode_pcm(exact, bits, false));
    }
    // 32-bit PCM and float output are never dithered.
    EXPECT_EQ(encode_pcm(signal, 32, false, true, &rng), encode_pcm(signal, 32, false));
    EXPECT_EQ(encode_pcm(signal, 32, true, true, &rng), encode_pcm(signal, 32, true));
    // Without a generator of its own, dither still happens.
    EXPECT_NE(encode_pcm(signal, 16, false, true), encode_pcm(signal, 16, false));
}

TEST(DescribeFormat, ReadsRateDepthAndLayout) {
    // Mono and stereo are named, other channel counts are given as a number, and only float
    // formats have their encoding spelled out.
    EXPECT_EQ(describe_format({48000, 2, 24, false, 0, false}), "48000 Hz \u00B7 24-bit \u00B7 Stereo");
    EXPECT_EQ(describe_format({44100, 1, 32, true, 0, false}), "44100 Hz \u00B7 32-bit float \u00B7 Mono");
    EXPECT_EQ(describe_format({96000, 6, 16, false, 0, true}), "96000 Hz \u00B7 16-bit \u00B7 6 ch");
}

TEST_F(WavWriter, HeaderLayoutsOfTheThreeFmtForms) {
    // header is the number of bytes before the audio: 12 for RIFF and WAVE, 8 plus fmt_size for
    // fmt, 12 for a fact chunk if present, and 8 for the data header. Plain PCM gives 12 + 24 + 8
    // = 44, float 12 + 26 + 12 + 8 = 58, and extensible 12 + 48 + 8 = 68.
    struct Case {
        const char* what;
        WavFormat fmt;
        size_t header, fmt_size;
        bool fact;
    };
    const Case cases[] = {
        {"16-bit stereo PCM", STEREO16_FORMAT, 44, 16, false},
        {"32-bit float stereo", {44100, 2, 32, true, 0, false}, 58, 18, true},
        {"24-bit four channels", {44100, 4, 24, false, 0, false}, 68, 40, false},
        {"extensible stereo source", {48000, 2, 16, false, 0x3, true}, 68, 40, false},
        {"64-bit float mono", {8000, 1, 64, true, 0, false}, 58, 18, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Block audio = wav_writer_sine_block(c.fmt.channels, 7);
        const auto path = file("layout.wav");
        write_wav_stream(path, reader_of(audio), 7, c.fmt);
        const Bytes bytes = read_file(path);
        // Each case gives an even byte count, for example 7 × 12 = 84 for four 24-bit channels, so
        // no pad byte enters the expected file size.
        const size_t data_bytes = 7 * static_cast<size_t>(c.fmt.channels * c.fmt.bit_depth / 8);
        ASSERT_EQ(bytes.size(), c.header + data_bytes);
        // The RIFF size leaves out its own field and the four-byte tag before it, hence 8 less
        // than the file.
        EXPECT_EQ(read_u32(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(read_u32(bytes, 16), c.fmt_size);
        EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(c.header) - 8, bytes.begin() + static_cast<long>(c.header) - 4), "data");
        EXPECT_EQ(read_u32(bytes, c.header - 4), data_bytes);
        const WavScan scan = scan_wav(path);
        // More than two channels force the extensible form even when the source format did not ask
        // for it, so the four-channel case reads back with that flag set.
        EXPECT_EQ(scan.fmt, (WavFormat{c.fmt.sample_rate, c.fmt.channels, c.fmt.bit_depth, c.fmt.is_float,
                                       c.fmt.channel_mask, c.fmt.extensible || c.fmt.channels > 2}));
        EXPECT_EQ(scan.frames, 7);
        if (c.fact) {
            ASSERT_EQ(ids_of(scan), "fact|");
            // The fact payload starts with the number of frames, not of samples across channels: 7
            // for the stereo case too.
            EXPECT_EQ(read_u32(scan.extra_chunks[0].bytes, 0), 7u);
        } else {
            EXPECT_EQ(ids_of(scan), "");
        }
    }
}

TEST_F(WavWriter, OddDataGetsAPadByteThatTheRiffSizeCounts) {
    const auto path = file("odd.wav");
    write_wav_stream(path, reader_of(wav_writer_mono({-1.0f, 0.0f, 1.0f})), 3, {22050, 1, 8, false, 0, false});
    const Bytes bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 44u + 4);
    EXPECT_EQ(read_u32(bytes, 40), 3u);
    // Three audio bytes and one pad byte make a 48-byte file. The data size says 3, without the
    // pad, but the RIFF size is 48 - 8 = 40 and includes it.
    EXPECT_EQ(read_u32(bytes, 4), 40u);
    EXPECT_EQ((Bytes(bytes.begin() + 44, bytes.end())), (Bytes{0, 128, 255, 0}));
}

TEST_F(WavWriter, ZeroFramesGiveAValidEmptyFile) {
    const auto path = file("empty.wav");
    // With zero frames there is nothing to read, so a null reader is accepted.
    write_wav_stream(path, nullptr, 0, STEREO16_FORMAT);
    EXPECT_EQ(read_file(path).size(), 44u);
    const WavData data = read_wav(path);
    EXPECT_EQ(data.samples.channels(), 2);
    EXPECT_EQ(data.samples.frames(), 0);
}

TEST_F(WavWriter, ConvertsChannelsWidthAndEncodingOnRequest) {
    const Block audio = wav_writer_sine_block(1, 100);
    WriteOptions options;
    // The options override the depth and encoding of the format passed in, while rate and channel
    // count still come from that format.
    options.bits = 32;
    options.is_float = true;
    write_wav_stream(file("f.wav"), reader_of(audio), 100, {44100, 1, 16, false, 0, false}, options);
    const WavData back = read_wav(file("f.wav"));
    EXPECT_EQ(back.fmt, (WavFormat{44100, 1, 32, true, 0, false}));
    // memcmp compares the bits themselves, so even a change that compares equal as float, such as
    // the sign of zero, would fail.
    EXPECT_EQ(std::memcmp(back.samples.row(0), audio.row(0), 100 * sizeof(float)), 0);
}

TEST_F(WavWriter, UneditedPcmSavesBackBitForBitEvenWithDither) {
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const WavFormat fmt{44100, 2, bits, false, 0, false};
        const auto first = file("first.wav"), second = file("second.wav");
        WriteOptions options;
        // 3000 frames in steps of 777 take three full steps and a last one of 669, so joins
        // between steps are covered as well.
        options.chunk_frames = 777;  // several steps
        write_wav_stream(first, reader_of(wav_writer_sine_block(2, 3000)), 3000, fmt, options);
        const WavData data = read_wav(first);
        // Dither is on for the second save only. Decoded samples lie on the lattice of their own
        // depth, so it has nothing to move. A clipped 32-bit peak decodes to 1.0, since a float
        // cannot hold 2147483647 / 2147483648, and clips to the same code again.
        options.dither = true;
        write_wav_stream(second, reader_of(data.samples), data.samples.frames(), data.fmt, options);
        EXPECT_EQ(read_file(first), read_file(second));
    }
}

TEST_F(WavWriter, LoopsAndRootNoteDecideTheSmplChunk) {
    // The source chunk holds root note 65 and one loop. Both differ from the values the cases ask
    // for, so the scan shows whether a carried or a fresh chunk was written.
    const Bytes source_smpl = smpl_payload(65, {{10, 20}});
    const std::vector<WavChunk> carried = {WavChunk("smpl", source_smpl)};
    const Block audio = wav_writer_sine_block(2, 300);
    struct Case {
        const char* what;
        // No value and an empty list mean different things here: no value leaves the carried smpl
        // chunk alone, while an empty list removes its loops.
        std::optional<std::vector<SmplLoop>> loops;
        std::optional<int64_t> root;
        bool smpl_written;
        std::vector<SmplLoop> expect_loops;
        std::optional<int64_t> expect_root;
    };
    // With loops absent, the requested root note 70 is ignored and 65 comes back from the carried
    // chunk. A fresh chunk without a requested note reads back as 60.
    const Case cases[] = {
        {"absent: the source chunk is carried", std::nullopt, 70, true, {{10, 20}}, 65},
        {"empty: dropped", std::vector<SmplLoop>{}, std::nullopt, false, {}, std::nullopt},
        {"empty with a root note: a fresh smpl keeps the note", std::vector<SmplLoop>{}, 72, true, {}, 72},
        {"one loop", std::vector<SmplLoop>{{100, 199}}, std::nullopt, true, {{100, 199}}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteOptions options;
        options.extra_chunks = carried;
        options.loops = c.loops;
        options.root_note = c.root;
        const auto path = file("loops.wav");
        write_wav_stream(path, reader_of(audio), 300, STEREO16_FORMAT, options);
        const WavScan scan = scan_wav(path);
        EXPECT_EQ(ids_of(scan), c.smpl_written ? "smpl|" : "");
        EXPECT_EQ(scan.loops, c.expect_loops);
        EXPECT_EQ(scan.root_note, c.expect_root);
        if (!c.loops) {
            // A carried chunk must be copied byte for byte, not parsed and built again, or fields
            // the scan does not report could be lost.
            EXPECT_EQ(scan.extra_chunks[0].bytes, source_smpl);
        }
    }
    WriteOptions one;
    one.loops = std::vector<SmplLoop>{{100, 199}};
    write_wav_stream(file("one.wav"), reader_of(audio), 300, STEREO16_FORMAT, one);
    // Nothing is carried here, so the chunk comes from the loop alone: 36 fixed bytes plus 24 for
    // one loop.
    EXPECT_EQ(scan_wav(file("one.wav")).extra_chunks[0].size(), 60);
}

TEST_F(WavWriter, CarriedChunksKeepOrderAndPaddingAndNeverRepeatFmtFactOrData) {
    WriteOptions options;
    // The three-byte chunk needs a pad byte, without which the chunks after it would be found at
    // the wrong offset. The carried fmt, fact and data chunks would clash with the writer's own
    // and must be dropped.
    options.extra_chunks = {WavChunk("odd ", {1, 2, 3}), WavChunk("fmt ", Bytes(16, 0)), WavChunk("fact", {9, 0, 0, 0}),
                            WavChunk("data", {1, 2}), WavChunk("LIST", list_payload("INFO", {{"INAM", text_body("x")}}))};
    for (const WavChunk& c : build_cue_chunks({{5, "five"}, {9, ""}})) options.extra_chunks.push_back(c);
    // Float output makes the writer add its own fact chunk, so a carried one that slipped through
    // would show up as a second.
    options.bits = 32;
    options.is_float = true;
    const auto path = file("carried.wav");
    write_wav_stream(path, reader_of(wav_writer_sine_block(2, 10)), 10, STEREO16_FORMAT, options);
    const WavScan scan = scan_wav(path);
    EXPECT_EQ(ids_of(scan), "fact|odd |LIST|cue |LIST|");
    EXPECT_EQ(read_u32(scan.extra_chunks[0].bytes, 0), 10u);  // our own fact, not the carried one
    EXPECT_EQ(scan.extra_chunks[1].bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(scan.info, (std::vector<InfoField>{{"INAM", "x"}}));
    // Cue points come back numbered from 1 in the order given, and a cue with an empty label is
    // kept.
    EXPECT_EQ(scan.cues, (std::vector<CuePoint>{{1, 5, "five"}, {2, 9, ""}}));
    EXPECT_EQ(scan.frames, 10);
    // The data chunk must come last, after all carried chunks. Its 10 × 8 = 80 bytes are even, so
    // the file ends exactly where the audio does.
    EXPECT_EQ(scan.data_offset + scan.data_size, static_cast<int64_t>(std::filesystem::file_size(path)));
}

TEST_F(WavWriter, ReportsProgressAfterEveryStep) {
    std::vector<std::pair<int64_t, int64_t>> calls;
    WriteOptions options;
    options.chunk_frames = 400;
    options.progress = [&](int64_t done, int64_t total) { calls.emplace_back(done, total); };
    std::vector<std::pair<int64_t, int64_t>> asked;
    const Block audio = wav_writer_sine_block(2, 1000);
    write_wav_stream(file("p.wav"), [&](int64_t s, int64_t n) {
        asked.emplace_back(s, n);
        return Block::copy_of(audio.view().sub(s, n));
    }, 1000, STEREO16_FORMAT, options);
    // The first number is the running total after a step, so the short last step of 200 frames
    // reports 1000 and not 1200. The reader is asked for consecutive ranges trimmed to what
    // remains.
    EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{400, 1000}, {800, 1000}, {1000, 1000}}));
    EXPECT_EQ(asked, (std::vector<std::pair<int64_t, int64_t>>{{0, 400}, {400, 400}, {800, 200}}));
}

TEST_F(WavWriter, FailuresLeaveTheTargetUntouchedAndNoTemporaryFile) {
    const auto path = file("target.wav");
    // A valid file already stands at the target, so each failing save would be an overwrite.
    RiffImage().save(path);
    const Bytes before = read_file(path);
    const Block audio = wav_writer_sine_block(2, 1000);
    struct Cancel : std::runtime_error {
        Cancel() : std::runtime_error("Save") {}
    };
    struct Case {
        const char* what;
        FrameReader read;
        std::function<void(int64_t, int64_t)> progress;
        std::string message;
    };
    // Steps are 250 frames long. The cancel comes after the second step, when audio has already
    // been written, while the other cases fail on the first read. Errors thrown by the callbacks
    // must arrive with their own text, and a block that differs in channels or in length is
    // refused with both shapes named.
    const Case cases[] = {
        {"cancelled from progress", reader_of(audio), [](int64_t done, int64_t) { if (done >= 500) throw Cancel(); }, "Save"},
        {"read function fails", [](int64_t, int64_t) -> Block { throw std::runtime_error("disk gone"); }, nullptr,
         "disk gone"},
        {"block of the wrong shape", [](int64_t, int64_t n) { return Block::zeros(1, n); }, nullptr,
         "target.wav cannot be saved: the audio source gave 1 channels × 250 frames where 2 × 250 were expected"},
        {"block too short", [](int64_t, int64_t n) { return Block::zeros(2, n - 1); }, nullptr,
         "target.wav cannot be saved: the audio source gave 2 channels × 249 frames where 2 × 250 were expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteOptions options;
        options.chunk_frames = 250;
        options.progress = c.progress;
        try {
            write_wav_stream(path, c.read, 1000, STEREO16_FORMAT, options);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The old bytes must survive each failure, and the one remaining directory entry is the
        // target itself. The same target serves all cases, so damage from one would also show in
        // the next.
        EXPECT_EQ(read_file(path), before);
        EXPECT_EQ(files_in_dir(), 1u);
    }
}

TEST_F(WavWriter, SizesBeyond32BitsFailBeforeAnyFileExists) {
    const auto path = file("huge.wav");
    bool read_called = false;
    // Records the call instead of throwing, so one check at the end covers all the refusals above
    // it.
    const FrameReader never = [&](int64_t, int64_t n) {
        read_called = true;
        return Block::zeros(2, n);
    };
    auto message = [&](int64_t frames, const WriteOptions& options) {
        try {
            write_wav_stream(path, never, frames, STEREO16_FORMAT, options);
        } catch (const WavError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // 2^30 frames of 4 bytes are 2^32 bytes, one more than a 32-bit size can hold.
    EXPECT_EQ(message(int64_t{1} << 30, {}), "huge.wav cannot be saved: WAV files hold at most 4 GiB of audio");
    // Data that fits, but not with the header around it.
    WriteOptions with_chunk;
    with_chunk.extra_chunks = {WavChunk("junk", Bytes(100, 0))};
    // One frame fewer gives 2^32 - 4 bytes of audio, which fits its own size field, but the
    // headers and the carried chunk push the RIFF size over.
    EXPECT_EQ(message((int64_t{1} << 30) - 1, with_chunk), "huge.wav cannot be saved: the WAV file would exceed 4 GiB");
    WriteOptions bad_loop;
    // Loop positions are stored in 32 bits, so an end at 2^32 is refused, not wrapped round to 0.
    bad_loop.loops = std::vector<SmplLoop>{{0, int64_t{1} << 32}};
    EXPECT_EQ(message(10, bad_loop), "A loop from frame 0 to 4294967296 does not fit a WAV file");
    WriteOptions bad_id;
    bad_id.extra_chunks = {WavChunk("toolong", {})};
    EXPECT_EQ(message(10, bad_id), "huge.wav cannot be saved: a chunk identifier must be 4 bytes, not \"toolong\"");
    WriteOptions bad_width;
    // The bad width gives the same message as the encoder, but before audio is requested or a file
    // is created.
    bad_width.bits = 12;
    EXPECT_EQ(message(10, bad_width), "Unsupported PCM bit depth for writing: 12");
    EXPECT_FALSE(read_called);
    EXPECT_EQ(files_in_dir(), 0u);
}

// Zeros of any length, read from nowhere: a chunk carried by reference that no test
// has the disk space to hold.
class SizeBoundZeros final : public ByteSource {
public:
    explicit SizeBoundZeros(int64_t size) : _size(size) {}
    int64_t size() const override { return _size; }
    // Ignores the offset and fills whatever length is asked for, so a source of several gigabytes
    // needs no memory of its own.
    void read_at(int64_t, void* dst, size_t n) const override { std::memset(dst, 0, n); }

private:
    int64_t _size;
};

// options is a function that builds the settings when the loop reaches its case, and over is the
// verdict that the size check and the writer must both agree with.
struct SizeBoundCase {
    const char* name;
    int64_t frames;
    WavFormat fmt;
    std::function<WriteOptions()> options;
    WavSizeOverflow over;
};

// An odd byte count is kept as the chunk's size, and the writer adds a pad byte: 359 takes up 360
// in the file.
WriteOptions size_bound_chunk(int64_t bytes) {
    WriteOptions o;
    o.extra_chunks = {WavChunk("junk", Bytes(static_cast<size_t>(bytes), 0))};
    return o;
}

// The bound at open and the writer's refusal are one computation: wav_size_overflow
// says, for every case around the bound, what the writer then does. 16-bit stereo of
// F frames with a carried chunk of k bytes has a RIFF size of 44 + k (+ its pad byte)
// + 4F. Past the bound the writer refuses before any file exists; within it, it gets
// as far as reading the audio, where the test stops it.
TEST_F(WavWriter, TheSizeBoundIsTheOneTheWriterRefusesPast) {
    constexpr int64_t MOST_FRAMES = 1'073'741'823;  // (2^32 - 1) / 4
    // The room left for everything but audio is 404 - 1 = 403 bytes. A 358-byte chunk gives 44 +
    // 358 = 402 and fits; 359 bytes pad to 360, which gives 404 and makes the RIFF size exactly
    // 2^32.
    constexpr int64_t F = MOST_FRAMES - 100;        // 4F = 2^32 - 404
    // At 8 bytes per frame, 536870905 frames give 4294967240 bytes, and the other 50 make
    // 4294967290, just within 4294967295. One frame more gives 4294967298.
    const WavFormat float_stereo{44100, 2, 32, true, 0, false};
    // At 18 bytes per frame, 238609290 frames plus 60 bytes give 4294967280. One frame more gives
    // 4294967298 and is over.
    const WavFormat five_one{48000, 6, 24, false, 0x3F, true};
    const std::vector<SizeBoundCase> cases = {
        {"no chunks, the most frames", MOST_FRAMES, STEREO16_FORMAT, [] { return WriteOptions{}; },
         WavSizeOverflow::file},
        {"no chunks, one frame more", MOST_FRAMES + 1, STEREO16_FORMAT, [] { return WriteOptions{}; },
         WavSizeOverflow::audio},
        {"a chunk that just fits", F, STEREO16_FORMAT, [] { return size_bound_chunk(358); }, WavSizeOverflow::none},
        {"its pad byte tips it over", F, STEREO16_FORMAT, [] { return size_bound_chunk(359); }, WavSizeOverflow::file},
        {"two bytes more", F, STEREO16_FORMAT, [] { return size_bound_chunk(360); }, WavSizeOverflow::file},
        {"a gigabyte carried by reference", F, STEREO16_FORMAT,
         [] {
             // The size must be counted from the reference itself, since the payload is not held
             // in the chunk.
             WriteOptions o;
             o.extra_chunks = {WavChunk::by_reference("junk", {std::make_shared<SizeBoundZeros>(int64_t{1} << 30), 0,
                                                               int64_t{1} << 30})};
             return o;
         },
         WavSizeOverflow::file},
        {"a fresh smpl of one loop", F, STEREO16_FORMAT,
         [] {
             WriteOptions o = size_bound_chunk(290);
             o.loops = std::vector<SmplLoop>{{0, 99}};  // 8 + 60 more bytes: 44 + 290 + 68 = 402
             return o;
         },
         WavSizeOverflow::none},
        {"a fresh smpl of two loops", F, STEREO16_FORMAT,
         [] {
             WriteOptions o = size_bound_chunk(290);
             // The second loop adds 24 bytes: 44 + 290 + 92 = 426, over the 403 available.
             o.loops = std::vector<SmplLoop>{{0, 99}, {100, 199}};
             return o;
         },
         WavSizeOverflow::file},
        {"a carried smpl dropped for fresh loops", F, STEREO16_FORMAT,
         [] {
             WriteOptions o = size_bound_chunk(290);
             // If this chunk were still counted, its 8 + 36 bytes would raise 402 to 446 and tip
             // the file over. The expected verdict therefore shows that it is left out of the sum
             // as well as out of the file.
             o.extra_chunks.push_back(WavChunk("smpl", Bytes(36, 0)));
             o.loops = std::vector<SmplLoop>{{0, 99}};
             return o;
         },
         WavSizeOverflow::none},
        // An 18-byte fmt and a fact chunk: 4 + 26 + 12 + 8 + 8 × frames.
        {"float with its fact chunk", 536'870'905, float_stereo, [] { return WriteOptions{}; }, WavSizeOverflow::none},
        {"float, one frame more", 536'870'906, float_stereo, [] { return WriteOptions{}; }, WavSizeOverflow::file},
        // A 40-byte extensible fmt: 4 + 48 + 8 + 18 × frames.
        {"extensible 5.1", 238'609'290, five_one, [] { return WriteOptions{}; }, WavSizeOverflow::none},
        {"extensible 5.1, one frame more", 238'609'291, five_one, [] { return WriteOptions{}; }, WavSizeOverflow::file},
    };
    // It is unrelated to WavError, so stopping at the first read cannot be mistaken for a refusal.
    struct AudioReached {};
    const FrameReader stop = [](int64_t, int64_t) -> Block { throw AudioReached{}; };
    const auto path = file("bound.wav");
    for (const SizeBoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built once and used for both the prediction and the write, so the two judge the same
        // input.
        const WriteOptions options = c.options();
        EXPECT_EQ(wav_size_overflow(c.frames, c.fmt, options), c.over);
        std::string refusal;
        bool reached = false;
        try {
            write_wav_stream(path, stop, c.frames, c.fmt, options);
        } catch (const WavError& e) {
            refusal = e.what();
        } catch (const AudioReached&) {
            reached = true;
        }
        switch (c.over) {
            case WavSizeOverflow::none:
                // If the writer refused after all, its message is printed with the failure.
                EXPECT_TRUE(reached) << refusal;
                break;
            case WavSizeOverflow::audio:
                EXPECT_EQ(refusal, "bound.wav cannot be saved: WAV files hold at most 4 GiB of audio");
                break;
            case WavSizeOverflow::file:
                EXPECT_EQ(refusal, "bound.wav cannot be saved: the WAV file would exceed 4 GiB");
                break;
        }
        // This holds for the accepted cases too: being stopped in the middle of the audio must
        // also clean up the temporary file.
        EXPECT_EQ(files_in_dir(), 0u);
    }
}

// The writer's temporary file has a name of its own: a user's file named like the
// target with ".tmp" appended is nobody's temporary and stays.
// A carried chunk's id is four bytes of the source file, and an id handed to the writer
// can be anything: the refusals that quote one show its control characters escaped.
TEST_F(WavWriter, RefusalsQuotingAChunkIdShowItsControlCharactersEscaped) {
    const auto path = file("huge.wav");
    // A read would throw something message does not catch, so it would fail the test at once.
    const FrameReader never = [](int64_t, int64_t) -> Block { throw std::logic_error("audio read"); };
    auto message = [&](const WavChunk& chunk) {
        WriteOptions options;
        options.extra_chunks = {chunk};
        try {
            write_wav_stream(path, never, 10, STEREO16_FORMAT, options);
        } catch (const WavError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // One more than the largest value a 32-bit chunk size can hold.
    constexpr int64_t FOUR_GIB = int64_t{1} << 32;
    for (const ControlText& c : control_chunk_ids()) {
        // These ids have to pass the four-byte check first, or the identifier message would appear
        // instead of the size message. text holds the raw characters and shown the escaped form
        // expected in the error.
        const WavChunk huge = WavChunk::by_reference(c.text, {std::make_shared<SizeBoundZeros>(FOUR_GIB), 0, FOUR_GIB});
        EXPECT_EQ(message(huge), "huge.wav cannot be saved: its \"" + c.shown + "\" chunk is larger than 4 GiB") << c.kind;
    }
    for (const ControlText& c : control_texts()) {
        EXPECT_EQ(message(WavChunk(c.text, {})),
                  "huge.wav cannot be saved: a chunk identifier must be 4 bytes, not \"" + c.shown + "\"")
            << c.kind;
    }
    EXPECT_EQ(files_in_dir(), 0u);
}

TEST_F(WavWriter, AUsersFileNamedLikeATemporaryFileStays) {
    const auto path = file("s.wav");
    RiffImage().save(file("s.wav.tmp"));
    const auto users = read_file(file("s.wav.tmp"));
    write_wav_stream(path, reader_of(wav_writer_sine_block(2, 4)), 4, STEREO16_FORMAT);
    EXPECT_EQ(scan_wav(path).frames, 4);
    EXPECT_EQ(read_file(file("s.wav.tmp")), users);
    // The user's file and the new target make two entries, so the writer's own temporary file is
    // gone.
    EXPECT_EQ(files_in_dir(), 2u);
}

TEST_F(WavWriter, SavingOverTheSourceCopiesReferencedChunksAndRawData) {
    // A chunk too large to hold in memory, then the audio.
    Bytes big(static_cast<size_t>(WAV_CHUNK_MEMORY_CAP + 3), 0);
    // Marks scattered through the zeros change from place to place, so a copy that shifted,
    // skipped or repeated a stretch would differ from the original.
    for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<uint8_t>(i);
    Bytes audio(4000);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i * 31);
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 2, 44100, 16)).chunk("junk", big).chunk("data", audio);
    const auto path = wav.save(file("self.wav"));

    const WavScan scan = scan_wav(path);
    // The size is above the memory cap, so the scan must give a reference into the file and not
    // the bytes. The rest of the test depends on that, hence the assertion that stops it.
    ASSERT_TRUE(scan.extra_chunks[0].ref);
    WriteOptions options;
    options.extra_chunks = scan.extra_chunks;
    // Both this range and the large chunk point into the very file being replaced. The original
    // must therefore stay readable until everything has been copied out of it.
    options.raw_data = ByteRange{scan.source, scan.data_offset, scan.data_size};
    options.chunk_frames = 300;
    int steps = 0;
    options.progress = [&](int64_t, int64_t) { ++steps; };
    // The reader may be null because raw_data supplies the audio. Its 4000 bytes are 1000 frames,
    // so steps of 300 give 300, 300, 300 and 100, four in all.
    write_wav_stream(path, nullptr, scan.frames, scan.fmt, options);
    EXPECT_EQ(steps, 4);
    // Same layout as written by hand: past the RIFF size (which the image leaves
    // 0), the file is byte for byte the original.
    const Bytes saved = read_file(path);
    ASSERT_EQ(saved.size(), wav.bytes().size());
    EXPECT_EQ(read_u32(saved, 4), saved.size() - 8);
    EXPECT_TRUE(std::equal(saved.begin() + 8, saved.end(), wav.bytes().begin() + 8));

    WriteOptions wrong = options;
    // The raw range must match the frame count exactly: 3999 bytes are not 1000 frames of 4. This
    // is reported as an invalid argument and not as a WavError.
    wrong.raw_data->size -= 1;
    EXPECT_THROW(write_wav_stream(path, nullptr, scan.frames, scan.fmt, wrong), std::invalid_argument);
}

TEST_F(WavWriter, ReferencedChunksOfAnySourceAreCopiedInPlace) {
    const Bytes image = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    const auto source = std::make_shared<MemorySource>(image);
    WriteOptions options;
    // The reference covers 5 bytes from offset 1, which are b to f. It stands between two chunks
    // held in memory, and both it and the first have odd sizes, so order and padding are tested
    // across both kinds.
    options.extra_chunks = {WavChunk("one ", {1}), WavChunk::by_reference("ref ", {source, 1, 5}), WavChunk("two ", {2, 2})};
    const auto path = file("ref.wav");
    write_wav_stream(path, reader_of(wav_writer_sine_block(2, 3)), 3, STEREO16_FORMAT, options);
    const WavScan scan = scan_wav(path);
    EXPECT_EQ(ids_of(scan), "one |ref |two |");
    // The written chunk is small, so the scan loads its bytes even though it was handed over as a
    // reference.
    EXPECT_EQ(scan.extra_chunks[1].bytes, (Bytes{'b', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(scan.extra_chunks[2].bytes, (Bytes{2, 2}));
    EXPECT_EQ(scan.frames, 3);

    // A reference past its source's end fails the write and leaves nothing.
    options.extra_chunks = {WavChunk::by_reference("ref ", {source, 4, 10})};
    // The range asks for 10 bytes from offset 4 of a 7-byte source, where only 3 remain.
    EXPECT_THROW(write_wav_stream(file("bad.wav"), reader_of(wav_writer_sine_block(2, 3)), 3, STEREO16_FORMAT, options),
                 std::runtime_error);
    EXPECT_EQ(files_in_dir(), 1u);  // ref.wav alone
}
