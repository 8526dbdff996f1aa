// Audio opened from, saves made onto and appends (the log) made to paths that are not
// regular files: each is refused at once with a line naming the file, and a refused save
// leaves the node there as it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/regular_file.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"
#include "nodes/wave_document.h"
#include "non_regular_files.h"
#include "temp_dir.h"

using namespace pellisar;
using non_regular_files::expect_refused;
using non_regular_files::PathNode;
using non_regular_files::NonRegularFiles;
namespace fs = std::filesystem;

namespace {

struct Use {
    const char* name;
    std::function<void(const fs::path&)> call;
};

// A short stereo take, as a recorder writes it.
fs::path write_take(const fs::path& path) {
    const WavFormat fmt{.sample_rate = 48000, .channels = 2, .bit_depth = 24, .is_float = false};
    write_wav_stream(
        path,
        [](int64_t, int64_t count) {
            Block block(2, count);
            for (int c = 0; c < 2; ++c)
                for (int64_t f = 0; f < count; ++f) block.at(c, f) = 0.25f * static_cast<float>(f % 7) / 7.0f;
            return block;
        },
        4800, fmt);
    return path;
}

}  // namespace

TEST(NonRegularFiles, AudioOpensOfANodeThatIsNotARegularFileAreRefusedAtOnceNamingIt) {
    TempDir dir;
    const NonRegularFiles nodes(dir.path(), ".wav");
    const std::vector<Use> uses = {
        {"opening a document", [](const fs::path& path) { (void)open_document(path); }},
        {"reading an impulse response", [](const fs::path& path) { (void)read_wav(path); }},
        {"describing an impulse response", [](const fs::path& path) { (void)scan_wav(path); }},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.name);
        for (const PathNode& node : nodes.to_read()) expect_refused(node, [call = use.call, path = node.path] { call(path); });
    }
}

TEST(NonRegularFiles, ASaveOntoANodeThatIsNotARegularFileIsRefusedAndLeavesTheNodeAsItWas) {
    TempDir dir;
    const NonRegularFiles nodes(dir.path(), ".wav");
    const WaveDocumentPtr doc = open_document(write_take(dir.path() / "take-source.wav"));
    const std::vector<Use> uses = {
        {"saving a document", [doc](const fs::path& path) { save_document(*doc, path); }},
        {"writing a file atomically", [](const fs::path& path) { write_file_atomically(path, "{}"); }},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.name);
        for (const PathNode& node : nodes.to_write()) expect_refused(node, [call = use.call, path = node.path] { call(path); });
    }
    // Nothing of the writers is left beside the nodes either.
    EXPECT_EQ(folder_entries(dir.path()),
              (std::set<std::string>{"take.wav", "socket.wav", "folder.wav", "device.wav", "loop.wav", "loop.wav.next",
                                     "take-source.wav"}));
}

TEST(NonRegularFiles, ARegularFileReachedThroughALinkStillOpensAndSaves) {
    TempDir dir;
    const fs::path take = write_take(dir.path() / "take.wav");
    fs::create_symlink("take.wav", dir.path() / "link.wav");
    const WaveDocumentPtr doc = open_document(dir.path() / "link.wav");
    EXPECT_EQ(doc->frames(), 4800);
    save_document(*doc, dir.path() / "link.wav");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.wav"));
    EXPECT_EQ(scan_wav(take).frames, 4800);
}

// A file opened to be appended to (the log): a node that is not a regular file is refused
// at once, a FIFO also while a reader holds it open (a plain open would then go through);
// a missing file is made, and a link to a regular file leads to that file.
TEST(NonRegularFiles, AnAppendOntoANodeThatIsNotARegularFileIsRefusedAtOnceNamingIt) {
    TempDir dir;
    const NonRegularFiles nodes(dir.path(), ".log");
    const auto append_once = [](const fs::path& path) { ::close(open_regular_file_to_append(path)); };
    // The nodes to be read, whose device is /dev/zero itself: the refusal names what it was given.
    for (const PathNode& node : nodes.to_read()) expect_refused(node, [append_once, path = node.path] { append_once(path); });

    const fs::path fifo = dir.path() / "take.log";
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    expect_refused({"FIFO with a reader", fifo, {non_regular_files::not_regular(fifo)}},
                   [append_once, fifo] { append_once(fifo); });
    ::close(reader);
}

TEST(NonRegularFiles, AnAppendMakesAMissingFileAndFollowsALinkToARegularOne) {
    TempDir dir;
    const auto append = [](const fs::path& path, const std::string& bytes) {
        const int fd = open_regular_file_to_append(path);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    append(dir.path() / "run.log", "one\n");
    append(dir.path() / "run.log", "two\n");
    fs::create_symlink("run.log", dir.path() / "link.log");
    append(dir.path() / "link.log", "three\n");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.log"));
    std::ifstream in(dir.path() / "run.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "one\ntwo\nthree\n");
}
