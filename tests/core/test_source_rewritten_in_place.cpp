// A document's source file rewritten in place by another program after it was opened
// (the same file, the same length: a DAW rendering again to the same name). The store
// sees it by the file's modification time, says so once, and every pass that needs the
// audio as opened refuses it: a save writes nothing, neither beside the target nor over
// it. A file left alone saves as before, also over itself again and again, since our
// own save renames a new file over the path and leaves the opened one as it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "common/writer_temporary.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"
#include "sample_store/file_store.h"
#include "sample_store/memory_store.h"
#include "sparse_file.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

using namespace pellisar;
namespace fs = std::filesystem;

namespace {

constexpr int64_t REWRITE_FRAMES = 48000;
// The time the take was last written, set explicitly: a rewrite's own time then differs
// from it whatever the clock's tick.
constexpr struct timespec TAKE_WRITTEN{1600000000, 123456789};

int16_t rewritten_sine(int channel, int64_t frame) {
    return static_cast<int16_t>(std::lround(20000.0 * std::sin(0.0573 * static_cast<double>(frame) + channel)));
}

// A 16-bit stereo take as a recorder writes it, an INFO list before the audio: 48,000
// frames of a sine, or with `level` every sample that constant (what the other program
// renders in its place), `extra_frames` more of them.
wav_fixture::Bytes rewritten_take(int level = 0, int64_t extra_frames = 0) {
    using namespace wav_fixture;
    Bytes data;
    for (int64_t f = 0; f < REWRITE_FRAMES + extra_frames; ++f)
        for (int c = 0; c < 2; ++c) u16(data, static_cast<uint16_t>(level != 0 ? level : rewritten_sine(c, f)));
    return RiffImage()
        .chunk("fmt ", fmt_payload(1, 2, 48000, 16))
        .chunk("LIST", list_payload("INFO", {{"INAM", text_body("Pad in D")}, {"ISFT", text_body("a DAW")}}))
        .chunk("data", data)
        .bytes();
}

void rewritten_set_time(int fd, const struct timespec& modified) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    if (::futimens(fd, times) != 0) throw std::system_error(errno, std::generic_category(), "futimens");
}

// Writes `bytes` at the start of the file at `path`, in place (the same file, nothing
// cut), and gives it `modified` as its modification time.
void rewrite_in_place(const fs::path& path, const wav_fixture::Bytes& bytes, const struct timespec& modified) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), 0);
    const int error = errno;
    if (n == static_cast<ssize_t>(bytes.size())) rewritten_set_time(fd, modified);
    ::close(fd);
    if (n != static_cast<ssize_t>(bytes.size())) throw std::system_error(error, std::generic_category(), "pwrite");
}

// A new file at `path` holding `bytes`, with TAKE_WRITTEN as its time.
fs::path rewritten_write_take(const fs::path& path, const wav_fixture::Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "create " + path.string());
    ::close(fd);
    rewrite_in_place(path, bytes, TAKE_WRITTEN);
    return path;
}

struct Rewrite {
    const char* name;
    std::function<void(const fs::path&)> befall;
};

void PrintTo(const Rewrite& rewrite, std::ostream* os) { *os << rewrite.name; }

const std::vector<Rewrite>& rewritten_cases() {
    static const std::vector<Rewrite> all = {
        {"RenderedAgain", [](const fs::path& path) { rewrite_in_place(path, rewritten_take(1200), {1700000000, 0}); }},
        // A file system of fine timestamps tells two writes of one second apart.
        {"WithinTheSameSecond",
         [](const fs::path& path) {
             rewrite_in_place(path, rewritten_take(1200), {TAKE_WRITTEN.tv_sec, TAKE_WRITTEN.tv_nsec + 1});
         }},
        // Its time put back as it was: the length tells.
        {"LongerWithItsTimePutBack",
         [](const fs::path& path) { rewrite_in_place(path, rewritten_take(1200, 1), TAKE_WRITTEN); }},
    };
    return all;
}

// The lines a document's stores log.
struct RewrittenLog {
    std::vector<std::string> lines;
    LogFn fn() {
        return [this](const std::string& message, const std::string& level) { lines.push_back(level + " " + message); };
    }
};

std::string rewritten_warn(const std::string& shown_name) {
    return "WARN " + shown_name +
           " changed on disk: it was rewritten in place after it was opened. The audio read from it now is not the "
           "audio opened and cannot be saved.";
}

std::string rewritten_error(const std::string& shown_name) {
    return shown_name +
           " changed on disk: it was rewritten in place after it was opened, and what it holds now is not what was "
           "opened";
}

// The message `save` raises, "" when it goes through.
std::string rewritten_failure(const std::function<void()>& save) {
    try {
        save();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Every frame of `block` is the take's sine times `gain`, to the nearest 16-bit code.
void rewritten_expect_sine(const Block& block, float gain = 1.0f) {
    ASSERT_EQ(block.frames(), REWRITE_FRAMES);
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < REWRITE_FRAMES; ++f)
            ASSERT_NEAR(block.at(c, f), gain * static_cast<float>(rewritten_sine(c, f)) / 32768.0f, 0.5f / 32768.0f)
                << "channel " << c << " frame " << f;
}

struct SaveRoute {
    const char* name;
    bool edited;       // a gain first: the audio is decoded and encoded, else copied as it is
    bool over_itself;  // else Save As to a new name
};

void PrintTo(const SaveRoute& route, std::ostream* os) { *os << route.name; }

class RewrittenSourceSave : public ::testing::TestWithParam<std::tuple<Rewrite, SaveRoute>> {
protected:
    TempDir dir;
    const fs::path take = rewritten_write_take(dir.path() / "pad.wav", rewritten_take());
    RewrittenLog log;
};

TEST_P(RewrittenSourceSave, IsRefusedWithItsLineAndWritesNothing) {
    const auto& [rewrite, route] = GetParam();
    const WaveDocumentPtr doc = open_document(take, log.fn());
    if (route.edited) doc->set_content(doc->content()->with_gain(0, REWRITE_FRAMES, 0.5));
    rewrite.befall(take);
    const wav_fixture::Bytes on_disk = wav_fixture::read_file(take);
    const fs::path target = route.over_itself ? take : dir.path() / "pad copy.wav";

    const int64_t temporaries = writer_temporaries_created();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        EXPECT_EQ(rewritten_failure([&] { save_document(*doc, target); }), rewritten_error("pad.wav"));
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{rewritten_warn("pad.wav")}) << "one line, however often it is met";
    EXPECT_EQ(writer_temporaries_created(), temporaries) << "a temporary file was made beside the target";
    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"pad.wav"});
    EXPECT_EQ(wav_fixture::read_file(take), on_disk) << "the rewritten file is left as the other program made it";
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, RewrittenSourceSave,
    ::testing::Combine(::testing::ValuesIn(rewritten_cases()),
                       ::testing::Values(SaveRoute{"UneditedSavedAs", false, false},
                                         SaveRoute{"UneditedSavedOverItself", false, true},
                                         SaveRoute{"EditedSavedAs", true, false},
                                         SaveRoute{"EditedSavedOverItself", true, true})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// A rewrite while the save runs (after its first step is written): the save, which
// copies the unedited audio or encodes the edited, fails before its file replaces the
// target, and leaves no temporary file.
TEST(RewrittenSourceDuringASave, FailsBeforeTheRenameAndLeavesNoTemporaryFile) {
    for (const bool edited : {false, true}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(edited ? "edited" : "unedited") + (named ? ", named temporary" : ""));
            use_named_writer_temporaries_only(named);
            TempDir dir;
            const fs::path take = rewritten_write_take(dir.path() / "pad.wav", rewritten_take());
            RewrittenLog log;
            const WaveDocumentPtr doc = open_document(take, log.fn());
            if (edited) doc->set_content(doc->content()->with_gain(0, REWRITE_FRAMES, 0.5));
            const fs::path target = dir.path() / "pad copy.wav";
            SaveOptions options;
            options.chunk_frames = 4096;
            bool rewritten = false;
            options.progress = [&](double) {
                if (!std::exchange(rewritten, true)) rewrite_in_place(take, rewritten_take(1200), {1700000000, 0});
            };
            EXPECT_EQ(rewritten_failure([&] { save_document(*doc, target, options); }), rewritten_error("pad.wav"));
            EXPECT_TRUE(rewritten);
            EXPECT_EQ(log.lines, std::vector<std::string>{rewritten_warn("pad.wav")});
            EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"pad.wav"});
        }
    }
    use_named_writer_temporaries_only(false);
}

// A file nobody touched saves, unedited and edited, over itself twice in a row: each
// save renames a new file over the path and the document goes on reading the file it
// opened, which stays as it was. A program that then rewrites the file now at the path
// changes nothing the document reads.
TEST(RewrittenSourceUntouched, SavesOverItselfTwiceInARowWithoutALine) {
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "unedited");
        TempDir dir;
        const fs::path take = rewritten_write_take(dir.path() / "pad.wav", rewritten_take());
        RewrittenLog log;
        const WaveDocumentPtr doc = open_document(take, log.fn());
        if (edited) doc->set_content(doc->content()->with_gain(0, REWRITE_FRAMES, 0.5));
        const SaveOptions undithered{.dither = false};
        const float gain = edited ? 0.5f : 1.0f;
        for (int save = 0; save < 2; ++save) {
            SCOPED_TRACE("save " + std::to_string(save));
            EXPECT_EQ(rewritten_failure([&] { save_document(*doc, take, undithered); }), "");
            rewritten_expect_sine(read_wav(take).samples, gain);
        }
        rewrite_in_place(take, rewritten_take(1200), {1700000000, 0});
        EXPECT_EQ(rewritten_failure([&] { save_document(*doc, dir.path() / "pad copy.wav", undithered); }), "");
        rewritten_expect_sine(read_wav(dir.path() / "pad copy.wav").samples, gain);
        EXPECT_EQ(log.lines, std::vector<std::string>{});
    }
}

// Passes that compute new audio read the document whole and refuse the rewritten file
// as a save does; drawing and playback take what the file holds now.
TEST(RewrittenSourceReads, APassThatNeedsTheAudioAsOpenedIsRefusedAndDrawingGoesOn) {
    TempDir dir;
    const fs::path take = rewritten_write_take(dir.path() / "pad.wav", rewritten_take());
    RewrittenLog log;
    const WaveDocumentPtr doc = open_document(take, log.fn());
    rewritten_expect_sine(doc->read(0, REWRITE_FRAMES));
    EXPECT_EQ(log.lines, std::vector<std::string>{});

    rewrite_in_place(take, rewritten_take(1200), {1700000000, 0});
    EXPECT_EQ(rewritten_failure([&] { (void)doc->read(100, 200); }), rewritten_error("pad.wav"));
    EXPECT_THROW((void)doc->content()->read_whole(REWRITE_FRAMES - 10, REWRITE_FRAMES), ShortSourceError);
    const Block drawn = doc->content()->read(0, 10);
    ASSERT_EQ(drawn.frames(), 10);
    EXPECT_EQ(drawn.at(0, 3), 1200.0f / 32768.0f) << "what the file holds now";
    EXPECT_EQ(log.lines, std::vector<std::string>{rewritten_warn("pad.wav")});
}

// A document whose audio all lives in memory still carries a chunk of the file by
// reference, one too large to keep in memory (here a sparse iXML of 17 MiB): a save
// refuses it once the file was rewritten, since it would copy that chunk from it.
TEST(RewrittenSourceChunks, ASaveCarryingAChunkOfTheRewrittenFileIsRefused) {
    TempDir dir;
    const fs::path take = dir.path() / "field.wav";
    constexpr int64_t IXML_BYTES = int64_t{17} << 20;
    using namespace wav_fixture;
    Bytes head = RiffImage().chunk("fmt ", fmt_payload(1, 1, 48000, 16)).bytes();
    text(head, "iXML");
    u32(head, static_cast<uint32_t>(IXML_BYTES));
    Bytes tail;
    text(tail, "data");
    u32(tail, 8);
    for (int i = 0; i < 4; ++i) u16(tail, 1000);
    const auto as_text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    const int64_t tail_at = static_cast<int64_t>(head.size()) + IXML_BYTES;
    write_sparse_file(take, {{0, as_text(head)}, {tail_at, as_text(tail)}},
                      tail_at + static_cast<int64_t>(tail.size()));
    const int fd = ::open(take.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    rewritten_set_time(fd, TAKE_WRITTEN);
    ::close(fd);

    const WaveDocumentPtr doc = open_document(take);
    ASSERT_TRUE(doc->extra_chunks().back().ref.has_value()) << "the iXML chunk stays in the file";
    doc->set_content(segment_list_from_store(std::make_shared<MemoryStore>(Block::zeros(1, 4))));
    Bytes rewritten = head;
    text(rewritten, "<BWFXML><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED></BWFXML>");
    rewrite_in_place(take, rewritten, {1700000000, 0});
    EXPECT_EQ(rewritten_failure([&] { save_document(*doc, dir.path() / "copy.wav"); }), rewritten_error("field.wav"));
    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"field.wav"});
}

// The store's lines name the file as printable_name shows it: a name holding a control
// character and a backslash, written raw, would split the log's line or read as
// another name.
struct ShownName {
    const char* label;
    std::string name;
    std::string shown;
};

void PrintTo(const ShownName& name, std::ostream* os) { *os << name.label; }

class RewrittenSourceNames : public ::testing::TestWithParam<ShownName> {
protected:
    TempDir dir;
    const fs::path take = rewritten_write_take(dir.path() / GetParam().name, rewritten_take());
    RewrittenLog log;
};

TEST_P(RewrittenSourceNames, TheRewrittenLineAndTheRefusalShowTheName) {
    const WaveDocumentPtr doc = open_document(take, log.fn());
    rewrite_in_place(take, rewritten_take(1200), {1700000000, 0});
    EXPECT_EQ(rewritten_failure([&] { save_document(*doc, dir.path() / "copy.wav"); }),
              rewritten_error(GetParam().shown));
    EXPECT_EQ(log.lines, std::vector<std::string>{rewritten_warn(GetParam().shown)});
}

TEST_P(RewrittenSourceNames, TheCutLineShowsTheName) {
    const WaveDocumentPtr doc = open_document(take, log.fn());
    const int64_t data_offset = scan_wav(take).data_offset;
    fs::resize_file(take, static_cast<uintmax_t>(data_offset + 4 * 30000));
    (void)doc->content()->read(0, REWRITE_FRAMES);
    EXPECT_EQ(log.lines, std::vector<std::string>{"WARN " + GetParam().shown +
                                                  " changed on disk: it holds 30000 of the 48000 frames it had when "
                                                  "opened. The missing audio reads as silence and cannot be saved."});
}

INSTANTIATE_TEST_SUITE_P(Names, RewrittenSourceNames,
                         ::testing::Values(ShownName{"Plain", "pad.wav", "pad.wav"},
                                           ShownName{"TabAndBackslash", "Pad\\n\t01.wav", "Pad\\\\n\\t01.wav"},
                                           ShownName{"Escape", "Pad \x1b[31mred.wav", "Pad \\x1b[31mred.wav"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
