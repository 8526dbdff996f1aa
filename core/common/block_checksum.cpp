/*
 * Cuts the input into 32-byte stripes counted from the last reset, not from the start of each
 * call, which is why the way it is split does not matter. Full stripes go into the four lanes at
 * once; the remainder waits in _held, and _held_bytes stays below 32 between calls. The final
 * value folds together the lanes, the total length and the held tail, working on copies.
 */
#include "common/block_checksum.h"

#include <cstring>

namespace pellisar {
namespace {

// All five are odd, so multiplying by one modulo 2^64 loses no information. Changing any of them
// changes every checksum.
constexpr uint64_t CHECKSUM_P1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t CHECKSUM_P2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t CHECKSUM_P3 = 0x165667B19E3779F9ull;
constexpr uint64_t CHECKSUM_P4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t CHECKSUM_P5 = 0x27D4EB2F165667C5ull;

// r must lie between 1 and 63, as a shift by 64 is undefined.
inline uint64_t checksum_rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline uint64_t checksum_word(const unsigned char* p) {
    uint64_t w;
    // Copied rather than cast because p may be unaligned; the word takes the machine's byte order.
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline uint64_t checksum_round(uint64_t lane, uint64_t word) {
    return checksum_rotl(lane + word * CHECKSUM_P2, 31) * CHECKSUM_P1;
}

inline uint64_t checksum_merge(uint64_t h, uint64_t lane) {
    return (h ^ checksum_round(0, lane)) * CHECKSUM_P1 + CHECKSUM_P4;
}

}  // namespace

void BlockChecksum::reset() {
    _lanes[0] = CHECKSUM_P1 + CHECKSUM_P2;
    _lanes[1] = CHECKSUM_P2;
    _lanes[2] = 0;
    _lanes[3] = 0 - CHECKSUM_P1;
    _held_bytes = 0;
    _total = 0;
}

void BlockChecksum::mix_stripes(const unsigned char* p, size_t stripes) {
    uint64_t a = _lanes[0], b = _lanes[1], c = _lanes[2], d = _lanes[3];
    for (size_t i = 0; i < stripes; ++i, p += 32) {
        a = checksum_round(a, checksum_word(p));
        b = checksum_round(b, checksum_word(p + 8));
        c = checksum_round(c, checksum_word(p + 16));
        d = checksum_round(d, checksum_word(p + 24));
    }
    _lanes[0] = a;
    _lanes[1] = b;
    _lanes[2] = c;
    _lanes[3] = d;
}

void BlockChecksum::update(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Counted here, before n is reduced below.
    _total += n;
    if (_held_bytes > 0) {
        const size_t take = n < 32 - _held_bytes ? n : 32 - _held_bytes;
        std::memcpy(_held + _held_bytes, p, take);
        _held_bytes += take;
        p += take;
        n -= take;
        // Still short of a stripe: going on would reset _held_bytes to 0 and lose what is held.
        // Otherwise, with 20 bytes held and 50 fed, 12 complete the stripe, 32 are mixed directly
        // and 6 are held.
        if (_held_bytes < 32) return;
        mix_stripes(_held, 1);
        _held_bytes = 0;
    }
    mix_stripes(p, n / 32);
    p += n / 32 * 32;
    n %= 32;
    if (n > 0) std::memcpy(_held, p, n);
    _held_bytes = n;
}

uint64_t BlockChecksum::value() const {
    uint64_t h = checksum_rotl(_lanes[0], 1) + checksum_rotl(_lanes[1], 7) + checksum_rotl(_lanes[2], 12) +
                 checksum_rotl(_lanes[3], 18);
    for (const uint64_t lane : _lanes) h = checksum_merge(h, lane);
    h += _total;
    const unsigned char* p = _held;
    size_t n = _held_bytes;
    // A tail of 13 bytes is taken as one word, then five single bytes.
    for (; n >= 8; n -= 8, p += 8)
        h = checksum_rotl(h ^ checksum_round(0, checksum_word(p)), 27) * CHECKSUM_P1 + CHECKSUM_P4;
    for (; n > 0; --n, ++p) h = checksum_rotl(h ^ (*p * CHECKSUM_P5), 11) * CHECKSUM_P1;
    h ^= h >> 33;
    h *= CHECKSUM_P2;
    h ^= h >> 29;
    h *= CHECKSUM_P3;
    h ^= h >> 32;
    return h;
}

}  // namespace pellisar
