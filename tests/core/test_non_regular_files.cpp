// Audio opened from, saves made onto and appends (the log) made to paths that are not
// regular files: each is refused at once with a line naming the file as the user gave
// it, and a refused save leaves the node there as it was, with no temporary file made
// beside it. A save's target that turns into such a node while the file is written is
// refused too, before the rename. Every node is the test's own (non_regular_files.h).

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/regular_file.h"
#include "common/writer_temporary.h"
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
fs::path non_regular_write_take(const fs::path& path) {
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

namespace {

// `call` on each node is refused as expect_refused asks, before any temporary file is
// made: the check before the rename would refuse it too, but only once a file was made
// and written beside the target. Counted for the unnamed temporaries (which no listing
// shows) and the named ones; the folder holds nothing new afterwards either.
void expect_refused_before_any_temporary(const fs::path& folder, const std::vector<PathNode>& nodes,
                                         const std::function<void(const fs::path&)>& call) {
    const std::set<std::string> entries = folder_entries(folder);
    for (const bool named : {false, true}) {
        use_named_writer_temporaries_only(named);
        for (const PathNode& node : nodes) {
            SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
            const int64_t made = writer_temporaries_created();
            expect_refused(node, [call, path = node.path] { call(path); });
            EXPECT_EQ(writer_temporaries_created(), made) << node.kind << ": a temporary file was made for it";
        }
    }
    use_named_writer_temporaries_only(false);
    EXPECT_EQ(folder_entries(folder), entries);
}

}  // namespace

TEST(NonRegularFiles, ASaveOntoANodeThatIsNotARegularFileIsRefusedAndLeavesTheNodeAsItWas) {
    TempDir dir;
    const NonRegularFiles nodes(dir.path(), ".wav");
    const WaveDocumentPtr doc = open_document(non_regular_write_take(dir.path() / "take-source.wav"));
    const std::vector<Use> uses = {
        {"saving a document", [doc](const fs::path& path) { save_document(*doc, path); }},
        {"writing a file atomically", [](const fs::path& path) { write_file_atomically(path, "{}"); }},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.name);
        expect_refused_before_any_temporary(dir.path(), nodes.to_write(), use.call);
    }
    std::set<std::string> left = {"take.wav", "socket.wav", "folder.wav",
                                  "loop.wav", "loop.wav.next", "take-source.wav"};
    if (nodes.has_device()) left.insert("device.wav");
    EXPECT_EQ(folder_entries(dir.path()), left);
}

TEST(NonRegularFiles, ARegularFileReachedThroughALinkStillOpensAndSaves) {
    TempDir dir;
    const fs::path take = non_regular_write_take(dir.path() / "take.wav");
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
    for (const PathNode& node : nodes.to_write())
        expect_refused(node, [append_once, path = node.path] { append_once(path); });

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

namespace {

// A link put in place of a user's file, leading to a null device (the test's own, in
// a folder of its own): refused and named by the name the user gave, not the name of
// the node it leads to, before any temporary file is made.
TEST(NonRegularFiles, ASaveOntoALinkToADeviceIsRefusedNamingTheLink) {
    TempDir dir;
    const fs::path devices = dir.path() / "devices";
    fs::create_directory(devices);
    if (!non_regular_files::make_device_node(devices / "null", non_regular_files::NULL_DEVICE, "the link to a device"))
        GTEST_SKIP();
    const fs::path saves = dir.path() / "saves";
    fs::create_directory(saves);
    const fs::path link = saves / "null.wav";
    fs::create_symlink(devices / "null", link);
    const WaveDocumentPtr doc = open_document(non_regular_write_take(saves / "take.wav"));
    const std::vector<PathNode> node = {{"link to a device", link, {"'null.wav' is not a regular file"}}};
    expect_refused_before_any_temporary(saves, node, [doc](const fs::path& path) { save_document(*doc, path); });
    expect_refused_before_any_temporary(saves, node, [](const fs::path& path) { write_file_atomically(path, "{}"); });
    EXPECT_EQ(folder_entries(saves), (std::set<std::string>{"null.wav", "take.wav"}));
    EXPECT_EQ(folder_entries(devices), (std::set<std::string>{"null"}));
    EXPECT_TRUE(fs::is_character_file(devices / "null")) << non_regular_files::identity(devices / "null");
}

// What becomes of a save's target while the file is written: `befall` runs between the
// writer's creation and its commit, or in the commit's last step before the rename.
struct TargetSwap {
    const char* name;
    const char* given;  // the path the save was asked for, in the folder
    std::function<void(const fs::path& folder)> prepare;
    std::function<void(const fs::path& folder)> befall;
    bool refused;
    bool makes_a_device = false;  // skipped where no device node can be made
};

void swap_put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string swap_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void swap_fifo(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string());
}

// A device node of the test's own (the numbers of /dev/zero).
void swap_device(const fs::path& path) {
    fs::remove(path);
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
        throw std::system_error(errno, std::generic_category(), "mknod " + path.string());
}

const std::vector<TargetSwap>& target_swaps() {
    const auto file = [](const char* name) { return [name](const fs::path& d) { swap_put(d / name, "old"); }; };
    const auto link_to_a = [](const fs::path& d) {
        swap_put(d / "a.wav", "a");
        fs::create_symlink("a.wav", d / "link.wav");
    };
    static const std::vector<TargetSwap> swaps = {
        {"a FIFO in the file's place", "take.wav", file("take.wav"), [](const fs::path& d) { swap_fifo(d / "take.wav"); },
         true},
        {"a FIFO where there was nothing", "take.wav", [](const fs::path&) {},
         [](const fs::path& d) { swap_fifo(d / "take.wav"); }, true},
        {"a device node in the file's place", "take.wav", file("take.wav"),
         [](const fs::path& d) { swap_device(d / "take.wav"); }, true, true},
        {"a link in the file's place", "take.wav", file("take.wav"),
         [](const fs::path& d) {
             swap_put(d / "other.wav", "the user's other file");
             fs::remove(d / "take.wav");
             fs::create_symlink("other.wav", d / "take.wav");
         },
         true},
        {"the link pointed elsewhere", "link.wav", link_to_a,
         [](const fs::path& d) {
             swap_put(d / "b.wav", "b");
             fs::remove(d / "link.wav");
             fs::create_symlink("b.wav", d / "link.wav");
         },
         true},
        {"a FIFO in place of the link's file", "link.wav", link_to_a,
         [](const fs::path& d) { swap_fifo(d / "a.wav"); }, true},
        // What a save may still replace: nothing, or another regular file.
        {"the file removed", "take.wav", file("take.wav"), [](const fs::path& d) { fs::remove(d / "take.wav"); }, false},
        {"another regular file renamed over it", "take.wav", file("take.wav"),
         [](const fs::path& d) {
             swap_put(d / "next.wav", "another program's");
             fs::rename(d / "next.wav", d / "take.wav");
         },
         false},
        {"the link's file removed", "link.wav", link_to_a, [](const fs::path& d) { fs::remove(d / "a.wav"); }, false},
    };
    return swaps;
}

void check_target_swap(const TargetSwap& swap, bool in_before_rename) {
    TempDir dir;
    const fs::path given = dir.path() / swap.given;
    swap.prepare(dir.path());
    std::optional<AtomicFileWriter> writer(std::in_place, given, /*sync=*/false);
    writer->write("new");
    // What stands at the target once swapped, and the folder without the writer's own file.
    std::string swapped_to;
    std::set<std::string> swapped_entries;
    const auto befall = [&] {
        swap.befall(dir.path());
        swapped_to = non_regular_files::identity(given);
        for (const std::string& name : folder_entries(dir.path()))
            if (!is_writer_temporary(name)) swapped_entries.insert(name);
    };
    if (!in_before_rename) befall();
    std::string error;
    try {
        writer->commit([&] {
            if (in_before_rename) befall();
        });
    } catch (const std::exception& e) {
        error = e.what();
    }
    writer.reset();
    if (!swap.refused) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(swap_text(given), "new");
        EXPECT_EQ(fs::is_symlink(given), std::string(swap.given) == "link.wav") << "a link stays a link";
        return;
    }
    EXPECT_EQ(error, "'" + std::string(swap.given) + "' is not a regular file");
    EXPECT_EQ(non_regular_files::identity(given), swapped_to) << "what stands at the target was replaced";
    EXPECT_EQ(folder_entries(dir.path()), swapped_entries) << "the writer left a file";
    // The files the links led to keep what they held.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"other.wav", "the user's other file"}, {"a.wav", "a"}, {"b.wav", "b"}}) {
        const fs::path path = dir.path() / name;
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(swap_text(path), text) << name;
        }
    }
}

TEST(NonRegularFiles, ASaveTargetSwappedForANonRegularFileBeforeTheRenameIsRefusedAndLeftAsItIs) {
    TempDir probe;
    const bool devices = non_regular_files::make_device_node(probe.path() / "zero", non_regular_files::ZERO_DEVICE,
                                                             "the device node in the file's place");
    for (const bool named : {false, true}) {
        use_named_writer_temporaries_only(named);
        for (const TargetSwap& swap : target_swaps()) {
            if (swap.makes_a_device && !devices) continue;
            for (const bool in_before_rename : {false, true}) {
                SCOPED_TRACE(std::string(swap.name) + (in_before_rename ? ", in the last step" : ", after creation") +
                             (named ? ", named temporary" : ""));
                check_target_swap(swap, in_before_rename);
            }
        }
    }
    use_named_writer_temporaries_only(false);
}

}  // namespace
