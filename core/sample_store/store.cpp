/*
 * Clamps a requested range before the subclass's read_into sees it, so that call meets its
 * precondition. The pyramid pointer is swapped with release and loaded with acquire, so a reader
 * sees the pyramid's contents whole.
 */
#include "sample_store/store.h"

#include <algorithm>
#include <stdexcept>

namespace pellisar {

Store::Store(int channels, int64_t frames) : _channels(channels), _frames(frames) {
    if (channels < 0 || frames < 0) throw std::invalid_argument("negative store shape");
}

Store::~Store() = default;

Block Store::read(int64_t offset, int64_t n) const {
    // One snapshot of the count: a scratch store growing meanwhile cannot move the bounds. With
    // 100 frames, read(90, 50) gives a = 90, b = 100.
    const int64_t total = frames();
    const int64_t a = std::max<int64_t>(0, offset);
    const int64_t want = std::max<int64_t>(0, n);
    // Written so that a huge `n` cannot overflow a + n.
    const int64_t b = a >= total ? a : (want > total - a ? total : a + want);
    if (b <= a) return Block(_channels, 0);
    Block out(_channels, b - a);
    const int64_t got = read_into(a, out.view());
    if (got >= b - a) return out;
    return Block::copy_of(out.view().sub(0, std::max<int64_t>(got, 0)));
}

std::shared_ptr<const PeakPyramid> Store::pyramid() const { return _pyramid.load(std::memory_order_acquire); }

void Store::publish_pyramid(std::shared_ptr<const PeakPyramid> pyramid) const {
    _pyramid.store(std::move(pyramid), std::memory_order_release);
}

}  // namespace pellisar
