// The save's pipeline: steps read and encoded on worker threads while the writer writes
// the steps before them. Its bytes must be those of encoding each step in one plain
// call, whatever the steps, parts and threads; a failure or a cancel in any stage must
// end the save with that error and leave the target as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/cancel_token.h"
#include "common/direct_write_queue.h"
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
constexpr int64_t PIPELINE_FRAMES = 3 * PART + 1234;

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
    const int64_t steps[] = {1000, PART, 2 * PART + 5, PIPELINE_FRAMES, 10 * PIPELINE_FRAMES};
    for (int bits : {16, 24}) {
        const auto store = std::make_shared<SignalStore>(2, PIPELINE_FRAMES);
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
            EXPECT_EQ(fractions.size(), static_cast<size_t>((PIPELINE_FRAMES + step - 1) / step));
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
    const auto store = std::make_shared<SignalStore>(2, PIPELINE_FRAMES);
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
        return start + out.frames >= PIPELINE_FRAMES ? out.frames - 1 : out.frames;
    };
    try {
        write_wav_stream_filled(target, short_at_the_end, PIPELINE_FRAMES, pcm_format(16, 2), {});
        ADD_FAILURE() << "the write went through";
    } catch (const WavError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "short.wav cannot be saved: the audio source gave 2 channels × 1233 frames where 2 × 1234 were "
                  "expected");
    }
    EXPECT_EQ(wav_fixture::read_file(target), (wav_fixture::Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(files_in(dir.path()), 1u);
}

namespace {

// A device for the save's direct writes that checks every write against the file the
// same save makes undisturbed: a write sent from a step's buffer after the pipeline let
// it go writes bytes that are not that file's (or memory that is gone).
class CheckedDevice {
public:
    explicit CheckedDevice(wav_fixture::Bytes reference) : _reference(std::move(reference)) {}

    // Runs before each write of `n` bytes at `offset`; may make it fail (returns an
    // errno) or lag.
    std::function<int(int64_t offset, size_t n)> before;

    DeviceWrite device() {
        return [this](int fd, const void* data, size_t n, off_t offset) -> ssize_t {
            if (const int error = before ? before(offset, n) : 0) {
                errno = error;
                return -1;
            }
            const ssize_t w = ::pwrite(fd, data, n, offset);
            const bool outside = static_cast<size_t>(offset) + n > _reference.size();
            if (w < 0 || outside || std::memcmp(data, _reference.data() + offset, n) != 0) ++_foreign;
            return w;
        };
    }
    int foreign_writes() const { return _foreign.load(); }

private:
    wav_fixture::Bytes _reference;
    std::atomic<int> _foreign{0};
};

}  // namespace

// Steps go to the device while the next ones are handed over, so a cancel or a failing
// device write finds writes still under way: the save ends with its error only once
// they have ended, never writes from a step's buffer after it let the step go, and
// leaves the target as it was.
TEST(SavePipeline, ACancelOrADeviceFailureWithWritesInFlightEndsTheSaveAfterThem) {
    TempDir dir;
    const auto store = std::make_shared<SignalStore>(2, PIPELINE_FRAMES);
    const auto doc = signal_document(store, 24);
    const int64_t step = PART / 2;
    const auto reference_path = dir.path() / "reference.wav";
    {
        DitherRng rng(5);
        save_document(*doc, reference_path, {.rng = &rng, .dither = true, .chunk_frames = step});
    }
    const int64_t step_bytes = step * 6;
    const int64_t data_offset = scan_wav(reference_path).data_offset;
    const auto target = dir.path() / "kept.wav";
    save_document(*doc, target, {.chunk_frames = step});
    const auto before = wav_fixture::read_file(target);

    struct Case {
        const char* what;
        bool device_fails;  // else a cancel
        std::string message;
    };
    const Case cases[] = {
        {"cancel while the second step's writes are held in flight", false, "Save"},
        {"a write of the third step fails while the second's is in flight", true,
         "Cannot write " + target.string() + ": Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDevice device(wav_fixture::read_file(reference_path));
        CancelToken token;
        std::mutex mutex;
        std::condition_variable cancelled;
        bool cancel_seen = false;
        std::atomic<int> held{0};
        device.before = [&](int64_t offset, size_t n) {
            // The step the write ends in (its start may lie in the block before).
            const int64_t step_index = (offset + static_cast<int64_t>(n) - 1 - data_offset) / step_bytes;
            if (c.device_fails) {
                if (step_index == 1) {
                    ++held;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                return step_index == 2 ? EIO : 0;
            }
            if (step_index < 1) return 0;
            // Held until the cancel; the steps after the second then end late, long after
            // the save noticed the cancel: a save that did not wait for its writes in
            // flight would have let their buffers go by then.
            ++held;
            std::unique_lock lock(mutex);
            cancelled.wait_for(lock, std::chrono::seconds(20), [&] { return cancel_seen; });
            lock.unlock();
            if (step_index >= 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return 0;
        };
        replace_device_writes(device.device());
        const auto cancel_at_first_step = [&](double) {
            if (c.device_fails) return;
            token.cancel();
            std::lock_guard lock(mutex);
            cancel_seen = true;
            cancelled.notify_all();
        };
        DitherRng rng(5);
        try {
            save_document(*doc, target,
                          {.token = &token, .progress = cancel_at_first_step, .rng = &rng, .dither = true,
                           .chunk_frames = step});
            ADD_FAILURE() << "the save went through";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        replace_device_writes({});
        EXPECT_GT(held.load(), 0) << "no write was held in flight";
        EXPECT_EQ(device.foreign_writes(), 0) << "a write of bytes the save no longer held";
        EXPECT_EQ(wav_fixture::read_file(target), before);
        EXPECT_EQ(files_in(dir.path()), 2u) << "the reference and the target only";
    }
}
