/*
 * Convolves a signal with a long response block by block in the frequency domain. The response's
 * spectra are prepared once and only read afterwards, while a convolver keeps a ring of recent
 * signal spectra. For each block, run loads a window of two blocks, transforms it, files the
 * spectrum in the ring, sums ring slots against partitions, transforms back and hands half of the
 * result to the sink. One transform object serves both directions, so its buffers are overwritten
 * at each step and the order of those steps matters.
 */
#include "helpers_dsp/partitioned_convolution.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/vector_clones.h"

namespace pellisar {

namespace {

constexpr int64_t SMALLEST_PARTITION = int64_t{1} << 12;
constexpr int64_t LARGEST_PARTITION = int64_t{1} << 16;
constexpr int64_t WANTED_PARTITIONS = 4;
// Bins summed at a time: two rows of sums that stay in the first-level cache.
constexpr int64_t SUM_TILE_BINS = 512;

// Rounds up, so a remainder gets a partition of its own: 4097 taps at 4096 make 2.
int64_t partitions_of(int64_t m, int64_t partition) { return (m + partition - 1) / partition; }

// y = x · h over n bins of split complex rows.
PELLISAR_VECTOR_CLONES
void multiply_spectra(int64_t n, const double* __restrict xr, const double* __restrict xi,
                      const double* __restrict hr, const double* __restrict hi, double* __restrict yr,
                      double* __restrict yi) {
    // The output rows must not overlap the inputs: __restrict promises this to the compiler, and
    // the second line reads xr and xi after yr has been written.
    for (int64_t k = 0; k < n; ++k) {
        yr[k] = xr[k] * hr[k] - xi[k] * hi[k];
        yi[k] = xr[k] * hi[k] + xi[k] * hr[k];
    }
}

// y += x · h over n bins of split complex rows.
PELLISAR_VECTOR_CLONES
void add_spectrum_products(int64_t n, const double* __restrict xr, const double* __restrict xi,
                           const double* __restrict hr, const double* __restrict hi, double* __restrict yr,
                           double* __restrict yi) {
    for (int64_t k = 0; k < n; ++k) {
        yr[k] += xr[k] * hr[k] - xi[k] * hi[k];
        yi[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

}  // namespace

int64_t convolution_partition(int64_t m) {
    // For 100000 taps, 4096, 8192 and 16384 give 25, 13 and 7 partitions, so the loop stops at
    // 32768 with 4. Past 262144 taps the size stays at 65536 and the count grows instead.
    int64_t partition = SMALLEST_PARTITION;
    while (partition < LARGEST_PARTITION && partitions_of(m, partition) > WANTED_PARTITIONS) partition *= 2;
    return partition;
}

ResponsePartitions::ResponsePartitions(std::span<const double> h, int64_t partition)
    : _partition(partition), _count(partitions_of(static_cast<int64_t>(h.size()), partition)) {
    if (h.empty() || partition < 1) throw std::invalid_argument("a partitioned response needs taps and a partition");
    _re.resize(static_cast<size_t>(_count * bins()));
    _im.resize(static_cast<size_t>(_count * bins()));
    RealFft<double> fft(2 * _partition);
    const double scale = 1.0 / static_cast<double>(2 * _partition);
    const auto m = static_cast<int64_t>(h.size());
    for (int64_t p = 0; p < _count; ++p) {
        double* t = fft.time();
        const int64_t first = p * _partition;
        // The last partition may be short: 10000 taps at 4096 leave 1808 for the third.
        const int64_t taps = std::min(_partition, m - first);
        for (int64_t i = 0; i < taps; ++i) {
            const double v = h[static_cast<size_t>(first + i)];
            // A single NaN or infinite tap would otherwise spread through the transform into every
            // bin of its partition.
            t[i] = std::isfinite(v) ? v : 0.0;
        }
        // The upper half must be zero so that circular wrap-around stays within the first half of
        // each output window. The fill also clears what the previous partition left behind a short
        // last one.
        std::fill(t + taps, t + 2 * _partition, 0.0);
        fft.forward();
        const std::complex<double>* f = fft.freq();
        double* r = _re.data() + p * bins();
        double* i = _im.data() + p * bins();
        for (int64_t k = 0; k < bins(); ++k) {
            r[k] = f[k].real() * scale;
            i[k] = f[k].imag() * scale;
        }
    }
}

PartitionedConvolver::PartitionedConvolver(int64_t partition, int64_t max_partitions)
    : _partition(partition), _max_partitions(max_partitions), _fft(2 * partition) {
    if (partition < 1 || max_partitions < 1) throw std::invalid_argument("a convolver needs a partition");
    const auto line = static_cast<size_t>(_max_partitions * (_partition + 1));
    _line_re.resize(line);
    _line_im.resize(line);
    // A tile never needs more than the bins there are, so small partitions get shorter rows.
    _sum_re.resize(static_cast<size_t>(std::min(SUM_TILE_BINS, _partition + 1)));
    _sum_im.resize(static_cast<size_t>(std::min(SUM_TILE_BINS, _partition + 1)));
}

template <class Sample>
void PartitionedConvolver::load_window(std::span<const Sample> signal, int64_t signal_start, int64_t window_start) {
    const int64_t n = 2 * _partition;
    const auto held = static_cast<int64_t>(signal.size());
    // The window positions from up to to are covered by the signal and the rest is zero. With a
    // partition of 4096, a signal of 10000 samples starting at 0 and a window starting at -4096,
    // from is 4096 and to is 8192, so the first half is silence. Without overlap the two are equal
    // and nothing is copied.
    const int64_t from = std::clamp<int64_t>(signal_start - window_start, 0, n);
    const int64_t to = std::clamp<int64_t>(signal_start + held - window_start, from, n);
    double* t = _fft.time();
    std::fill(t, t + from, 0.0);
    const Sample* s = signal.data() + (window_start + from - signal_start);
    for (int64_t i = 0; i < to - from; ++i) t[from + i] = static_cast<double>(s[i]);
    std::fill(t + to, t + n, 0.0);
}

void PartitionedConvolver::store_spectrum(int64_t slot) {
    const int64_t bins = _partition + 1;
    // Copied out because sum_products writes its result into this same frequency buffer.
    const std::complex<double>* f = _fft.freq();
    double* r = _line_re.data() + slot * bins;
    double* i = _line_im.data() + slot * bins;
    for (int64_t k = 0; k < bins; ++k) {
        r[k] = f[k].real();
        i[k] = f[k].imag();
    }
}

void PartitionedConvolver::sum_products(const ResponsePartitions& response, int64_t newest_slot) {
    const int64_t bins = _partition + 1;
    const int64_t count = response.count();
    double* yr = _sum_re.data();
    double* yi = _sum_im.data();
    std::complex<double>* f = _fft.freq();
    // Bin by bin the products add up in partition order; a tile of bins at a time keeps
    // the running sums in the first-level cache instead of rereading them per partition.
    for (int64_t from = 0; from < bins; from += SUM_TILE_BINS) {
        // With 4096-frame partitions there are 4097 bins: eight full tiles and a last one of a
        // single bin.
        const int64_t n = std::min(SUM_TILE_BINS, bins - from);
        // Partition p meets the block p places before the newest, which sits p slots back.
        for (int64_t p = 0; p < count; ++p) {
            // Adding count keeps the value from going negative, since p is below count. With 4
            // partitions and the newest in slot 1, partition 3 reads slot 2.
            const int64_t slot = (newest_slot - p + count) % count;
            const double* xr = _line_re.data() + slot * bins + from;
            const double* xi = _line_im.data() + slot * bins + from;
            // The first product overwrites the tile, so sums left from the previous tile need no
            // clearing.
            if (p == 0)
                multiply_spectra(n, xr, xi, response.re(p) + from, response.im(p) + from, yr, yi);
            else
                add_spectrum_products(n, xr, xi, response.re(p) + from, response.im(p) + from, yr, yi);
        }
        for (int64_t k = 0; k < n; ++k) f[from + k] = {yr[k], yi[k]};
    }
}

template <class Sample>
void PartitionedConvolver::run(const ResponsePartitions& response, std::span<const Sample> signal,
                               int64_t signal_start, int64_t first_block, int64_t blocks, const BlockSink& sink) {
    const int64_t count = response.count();
    // The ring was sized for this bin count and at most this many rows; another partitioning would
    // misplace the rows or run past them.
    if (response.partition() != _partition || count > _max_partitions)
        throw std::logic_error("a response of another partitioning than its convolver's");
    // The second remainder handles negative block numbers, which the warm-up reaches near the
    // start: with 3 partitions, block -2 goes to slot 1. The ring wraps at the response's own
    // count, so rows beyond it stay unused.
    const auto slot_of = [count](int64_t block) { return ((block % count) + count) % count; };
    // The blocks before the run fill the delay line; only the run's own are summed.
    for (int64_t block = first_block - count + 1; block < first_block + blocks; ++block) {
        // The window begins one block early because the first partition's taps reach back into the
        // preceding block.
        load_window(signal, signal_start, (block - 1) * _partition);
        _fft.forward();
        store_spectrum(slot_of(block));
        if (block < first_block) continue;
        sum_products(response, slot_of(block));
        _fft.inverse_unscaled();
        // The first half of the inverse holds wrapped-around values; only the second half equals
        // the linear convolution. The pointer leads into the transform's own buffer, which the
        // next block overwrites, so the sink must copy what it keeps.
        sink(block, _fft.time() + _partition);
    }
}

// The template's body is only in this source file, so other files can link just the sample types
// instantiated here.
template void PartitionedConvolver::run<float>(const ResponsePartitions&, std::span<const float>, int64_t, int64_t,
                                              int64_t, const BlockSink&);
template void PartitionedConvolver::run<double>(const ResponsePartitions&, std::span<const double>, int64_t, int64_t,
                                               int64_t, const BlockSink&);

}  // namespace pellisar
