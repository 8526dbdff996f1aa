#pragma once
// A store of any kind and size whose frames are computed, never held: stands for a huge
// scratch store in accounting tests (gigabytes of undo history without writing them), or
// a file being scanned. It can publish any pyramid.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "sample_store/peak_pyramid.h"
#include "sample_store/store.h"

namespace store_test {

class ComputedStore : public pellisar::Store {
public:
    ComputedStore(std::string kind, int channels, int64_t frames) : Store(channels, frames), _kind(std::move(kind)) {}
    std::string_view kind() const override { return _kind; }
    // A saw between −1 and 0.99 with a period of 200 frames.
    static float value(int64_t frame) { return static_cast<float>(frame % 200 - 100) / 100.0f; }
    int64_t read_into(int64_t offset, pellisar::BlockView out) const override {
        for (int64_t c = 0; c < out.channels; ++c)
            for (int64_t i = 0; i < out.frames; ++i) out.at(c, i) = value(offset + i);
        return out.frames;
    }
    void publish(std::shared_ptr<const pellisar::PeakPyramid> p) const { publish_pyramid(std::move(p)); }
    // Holds `frames` from now on, as a scratch file does once more audio is appended.
    void grow_to(int64_t frames) { publish_frames(frames); }

private:
    std::string _kind;
};

}  // namespace store_test
