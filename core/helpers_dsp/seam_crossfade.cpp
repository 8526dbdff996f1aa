#include "helpers_dsp/seam_crossfade.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_dsp/fades.h"

namespace pellisar {
namespace {

std::string shape_text(ConstBlockView b) {
    return "(" + std::to_string(b.channels) + ", " + std::to_string(b.frames) + ")";
}

}  // namespace

Block crossfade_seam(ConstBlockView tail, ConstBlockView pre) {
    if (tail.channels != pre.channels || tail.frames != pre.frames)
        throw std::invalid_argument("crossfade_seam needs blocks of one shape, got " + shape_text(tail) + " and " +
                                    shape_text(pre));
    const int64_t n = tail.frames;
    const std::vector<float> rise = fade_curve(n, "sine");
    Block out(tail.channels, n);
    for (int64_t c = 0; c < tail.channels; ++c) {
        const float* t = tail.row(c);
        const float* p = pre.row(c);
        float* y = out.row(c);
        for (int64_t i = 0; i < n; ++i) {
            const double fall = rise[static_cast<size_t>(n - 1 - i)];
            y[i] = static_cast<float>(static_cast<double>(t[i]) * fall +
                                      static_cast<double>(p[i]) * static_cast<double>(rise[static_cast<size_t>(i)]));
        }
    }
    return out;
}

}  // namespace pellisar
