#pragma once
// The memory every waveform raster together may hold. Each plot keeps the image of its
// visible envelope so a repaint only blits it; with a thousand windows open those images
// alone would grow with the windows. The budget remembers which holder drew its raster
// last and, once the total passes the limit, asks the least recently drawn holders to
// release theirs: a released raster is rendered again the next time its plot paints, so
// what shows never changes. The holder drawn last is never asked. GUI thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>

namespace pellisar {

class RasterBudget {
public:
    using Release = std::function<void()>;

    explicit RasterBudget(int64_t limit_bytes) : _limit(limit_bytes) {}
    RasterBudget(const RasterBudget&) = delete;
    RasterBudget& operator=(const RasterBudget&) = delete;

    // The one budget the waveform items share.
    static RasterBudget& shared();

    // `holder` drew a raster of `bytes` just now; `release` drops it when the budget asks.
    // O(1), plus one call per holder released.
    void drawn(const void* holder, int64_t bytes, Release release);
    // `holder` dropped its raster itself (invalidated, or gone).
    void forget(const void* holder);

    int64_t held_bytes() const { return _held; }
    int64_t limit_bytes() const { return _limit; }
    size_t holders() const { return _order.size(); }

private:
    struct Entry {
        const void* holder;
        int64_t bytes;
        Release release;
    };

    void _release_beyond_limit();

    int64_t _limit;
    int64_t _held = 0;
    std::list<Entry> _order;  // least recently drawn first
    std::unordered_map<const void*, std::list<Entry>::iterator> _where;
};

}  // namespace pellisar
