/*
 * Exercises the file, memory and scratch sample stores through their shared reading interface,
 * along with their peak pyramids and the cancel token. Most tests fill a store with a ramp whose
 * value can be computed from channel and frame, then compare what is read back with that formula.
 * Pyramids are checked against a fresh build over the same samples. The file tests also cut,
 * restore, rename and remove the file beneath an open store, some from a second thread, with
 * atomics marking when the file was settled. Scratch tests point TMPDIR at a folder of their own
 * and put it back afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "common/cancel_token.h"
#include "sample_store/file_store.h"
#include "sample_store/memory_store.h"
#include "sample_store/peak_pyramid.h"
#include "sample_store/scratch_store.h"
#include "temp_dir.h"
#include "test_pyramid_support.h"

using namespace pellisar;
using pellisar_test::expect_same_pyramid;

namespace {

// Bytes standing in for the chunks before the data chunk: an odd length, so the
// data starts neither at 44 nor on a page boundary.
constexpr int64_t HEADER_BYTES = 37;

// Writes `header` filler bytes and then the samples, and hands the path back so a call can
// initialise it. The stream is closed on return, so the bytes are out before a store opens the
// file.
std::filesystem::path write_data_file(const std::filesystem::path& path, const std::vector<uint8_t>& data,
                                      int64_t header = HEADER_BYTES) {
    std::ofstream out(path, std::ios::binary);
    // The filler is not zero, so a store that began reading too early would return wrong samples
    // instead of plausible silence.
    const std::vector<uint8_t> junk(static_cast<size_t>(header), 0xAB);
    out.write(reinterpret_cast<const char*>(junk.data()), static_cast<std::streamsize>(junk.size()));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
}

// The sample rate is fixed because these tests vary only the channel count and how samples are
// encoded.
WavFormat format(int channels, int bits, bool is_float) {
    WavFormat f;
    f.sample_rate = 44100;
    f.channels = channels;
    f.bit_depth = bits;
    f.is_float = is_float;
    return f;
}

// Appends the value's bytes in the machine's own order, so int16_t 0x4000 becomes 00 40.
template <class T>
void append_le(std::vector<uint8_t>& out, T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the test machine is little-endian, like the files
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// 16-bit stereo frames whose samples name their frame and channel.
std::vector<uint8_t> pcm16_stereo(int64_t frames) {
    std::vector<uint8_t> data;
    for (int64_t f = 0; f < frames; ++f) {
        // The modulo keeps both signs inside 16 bits. Frame 30001 wraps to 1 on the left and -1 on
        // the right, giving the bytes 01 00 FF FF.
        append_le<int16_t>(data, static_cast<int16_t>(f % 30000));
        append_le<int16_t>(data, static_cast<int16_t>(-(f % 30000)));
    }
    return data;
}

// What a store must return for a frame of pcm16_stereo or stereo_ramp. Dividing by 32768, a power
// of two, loses nothing in a float, so tests compare with exact equality. Frame 16384 gives 0.5 on
// channel 0 and -0.5 on channel 1.
float pcm16_stereo_value(int64_t channel, int64_t frame) {
    const float v = static_cast<float>(frame % 30000) / 32768.0f;
    return channel == 0 ? v : -v;
}

// ---------------------------------------------------------------------------
// Decoding

struct DecodeCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    int bits;
    bool is_float;
    std::vector<uint8_t> bytes;  // one channel
    // Its size sets how many frames the store is opened with, so `bytes` must hold that many
    // samples of `bits` each.
    std::vector<float> expected;
};

class FileStoreDecode : public ::testing::TestWithParam<DecodeCase> {};

// Builds the raw bytes of 64-bit samples for the case table; floats() does the same for 32-bit
// ones.
std::vector<uint8_t> doubles(std::initializer_list<double> values) {
    std::vector<uint8_t> out;
    for (double v : values) append_le(out, v);
    return out;
}
std::vector<uint8_t> floats(std::initializer_list<float> values) {
    std::vector<uint8_t> out;
    for (float v : values) append_le(out, v);
    return out;
}

// Writes one case's bytes as a mono file, opens it with that case's format and compares every
// decoded frame exactly.
TEST_P(FileStoreDecode, ConvertsEveryWidthToFloat) {
    const DecodeCase& c = GetParam();
    TempDir dir;
    const auto path = write_data_file(dir.path() / "a.wav", c.bytes);
    const int64_t frames = static_cast<int64_t>(c.expected.size());
    const FileStore store(path, format(1, c.bits, c.is_float), HEADER_BYTES, frames);
    EXPECT_EQ(store.kind(), "file");
    ASSERT_EQ(store.frames(), frames);
    const Block b = store.read(0, frames);
    ASSERT_EQ(b.frames(), frames);
    for (int64_t f = 0; f < frames; ++f) EXPECT_EQ(b.at(0, f), c.expected[static_cast<size_t>(f)]) << f;
}

// The integer cases take the lowest code, which must give exactly -1, and codes near or at the
// top. Eight-bit samples are unsigned around 128, so 255 gives (255 - 128) / 128 = 0.9921875. The
// 24-bit bytes FF FF FF must be sign-extended to -1, giving -1/8388608. The float cases go beyond
// ±1 to show that the values pass through unscaled.
INSTANTIATE_TEST_SUITE_P(
    Widths, FileStoreDecode,
    ::testing::Values(
        DecodeCase{"pcm8", 8, false, {0, 128, 255}, {-1.0f, 0.0f, 0.9921875f}},
        DecodeCase{"pcm16", 16, false, {0x00, 0x80, 0x00, 0x40, 0xFF, 0x7F}, {-1.0f, 0.5f, 32767.0f / 32768.0f}},
        DecodeCase{"pcm24", 24, false, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF},
                   {-1.0f, 8388607.0f / 8388608.0f, -1.0f / 8388608.0f}},
        DecodeCase{"pcm32", 32, false, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, {-1.0f, 0.5f}},
        DecodeCase{"float32", 32, true, floats({0.25f, -2.0f}), {0.25f, -2.0f}},
        // Nearest single precision, and nothing is clipped.
        DecodeCase{"float64", 64, true, doubles({1.5, 0.1, -3.0}), {1.5f, 0.1f, -3.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share the fixture's name because the parameterised tests run under the suite
// name Widths/FileStoreDecode.
TEST(FileStoreDecode, SplitsInterleavedChannels) {
    TempDir dir;
    const auto path = write_data_file(dir.path() / "s.wav", pcm16_stereo(100));
    const FileStore store(path, format(2, 16, false), HEADER_BYTES, 100);
    // Starts away from zero, so the offset has to be counted in frames of two samples: block frame
    // 0 must be file frame 40.
    const Block b = store.read(40, 20);
    ASSERT_EQ(b.channels(), 2);
    for (int64_t f = 0; f < 20; ++f) {
        EXPECT_EQ(b.at(0, f), pcm16_stereo_value(0, 40 + f));
        EXPECT_EQ(b.at(1, f), pcm16_stereo_value(1, 40 + f));
    }
}

// A format the store must refuse on opening, given as a width together with its number kind.
struct RefusedCase {
    int bits;
    bool is_float;
};

class FileStoreRefuses : public ::testing::TestWithParam<RefusedCase> {};

// The 64 data bytes hold 8 frames even at 64 bits, the widest case, so a refusal comes from the
// format and not from a short file.
TEST_P(FileStoreRefuses, WidthsItCannotDecode) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    const auto path = write_data_file(dir.path() / "x.wav", std::vector<uint8_t>(64, 0));
    try {
        FileStore store(path, format(1, c.bits, c.is_float), HEADER_BYTES, 8);
        // FAIL returns from the test without throwing, so the handler below sees only what the
        // constructor threw. An exception of another type would escape and fail the test as well.
        FAIL() << "accepted " << c.bits << " bits";
    } catch (const WavError& e) {
        EXPECT_EQ(std::string(e.what()), "Unsupported bit depth for mapping: " + std::to_string(c.bits));
    }
}

// Width alone does not decide: 16 and 24 bits are refused here as float though they decode as
// integers, and 64 bits is refused as an integer though it decodes as float.
INSTANTIATE_TEST_SUITE_P(Widths, FileStoreRefuses,
                         ::testing::Values(RefusedCase{16, true}, RefusedCase{24, true}, RefusedCase{12, false},
                                           RefusedCase{64, false}, RefusedCase{0, false}));

TEST(FileStoreOpen, MissingFileFailsWithTheSystemText) {
    TempDir dir;
    try {
        FileStore store(dir.path() / "gone.wav", format(2, 16, false), 44, 10);
        FAIL();
    } catch (const std::system_error& e) {
        // Comparing with std::errc tests for an equivalent condition, so it does not matter
        // whether the code came from the system or the generic category.
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        // The message must contain the operating system's own wording for the error, wherever in
        // the text it stands.
        EXPECT_NE(std::string(e.what()).find(std::strerror(ENOENT)), std::string::npos) << e.what();
    }
}

TEST(FileStoreOpen, TruncatedFileGivesTheWholeFramesItHolds) {
    TempDir dir;
    std::vector<uint8_t> data = pcm16_stereo(10);
    data.push_back(0x11);  // half a sample
    const auto path = write_data_file(dir.path() / "t.wav", data);
    // Asks for 100 frames where only 41 data bytes exist. At 4 bytes a frame that is 10 whole
    // frames, and the odd byte is ignored.
    const FileStore store(path, format(2, 16, false), HEADER_BYTES, 100);
    EXPECT_EQ(store.frames(), 10);
    EXPECT_EQ(store.read(0, 100).frames(), 10);
    EXPECT_EQ(store.read(9, 1).at(1, 0), pcm16_stereo_value(1, 9));

    // The data offset lies beyond the end of this 78-byte file. That opens as an empty store and
    // does not throw.
    const FileStore past_end(path, format(2, 16, false), 1000, 5);
    EXPECT_EQ(past_end.frames(), 0);
}

TEST(FileStoreOpen, FileCutShortAfterOpeningReadsFewerFrames) {
    TempDir dir;
    const auto path = write_data_file(dir.path() / "c.wav", pcm16_stereo(20000));
    const FileStore store(path, format(2, 16, false), HEADER_BYTES, 20000);
    // Leaves 15000 frames and half of the next one, so the expected count also shows that a
    // partial frame is dropped. The store was opened before the cut and still expects 20000.
    std::filesystem::resize_file(path, HEADER_BYTES + 4 * 15000 + 2);
    const Block b = store.read(0, 20000);
    ASSERT_EQ(b.frames(), 15000);
    EXPECT_EQ(b.at(1, 14999), pcm16_stereo_value(1, 14999));
}

// Every read of a file cut short in place while open gives the frames still there, the
// small ones on pages past the new end included (through a memory map they would fault),
// and the store says so once, whichever read found it.
TEST(FileStoreOpen, EveryReadOfAFileCutShortWhileOpenGivesWhatItHoldsAndSaysSoOnce) {
    TempDir dir;
    const auto path = write_data_file(dir.path() / "c.wav", pcm16_stereo(20000));
    std::vector<std::string> lines;
    // The callback receives the message first and the level second; the lines are kept as level,
    // space, message. `lines` is declared before the store so that it outlives the callback's
    // reference to it.
    const FileStore store(path, format(2, 16, false), HEADER_BYTES, 20000, 0,
                          [&](const std::string& message, const std::string& level) { lines.push_back(level + " " + message); });
    EXPECT_EQ(store.read(16000, 10).frames(), 10) << "whole, it reads every frame";
    EXPECT_TRUE(lines.empty());
    std::filesystem::resize_file(path, HEADER_BYTES + 4 * 15000 + 2);

    struct Case {
        int64_t offset;
        int64_t n;
        int64_t frames;  // what comes back
    };
    // Each expected count is what remains before frame 15000, held between 0 and n. For 14990+20
    // that is 10, for 12000+8000 it is 3000, and for 16000+10 it is 0.
    const Case cases[] = {
        {100, 50, 50},          // small, below the new end
        {16000, 10, 0},         // small, on a page past it: the first to find the cut
        {19990, 10, 0},         // small, at the old end
        {14990, 20, 10},        // small, across it
        {0, 20000, 15000},      // long, through the file
        {12000, 8000, 3000},    // long, across it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.n));
        const Block b = store.read(c.offset, c.n);
        ASSERT_EQ(b.frames(), c.frames);
        if (c.frames > 0) {
            // Checks the last frame returned, the one nearest the cut, where a wrong count or
            // offset would show first.
            EXPECT_EQ(b.at(1, c.frames - 1), pcm16_stereo_value(1, c.offset + c.frames - 1));
        }
    }
    EXPECT_EQ(store.frames(), 20000) << "the store keeps the length it was opened with";
    // Five of the six reads came short, yet exactly one line is expected, naming the file without
    // its folder.
    EXPECT_EQ(lines, std::vector<std::string>{"WARN c.wav changed on disk: it holds 15000 of the 20000 frames it had "
                                              "when opened. The missing audio reads as silence and cannot be saved."});
}

TEST(FileStoreOpen, KeepsItsDataWhenThePathIsReplacedOrRemoved) {
    TempDir dir;
    const auto path = write_data_file(dir.path() / "k.wav", pcm16_stereo(50));
    const FileStore store(path, format(2, 16, false), HEADER_BYTES, 50);
    const auto replacement = write_data_file(dir.path() / "new.wav", std::vector<uint8_t>(400, 0));
    // Renaming over the path only moves the name to another file. The old contents remain for as
    // long as something holds them open, and the same goes for the remove below.
    std::filesystem::rename(replacement, path);
    EXPECT_EQ(store.read(49, 1).at(0, 0), pcm16_stereo_value(0, 49));
    std::filesystem::remove(path);
    EXPECT_EQ(store.read(10, 1).at(1, 0), pcm16_stereo_value(1, 10));
}

// ---------------------------------------------------------------------------
// Files cut and restored in place while they are read, as a program re-rendering
// them does

// The open file as another program holds it: cuts it to `held_frames` and puts the
// cut audio back, from a thread of its own.
class FileCutter {
public:
    // Opens the same file on disk that the store has open and takes a copy of all its bytes,
    // header included. It must be built while the file is whole, since restore() writes that copy
    // back; a shorter file makes the constructor throw.
    FileCutter(const std::filesystem::path& path, int64_t data_offset, int64_t bytes_per_frame, int64_t frames)
        : _fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)),
          _data_offset(data_offset),
          _bytes_per_frame(bytes_per_frame),
          _frames(frames) {
        if (_fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
        _contents.resize(static_cast<size_t>(data_offset + frames * bytes_per_frame));
        if (::pread(_fd, _contents.data(), _contents.size(), 0) != static_cast<ssize_t>(_contents.size()))
            throw std::runtime_error("short fixture");
    }
    ~FileCutter() { ::close(_fd); }
    // The object owns a descriptor, and a copy would close it a second time.
    FileCutter(const FileCutter&) = delete;
    FileCutter& operator=(const FileCutter&) = delete;

    // Counts in whole frames after the header: 220500 held frames of 4 bytes after 37 header bytes
    // leave 882037 bytes.
    void cut_to(int64_t held_frames) const { resize(_data_offset + held_frames * _bytes_per_frame); }
    // The whole length again; with `rewrite`, also the audio the cut took (else it
    // reads as zero bytes).
    void restore(bool rewrite) const {
        // Growing comes first and fills the cut part with zeros; the write then puts the audio
        // over them. A read that falls between the two calls can therefore see the full length
        // with silence past the cut. Bytes below the cut are overwritten with the same values, so
        // readers see no change there.
        resize(static_cast<int64_t>(_contents.size()));
        if (rewrite &&
            ::pwrite(_fd, _contents.data(), _contents.size(), 0) != static_cast<ssize_t>(_contents.size()))
            throw std::system_error(errno, std::generic_category(), "restore");
    }

private:
    // Changes the length in place through the descriptor. Writing a new file and renaming it would
    // leave an open store untouched and test nothing.
    void resize(int64_t bytes) const {
        if (::ftruncate(_fd, static_cast<off_t>(bytes)) != 0)
            throw std::system_error(errno, std::generic_category(), "ftruncate");
    }

    int _fd;
    int64_t _data_offset, _bytes_per_frame, _frames;
    std::vector<uint8_t> _contents;
};

// The changed-on-disk lines a store gives, from whichever thread it reads on.
struct LineLog {
    // Guards `lines`, since the store may call the logger on a reader thread.
    std::mutex mutex;
    std::vector<std::string> lines;
    // The returned function holds a pointer to this log, so the log must outlive every store given
    // it. The tests declare the log before the store for that reason.
    LogFn fn() {
        return [this](const std::string& message, const std::string& level) {
            std::scoped_lock lock(mutex);
            lines.push_back(level + " " + message);
        };
    }
    // The {held} of the one line logged, or -1 when there is not exactly one.
    int64_t held_in_only_line(const std::string& file_name, int64_t frames) {
        std::scoped_lock lock(mutex);
        if (lines.size() != 1) return -1;
        // The wording must match the store's message exactly, as the number is found by cutting
        // away the text on either side of it.
        const std::string head = "WARN " + file_name + " changed on disk: it holds ";
        const std::string tail = " of the " + std::to_string(frames) +
                                 " frames it had when opened. The missing audio reads as silence and cannot be saved.";
        const std::string& line = lines.front();
        // rfind from position 0 tests for a prefix. The size check comes before the tail
        // comparison so that head and tail cannot overlap and the subtraction cannot wrap below
        // zero.
        if (line.rfind(head, 0) != 0 || line.size() < head.size() + tail.size() ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
            return -1;
        // What lies between head and tail is the frame count, so "... it holds 15000 of the 20000
        // frames ..." gives 15000.
        return std::stoll(line.substr(head.size(), line.size() - head.size() - tail.size()));
    }
};

// Bytes that differ from frame to frame and sample to sample, PCM only (every byte
// pattern decodes to a finite value).
std::vector<uint8_t> varied_bytes(int64_t n) {
    std::vector<uint8_t> data(static_cast<size_t>(n));
    // A fixed start makes the data the same on every run. It must not be zero, because shifts and
    // exclusive-ors would keep zero at zero forever.
    uint32_t x = 2463534242u;
    for (uint8_t& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Takes the low eight bits of the 32-bit state for each byte.
        b = static_cast<uint8_t>(x);
    }
    return data;
}

// One pattern of small reads to run against a file that keeps changing length.
struct CutReadCase {
    const char* name;
    int channels;
    int bits;
    int64_t window;   // frames per read
    bool sequential;  // else at random offsets
};

// Runs one reader thread against a file that the test's own thread cuts and restores. A phase
// counter tells the reader which state the file was in.
class FileStoreCutWhileRead : public ::testing::TestWithParam<CutReadCase> {};

// Small reads back to back, as the zoomed waveform, playback of a narrow file and
// segment pieces at edit boundaries make them, while the file is cut to half its
// length and restored round after round. None may fault; a read made wholly while the
// file was cut gives exactly the frames it still held, one made wholly while it was
// whole gives every frame, and frames below the cut are always the file's own. The
// store says once that the file changed, never that it still holds all its frames.
TEST_P(FileStoreCutWhileRead, SmallReadsNeverFaultAndGiveWhatTheFileHeld) {
    constexpr int64_t FRAMES = 441000;
    constexpr int64_t HELD = FRAMES / 2;
    constexpr int ROUNDS = 150;
    const CutReadCase& c = GetParam();
    const WavFormat fmt = format(c.channels, c.bits, false);
    // Multiplying before dividing keeps this exact: 2 channels of 24 bits make 6 bytes.
    const int64_t bpf = c.channels * c.bits / 8;
    TempDir dir;
    const auto path = write_data_file(dir.path() / "render.wav", varied_bytes(FRAMES * bpf));
    LineLog log;
    const FileStore store(path, fmt, HEADER_BYTES, FRAMES, 0, log.fn());
    // The reference that later reads are compared with, so it has to be taken before the first
    // cut.
    const Block original = store.read(0, FRAMES);
    ASSERT_EQ(original.frames(), FRAMES);
    const FileCutter cutter(path, HEADER_BYTES, bpf, FRAMES);

    // Even: settled (a multiple of 4 whole, else cut); odd: the cutter is changing it.
    std::atomic<int64_t> phase{0};
    // Starts below every phase, so it cannot be taken for a finished read before the reader has
    // made one.
    std::atomic<int64_t> last_settled_read{-1};
    std::atomic<bool> stop{false};
    // Lets the cutting thread stop waiting if the reader leaves early on a fault; without it the
    // wait would never end.
    std::atomic<bool> reader_done{false};
    // These counters and first_fault are plain variables because only the reader touches them
    // while it runs. The main thread looks at them after join().
    int64_t reads = 0, reads_cut_short = 0;
    std::string first_fault;
    std::thread reader([&] {
        std::mt19937_64 random(7);
        // The upper bound is inclusive and leaves room for a full window, so a read comes short
        // only because of the cut.
        std::uniform_int_distribution<int64_t> anywhere(0, FRAMES - c.window);
        Block window(c.channels, c.window);
        int64_t next = 0;
        while (!stop.load(std::memory_order_acquire) && first_fault.empty()) {
            const int64_t offset = c.sequential ? next : anywhere(random);
            // Steps to the next window while a whole one still fits, then starts over. With
            // 1024-frame windows the last offset is 439296; 440320 would leave only 680 frames, so
            // the next read starts at 0.
            next = offset + c.window <= FRAMES - c.window ? offset + c.window : 0;
            // The phase is sampled on both sides of the read. It only ever grows, so two equal
            // even values mean that no cut or restore overlapped the read.
            const int64_t before = phase.load(std::memory_order_acquire);
            const int64_t got = store.read_into(offset, window.view());
            const int64_t after = phase.load(std::memory_order_acquire);
            ++reads;
            // How much of this window lies below the cut: a 512-frame read at 220300 has 200
            // frames there, and one starting past 220500 has none.
            const int64_t held_here = std::clamp<int64_t>(HELD - offset, 0, c.window);
            const bool settled = before == after && before % 2 == 0;
            // A settled whole file must give the full window and a settled cut one exactly
            // held_here, so there the two bounds meet. While the file is changing, any count
            // between them is accepted.
            const int64_t expected_low = settled && before % 4 == 0 ? c.window : held_here;
            const int64_t expected_high = settled && before % 4 == 2 ? held_here : c.window;
            if (got < expected_low || got > expected_high) {
                first_fault = "read " + std::to_string(offset) + "+" + std::to_string(c.window) + " gave " +
                              std::to_string(got) + " frames in phase " + std::to_string(before) + ".." +
                              std::to_string(after);
                break;
            }
            if (got < c.window) ++reads_cut_short;
            // Below the cut always, past it only when the file stayed whole throughout.
            const int64_t checked = settled && before % 4 == 0 ? got : std::min(got, held_here);
            for (int ch = 0; ch < c.channels && first_fault.empty(); ++ch)
                for (int64_t f = 0; f < checked; ++f)
                    if (window.at(ch, f) != original.at(ch, offset + f)) {
                        first_fault = "frame " + std::to_string(offset + f) + " channel " + std::to_string(ch) +
                                      " is not the file's";
                        break;
                    }
            // Published only after the checks have passed, so the cutting thread moves on once a
            // settled read has been fully examined.
            if (settled) last_settled_read.store(before, std::memory_order_release);
        }
        reader_done.store(true, std::memory_order_release);
    });
    // Ends a change by making the phase even, then waits until the reader has finished a read
    // wholly inside it. Without the wait, the cutter could run through every round before the
    // reader saw a settled state.
    const auto settle_and_wait_for_a_read = [&] {
        const int64_t settled = phase.fetch_add(1, std::memory_order_acq_rel) + 1;
        while (last_settled_read.load(std::memory_order_acquire) < settled && !reader_done.load())
            std::this_thread::yield();
    };
    std::string cutter_fault;
    // An exception must not leave while the reader is still running, because destroying a joinable
    // std::thread ends the program. It is kept as text and reported after the join.
    try {
        for (int round = 0; round < ROUNDS; ++round) {
            // The phase turns odd before the file is touched. Round 0 runs through 1 cutting, 2
            // cut, 3 restoring and 4 whole, so cut phases leave remainder 2 on division by 4 and
            // whole ones leave 0.
            phase.fetch_add(1, std::memory_order_acq_rel);
            cutter.cut_to(HELD);
            settle_and_wait_for_a_read();
            phase.fetch_add(1, std::memory_order_acq_rel);
            // The audio must really come back, since reads in the whole phase are compared past
            // the cut too.
            cutter.restore(true);
            settle_and_wait_for_a_read();
        }
    } catch (const std::exception& e) {
        cutter_fault = e.what();
    }
    stop.store(true, std::memory_order_release);
    reader.join();
    ASSERT_EQ(cutter_fault, "");
    EXPECT_EQ(first_fault, "");
    // Shows that the cut was actually met; if every read had landed below it, the other checks
    // would pass without testing short reads.
    EXPECT_GT(reads_cut_short, 0) << "of " << reads << " reads";
    const int64_t held = log.held_in_only_line("render.wav", FRAMES);
    // The count may exceed HELD when a restore overlapped the short read, hence a range instead of
    // one value.
    EXPECT_GE(held, HELD) << "one line, naming at least what the cut left";
    EXPECT_LT(held, FRAMES) << "it never says the file holds every frame";
}

// The windows cover 2048 to 8192 bytes per read, over frames of 1, 4 and 6 bytes.
INSTANTIATE_TEST_SUITE_P(
    Windows, FileStoreCutWhileRead,
    ::testing::Values(CutReadCase{"RandomStereo16Of512", 2, 16, 512, false},
                      CutReadCase{"SequentialStereo16Of1024", 2, 16, 1024, true},
                      CutReadCase{"SequentialMono8Of8KiB", 1, 8, 8192, true},
                      CutReadCase{"RandomStereo24Of512", 2, 24, 512, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The line names the end the short read found, not the file's length by the time the
// line is made: a program that cuts the file and restores it at once leaves it whole
// again, and the line must still say how much was there when the read came short.
TEST(FileStoreCutWhileRead, TheLineNamesWhatTheShortReadFound) {
    constexpr int64_t FRAMES = 100000;
    constexpr int64_t HELD = 60000;
    constexpr int64_t WINDOW = 8192;  // a long read, across the cut
    constexpr int STORES = 100;
    // Bounds the attempts, so a store whose reads never come short fails the test instead of
    // hanging it.
    constexpr int MAX_CUTS = 200000;  // per store
    TempDir dir;
    const auto path = write_data_file(dir.path() / "render.wav", pcm16_stereo(FRAMES));
    const FileCutter cutter(path, HEADER_BYTES, 4, FRAMES);
    for (int s = 0; s < STORES; ++s) {
        SCOPED_TRACE("store " + std::to_string(s));
        LineLog log;
        // A store gives its line only once, so each attempt needs a new store and a new log.
        const FileStore store(path, format(2, 16, false), HEADER_BYTES, FRAMES, 0, log.fn());
        std::atomic<bool> came_short{false};
        std::atomic<bool> stop{false};
        // Not atomic: the reader writes it before the release store to came_short, and the main
        // thread reads it after the join.
        int64_t found_end = 0;  // where the short read found the file ending
        std::thread reader([&] {
            Block window(2, WINDOW);
            while (!stop.load(std::memory_order_acquire)) {
                // Covers frames 55904 to 64095, with the cut at 60000 in the middle of the window.
                const int64_t got = store.read_into(HELD - WINDOW / 2, window.view());
                if (got < WINDOW) {
                    // Turns the count into a position in the file: 4096 frames from 55904 means
                    // the end was met at 60000.
                    found_end = HELD - WINDOW / 2 + got;
                    came_short.store(true, std::memory_order_release);
                    return;
                }
            }
        });
        for (int i = 0; i < MAX_CUTS && !came_short.load(std::memory_order_acquire); ++i) {
            cutter.cut_to(HELD);
            // Only the length comes back, which makes the cut as brief as possible. The zeros left
            // past it do no harm, since this test checks counts and not samples.
            cutter.restore(false);
        }
        stop.store(true, std::memory_order_release);
        // The join comes before the assertion because a failed ASSERT returns at once, and a
        // thread still joinable then would end the program.
        reader.join();
        ASSERT_TRUE(came_short.load()) << "no read came short in " << MAX_CUTS << " cuts";
        // A restore racing the read may have given it a few pages past the cut before
        // the read met the end; the line names that end all the same.
        EXPECT_EQ(log.held_in_only_line("render.wav", FRAMES), found_end);
        EXPECT_GE(found_end, HELD);
        EXPECT_LT(found_end, FRAMES);
    }
}

// ---------------------------------------------------------------------------
// The range rules, for every kind of store

struct Fixture {
    // Members are destroyed in reverse order, so the fixture lets go of its store before `dir` is
    // destroyed.
    TempDir dir;
    std::shared_ptr<const Store> store;
};

using StoreMaker = std::function<void(Fixture&, int64_t frames)>;

// Pairs a kind with the function that makes such a store. The name is used both in the test name
// and as the expected kind().
struct KindCase {
    const char* name;
    StoreMaker make;
};

// Produces as floats the values that pcm16_stereo decodes to. `first` lets a later block continue
// the ramp: stereo_ramp(50, 100) begins at 100/32768.
Block stereo_ramp(int64_t frames, int64_t first = 0) {
    Block b(2, frames);
    for (int64_t f = 0; f < frames; ++f) {
        b.at(0, f) = static_cast<float>((first + f) % 30000) / 32768.0f;
        b.at(1, f) = -b.at(0, f);
    }
    return b;
}

// Each maker leaves the store with its pyramid in place, as its owner would.
const KindCase KINDS[] = {
    {"file",
     [](Fixture& fx, int64_t frames) {
         const auto path = write_data_file(fx.dir.path() / "r.wav", pcm16_stereo(frames));
         auto s = std::make_shared<FileStore>(path, format(2, 16, false), HEADER_BYTES, frames);
         // Allocating only publishes the pyramid; its peaks are filled in when the test calls
         // scan_pyramid().
         s->allocate_pyramid();
         fx.store = s;
     }},
    {"memory", [](Fixture& fx, int64_t frames) { fx.store = std::make_shared<MemoryStore>(stereo_ramp(frames)); }},
    {"scratch",
     [](Fixture& fx, int64_t frames) {
         auto s = std::make_shared<ScratchStore>(2);
         // Two appends, so reads cross the seam between them.
         s->append(stereo_ramp(frames / 2).view());
         // Takes the remainder, not another half, so an odd frame count still adds up, and starts
         // its ramp where the first append ended.
         s->append(stereo_ramp(frames - frames / 2, frames / 2).view());
         s->refresh_pyramid();
         fx.store = s;
     }},
};

class StoreRead : public ::testing::TestWithParam<KindCase> {};

// Every kind of store must clamp alike, so callers need not know which one they hold.
TEST_P(StoreRead, ClampsTheRangeToTheStore) {
    Fixture fx;
    GetParam().make(fx, 40);
    const Store& s = *fx.store;
    EXPECT_EQ(s.kind(), GetParam().name);
    ASSERT_EQ(s.frames(), 40);
    ASSERT_EQ(s.channels(), 2);
    struct Range {
        int64_t offset, n, first, count;
    };
    // Each row gives the request, then the first frame and count expected from a 40-frame store.
    // {38, 10} leaves 2 frames, offsets at or past the end and a negative n give none, and the
    // largest possible n is cut to 40.
    const Range ranges[] = {
        {-5, 10, 0, 10},  // a negative offset reads n frames from frame 0
        {38, 10, 38, 2},  {0, 0, 0, 0},   {40, 5, 0, 0}, {100, 5, 0, 0}, {3, -1, 0, 0},
        {0, std::numeric_limits<int64_t>::max(), 0, 40}, {17, 6, 17, 6},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message() << "read(" << r.offset << ", " << r.n << ")");
        const Block b = s.read(r.offset, r.n);
        // Holds for empty results too, so callers can rely on the channel count without checking
        // the length.
        EXPECT_EQ(b.channels(), 2);
        ASSERT_EQ(b.frames(), r.count);
        for (int64_t f = 0; f < r.count; ++f) {
            EXPECT_EQ(b.at(0, f), pcm16_stereo_value(0, r.first + f));
            EXPECT_EQ(b.at(1, f), pcm16_stereo_value(1, r.first + f));
        }
    }
}

TEST_P(StoreRead, PyramidMatchesAFreshBuildOnceScanned) {
    Fixture fx;
    GetParam().make(fx, 3000);
    const Store& s = *fx.store;
    ASSERT_TRUE(s.pyramid());
    // Fills in the file store's peaks; where the pyramid is already complete, it simply reports
    // true.
    EXPECT_TRUE(s.scan_pyramid());
    const auto p = s.pyramid();
    EXPECT_TRUE(p->complete());
    // Built at the store's own base because kinds may use different ones, and levels can be
    // compared only when their columns cover the same frames.
    expect_same_pyramid(*p, *PeakPyramid::build(s, p->base()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreRead, ::testing::ValuesIn(KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// File store pyramids

TEST(FileStorePyramid, AllocatedOnceAndPublished) {
    TempDir dir;
    const auto path = write_data_file(dir.path() / "p.wav", pcm16_stereo(1000));
    const FileStore store(path, format(2, 16, false), HEADER_BYTES, 1000);
    EXPECT_FALSE(store.pyramid()) << "absent until allocated";
    const auto p = store.allocate_pyramid();
    // Compares pointers, so these checks ask for the very same pyramid object and not merely equal
    // contents. A reader that took it early will see the scan's progress.
    EXPECT_EQ(store.pyramid(), p);
    EXPECT_EQ(store.allocate_pyramid(), p);
    EXPECT_TRUE(p->is_partial());
    EXPECT_TRUE(store.scan_pyramid());
    EXPECT_EQ(store.pyramid(), p) << "the scan fills the published pyramid in place";
    EXPECT_TRUE(p->complete());
}

TEST(FileStorePyramid, ZeroFramesIsCompleteAtOnce) {
    TempDir dir;
    const auto path = write_data_file(dir.path() / "z.wav", {});
    const FileStore store(path, format(2, 24, false), HEADER_BYTES, 0);
    EXPECT_EQ(store.frames(), 0);
    // With no frames there is nothing to scan, so the pyramid must not wait for a scan before it
    // counts as complete.
    EXPECT_TRUE(store.allocate_pyramid()->complete());
    EXPECT_TRUE(store.scan_pyramid());
    EXPECT_EQ(store.read(0, 10).frames(), 0);
}

TEST(FileStorePyramid, LongScanAcrossChunksStopsAndResumes) {
    // Five million 16-bit mono frames: two scan chunks, and reads long and small.
    constexpr int64_t FRAMES = 5000000;
    TempDir dir;
    std::vector<uint8_t> data;
    data.reserve(FRAMES * 2);
    // The multiplier is odd, so 65536 frames in a row all differ and a misplaced read shows up.
    // Frame 1 gives 7919 - 32768 = -24849. The product passes 39 billion, so it needs the 64-bit
    // f.
    for (int64_t f = 0; f < FRAMES; ++f) append_le<int16_t>(data, static_cast<int16_t>((f * 7919) % 65536 - 32768));
    const auto path = write_data_file(dir.path() / "long.wav", data);
    const FileStore store(path, format(1, 16, false), HEADER_BYTES, FRAMES);

    CancelToken token;
    std::vector<int64_t> progress;
    // Cancels from inside the progress call after the first chunk, so the scan returns false with
    // that chunk kept. Nothing allocated the pyramid beforehand; the scan does so itself.
    EXPECT_FALSE(store.scan_pyramid(&token, [&](int64_t done, int64_t) {
        progress.push_back(done);
        token.cancel();
    }));
    EXPECT_EQ(store.pyramid()->covered_frames(), 4000000);
    EXPECT_TRUE(store.scan_pyramid(nullptr, [&](int64_t done, int64_t) { progress.push_back(done); }));
    // One entry from each scan: the second reports only the end, which shows it went on from
    // 4000000 and did not start over.
    EXPECT_EQ(progress, (std::vector<int64_t>{4000000, FRAMES}));

    const Block all = store.read(0, FRAMES);
    ASSERT_EQ(all.frames(), FRAMES);
    for (const int64_t f : {int64_t{0}, int64_t{1}, int64_t{4096}, FRAMES / 2, FRAMES - 1})
        EXPECT_EQ(all.at(0, f), static_cast<float>((f * 7919) % 65536 - 32768) / 32768.0f) << f;
    EXPECT_EQ(store.read(FRAMES - 3, 3).at(0, 2), all.at(0, FRAMES - 1));
    const Block small = store.read(123456, 1000);
    // ASSERT stops at the first mismatch, where EXPECT could print a thousand lines.
    for (int64_t f = 0; f < 1000; ++f) ASSERT_EQ(small.at(0, f), all.at(0, 123456 + f)) << f;
    // The stopped and resumed scan must leave the same peaks as an uninterrupted build over the
    // decoded samples.
    expect_same_pyramid(*store.pyramid(), *PeakPyramid::build(MemoryStore(Block(all))));
}

// ---------------------------------------------------------------------------
// Memory stores

TEST(MemoryStore, BuildsItsPyramidAtOnce) {
    const MemoryStore store(stereo_ramp(5000));
    const auto p = store.pyramid();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->complete());
    EXPECT_EQ(p->covered_frames(), 5000);
    EXPECT_TRUE(store.scan_pyramid());
    // The samples are in memory: a coarse base keeps the pyramid at about 1 % of them.
    EXPECT_EQ(p->base(), MEMORY_PYRAMID_BASE);
    int64_t pyramid_bytes = 0;
    // Two arrays per level, minima and maxima, with one 4-byte float for each column and channel.
    for (const PeakLevel& level : p->levels()) pyramid_bytes += 2 * level.columns() * level.mins.channels * 4;
    // The block takes 5000 * 2 * 4 = 40000 bytes, so the pyramid may use at most 625.
    EXPECT_LE(pyramid_bytes * 64, 5000 * 2 * 4) << "at most 1/64 of the block";

    EXPECT_FALSE(store.mapped());

    // An empty block keeps its channel count and still has a pyramid, complete and without levels,
    // so callers need no null check for it.
    const MemoryStore empty(Block(3, 0));
    EXPECT_EQ(empty.channels(), 3);
    ASSERT_TRUE(empty.pyramid());
    EXPECT_EQ(empty.pyramid()->base(), 16);
    EXPECT_EQ(empty.pyramid()->level_count(), 0u);
    EXPECT_TRUE(empty.pyramid()->complete());
}

// A long-lived block as large as a second of a take lives in a mapping of its own,
// outside the heap, and reads back exactly at every offset.
TEST(MemoryStore, LargeBlocksLiveInTheirOwnMappingAndReadBackExactly) {
    // A stereo float frame takes 8 bytes, so this is the smallest count that passes the threshold.
    // Two frames fewer, as used below, falls under it.
    const int64_t frames = static_cast<int64_t>(MemoryStore::MAPPED_BYTES) / 8 + 1;
    const Block ramp = stereo_ramp(frames);
    // The store gets a copy, so `ramp` remains for comparing every sample.
    const MemoryStore store{Block::copy_of(ramp.view())};
    EXPECT_TRUE(store.mapped());
    EXPECT_FALSE(MemoryStore(stereo_ramp(frames - 2)).mapped());
    Block all(2, frames);
    ASSERT_EQ(store.read_into(0, all.view()), frames);
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < frames; ++f) ASSERT_EQ(all.at(c, f), ramp.at(c, f)) << c << "," << f;
    Block tail(2, 10);
    // Only 4 frames remain at this offset, so the return value, not the size of the view, tells
    // how much was filled. Index 3 is then the last frame of the store.
    ASSERT_EQ(store.read_into(frames - 4, tail.view()), 4);
    EXPECT_EQ(tail.at(1, 3), ramp.at(1, frames - 1));
    expect_same_pyramid(*store.pyramid(), *PeakPyramid::build(MemoryStore(Block::copy_of(ramp.view())), MEMORY_PYRAMID_BASE));
}

// ---------------------------------------------------------------------------
// Scratch stores

class ScratchStoreTest : public ::testing::Test {
protected:
    // Points TMPDIR at this test's own folder. The old value is copied because setenv may
    // invalidate the pointer from getenv, and the flag tells an unset variable from an empty one.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        _had_tmpdir = old != nullptr;
        if (old) _old_tmpdir = old;
        ::setenv("TMPDIR", _dir.path().c_str(), 1);
    }
    // Puts the environment back for later tests in the process. It runs before _dir is destroyed,
    // so TMPDIR does not go on naming that folder.
    void TearDown() override {
        if (_had_tmpdir)
            ::setenv("TMPDIR", _old_tmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    const std::filesystem::path& temp_folder() const { return _dir.path(); }

private:
    TempDir _dir;
    bool _had_tmpdir = false;
    std::string _old_tmpdir;
};

TEST_F(ScratchStoreTest, AppendsReturnWhereTheyBegin) {
    ScratchStore store(2);
    EXPECT_EQ(store.kind(), "scratch");
    EXPECT_EQ(store.append(stereo_ramp(100).view()), 0);
    EXPECT_EQ(store.append(stereo_ramp(50, 100).view()), 100);
    EXPECT_EQ(store.frames(), 150);
    // 150 frames of 2 channels at 4 bytes a sample.
    EXPECT_EQ(store.byte_size(), 1200);
    EXPECT_EQ(store.append(Block(2, 0).view()), 150) << "appending nothing writes nothing";
    EXPECT_EQ(store.byte_size(), 1200);
    // Frames 95 to 104 straddle the seam at 100, so a single read must join both appends.
    const Block b = store.read(95, 10);
    for (int64_t f = 0; f < 10; ++f) EXPECT_EQ(b.at(1, f), pcm16_stereo_value(1, 95 + f));
}

TEST_F(ScratchStoreTest, WrongChannelCountChangesNothing) {
    ScratchStore store(2);
    store.append(stereo_ramp(10).view());
    try {
        store.append(Block::zeros(3, 5).view());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "channel count mismatch on scratch append");
    }
    EXPECT_EQ(store.frames(), 10);
    EXPECT_EQ(store.byte_size(), 80);
    // The next append starting at 10 shows that the refused block left no gap behind.
    EXPECT_EQ(store.append(stereo_ramp(1).view()), 10);
}

TEST_F(ScratchStoreTest, LeavesNoNameInTheTemporaryFolder) {
    ScratchStore store(1);
    store.append(Block::zeros(1, 10).view());
    // Checked while the store is open and holds frames, so its data is reachable only through the
    // store and leaves nothing to clean up by name.
    EXPECT_TRUE(std::filesystem::is_empty(temp_folder()));
}

TEST_F(ScratchStoreTest, MissingTemporaryFolderFailsWithTheSystemText) {
    ::setenv("TMPDIR", (temp_folder() / "missing").c_str(), 1);
    // The failure must come from the constructor, before any audio is handed over. TearDown still
    // restores the TMPDIR saved in SetUp, not the value set here.
    EXPECT_THROW(ScratchStore(2), std::system_error);
}

TEST_F(ScratchStoreTest, CloseIsIdempotentAndReadsNothingAfter) {
    ScratchStore store(1);
    store.append(Block::zeros(1, 10).view());
    store.close();
    store.close();
    // After closing, a read quietly gives no frames while an append throws, so audio cannot be
    // lost unnoticed.
    EXPECT_EQ(store.read(0, 10).frames(), 0);
    EXPECT_THROW(store.append(Block::zeros(1, 1).view()), std::runtime_error);
}

TEST_F(ScratchStoreTest, PyramidIsAbsentUntilRefreshedAndSwappedWhole) {
    ScratchStore store(2);
    store.append(stereo_ramp(10000).view());
    EXPECT_FALSE(store.pyramid());
    store.refresh_pyramid();
    const auto first = store.pyramid();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->covered_frames(), 10000);

    store.append(stereo_ramp(1000, 10000).view());
    EXPECT_EQ(store.pyramid(), first) << "appending never touches the pyramid";
    store.refresh_pyramid();
    // A refresh publishes a new object and does not extend the old one, which is why `first` still
    // covers 10000 frames further down.
    const auto second = store.pyramid();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->base(), first->base());
    EXPECT_EQ(second->covered_frames(), 11000);
    EXPECT_TRUE(second->complete());
    EXPECT_EQ(first->covered_frames(), 10000) << "a reader holding the old pyramid keeps it whole";
    expect_same_pyramid(*second, *PeakPyramid::build(store));
}

// A store told its length before the appends: the refresh after them publishes the
// pyramid a fresh build makes, however the announced length and the appends differ.
TEST_F(ScratchStoreTest, AnnouncedGrowthPublishesTheSamePyramid) {
    struct Case {
        const char* name;
        int64_t before;               // frames appended (and refreshed) first
        int64_t announced;            // the total given to expect_frames
        std::vector<int64_t> chunks;  // appended after the announcement
    };
    // `announced` is a total that includes the earlier frames: 20000 + 65536 + 4464 = 90000. The
    // last two cases miss it on purpose, with 32768 frames appended against 70000 and then 30000
    // announced.
    const std::vector<Case> cases = {
        {"fresh_store_whole_run", 0, 70000, {32768, 32768, 4464}},
        {"onto_earlier_frames", 20000, 90000, {65536, 4464}},
        {"onto_earlier_frames_off_a_bucket", 20001, 90001, {65536, 4464}},
        {"chunks_off_the_buckets", 0, 3000, {1000, 1000, 1000}},
        {"run_ends_short", 0, 70000, {32768}},
        {"run_runs_past", 0, 30000, {32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchStore store(2);
        if (c.before > 0) {
            store.append(stereo_ramp(c.before).view());
            store.refresh_pyramid();
        }
        // Null when nothing was appended before, in which case the check after the loop requires
        // that there is still no pyramid.
        const auto earlier = store.pyramid();
        store.expect_frames(c.announced);
        // Carries the ramp on from the earlier frames, so every sample depends on its position in
        // the whole store.
        int64_t at = c.before;
        for (int64_t n : c.chunks) {
            store.append(stereo_ramp(n, at).view());
            at += n;
        }
        EXPECT_EQ(store.pyramid(), earlier) << "appending leaves the published pyramid alone";
        store.refresh_pyramid();
        ASSERT_TRUE(store.pyramid());
        expect_same_pyramid(*store.pyramid(), *PeakPyramid::build(store));
    }
}

TEST_F(ScratchStoreTest, WithdrawnAnnouncementLeavesTheUsualRefresh) {
    ScratchStore store(1);
    store.expect_frames(5000);
    store.append(Block::zeros(1, 2000).view());
    // Zero takes the announcement back after part of the run has been appended, so the refresh
    // must cover frames from before and after it.
    store.expect_frames(0);
    Block loud(1, 3000);
    loud.fill(0.5f);
    store.append(loud.view());
    store.refresh_pyramid();
    expect_same_pyramid(*store.pyramid(), *PeakPyramid::build(store));
    const PeakLevel top = store.pyramid()->levels().back();
    // Only the second append is loud, so the last column reaches 0.5 only if the frames added
    // after the withdrawal were counted.
    EXPECT_EQ(top.maxs.at(0, top.columns() - 1), 0.5f);
}

TEST_F(ScratchStoreTest, ReadersSeeOnlyWrittenFramesAndWholePyramids) {
    auto store = std::make_shared<ScratchStore>(2);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            // Taken once per pass. The count only grows, so frame `frames - 1` must be readable
            // even while the writer is appending.
            const int64_t frames = store->frames();
            if (frames > 0) {
                const Block tail = store->read(frames - 1, 1);
                ASSERT_EQ(tail.frames(), 1);
                EXPECT_EQ(tail.at(0, 0), pcm16_stereo_value(0, frames - 1));
            }
            // The shared pointer keeps this pyramid alive while the writer publishes newer ones. A
            // minimum above its maximum would mean a column was seen before it was filled.
            if (const auto p = store->pyramid()) {
                for (const PeakLevel& level : p->levels())
                    for (int64_t j = 0; j < level.columns(); ++j) EXPECT_LE(level.mins.at(0, j), level.maxs.at(0, j));
            }
        }
    });
    int64_t at = 0;
    for (int i = 0; i < 40; ++i) {
        // The sizes run from 1000 to 6343 frames, so the seams between appends fall at irregular
        // places.
        const int64_t n = 1000 + 137 * i;
        store->append(stereo_ramp(n, at).view());
        store->refresh_pyramid();
        at += n;
    }
    done.store(true, std::memory_order_release);
    reader.join();
    expect_same_pyramid(*store->pyramid(), *PeakPyramid::build(*store));
}

}  // namespace

namespace {

// Before cancelling, check() does nothing; afterwards it throws Cancelled carrying the label it
// was given. Cancelling twice has the same effect as once.
TEST(CancelToken, SetOnceAndRaisesWithItsLabel) {
    CancelToken token;
    EXPECT_FALSE(token.cancelled());
    EXPECT_NO_THROW(token.check("Saturate"));
    token.cancel();
    token.cancel();
    EXPECT_TRUE(token.cancelled());
    try {
        token.check("Export Regions");
        FAIL();
    } catch (const Cancelled& e) {
        EXPECT_STREQ(e.what(), "Export Regions");
    }
}

}  // namespace
