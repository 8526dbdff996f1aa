#pragma once
// Uniformly partitioned overlap-save convolution in 64-bit floats. The response is
// cut into partitions of B frames, each transformed once at 2B; the signal goes
// through in blocks of B frames, each block's spectrum kept in a delay line of one
// slot per partition, and every output block is one inverse transform of the sum of
// delay-line slots times partitions. The transforms stay cache-sized whatever the
// response's length, and any run of output blocks can be computed on its own (after
// a warm-up of the blocks before it), so a long signal splits over threads.
//
// Output block j holds frames [j·B, (j + 1)·B) of x * h. Its value depends only on
// the signal, the response and B: the same whichever run or thread computes it.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "helpers_dsp/fft.h"

namespace pellisar {

// The partition size for an m-frame response: the smallest power of two from 2^12 to
// 2^16 that cuts it into at most four partitions, else 2^16. Few partitions keep the
// spectrum sums short; transforms beyond 2^17 points fall out of the cache.
int64_t convolution_partition(int64_t m);

// The spectra of a response's partitions, split into real and imaginary rows and
// pre-scaled by 1 / 2B (the inverse transforms then need no scaling pass). Immutable
// once made: one object serves every thread. Cost: one 2B transform per partition.
class ResponsePartitions {
public:
    // `h` not empty, `partition` ≥ 1; non-finite taps count as 0.
    ResponsePartitions(std::span<const double> h, int64_t partition);

    int64_t partition() const { return _partition; }
    int64_t count() const { return _count; }
    int64_t bins() const { return _partition + 1; }
    const double* re(int64_t p) const { return _re.data() + p * bins(); }
    const double* im(int64_t p) const { return _im.data() + p * bins(); }

private:
    int64_t _partition;
    int64_t _count;
    std::vector<double> _re;
    std::vector<double> _im;
};

// The working state of one thread: the 2B transform, the delay line and the spectrum
// sum. Made once per thread and reused for every run and every response of the same
// partition size and at most `max_partitions` partitions.
class PartitionedConvolver {
public:
    // Receives output block `block` as B wet values (the caller keeps those it needs).
    using BlockSink = std::function<void(int64_t block, const double* wet)>;

    PartitionedConvolver(int64_t partition, int64_t max_partitions);

    // Output blocks [first_block, first_block + blocks) of x * h, in order, to `sink`.
    // `signal` holds x's frames [signal_start, signal_start + signal.size()); x is 0
    // everywhere else. Non-finite 32-bit samples must be cleared by the caller. Cost:
    // (blocks + partitions − 1) forward and `blocks` inverse transforms of 2B, plus
    // blocks × partitions spectrum products.
    template <class Sample>
    void run(const ResponsePartitions& response, std::span<const Sample> signal, int64_t signal_start,
             int64_t first_block, int64_t blocks, const BlockSink& sink);

private:
    template <class Sample>
    void load_window(std::span<const Sample> signal, int64_t signal_start, int64_t window_start);
    void store_spectrum(int64_t slot);
    void sum_products(const ResponsePartitions& response, int64_t newest_slot);

    int64_t _partition;
    int64_t _max_partitions;
    RealFft<double> _fft;
    std::vector<double> _line_re;  // max_partitions rows of B + 1 bins
    std::vector<double> _line_im;
    std::vector<double> _sum_re;  // a tile of the spectrum sum
    std::vector<double> _sum_im;
};

extern template void PartitionedConvolver::run<float>(const ResponsePartitions&, std::span<const float>, int64_t,
                                                     int64_t, int64_t, const BlockSink&);
extern template void PartitionedConvolver::run<double>(const ResponsePartitions&, std::span<const double>, int64_t,
                                                      int64_t, int64_t, const BlockSink&);

}  // namespace pellisar
