// The save's pipeline: steps read and encoded on worker threads while the writer writes
// the steps before them. Its bytes must be those of encoding each step in one plain
// call, whatever the steps, parts and threads; a failure or a cancel in any stage must
// end the save with that error and leave the target as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/cancel_token.h"
#include "helpers_dsp/wav_codec/parallel_encode.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/edit_commands.h"
#include "nodes/save_document.h"
#include "sample_store/segment_list.h"
#include "sample_store/store.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

namespace {

using namespace pellisar;

constexpr int64_t PART = ENCODE_PART_FRAMES;
// Three whole parts and a ragged fourth.
constexpr int64_t FRAMES = 3 * PART + 1234;

// Audio computed on read, off every PCM lattice, so dither changes codes. `on_read`
// sees every read (offset, frames) on the thread that makes it, before it is filled.
class SignalStore final : public Store {
public:
    SignalStore(int channels, int64_t frames) : Store(channels, frames) {}
    std::string_view kind() const override { return "memory"; }
    int64_t read_into(int64_t offset, BlockView out) const override {
        const int64_t n = std::min(out.frames, frames() - offset);
        if (on_read) on_read(offset, n);
        for (int64_t c = 0; c < channels(); ++c)
            for (int64_t f = 0; f < n; ++f) out.at(c, f) = value(c, offset + f);
        return n;
    }
    // A hash of the position: cheap, and every value lies between two codes.
    static float value(int64_t c, int64_t f) {
        const uint64_t h = (static_cast<uint64_t>(f) * 2654435761u + static_cast<uint64_t>(c) * 40503u) % 1000003u;
        return static_cast<float>((static_cast<double>(h) / 1000003.0 - 0.5) * 1.6 + 1e-7);
    }
    std::function<void(int64_t offset, int64_t n)> on_read;
};

WavFormat pcm_format(int bits, int channels) {
    WavFormat fmt;
    fmt.sample_rate = 48000;
    fmt.channels = channels;
    fmt.bit_depth = bits;
    return fmt;
}

// A document over a SignalStore, edited so that its content is three segments (a
// gain in the middle), in integer PCM of `bits`.
std::shared_ptr<WaveDocument> signal_document(const std::shared_ptr<SignalStore>& store, int bits) {
    auto doc = std::make_shared<WaveDocument>(segment_list_from_store(store), 48000,
                                              DocumentOptions{.fmt = pcm_format(bits, store->channels())});
    doc->edits().push(_edit(*doc, doc->content()->with_gain(PART - 500, 2 * PART + 77, 0.6), "Gain"), *doc);
    return doc;
}

// The data chunk as the plain writer of one step at a time makes it: each step read
// whole and encoded in one call on one thread, its parts' generators forked in order.
std::vector<uint8_t> one_step_reference(const WaveDocument& doc, int bits, int64_t step, uint64_t seed) {
    DitherRng rng(seed);
    ParallelEncoder encoder(0);
    std::vector<uint8_t> all;
    std::vector<uint8_t> bytes;
    for (int64_t pos = 0; pos < doc.frames(); pos += step) {
        const Block block = doc.read(pos, std::min(doc.frames(), pos + step));
        encoder.encode(block.view(), bits, false, true, &rng, bytes);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

std::vector<uint8_t> data_chunk(const std::filesystem::path& path) {
    const WavScan scan = scan_wav(path);
    std::vector<uint8_t> bytes(static_cast<size_t>(scan.data_size));
    std::ifstream in(path, std::ios::binary);
    in.seekg(scan.data_offset);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

size_t files_in(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

}  // namespace

// Steps of one part, of exactly a part, of several parts with a ragged end, one step
// of the whole document (fewer parts than there are workers) and a step longer than the
// document: the save through the workers' fills and the write through a reader of
// whole steps both give the one-step reference's bytes for the same seed.
TEST(SavePipeline, DitheredBytesEqualThePlainOneStepWriteForEveryStepLength) {
    TempDir dir;
    const int64_t steps[] = {1000, PART, 2 * PART + 5, FRAMES, 10 * FRAMES};
    for (int bits : {16, 24}) {
        const auto store = std::make_shared<SignalStore>(2, FRAMES);
        const auto doc = signal_document(store, bits);
        for (int64_t step : steps) {
            SCOPED_TRACE(std::to_string(bits) + "-bit, steps of " + std::to_string(step));
            const std::vector<uint8_t> want = one_step_reference(*doc, bits, step, 77);

            const auto saved = dir.path() / "saved.wav";
            DitherRng rng(77);
            std::vector<double> fractions;
            save_document(*doc, saved,
                          {.progress = [&](double f) { fractions.push_back(f); }, .rng = &rng, .dither = true,
                           .chunk_frames = step});
            EXPECT_TRUE(data_chunk(saved) == want);
            EXPECT_EQ(fractions.size(), static_cast<size_t>((FRAMES + step - 1) / step));
            EXPECT_EQ(fractions.back(), 1.0);
            EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));

            const auto streamed = dir.path() / "streamed.wav";
            const auto content = doc->content();
            WriteOptions options;
            options.dither = true;
            DitherRng stream_rng(77);
            options.rng = &stream_rng;
            options.chunk_frames = step;
            write_wav_stream(
                streamed, [&](int64_t start, int64_t count) { return content->read(start, start + count); },
                content->frames(), pcm_format(bits, 2), options);
            EXPECT_TRUE(data_chunk(streamed) == want);
        }
    }
}

// A failure in a worker's read, a cancel noticed in a worker's read and a cancel from
// the progress after a written step each end the save with their own error, midway
// through the pipeline: the file saved over stays as it was and no other file is left.
TEST(SavePipeline, AFailureOrCancelInAnyStageEndsTheSaveAndKeepsTheTarget) {
    TempDir dir;
    const auto target = dir.path() / "kept.wav";
    const auto store = std::make_shared<SignalStore>(2, FRAMES);
    const auto doc = signal_document(store, 24);
    save_document(*doc, target, {.chunk_frames = PART});
    const auto before = wav_fixture::read_file(target);
    const int64_t midway = 2 * PART;

    struct Case {
        const char* what;
        bool fail_in_read;    // else cancel there, or from progress
        bool cancel_in_read;
        std::string message;
    };
    const Case cases[] = {
        {"error in a worker's read", true, false, "disk gone"},
        {"cancel seen in a worker's read", false, true, "Save"},
        {"cancel from progress", false, false, "Save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CancelToken token;
        std::atomic<int64_t> reads_past_midway{0};
        store->on_read = [&](int64_t offset, int64_t n) {
            if (offset + n <= midway) return;
            ++reads_past_midway;
            if (c.fail_in_read) throw std::runtime_error("disk gone");
            if (c.cancel_in_read) token.cancel();
        };
        const auto cancel_midway = [&](double fraction) {
            if (!c.fail_in_read && !c.cancel_in_read && fraction >= 0.25) token.cancel();
        };
        try {
            save_document(*doc, target, {.token = &token, .progress = cancel_midway, .chunk_frames = PART / 2});
            ADD_FAILURE() << "the save went through";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        store->on_read = nullptr;
        EXPECT_EQ(wav_fixture::read_file(target), before);
        EXPECT_EQ(files_in(dir.path()), 1u);
    }
}

// A source that fills fewer frames than a part asks for fails the write with the
// shape message; the target stays.
TEST(SavePipeline, AShortFillFailsTheWrite) {
    TempDir dir;
    const auto target = dir.path() / "short.wav";
    std::ofstream(target, std::ios::binary) << "abc";
    const FrameFiller short_at_the_end = [](int64_t start, BlockView out) {
        for (int64_t c = 0; c < out.channels; ++c)
            for (int64_t f = 0; f < out.frames; ++f) out.at(c, f) = 0.25f;
        return start + out.frames >= FRAMES ? out.frames - 1 : out.frames;
    };
    try {
        write_wav_stream_filled(target, short_at_the_end, FRAMES, pcm_format(16, 2), {});
        ADD_FAILURE() << "the write went through";
    } catch (const WavError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "short.wav cannot be saved: the audio source gave 2 channels × 1233 frames where 2 × 1234 were "
                  "expected");
    }
    EXPECT_EQ(wav_fixture::read_file(target), (wav_fixture::Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(files_in(dir.path()), 1u);
}
