/*
 * Keeps interleaved float frames in a temporary file, writing at its end, reading at any offset,
 * and giving stretches nobody views back to the disk. An append passes the block piece by piece
 * through a per-thread buffer to the file and raises the published frame count last; a read takes
 * that count first and stays below it. Appends, pyramid changes and hole punching share the write
 * mutex, and code that needs the descriptor lock too takes it second. Holes sit in a map of byte
 * ranges, and their running total is subtracted from the file's span to tell what is still on
 * disk.
 */
#include "sample_store/scratch_store.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/core_constants.h"
#include "common/vector_clones.h"
#include "sample_store/peak_pyramid.h"

namespace pellisar {
namespace {

constexpr int64_t SAMPLE_BYTES = static_cast<int64_t>(sizeof(float));

// Stereo, the common case, is moved in one pass the compiler vectorises.
PELLISAR_VECTOR_CLONES
void interleave(ConstBlockView block, int64_t start, int64_t n, float* out) {
    const int64_t channels = block.channels;
    if (channels == 2) {
        const float* left = block.row(0) + start;
        const float* right = block.row(1) + start;
        for (int64_t f = 0; f < n; ++f) {
            out[2 * f] = left[f];
            out[2 * f + 1] = right[f];
        }
        return;
    }
    // One channel at a time, with a stride of the channel count: with 3 channels, frame 2 of
    // channel 1 lands at out[2 * 3 + 1], index 7.
    for (int64_t c = 0; c < channels; ++c) {
        const float* src = block.row(c) + start;
        for (int64_t f = 0; f < n; ++f) out[f * channels + c] = src[f];
    }
}

PELLISAR_VECTOR_CLONES
void deinterleave(const float* in, int64_t n, BlockView out, int64_t start, int64_t channels) {
    if (channels == 2) {
        float* left = out.row(0) + start;
        float* right = out.row(1) + start;
        for (int64_t f = 0; f < n; ++f) {
            left[f] = in[2 * f];
            right[f] = in[2 * f + 1];
        }
        return;
    }
    for (int64_t c = 0; c < channels; ++c) {
        float* dst = out.row(c) + start;
        for (int64_t f = 0; f < n; ++f) dst[f] = in[f * channels + c];
    }
}

// The interleaving buffer of the calling thread, grown on demand and kept: a fresh
// buffer per call costs a zero fill and, at this size, a mapping and its page faults.
float* piece_buffer(size_t samples) {
    // Appends and reads on one thread share this buffer, and a larger request may move it, so a
    // pointer from an earlier call must not be used after the next one.
    thread_local std::vector<float> buffer;
    if (buffer.size() < samples) buffer.resize(samples);
    return buffer.data();
}

}  // namespace

ScratchStore::ScratchStore(int channels) : Store(channels, 0), _file(SCRATCH_FILE_PREFIX) {}

ScratchStore::~ScratchStore() = default;

int64_t ScratchStore::byte_size() const { return frames() * channels() * SAMPLE_BYTES; }

int64_t ScratchStore::bytes_held() const { return byte_size() - _hole_bytes.load(std::memory_order_relaxed); }

int64_t ScratchStore::append(ConstBlockView block) {
    std::scoped_lock lock(_write_mutex);
    if (block.channels != channels()) throw std::runtime_error("channel count mismatch on scratch append");
    const int64_t start = frames();
    if (block.frames == 0) return start;

    // Held until the append returns, so a close on another thread waits for the last piece instead
    // of pulling the descriptor away between two writes.
    std::shared_lock descriptor(_descriptor_mutex);
    if (!_file.is_open()) throw std::runtime_error("the scratch store is closed");
    const int64_t frame_bytes = channels() * SAMPLE_BYTES;
    const int64_t piece = std::min(block.frames, SCRATCH_APPEND_PIECE_FRAMES);
    float* buffer = piece_buffer(static_cast<size_t>(piece * channels()));
    try {
        for (int64_t f = 0; f < block.frames; f += piece) {
            const int64_t n = std::min(piece, block.frames - f);
            interleave(block, f, n, buffer);
            _file.write_all(buffer, static_cast<size_t>(n * frame_bytes), (start + f) * frame_bytes);
        }
    } catch (...) {
        // What reached the file of a failed append is no frame: it goes, so a full
        // folder is left as full as before.
        _file.cut_to(start * frame_bytes);
        throw;
    }
    publish_frames(start + block.frames);
    // The growing pyramid takes a block only when it covers exactly the frames before it. Once one
    // append is missed, later ones are skipped as well and refresh_pyramid scans the rest from the
    // file.
    if (_growing && _growing->covered_frames() == start) _growing->fill(block);
    return start;
}

int64_t ScratchStore::read_into(int64_t offset, BlockView out) const {
    const int64_t total = frames();
    // An offset out of range is pulled to the nearest end. With 100 frames held, a request for 32
    // at offset 90 yields 10, and one at offset 150 yields none.
    offset = std::clamp<int64_t>(offset, 0, total);
    const int64_t n = std::min(out.frames, total - offset);
    if (n <= 0) return 0;

    std::shared_lock descriptor(_descriptor_mutex);
    if (!_file.is_open()) return 0;
    const int64_t ch = channels();
    const int64_t frame_bytes = ch * SAMPLE_BYTES;
    const int64_t piece = std::min(n, SCRATCH_APPEND_PIECE_FRAMES);
    float* buffer = piece_buffer(static_cast<size_t>(piece * ch));
    int64_t done = 0;
    while (done < n) {
        const int64_t want = std::min(piece, n - done);
        const size_t got = _pread_all(_file.fd(), buffer, static_cast<size_t>(want * frame_bytes),
                                      (offset + done) * frame_bytes);
        // The division drops a trailing partial frame: 20 bytes of stereo, at 8 bytes a frame,
        // count as 2 frames.
        const int64_t whole = static_cast<int64_t>(got) / frame_bytes;
        deinterleave(buffer, whole, out, done, ch);
        done += whole;
        if (whole < want) break;  // the file ended early: only whole frames count
    }
    return done;
}

void ScratchStore::refresh_pyramid() {
    std::scoped_lock lock(_write_mutex);
    // Taken out of the member first, so an announcement serves one refresh whatever its outcome.
    // If the appends stopped at another total, the frame counts differ and this pyramid is dropped
    // for the usual extend or build.
    const std::shared_ptr<PeakPyramid> growing = std::move(_growing);
    _growing.reset();
    const auto current = pyramid();
    if (current && current->complete() && current->frames() == frames()) return;
    if (growing && growing->frames() == frames()) {
        growing->scan(*this);  // whatever the appends could not reduce from memory
        publish_pyramid(growing);
        return;
    }
    publish_pyramid(current ? current->extend(*this) : PeakPyramid::build(*this));
}

void ScratchStore::expect_frames(int64_t total) {
    std::scoped_lock lock(_write_mutex);
    _growing.reset();
    if (total <= frames()) return;
    const auto current = pyramid();
    // A pyramid that does not cover the frames held yet would need them read back.
    if (current && !(current->complete() && current->frames() == frames())) return;
    _growing = current ? current->grown(total) : PeakPyramid::allocate(total, channels());
}

// Merging also joins ranges that merely touch: with holes 0-4096 and 8192-12288, adding 4096-8192
// leaves the single entry 0-12288. The lookups in punch_frames rely on entries being disjoint.
void ScratchStore::record_hole(int64_t a, int64_t b) const {
    auto next = _holes.upper_bound(a);
    if (next != _holes.begin() && std::prev(next)->second >= a) {
        --next;
        a = next->first;
        b = std::max(b, next->second);
        next = _holes.erase(next);
    }
    while (next != _holes.end() && next->first <= b) {
        b = std::max(b, next->second);
        next = _holes.erase(next);
    }
    _holes.emplace_hint(next, a, b);
}

bool ScratchStore::punch_frames(int64_t start, int64_t end, int64_t& freed) const {
    const int64_t frame_bytes = channels() * SAMPLE_BYTES;
    const int64_t block = _file.block_bytes();
    // Whole blocks inside the frames only: a block shared with a live frame stays.
    const int64_t a = (start * frame_bytes + block - 1) / block * block;
    const int64_t b = end * frame_bytes / block * block;
    // The holes already there are not punched again; each new one is recorded as soon
    // as it is made, so a punch that fails later counts none twice.
    for (int64_t from = a; from < b;) {
        auto hole = _holes.upper_bound(from);
        if (hole != _holes.begin() && std::prev(hole)->second > from) {
            from = std::prev(hole)->second;
            continue;
        }
        // Stops at the next known hole, which the following pass then steps over, so `freed` and
        // `_hole_bytes` count new bytes only.
        const int64_t until = hole == _holes.end() ? b : std::min(b, hole->first);
        if (_file.punch(from, until - from) == ScratchFile::Punch::unsupported) {
            _punch_refused.store(true, std::memory_order_relaxed);
            return false;
        }
        freed += until - from;
        _hole_bytes.fetch_add(until - from, std::memory_order_relaxed);
        record_hole(from, until);
        from = until;
    }
    return true;
}

int64_t ScratchStore::free_dead(const std::vector<std::pair<int64_t, int64_t>>& live, int64_t frames_seen) const {
    std::scoped_lock lock(_write_mutex);
    if (!frees_in_place()) return -1;
    std::shared_lock descriptor(_descriptor_mutex);
    if (!_file.is_open()) return 0;
    const int64_t frame_bytes = channels() * SAMPLE_BYTES;
    // Frames appended after the caller gathered `live` lie at or above its `frames_seen` and are
    // left alone, since that list cannot tell whether they are viewed.
    frames_seen = std::min(frames_seen, frames());
    int64_t freed = 0, live_bytes = 0, gap_start = 0;
    for (const auto& [start, end] : live) {
        const int64_t s = std::clamp<int64_t>(start, 0, frames_seen), e = std::clamp<int64_t>(end, s, frames_seen);
        live_bytes += (e - s) * frame_bytes;
        // A refusal part way still reports what was freed before it; -1 is kept for a call that
        // freed nothing. Either way `_dead_left` keeps its previous value.
        if (s > gap_start && !punch_frames(gap_start, s, freed)) return freed > 0 ? freed : -1;
        gap_start = std::max(gap_start, e);
    }
    if (frames_seen > gap_start && !punch_frames(gap_start, frames_seen, freed)) return freed > 0 ? freed : -1;
    _dead_left.store(bytes_held() - live_bytes, std::memory_order_relaxed);
    return freed;
}

int64_t ScratchStore::free_frames(const std::vector<std::pair<int64_t, int64_t>>& dead) const {
    std::scoped_lock lock(_write_mutex);
    if (!frees_in_place()) return 0;
    std::shared_lock descriptor(_descriptor_mutex);
    if (!_file.is_open()) return 0;
    int64_t freed = 0;
    for (const auto& [start, end] : dead) {
        // The end is clamped to no less than the start, so a reversed range becomes empty rather
        // than negative.
        const int64_t s = std::clamp<int64_t>(start, 0, frames()), e = std::clamp<int64_t>(end, s, frames());
        if (!punch_frames(s, e, freed)) break;
    }
    return freed;
}

bool ScratchStore::may_free(int64_t live_bytes) const {
    // If the last pass left 20480 bytes on disk with 16000 live, `_dead_left` is 4480. Asking
    // again with 16000 gives false; with 12000 live the excess is 8480, so another pass may pay.
    return frees_in_place() && bytes_held() - live_bytes > _dead_left.load(std::memory_order_relaxed);
}

void ScratchStore::close() {
    std::unique_lock descriptor(_descriptor_mutex);
    _file.close();
}

}  // namespace pellisar
