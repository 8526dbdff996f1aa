// What a file store relies on its open descriptor for: the audio of the file as it was
// opened, whatever becomes of its path afterwards (removed, or replaced by a save that
// renames a new file over it), and a clear account of a file cut short under it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/range_copy.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "non_regular_files.h"
#include "sample_store/file_store.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

using namespace pellisar;
namespace fs = std::filesystem;

namespace {

// Long enough that a whole read takes more than one positional read piece.
constexpr int64_t HELD_DESCRIPTOR_FRAMES = FILE_STORE_READ_PIECE_BYTES / 4 + 4465;

int16_t held_descriptor_sample(int channel, int64_t frame) {
    return static_cast<int16_t>(channel == 0 ? frame * 7 % 60001 - 30000 : -(frame * 13 % 30011));
}

// A 16-bit stereo take as a recorder writes it, with an INFO list of odd length before
// the data, so the data starts neither at 44 nor on a page boundary. `level` gives the
// samples of another take (every sample `level`) in place of the numbered ones.
wav_fixture::Bytes held_descriptor_take(int64_t frames, const std::string& title, int level = 0) {
    using namespace wav_fixture;
    Bytes data;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c)
            u16(data, static_cast<uint16_t>(level != 0 ? level : held_descriptor_sample(c, f)));
    return RiffImage()
        .chunk("fmt ", fmt_payload(1, 2, 44100, 16))
        .chunk("LIST", list_payload("INFO", {{"INAM", text_body(title)}}))
        .chunk("data", data)
        .bytes();
}

fs::path held_descriptor_write(const fs::path& path, const wav_fixture::Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Writes `bytes` over `path` as our saves do: a new file renamed over it.
void save_over(const fs::path& path, const wav_fixture::Bytes& bytes) {
    AtomicFileWriter out(path, /*sync=*/false);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

// The store's file as the document open makes it: the scan's descriptor, at the offset
// the chunk scan found.
struct HeldDescriptorStore {
    explicit HeldDescriptorStore(const fs::path& path)
        : file(open_wav_file(path)),
          scan(scan_wav_source(file, path.filename().string())),
          store(file, scan.fmt, scan.data_offset, scan.frames, scan.container_bytes,
                [this](const std::string& message, const std::string& level) { lines.push_back(level + " " + message); }) {}
    std::shared_ptr<const FileSource> file;
    WavScan scan;
    std::vector<std::string> lines;
    FileStore store;
};

// The take's data bytes, frames [0, frames).
wav_fixture::Bytes held_descriptor_data(const wav_fixture::Bytes& take, int64_t data_offset, int64_t frames) {
    return {take.begin() + data_offset, take.begin() + data_offset + frames * 4};
}

// Frames [0, frames) of `block` are the numbered take's.
void expect_numbered_frames(const Block& block, int64_t frames) {
    ASSERT_EQ(block.frames(), frames);
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < frames; ++f)
            ASSERT_EQ(block.at(c, f), static_cast<float>(held_descriptor_sample(c, f)) / 32768.0f)
                << "channel " << c << " frame " << f;
}

// The range's bytes as a save carries them through unread into a file of its own.
wav_fixture::Bytes copied_through_a_save(const ByteRange& range, const fs::path& out_path) {
    AtomicFileWriter out(out_path, /*sync=*/false);
    std::vector<uint8_t> buffer;
    copy_range_into(out, range, buffer, 4096);
    out.commit();
    return wav_fixture::read_file(out_path);
}

struct PathFate {
    const char* name;
    std::function<void(const fs::path& path)> befall;
};

void PrintTo(const PathFate& fate, std::ostream* os) { *os << fate.name; }

const std::vector<PathFate>& path_fates() {
    static const std::vector<PathFate> fates = {
        {"removed", [](const fs::path& path) { fs::remove(path); }},
        {"saved_over_shorter",
         [](const fs::path& path) { save_over(path, held_descriptor_take(100, "a much longer title than before", 900)); }},
        {"saved_over_longer",
         [](const fs::path& path) { save_over(path, held_descriptor_take(2 * HELD_DESCRIPTOR_FRAMES, "T", -900)); }},
        {"renamed_over_by_another_program",
         [](const fs::path& path) {
             const fs::path next = path.parent_path() / "next.wav";
             held_descriptor_write(next, held_descriptor_take(HELD_DESCRIPTOR_FRAMES, "Kick", 1));
             fs::rename(next, path);
         }},
    };
    return fates;
}

// A take written to snare.wav and opened as a store, before its path's fate.
class FileStoreHeldDescriptor : public ::testing::TestWithParam<PathFate> {
protected:
    TempDir dir;
    const wav_fixture::Bytes take = held_descriptor_take(HELD_DESCRIPTOR_FRAMES, "Snare");
    const fs::path path = held_descriptor_write(dir.path() / "snare.wav", take);
    HeldDescriptorStore opened{path};
    const FileStore& store = opened.store;
};

TEST_P(FileStoreHeldDescriptor, ReadsAndCopiesTheAudioAsOpenedWhateverBecameOfThePath) {
    ASSERT_EQ(store.frames(), HELD_DESCRIPTOR_FRAMES);

    GetParam().befall(path);

    EXPECT_EQ(store.frames(), HELD_DESCRIPTOR_FRAMES);
    expect_numbered_frames(store.read(0, HELD_DESCRIPTOR_FRAMES), HELD_DESCRIPTOR_FRAMES);
    const Block last = store.read(HELD_DESCRIPTOR_FRAMES - 1, 5);
    ASSERT_EQ(last.frames(), 1);
    EXPECT_EQ(last.at(1, 0), static_cast<float>(held_descriptor_sample(1, HELD_DESCRIPTOR_FRAMES - 1)) / 32768.0f);

    const wav_fixture::Bytes data = held_descriptor_data(take, opened.scan.data_offset, HELD_DESCRIPTOR_FRAMES);
    EXPECT_EQ(store.data_bytes(0, HELD_DESCRIPTOR_FRAMES).load(), data);
    EXPECT_EQ(copied_through_a_save(store.data_bytes(0, HELD_DESCRIPTOR_FRAMES), dir.path() / "copy.raw"), data);
    EXPECT_TRUE(opened.lines.empty()) << opened.lines.front();
}

INSTANTIATE_TEST_SUITE_P(Fates, FileStoreHeldDescriptor, ::testing::ValuesIn(path_fates()),
                         [](const ::testing::TestParamInfo<PathFate>& info) { return std::string(info.param.name); });

// Cut short in place by another program, then removed or replaced: the store reads and
// copies what the file it opened still holds, never another file's bytes, says so once,
// and a copy of audio the cut took fails naming the file.
TEST_P(FileStoreHeldDescriptor, AFileCutShortUnderItGivesWhatItStillHoldsAndSaysSo) {
    const int64_t held = 50000;
    const int64_t end = opened.scan.data_offset + 4 * held + 2;  // half a frame past the last whole one
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(end)), 0);

    GetParam().befall(path);

    EXPECT_EQ(store.read(held + 10, 5).frames(), 0) << "past the cut";
    expect_numbered_frames(store.read(0, HELD_DESCRIPTOR_FRAMES), held);
    EXPECT_EQ(store.frames(), HELD_DESCRIPTOR_FRAMES) << "the store keeps the length it was opened with";
    EXPECT_EQ(opened.lines, std::vector<std::string>{"WARN snare.wav changed on disk: it holds " + std::to_string(held) +
                                                     " of the " + std::to_string(HELD_DESCRIPTOR_FRAMES) +
                                                     " frames it had when opened. The missing audio reads as "
                                                     "silence and cannot be saved."});

    EXPECT_EQ(store.data_bytes(0, held).load(), held_descriptor_data(take, opened.scan.data_offset, held));
    const int64_t wanted = 4 * HELD_DESCRIPTOR_FRAMES;
    const std::string cut_line = "snare.wav changed on disk: it now ends at byte " + std::to_string(end) + ", and " +
                                 std::to_string(wanted - (end - opened.scan.data_offset)) + " of the " +
                                 std::to_string(wanted) + " bytes to be read from byte " +
                                 std::to_string(opened.scan.data_offset) + " on are missing";
    try {
        (void)store.data_bytes(0, HELD_DESCRIPTOR_FRAMES).load();
        ADD_FAILURE() << "the bytes the cut took were read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), cut_line);
    }
    try {
        (void)copied_through_a_save(store.data_bytes(0, HELD_DESCRIPTOR_FRAMES), dir.path() / "copy.raw");
        ADD_FAILURE() << "the bytes the cut took were copied";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), cut_line);
    }
}

// The store opens its file as every reader of a user's file does: a FIFO, a device or
// a folder under a WAV name is refused at once, naming it, instead of held open.
TEST(FileStoreHeldDescriptorOpen, ANodeThatIsNotARegularFileIsRefusedNamingIt) {
    TempDir dir;
    const non_regular_files::NonRegularFiles nodes(dir.path(), ".wav");
    WavFormat fmt;
    fmt.sample_rate = 44100;
    fmt.channels = 2;
    fmt.bit_depth = 16;
    for (const non_regular_files::PathNode& node : nodes.to_read())
        non_regular_files::expect_refused(node, [path = node.path, fmt] { FileStore store(path, fmt, 44, 100); });
}

}  // namespace
