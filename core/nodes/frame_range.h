#pragma once
// A half-open range of document frames [start, end): selections and visible ranges.

#include <cstdint>

namespace pellisar {

struct FrameRange {
    int64_t start = 0;
    int64_t end = 0;

    int64_t length() const { return end - start; }
    bool operator==(const FrameRange&) const = default;
};

}  // namespace pellisar
