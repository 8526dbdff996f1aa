/*
 * Hands planar audio around as a pointer, a shape and a row stride. A Block packs its rows, so its
 * own views have a stride equal to its frame count, while a sub-range keeps the stride of its
 * source and only moves the pointer and shortens the frames. Code that walks a view must therefore
 * step by stride, never by frames. Views own nothing: they hold only while the buffer they were
 * taken from lives, which a move of the Block does not end but destroying or assigning over it
 * does.
 */
#pragma once
// Planar 32-bit float sample blocks: one contiguous buffer, one row per channel.
// `Block` owns its samples; `BlockView` / `ConstBlockView` address a sub-range of
// frames of a block (or any planar buffer with a row stride) without copying.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace pellisar {

struct ConstBlockView {
    const float* data = nullptr;
    int64_t channels = 0;
    int64_t frames = 0;
    int64_t stride = 0;  // floats between the starts of two rows

    const float* row(int64_t c) const { return data + c * stride; }
    float at(int64_t c, int64_t f) const { return row(c)[f]; }
    // Frames [start, start + n) of every row; clamped to the view.
    ConstBlockView sub(int64_t start, int64_t n) const {
        // The start is clamped first because the room left for n depends on it. With 100 frames,
        // sub(90, 20) gives frames 90 to 99, sub(120, 5) gives an empty view, and sub(-5, 20)
        // gives 20 frames from 0, since n is not shortened by the 5.
        start = std::clamp<int64_t>(start, 0, frames);
        n = std::clamp<int64_t>(n, 0, frames - start);
        return {data + start, channels, n, stride};
    }
};

struct BlockView {
    float* data = nullptr;
    int64_t channels = 0;
    int64_t frames = 0;
    int64_t stride = 0;

    float* row(int64_t c) const { return data + c * stride; }
    float& at(int64_t c, int64_t f) const { return row(c)[f]; }
    BlockView sub(int64_t start, int64_t n) const {
        start = std::clamp<int64_t>(start, 0, frames);
        n = std::clamp<int64_t>(n, 0, frames - start);
        return {data + start, channels, n, stride};
    }
    operator ConstBlockView() const { return {data, channels, frames, stride}; }
};

class Block {
public:
    Block() = default;
    // Uninitialised samples: callers fill every one (use `zeros` otherwise).
    Block(int64_t channels, int64_t frames) { reset(channels, frames); }

    static Block zeros(int64_t channels, int64_t frames) {
        Block b(channels, frames);
        b.fill(0.0f);
        return b;
    }
    static Block copy_of(ConstBlockView v) {
        Block b(v.channels, v.frames);
        // Copied row by row because the view's stride may exceed its frames; the new block comes
        // out packed.
        for (int64_t c = 0; c < v.channels; ++c)
            std::copy_n(v.row(c), v.frames, b.row(c));
        return b;
    }

    Block(const Block& other) : Block(other._channels, other._frames) {
        // An empty block has a null buffer, which memcpy must not be given even for zero bytes.
        if (size() > 0) std::memcpy(_data.get(), other._data.get(), size() * sizeof(float));
    }
    Block& operator=(const Block& other) {
        if (this != &other) {
            // The copy is made before anything here changes, so a failed allocation leaves this
            // block as it was.
            Block tmp(other);
            *this = std::move(tmp);
        }
        return *this;
    }
    Block(Block&& other) noexcept { *this = std::move(other); }
    Block& operator=(Block&& other) noexcept {
        _data = std::move(other._data);
        _channels = other._channels;
        _frames = other._frames;
        // The source has lost its buffer, so its shape goes to zero to match the null pointer.
        other._channels = other._frames = 0;
        return *this;
    }

    int64_t channels() const { return _channels; }
    int64_t frames() const { return _frames; }
    size_t size() const { return static_cast<size_t>(_channels * _frames); }
    bool empty() const { return _frames == 0; }

    float* data() { return _data.get(); }
    const float* data() const { return _data.get(); }
    float* row(int64_t c) { return _data.get() + c * _frames; }
    const float* row(int64_t c) const { return _data.get() + c * _frames; }
    float& at(int64_t c, int64_t f) { return row(c)[f]; }
    float at(int64_t c, int64_t f) const { return row(c)[f]; }

    BlockView view() { return {_data.get(), _channels, _frames, _frames}; }
    ConstBlockView view() const { return {_data.get(), _channels, _frames, _frames}; }
    operator ConstBlockView() const { return view(); }

    void fill(float value) { std::fill_n(_data.get(), size(), value); }

private:
    void reset(int64_t channels, int64_t frames) {
        // Checked before the product is used: -2 channels by -3 frames would otherwise pass as 6
        // samples.
        if (channels < 0 || frames < 0) throw std::invalid_argument("negative block shape");
        _channels = channels;
        _frames = frames;
        _data.reset(size() > 0 ? new float[size()] : nullptr);
    }

    std::unique_ptr<float[]> _data;
    int64_t _channels = 0;
    int64_t _frames = 0;
};

}  // namespace pellisar
