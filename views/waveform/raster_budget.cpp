/*
 * Keeps holders in a list by draw time and a map from each holder to its list node. Both change
 * together, and _held stays the sum of the listed bytes.
 */
#include "waveform/raster_budget.h"

#include <utility>

#include "waveform/waveform_constants.h"

namespace pellisar {

RasterBudget& RasterBudget::shared() {
    static RasterBudget budget(WF_RASTER_BUDGET_BYTES);
    return budget;
}

void RasterBudget::drawn(const void* holder, int64_t bytes, Release release) {
    if (const auto found = _where.find(holder); found != _where.end()) {
        _held += bytes - found->second->bytes;
        found->second->bytes = bytes;
        found->second->release = std::move(release);
        // Splicing moves the node without invalidating the iterator stored in _where.
        _order.splice(_order.end(), _order, found->second);
    } else {
        _order.push_back(Entry{holder, bytes, std::move(release)});
        _where.emplace(holder, std::prev(_order.end()));
        _held += bytes;
    }
    _release_beyond_limit();
}

void RasterBudget::forget(const void* holder) {
    const auto found = _where.find(holder);
    if (found == _where.end()) return;
    _held -= found->second->bytes;
    _order.erase(found->second);
    _where.erase(found);
}

void RasterBudget::_release_beyond_limit() {
    // With a limit of 100, A at 60 then B at 50 gives 110, so A goes and 50 remains; a lone entry
    // stays even above the limit.
    while (_held > _limit && _order.size() > 1) {
        Entry oldest = std::move(_order.front());
        _order.pop_front();
        _where.erase(oldest.holder);
        _held -= oldest.bytes;
        // Called after the entry is unlisted, so a release that calls forget for its holder finds
        // nothing and subtracts nothing twice.
        oldest.release();
    }
}

}  // namespace pellisar
