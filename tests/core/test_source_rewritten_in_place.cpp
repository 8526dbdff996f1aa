// A document's source file changed on disk by another program after it was opened, the
// same file, its length kept: its times set alone (touch, rsync -t, a backup tool
// restoring times), its own bytes written back, other bytes written (a DAW rendering
// again to the same name), or other bytes with the modification time put back, which
// only the status-change time tells. The first two change nothing the document reads:
// saves, processes and pastes go on and give exactly what was opened, the new times
// becoming the ones to compare with. The others are refused by every pass that needs
// the audio as opened, with one message that names the file and says what to do, and a
// save writes nothing, neither beside the target nor over it. The blocks read are told
// apart by the checksums the overview scan takes as it reads the file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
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
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/block_checksum.h"
#include "common/core_constants.h"
#include "common/writer_temporary.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nodes/open_document.h"
#include "nodes/plans/plan_combine.h"
#include "nodes/plans/plan_materialise.h"
#include "nodes/save_document.h"
#include "sample_store/file_reads.h"
#include "sample_store/file_store.h"
#include "sample_store/memory_store.h"
#include "sparse_file.h"
#include "status_time.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

using namespace pellisar;
namespace fs = std::filesystem;

namespace {

constexpr int64_t REWRITE_FRAMES = 48000;
// The time the take was last written, set explicitly: a rewrite's own time then differs
// from it whatever the clock's tick.
constexpr struct timespec TAKE_WRITTEN{1600000000, 123456789};
constexpr struct timespec TOUCHED{1700000000, 0};

int16_t rewritten_sine(int channel, int64_t frame) {
    return static_cast<int16_t>(std::lround(20000.0 * std::sin(0.0573 * static_cast<double>(frame) + channel)));
}

// A 16-bit stereo take as a recorder writes it, an INFO list before the audio: 48,000
// frames of a sine, or with `level` every sample that constant (what the other program
// renders in its place), `extra_frames` more of them; `changed_frame` (when not -1) is
// the one frame whose left sample is 1 instead.
wav_fixture::Bytes rewritten_take(int level = 0, int64_t extra_frames = 0, int64_t changed_frame = -1) {
    using namespace wav_fixture;
    Bytes data;
    for (int64_t f = 0; f < REWRITE_FRAMES + extra_frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const int16_t v = f == changed_frame && c == 0 ? int16_t{1} : level != 0 ? static_cast<int16_t>(level)
                                                                                    : rewritten_sine(c, f);
            u16(data, static_cast<uint16_t>(v));
        }
    }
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

int rewritten_open_for_writing(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
    return fd;
}

// Writes `bytes` at the start of the file at `path`, in place (the same file, nothing
// cut), and gives it `modified` as its modification time; without one, the write's own.
void rewrite_in_place(const fs::path& path, const wav_fixture::Bytes& bytes,
                      std::optional<struct timespec> modified = std::nullopt) {
    const int fd = rewritten_open_for_writing(path);
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), 0);
    const int error = errno;
    if (n == static_cast<ssize_t>(bytes.size()) && modified) rewritten_set_time(fd, *modified);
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

// What the editor's scan pool does once a document is open: every store it reports as
// scanning is scanned to the end.
void rewritten_scan(const WaveDocument& doc) {
    for (const auto& store : doc.scanning_stores()) ASSERT_TRUE(store->scan_pyramid());
}

// What another program does to the file after it was opened.
struct Befall {
    const char* name;
    bool bytes_changed;
    std::function<void(const fs::path&)> befall;
};

void PrintTo(const Befall& befall, std::ostream* os) { *os << befall.name; }

const std::vector<Befall>& befalls() {
    static const std::vector<Befall> all = {
        {"TimeSet", false,
         [](const fs::path& path) {
             const int fd = rewritten_open_for_writing(path);
             rewritten_set_time(fd, TOUCHED);
             ::close(fd);
         }},
        // Both its times move to the write's own.
        {"SameBytesWrittenBack", false, [](const fs::path& path) { rewrite_in_place(path, rewritten_take()); }},
        {"OtherBytesWritten", true,
         [](const fs::path& path) { rewrite_in_place(path, rewritten_take(1200), TOUCHED); }},
        // Only the status-change time tells.
        {"OtherBytesWithTheTimePutBack", true,
         [](const fs::path& path) {
             wait_past_status_time(path);
             rewrite_in_place(path, rewritten_take(1200), TAKE_WRITTEN);
         }},
        {"OneSampleWithTheTimePutBack", true,
         [](const fs::path& path) {
             wait_past_status_time(path);
             rewrite_in_place(path, rewritten_take(0, 0, 30000), TAKE_WRITTEN);
         }},
        // A file system of fine timestamps tells two writes of one second apart.
        {"OtherBytesWithinTheSameSecond", true,
         [](const fs::path& path) {
             rewrite_in_place(path, rewritten_take(1200), timespec{TAKE_WRITTEN.tv_sec, TAKE_WRITTEN.tv_nsec + 1});
         }},
        {"LongerWithItsTimePutBack", true,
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

std::string rewritten_error(const std::string& shown_name) {
    return shown_name +
           " changed on disk: it was rewritten in place after it was opened, and what it holds now is not what was "
           "opened. Close it and open it again.";
}

// The message `pass` raises as a SourceChangedError, "" when it goes through; any other
// failure is named as such.
std::string rewritten_refusal(const std::function<void()>& pass) {
    try {
        pass();
    } catch (const SourceChangedError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("not a refusal: ") + e.what();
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

// The take's sine, bit for bit, as a saved file holds it.
void rewritten_expect_saved_take(const fs::path& path, float gain) {
    const WavData saved = read_wav(path);
    rewritten_expect_sine(saved.samples, gain);
    ASSERT_EQ(saved.fmt.bit_depth, 16);
}

// What the user does with the document after the file changed.
struct Pass {
    const char* name;
    bool edited;  // a gain first: the audio is decoded and encoded, else copied as it is
    // Runs the pass on `doc` (opened from `take` in `dir`), and checks what it made when
    // it went through.
    std::function<void(const WaveDocumentPtr& doc, const fs::path& take, const fs::path& dir)> run;
    std::function<void(const WaveDocumentPtr& doc, const fs::path& take, const fs::path& dir)> check;
};

void PrintTo(const Pass& pass, std::ostream* os) { *os << pass.name; }

const SaveOptions UNDITHERED{.dither = false};

const std::vector<Pass>& passes() {
    static const std::vector<Pass> all = {
        {"SavedOverItself", false, [](const auto& doc, const auto& take, const auto&) { save_document(*doc, take); },
         [](const auto&, const auto& take, const auto&) { rewritten_expect_saved_take(take, 1.0f); }},
        {"EditedSavedOverItself", true,
         [](const auto& doc, const auto& take, const auto&) { save_document(*doc, take, UNDITHERED); },
         [](const auto&, const auto& take, const auto&) { rewritten_expect_saved_take(take, 0.5f); }},
        {"SavedAs", false,
         [](const auto& doc, const auto&, const auto& dir) { save_document(*doc, dir / "pad copy.wav"); },
         [](const auto&, const auto&, const auto& dir) { rewritten_expect_saved_take(dir / "pad copy.wav", 1.0f); }},
        {"EditedSavedAs", true,
         [](const auto& doc, const auto&, const auto& dir) { save_document(*doc, dir / "pad copy.wav", UNDITHERED); },
         [](const auto&, const auto&, const auto& dir) { rewritten_expect_saved_take(dir / "pad copy.wav", 0.5f); }},
        // A process that computes from every frame: a gain materialised.
        {"Processed", false,
         [](const auto& doc, const auto&, const auto&) {
             doc->edits().push(plan_materialise(
                                   *doc, 0, REWRITE_FRAMES,
                                   [](ConstBlockView chunk, int64_t, int64_t) {
                                       Block out = Block::zeros(chunk.channels, chunk.frames);
                                       for (int64_t c = 0; c < chunk.channels; ++c)
                                           for (int64_t f = 0; f < chunk.frames; ++f)
                                               out.row(c)[f] = 0.5f * chunk.row(c)[f];
                                       return out;
                                   },
                                   "Half"),
                               *doc);
         },
         [](const auto& doc, const auto&, const auto&) {
             rewritten_expect_sine(doc->content()->read(0, REWRITE_FRAMES), 0.5f);
         }},
        // What was copied pasted back over the same range: a combine that reads both.
        {"Pasted", false,
         [](const auto& doc, const auto&, const auto&) {
             const std::vector<Segment> copied = doc->content()->slice(0, REWRITE_FRAMES);
             doc->edits().push(plan_combine(*doc, 0, copied, 48000, 2, ProcessValues{{"mode", "replace"}}, "Paste"),
                               *doc);
         },
         [](const auto& doc, const auto&, const auto&) {
             rewritten_expect_sine(doc->content()->read(0, REWRITE_FRAMES));
         }},
    };
    return all;
}

class SourceChangedOnDisk : public ::testing::TestWithParam<std::tuple<Befall, Pass>> {
protected:
    TempDir dir;
    const fs::path take = rewritten_write_take(dir.path() / "pad.wav", rewritten_take());
    RewrittenLog log;
};

TEST_P(SourceChangedOnDisk, GoesOnExactlyWhenTheBytesAreAsOpenedElseIsRefusedAndWritesNothing) {
    const auto& [befall, pass] = GetParam();
    const WaveDocumentPtr doc = open_document(take, log.fn());
    rewritten_scan(*doc);
    if (pass.edited) doc->set_content(doc->content()->with_gain(0, REWRITE_FRAMES, 0.5));
    befall.befall(take);
    const wav_fixture::Bytes on_disk = wav_fixture::read_file(take);
    const int64_t temporaries = writer_temporaries_created();
    const int64_t depth = doc->edits().depth();

    if (!befall.bytes_changed) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            ASSERT_EQ(rewritten_refusal([&] { pass.run(doc, take, dir.path()); }), "");
            pass.check(doc, take, dir.path());
            // A process or a paste once more from the audio as opened.
            while (doc->edits().depth() > depth) doc->edits().undo(*doc);
        }
        EXPECT_EQ(log.lines, std::vector<std::string>{});
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        EXPECT_EQ(rewritten_refusal([&] { pass.run(doc, take, dir.path()); }), rewritten_error("pad.wav"));
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{}) << "the refusal is the pass's to tell";
    EXPECT_EQ(doc->edits().depth(), depth) << "no step made of the other program's audio";
    EXPECT_EQ(writer_temporaries_created(), temporaries) << "a temporary file was made beside the target";
    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"pad.wav"});
    EXPECT_EQ(wav_fixture::read_file(take), on_disk) << "the rewritten file is left as the other program made it";
}

INSTANTIATE_TEST_SUITE_P(Befalls, SourceChangedOnDisk,
                         ::testing::Combine(::testing::ValuesIn(befalls()), ::testing::ValuesIn(passes())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// The editor's own save over the file it opened, twice in a row, before and after the
// overview scan read it: each save renames a new file over the path, which moves the
// opened file's status-change time and takes its link, and the document goes on
// reading the file it opened, which stays as it was. A time set on that file later
// (through a descriptor kept on it) changes nothing either, and a program that then
// rewrites the file now at the path changes nothing the document reads.
TEST(SourceSavedOverItself, SavesTwiceInARowAndGoesOnAfterATouch) {
    for (const bool edited : {false, true}) {
        for (const bool scanned_first : {true, false}) {
            SCOPED_TRACE(std::string(edited ? "edited" : "unedited") +
                         (scanned_first ? ", scanned first" : ", saved before the scan"));
            TempDir dir;
            const fs::path take = rewritten_write_take(dir.path() / "pad.wav", rewritten_take());
            const int opened = rewritten_open_for_writing(take);
            RewrittenLog log;
            const WaveDocumentPtr doc = open_document(take, log.fn());
            if (scanned_first) rewritten_scan(*doc);
            if (edited) doc->set_content(doc->content()->with_gain(0, REWRITE_FRAMES, 0.5));
            const float gain = edited ? 0.5f : 1.0f;
            wait_past_status_time(take);
            for (int save = 0; save < 2; ++save) {
                SCOPED_TRACE("save " + std::to_string(save));
                ASSERT_EQ(rewritten_refusal([&] { save_document(*doc, take, UNDITHERED); }), "");
                rewritten_expect_saved_take(take, gain);
                if (!scanned_first && save == 0) rewritten_scan(*doc);
            }
            struct stat held {};
            ASSERT_EQ(::fstat(opened, &held), 0);
            EXPECT_EQ(held.st_nlink, 0u) << "the opened file left the path";
            rewritten_set_time(opened, TOUCHED);
            ::close(opened);
            ASSERT_EQ(rewritten_refusal([&] { save_document(*doc, dir.path() / "pad copy.wav", UNDITHERED); }), "");
            rewritten_expect_saved_take(dir.path() / "pad copy.wav", gain);
            rewrite_in_place(take, rewritten_take(1200), TOUCHED);
            ASSERT_EQ(rewritten_refusal([&] { save_document(*doc, dir.path() / "pad again.wav", UNDITHERED); }), "");
            rewritten_expect_saved_take(dir.path() / "pad again.wav", gain);
            EXPECT_EQ(log.lines, std::vector<std::string>{});
        }
    }
}

// A file changed before the overview scan read its blocks leaves nothing to compare
// them with: what they held when opened cannot be told, and passes refuse them, its
// times set alone as well as other bytes written (the checksums the scan then takes are
// of the bytes it finds, not of those opened).
TEST(SourceChangedBeforeTheScan, CannotBeToldAndIsRefused) {
    for (const Befall& befall : befalls()) {
        SCOPED_TRACE(befall.name);
        TempDir dir;
        const fs::path take = rewritten_write_take(dir.path() / "pad.wav", rewritten_take());
        const WaveDocumentPtr doc = open_document(take);
        befall.befall(take);
        rewritten_scan(*doc);
        EXPECT_EQ(rewritten_refusal([&] { save_document(*doc, dir.path() / "pad copy.wav"); }),
                  rewritten_error("pad.wav"));
        EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"pad.wav"});
    }
}

// A change while a save runs (after its first step is written): other bytes make the
// save, which copies the unedited audio or encodes the edited, fail before its file
// replaces the target, leaving no temporary file; a touch lets it finish exactly.
TEST(SourceChangedDuringASave, OtherBytesFailBeforeTheRenameATouchGoesOn) {
    for (const bool bytes_changed : {true, false}) {
        for (const bool edited : {false, true}) {
            for (const bool named : {false, true}) {
                SCOPED_TRACE(std::string(bytes_changed ? "rewritten" : "touched") +
                             (edited ? ", edited" : ", unedited") + (named ? ", named temporary" : ""));
                use_named_writer_temporaries_only(named);
                TempDir dir;
                const fs::path take = rewritten_write_take(dir.path() / "pad.wav", rewritten_take());
                RewrittenLog log;
                const WaveDocumentPtr doc = open_document(take, log.fn());
                rewritten_scan(*doc);
                if (edited) doc->set_content(doc->content()->with_gain(0, REWRITE_FRAMES, 0.5));
                const fs::path target = dir.path() / "pad copy.wav";
                SaveOptions options = UNDITHERED;
                options.chunk_frames = 4096;
                bool befallen = false;
                options.progress = [&](double) {
                    if (std::exchange(befallen, true)) return;
                    rewrite_in_place(take, rewritten_take(bytes_changed ? 1200 : 0), TOUCHED);
                };
                const std::string refusal = rewritten_refusal([&] { save_document(*doc, target, options); });
                EXPECT_TRUE(befallen);
                EXPECT_EQ(log.lines, std::vector<std::string>{});
                if (bytes_changed) {
                    EXPECT_EQ(refusal, rewritten_error("pad.wav"));
                    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"pad.wav"});
                } else {
                    EXPECT_EQ(refusal, "");
                    rewritten_expect_saved_take(target, edited ? 0.5f : 1.0f);
                }
            }
        }
    }
    use_named_writer_temporaries_only(false);
}

// Passes that compute new audio read the document whole and refuse other bytes as a
// save does; drawing and playback take what the file holds now. A touch changes
// neither.
TEST(SourceChangedReads, APassThatNeedsTheAudioAsOpenedIsRefusedAndDrawingGoesOn) {
    TempDir dir;
    const fs::path take = rewritten_write_take(dir.path() / "pad.wav", rewritten_take());
    RewrittenLog log;
    const WaveDocumentPtr doc = open_document(take, log.fn());
    rewritten_scan(*doc);
    rewritten_expect_sine(doc->read(0, REWRITE_FRAMES));
    befalls().front().befall(take);
    rewritten_expect_sine(doc->read(0, REWRITE_FRAMES));

    rewrite_in_place(take, rewritten_take(1200), timespec{1800000000, 0});
    EXPECT_EQ(rewritten_refusal([&] { (void)doc->read(100, 200); }), rewritten_error("pad.wav"));
    EXPECT_THROW((void)doc->content()->read_whole(REWRITE_FRAMES - 10, REWRITE_FRAMES), SourceChangedError);
    const Block drawn = doc->content()->read(0, 10);
    ASSERT_EQ(drawn.frames(), 10);
    EXPECT_EQ(drawn.at(0, 3), 1200.0f / 32768.0f) << "what the file holds now";
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}

// A document whose audio all lives in memory still carries a chunk of the file by
// reference, one too large to keep in memory (here a sparse iXML of 17 MiB): a touch
// of the file lets the save copy it as it was; other bytes in it refuse the save.
TEST(SourceChangedChunks, ASaveCarryingAChunkOfTheFileGoesOnAfterATouchAndIsRefusedOnceItChanged) {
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
    const int fd = rewritten_open_for_writing(take);
    rewritten_set_time(fd, TAKE_WRITTEN);
    ::close(fd);

    const WaveDocumentPtr doc = open_document(take);
    rewritten_scan(*doc);
    ASSERT_TRUE(doc->extra_chunks().back().ref.has_value()) << "the iXML chunk stays in the file";
    doc->set_content(segment_list_from_store(std::make_shared<MemoryStore>(Block::zeros(1, 4))));
    befalls().front().befall(take);
    ASSERT_EQ(rewritten_refusal([&] { save_document(*doc, dir.path() / "copy.wav"); }), "");
    const std::vector<WavChunk> copied = scan_wav(dir.path() / "copy.wav").extra_chunks;
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].id, "iXML");
    EXPECT_EQ(copied[0].size(), IXML_BYTES);

    Bytes rewritten = head;
    text(rewritten, "<BWFXML><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED></BWFXML>");
    rewrite_in_place(take, rewritten, TOUCHED);
    EXPECT_EQ(rewritten_refusal([&] { save_document(*doc, dir.path() / "copy 2.wav"); }), rewritten_error("field.wav"));
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"copy.wav", "field.wav"}));
}

// Once the times moved, only the blocks a pass reads are compared, each once per move
// of the times: a pass over a short range of a long file reads a block, not the file.
// A block found changed refuses every later pass, also over blocks that did not change.
TEST(SourceChangedBlocks, OnlyTheBlocksReadAreComparedOncePerMoveOfTheTimes) {
    TempDir dir;
    constexpr int64_t LONG_FRAMES = 2 * SOURCE_CHECK_BLOCK_BYTES;  // 16-bit stereo: 8 blocks of audio
    const fs::path take = dir.path() / "long.wav";
    {
        using namespace wav_fixture;
        Bytes data;
        data.reserve(static_cast<size_t>(LONG_FRAMES * 4));
        for (int64_t f = 0; f < LONG_FRAMES; ++f)
            for (int c = 0; c < 2; ++c) u16(data, static_cast<uint16_t>((f * 7 + c) % 20000));
        rewritten_write_take(take, RiffImage().chunk("fmt ", fmt_payload(1, 2, 48000, 16)).chunk("data", data).bytes());
    }
    const int64_t data_offset = scan_wav(take).data_offset;
    const WaveDocumentPtr doc = open_document(take);
    rewritten_scan(*doc);
    const SegmentList& content = *doc->content();
    const std::vector<Segment> head = content.slice(0, 1000);
    const std::vector<Segment> middle = content.slice(LONG_FRAMES / 2, LONG_FRAMES / 2 + 1000);
    const FileReads whole = file_reads(content);
    const int64_t file_bytes = static_cast<int64_t>(fs::file_size(take));
    const auto block_bytes = [&](int64_t blocks) { return std::min(file_bytes, blocks * SOURCE_CHECK_BLOCK_BYTES); };
    EXPECT_EQ(check_reads_as_opened(whole).state, AsOpened::yes);

    befalls().front().befall(take);
    EXPECT_EQ(check_reads_as_opened(file_reads(head)).bytes_to_compare, block_bytes(1));
    EXPECT_EQ(compare_reads_as_opened(file_reads(head)).state, AsOpened::yes);
    EXPECT_EQ(check_reads_as_opened(file_reads(head)).state, AsOpened::yes) << "compared once";
    const FileReadsCheck rest = check_reads_as_opened(whole);
    EXPECT_EQ(rest.state, AsOpened::to_compare);
    EXPECT_EQ(rest.bytes_to_compare, file_bytes - block_bytes(1)) << "every other block of the audio";
    EXPECT_GT(data_offset, 0);

    // One sample in the last block changed, the time put back.
    wait_past_status_time(take);
    {
        const int fd = rewritten_open_for_writing(take);
        const int16_t one = 1;
        ASSERT_EQ(::pwrite(fd, &one, 2, file_bytes - 2), 2);
        rewritten_set_time(fd, TOUCHED);
        ::close(fd);
    }
    EXPECT_EQ(compare_reads_as_opened(file_reads(middle)).state, AsOpened::yes) << "the middle is as opened";
    EXPECT_EQ(compare_reads_as_opened(whole).state, AsOpened::no);
    EXPECT_EQ(check_reads_as_opened(file_reads(middle)).state, AsOpened::no) << "refused for good";
    EXPECT_THROW(require_reads_as_opened(file_reads(head)), SourceChangedError);
}

// The checksum of a run of bytes is the same however the run is cut, and changes with
// any change of it: one bit, or the same bit of two words in a row, which a plain
// multiply-and-add of the words would cancel.
TEST(BlockChecksumOfBytes, IsTheSameHoweverCutAndMovesWithAnyChange) {
    std::vector<unsigned char> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    const auto whole = [](const std::vector<unsigned char>& b) {
        BlockChecksum sum;
        sum.update(b.data(), b.size());
        return sum.value();
    };
    const uint64_t reference = whole(bytes);
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{31}, size_t{32}, size_t{33}, size_t{999}}) {
        BlockChecksum sum;
        for (size_t at = 0; at < bytes.size(); at += piece)
            sum.update(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(sum.value(), reference) << "pieces of " << piece;
    }
    struct Change {
        const char* name;
        std::vector<size_t> flipped_bits;
    };
    for (const Change& change : {Change{"first bit", {0}}, Change{"last bit", {7999}}, Change{"a tail byte", {7990}},
                                 Change{"the top bit of two words in a row", {63, 127}},
                                 Change{"the top bit of two lanes' words", {63, 319}}}) {
        std::vector<unsigned char> changed = bytes;
        for (const size_t bit : change.flipped_bits) changed[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        EXPECT_NE(whole(changed), reference) << change.name;
    }
    std::vector<unsigned char> longer = bytes;
    longer.push_back(0);
    EXPECT_NE(whole(longer), reference) << "a zero byte more";
}

// The refusal names the file as printable_name shows it: a name holding a control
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

TEST_P(RewrittenSourceNames, TheRefusalShowsTheName) {
    const WaveDocumentPtr doc = open_document(take, log.fn());
    rewritten_scan(*doc);
    rewrite_in_place(take, rewritten_take(1200), TOUCHED);
    EXPECT_EQ(rewritten_refusal([&] { save_document(*doc, dir.path() / "copy.wav"); }),
              rewritten_error(GetParam().shown));
    EXPECT_EQ(log.lines, std::vector<std::string>{});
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
