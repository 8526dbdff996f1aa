// Our codec against two independent ones: files written by sox and libsndfile are
// decoded by us and by libsndfile and compared sample for sample; files we write
// are read back by libsndfile (samples, loops, cue points) and checked by sox.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "helpers_dsp/wav_codec/wav_reader.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"
#include "sndfile_reader.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

using namespace pellisar;
using sndfile_reader::SndFile;
using sndfile_reader::sndfile_read;

namespace {

// Runs `command`, returning its exit status and everything it printed (read here, so
// that no output is sent to a system path).
std::pair<int, std::string> run(const std::string& command) {
    std::string out;
    // Joins stderr to stdout so that warnings and error messages land in the returned text, where
    // the tests search for them.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, out};
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // The pipe is read to its end before it is closed, so the child never stalls on a full pipe.
    // pclose gives a wait status, not the bare exit code, so callers compare it only with zero.
    return {::pclose(pipe), out};
}

// When the program is missing the shell itself ends with a non-zero status, so no separate lookup
// is needed.
bool have_sox() { return run("sox --version").first == 0; }

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Number of samples that differ; 0 when the blocks are equal.
int64_t differences(const Block& a, const Block& b) {
    // A difference in shape gives −1, which fails both a check for equality with 0 and a check for
    // more than 0.
    if (a.channels() != b.channels() || a.frames() != b.frames()) return -1;
    int64_t n = 0;
    // Exact comparison without tolerance: a decoder that scales or rounds differently in the last
    // bit is counted.
    for (size_t i = 0; i < a.size(); ++i) n += a.data()[i] != b.data()[i];
    return n;
}

// Each channel has its own frequency and phase, so swapped or wrongly interleaved channels show up
// as differences. The peak of 0.9 stays clear of full scale.
Block test_signal(int channels, int64_t frames) {
    Block b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            b.at(c, f) = static_cast<float>(0.9 * std::sin(2 * M_PI * (220.0 * (c + 1)) * f / 44100.0 + 0.3 * c));
    return b;
}

}  // namespace

class WavCrossCheck : public ::testing::Test {
protected:
    // Cases within a test reuse one file name, so each case overwrites the file of the one before.
    // GoogleTest builds a new fixture, with its own TempDir, for each test.
    std::filesystem::path file(const std::string& name) const { return _dir.path() / name; }
    TempDir _dir;
};

TEST_F(WavCrossCheck, FilesWrittenBySoxDecodeAsLibsndfileDecodesThem) {
    if (!have_sox()) GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* encoding;
        int bits, channels;
        bool is_float, extensible;
    };
    // sox writes the extensible fmt chunk for PCM wider than 16 bits or with more
    // than two channels, never for float.
    const Case cases[] = {
        {"unsigned-integer", 8, 1, false, false},  {"signed-integer", 16, 2, false, false},
        {"signed-integer", 24, 2, false, true},    {"signed-integer", 32, 1, false, true},
        {"floating-point", 32, 2, true, false},    {"floating-point", 64, 1, true, false},
        {"signed-integer", 16, 4, false, true},    {"floating-point", 32, 3, true, false},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.encoding) + " " + std::to_string(c.bits) + "-bit, " +
                                  std::to_string(c.channels) + " ch";
        SCOPED_TRACE(label);
        const auto path = file("sox.wav");
        // The null input with synth makes sox generate the tone itself; 0.05 s at 44100 Hz is the
        // 2205 frames expected below.
        const auto [status, output] = run("sox -n -r 44100 -c " + std::to_string(c.channels) + " -b " +
                                          std::to_string(c.bits) + " -e " + c.encoding + " " + quoted(path) +
                                          " synth 0.05 sine 440 gain -1");
        // Stops here if sox failed, since the path might otherwise hold the previous case's file,
        // and shows what sox printed.
        ASSERT_EQ(status, 0) << output;
        const WavData ours = read_wav(path);
        EXPECT_EQ(ours.fmt.bit_depth, c.bits);
        EXPECT_EQ(ours.fmt.channels, c.channels);
        EXPECT_EQ(ours.fmt.is_float, c.is_float);
        EXPECT_EQ(ours.fmt.extensible, c.extensible);
        EXPECT_EQ(ours.samples.frames(), 2205);
        EXPECT_EQ(differences(ours.samples, sndfile_read(path)), 0);
    }
}

TEST_F(WavCrossCheck, FilesWrittenByLibsndfileDecodeAsLibsndfileDecodesThem) {
    struct Case {
        int format, channels, bits;
        bool is_float, extensible;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 8, false, false},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 16, false, false},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 24, false, false},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 32, false, false},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 32, true, false},
        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 64, true, false},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 24, false, true},
        {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 6, 32, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto path = file("sndfile.wav");
        const Block signal = test_signal(c.channels, 3001);
        {
            // The inner scope ends the writer's life before the file is read, so its header and
            // buffered samples are complete by then.
            SF_INFO info{};
            info.samplerate = 48000;
            info.channels = c.channels;
            info.format = c.format;
            SndFile sf(path, SFM_WRITE, info);
            ASSERT_NE(sf.file, nullptr) << sf_strerror(nullptr);
            // libsndfile takes interleaved samples while Block is addressed by channel and frame:
            // frame 2 of channel 1 in stereo goes to index 2 × 2 + 1 = 5.
            std::vector<float> inter(signal.size());
            for (int64_t f = 0; f < signal.frames(); ++f)
                for (int ch = 0; ch < c.channels; ++ch) inter[static_cast<size_t>(f * c.channels + ch)] = signal.at(ch, f);
            // The writef form counts frames, not single samples, both in its argument and in its
            // result.
            ASSERT_EQ(sf_writef_float(sf.file, inter.data(), signal.frames()), signal.frames());
        }
        const WavData ours = read_wav(path);
        EXPECT_EQ(ours.fmt.sample_rate, 48000);
        EXPECT_EQ(ours.fmt.bit_depth, c.bits);
        EXPECT_EQ(ours.fmt.is_float, c.is_float);
        EXPECT_EQ(ours.fmt.extensible, c.extensible);
        EXPECT_EQ(ours.samples.frames(), 3001);
        EXPECT_EQ(differences(ours.samples, sndfile_read(path)), 0);
    }
}

TEST_F(WavCrossCheck, FilesWeWriteReadBackInLibsndfileAndSox) {
    // Asked once, before the loop. Without sox only the last part of each case is left out; the
    // libsndfile checks still run.
    const bool sox = have_sox();
    struct Case {
        int channels, bits;
        bool is_float, extensible;
        int sndfile_subtype;
    };
    const Case cases[] = {
        {1, 8, false, false, SF_FORMAT_PCM_U8},  {2, 16, false, false, SF_FORMAT_PCM_16},
        {2, 24, false, false, SF_FORMAT_PCM_24}, {2, 32, false, false, SF_FORMAT_PCM_32},
        {2, 32, true, false, SF_FORMAT_FLOAT},   {1, 64, true, false, SF_FORMAT_DOUBLE},
        {4, 24, false, true, SF_FORMAT_PCM_24},  {2, 16, false, true, SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.bits) + (c.is_float ? " float" : " PCM"));
        const auto path = file("ours.wav");
        const Block signal = test_signal(c.channels, 5000);
        WriteOptions options;
        // The ends are inclusive here, as in the smpl chunk: the first loop covers frames 100 to
        // 1099, a thousand frames.
        options.loops = std::vector<SmplLoop>{{100, 1099}, {2000, 2999}};
        options.root_note = 67;
        // The middle point has no name, so it gets no label but still takes id 2, and the third
        // keeps id 3.
        options.extra_chunks = build_cue_chunks({{10, "Start"}, {2500, ""}, {4000, "End"}});
        // Dither alters the quantised samples, so the written file is not compared with the
        // signal. The two decoders are compared with each other instead.
        options.dither = true;
        // 5000 is not a multiple of 1024: four full chunks make 4096 frames and 904 are left, so a
        // short last chunk is covered as well.
        options.chunk_frames = 1024;
        const WavFormat fmt{44100, c.channels, c.bits, c.is_float, c.extensible ? 0x33u : 0u, c.extensible};
        // The callback is given a start frame and a count, and hands back its own copy of that
        // part of the signal.
        write_wav_stream(path, [&](int64_t s, int64_t n) { return Block::copy_of(signal.view().sub(s, n)); }, 5000,
                         fmt, options);

        SndFile sf(path);
        ASSERT_NE(sf.file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(sf.info.frames, 5000);
        EXPECT_EQ(sf.info.channels, c.channels);
        EXPECT_EQ(sf.info.samplerate, 44100);
        EXPECT_EQ(sf.info.format & SF_FORMAT_SUBMASK, c.sndfile_subtype);
        // More than two channels call for the extensible form even where the format did not ask
        // for it, and libsndfile reports that form as WAVEX.
        EXPECT_EQ(sf.info.format & SF_FORMAT_TYPEMASK, c.extensible || c.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV);

        SF_INSTRUMENT inst{};
        ASSERT_EQ(sf_command(sf.file, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
        EXPECT_EQ(inst.basenote, 67);
        // Asserted rather than expected, because the loops are indexed right after.
        ASSERT_EQ(inst.loop_count, 2);
        EXPECT_EQ(inst.loops[0].mode, SF_LOOP_FORWARD);
        EXPECT_EQ(inst.loops[0].start, 100u);
        EXPECT_EQ(inst.loops[1].start, 2000u);
        // libsndfile reports a loop's end one past the smpl chunk's last frame.
        EXPECT_EQ(inst.loops[0].end, 1100u);
        EXPECT_EQ(inst.loops[1].end, 3000u);

        uint32_t cue_count = 0;
        ASSERT_EQ(sf_command(sf.file, SFC_GET_CUE_COUNT, &cue_count, sizeof cue_count), SF_TRUE);
        ASSERT_EQ(cue_count, 3u);
        // SF_CUES holds a large fixed array of cue points with their names, so it is put on the
        // heap.
        auto cues = std::make_unique<SF_CUES>();
        ASSERT_EQ(sf_command(sf.file, SFC_GET_CUE, cues.get(), sizeof(SF_CUES)), SF_TRUE);
        const uint32_t frames[] = {10, 2500, 4000};
        for (int i = 0; i < 3; ++i) {
            // The id is the point's place in the list plus one.
            EXPECT_EQ(cues->cue_points[i].indx, i + 1);
            EXPECT_EQ(cues->cue_points[i].sample_offset, frames[i]);
            EXPECT_EQ(cues->cue_points[i].position, frames[i]);
        }

        // Both decoders agree on what we wrote.
        EXPECT_EQ(differences(read_wav(path).samples, sndfile_read(path)), 0);

        if (sox) {
            const auto [status, output] = run("sox --i " + quoted(path));
            EXPECT_EQ(status, 0) << output;
            // sox can warn about a header and still exit with zero, so the status alone is not
            // enough and the text is searched too.
            EXPECT_EQ(output.find("WARN"), std::string::npos) << output;
            EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
            EXPECT_NE(output.find("Channels       : " + std::to_string(c.channels)), std::string::npos) << output;
            // The --i call only reads the header. This one decodes all the samples, which brings
            // out a data size that does not match the file.
            const auto [decode_status, decode_output] = run("sox " + quoted(path) + " -n stat");
            EXPECT_EQ(decode_status, 0) << decode_output;
            EXPECT_EQ(decode_output.find("WARN"), std::string::npos) << decode_output;
        }
    }
}

// Some writers store 24-bit samples in 4-byte containers (block align 8 for stereo).
// libsndfile reads such a container's three most significant bytes (it recognises the
// layout from the zero low bytes, so the fixture keeps them zero); a reader of the low
// three bytes would decode other samples. A save writes the samples packed.
TEST_F(WavCrossCheck, TwentyFourBitSamplesInFourByteContainersDecodeAsLibsndfileAndSavePacked) {
    using namespace wav_fixture;
    const int channels = 2;
    const int64_t frames = 3001;  // more than one mapped read, so both store paths run
    const Block signal = test_signal(channels, frames);
    Block expected(channels, frames);
    Block low_bytes_reading(channels, frames);
    Bytes data;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // Scaling by 2²³ − 1 keeps the code within 24 bits, while the expected float divides
            // by 2²³, the scale that decoding uses.
            const auto code = static_cast<int32_t>(std::lround(signal.at(c, f) * 8388607.0));
            // Puts the sample in the top three bytes. The cast to unsigned comes first so that
            // negative codes shift by their bit pattern: 0x123456 becomes 0x12345600.
            const uint32_t container = static_cast<uint32_t>(code) << 8;
            u32(data, container);
            expected.at(c, f) = static_cast<float>(code) / 8388608.0f;
            // Models the wrong reading: keep the low three bytes, move them to the top, then shift
            // back down with the sign. For 0x12345600 this gives 0x345600 instead of 0x123456.
            const int32_t low = static_cast<int32_t>((container & 0xFFFFFFu) << 8) >> 8;
            low_bytes_reading.at(c, f) = static_cast<float>(low) / 8388608.0f;
        }
    RiffImage image;
    image.chunk("fmt ", fmt_payload(1, channels, 48000, 24, 8)).chunk("data", data);
    Bytes bytes = image.bytes();
    // The RIFF size leaves out the 8 bytes of the RIFF id and of the size itself. It is written
    // little-endian into bytes 4 to 7 once the total length is known.
    const uint32_t riff_size = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(riff_size >> (8 * i));
    const auto path = file("contained24.wav");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // libsndfile opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));

    const Block theirs = sndfile_read(path);
    // These two checks test the fixture, not our decoder. If libsndfile read it otherwise, or both
    // readings gave equal samples, the comparisons below would prove nothing.
    ASSERT_EQ(differences(theirs, expected), 0) << "libsndfile reads the top three bytes";
    ASSERT_GT(differences(theirs, low_bytes_reading), 0) << "the fixture tells the two readings apart";

    const WavData ours = read_wav(path);
    // The format carries no trace of the 4-byte container; only the sample width of 24 bits is
    // reported.
    EXPECT_EQ(ours.fmt, (WavFormat{48000, channels, 24, false, 0, false}));
    EXPECT_EQ(differences(ours.samples, theirs), 0);

    const auto doc = open_document(path);
    EXPECT_EQ(doc->fmt(), ours.fmt) << "the document's format is 24-bit packed";
    EXPECT_EQ(differences(doc->read(0, frames), theirs), 0);
    // read takes a start and an end frame, whereas sub takes a start and a length, so (1000, 1010)
    // and (1000, 10) name the same ten frames.
    const Block window = doc->read(1000, 1010);  // small: straight from the mapping
    EXPECT_EQ(differences(window, Block::copy_of(theirs.view().sub(1000, 10))), 0);

    const auto saved = file("saved.wav");
    save_document(*doc, saved);
    const Bytes out = read_file(saved);
    // The checks below read up to byte 36: 12 bytes of RIFF header, 8 of chunk header and 16 of
    // fmt fields. The fields therefore start at 20, with block align at 32 and bit depth at 34.
    ASSERT_GT(out.size(), 36u);
    ASSERT_EQ(std::string(out.begin() + 12, out.begin() + 16), "fmt ");
    EXPECT_EQ(read_u16(out, 20 + 12), 6) << "block align of packed 24-bit stereo";
    EXPECT_EQ(read_u16(out, 20 + 14), 24);
    const WavScan rescan = scan_wav(saved);
    // Zero means packed. The data size confirms it: 3001 frames × 2 channels × 3 bytes = 18006,
    // where 4-byte containers would take 24008.
    EXPECT_EQ(rescan.container_bytes, 0);
    EXPECT_EQ(rescan.data_size, frames * 6);
    // Repacking must lose nothing, so both decoders have to return the samples read from the
    // source file.
    EXPECT_EQ(differences(sndfile_read(saved), theirs), 0);
    EXPECT_EQ(differences(read_wav(saved).samples, theirs), 0);
}
