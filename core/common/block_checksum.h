#pragma once
// A 64-bit checksum of a run of bytes fed in pieces of any size: the same bytes give the
// same value however they are cut. Four lanes of 8-byte words, each mixed by a multiply
// and a rotation, so a change anywhere (one bit, or several that would cancel in a plain
// sum) changes the value but for a chance of 2^-64; made to tell whether a file's bytes
// are those read before, not to withstand someone forging them. Cost: a few cycles per
// 32 bytes; no allocation.

#include <cstddef>
#include <cstdint>

namespace pellisar {

class BlockChecksum {
public:
    BlockChecksum() { reset(); }
    // Starts over, as a new checksum.
    void reset();
    void update(const void* data, size_t n);
    // The value of every byte fed since the last reset; feeding may go on after it.
    uint64_t value() const;

private:
    void mix_stripes(const unsigned char* p, size_t stripes);

    uint64_t _lanes[4];
    unsigned char _held[32];
    size_t _held_bytes;
    uint64_t _total;
};

}  // namespace pellisar
