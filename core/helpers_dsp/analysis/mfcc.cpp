/*
 * Turns a mono signal into one row of cepstral coefficients per hop. Each frame is windowed,
 * transformed and reduced to band levels in decibels, with the filterbank, window and FFT buffers
 * built once and reused for the frames. Only when all frames have levels can the floor be applied,
 * because it depends on the loudest level of the whole signal. The floored levels are then
 * projected onto a cosine basis, one dot product per coefficient kept.
 */
#include "helpers_dsp/analysis/mfcc.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "helpers_dsp/fft.h"

namespace pellisar {
namespace {

double hz_to_mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double mel_to_hz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

// One triangular mel filter over the FFT bins [first_bin, first_bin + weights.size()).
struct MelBand {
    int64_t first_bin = 0;
    std::vector<double> weights;
};

// Spaces bands + 2 edges evenly in mel, so band m rises from edge m to its peak at edge m + 1 and
// falls to zero at edge m + 2; neighbouring triangles therefore overlap by half.
std::vector<MelBand> mel_filterbank(int64_t sample_rate, int64_t frame_length, int bands) {
    const int64_t bins = frame_length / 2 + 1;
    const double nyquist = 0.5 * static_cast<double>(sample_rate);
    const double mel_top = hz_to_mel(nyquist);
    std::vector<double> edges_hz(static_cast<size_t>(bands) + 2);
    for (size_t m = 0; m < edges_hz.size(); ++m)
        edges_hz[m] = mel_to_hz(mel_top * static_cast<double>(m) / static_cast<double>(bands + 1));

    std::vector<MelBand> bank(static_cast<size_t>(bands));
    const double bin_hz = static_cast<double>(sample_rate) / static_cast<double>(frame_length);
    for (size_t m = 0; m < bank.size(); ++m) {
        const double lo = edges_hz[m], centre = edges_hz[m + 1], hi = edges_hz[m + 2];
        // A triangle of height 1 and base hi − lo has area (hi − lo) / 2, so this factor brings it
        // to 1: a base of 200 Hz gives 0.01.
        const double area_scale = 2.0 / (hi - lo);
        MelBand& band = bank[m];
        for (int64_t b = 0; b < bins; ++b) {
            const double f = static_cast<double>(b) * bin_hz;
            const double w = std::min((f - lo) / (centre - lo), (hi - f) / (hi - centre));
            // The positive weights form one run of bins, so the first non-positive one after it
            // ends the search. A band so narrow that no bin falls inside keeps no weights, and its
            // energy stays 0.
            if (w <= 0.0) {
                if (!band.weights.empty()) break;
                continue;
            }
            if (band.weights.empty()) band.first_bin = b;
            band.weights.push_back(w * area_scale);
        }
    }
    return bank;
}

// Dividing by n rather than n − 1 makes the window periodic: for n = 4 it is 0, 0.5, 1, 0.5, with
// the closing zero left out.
std::vector<double> periodic_hann_double(int64_t n) {
    std::vector<double> w(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    return w;
}

// The windowed frame centred on `centre`, zeros outside the signal, into `out`.
void load_mfcc_frame(std::span<const float> signal, int64_t centre, const std::vector<double>& window, double* out) {
    const auto n = static_cast<int64_t>(signal.size());
    const auto length = static_cast<int64_t>(window.size());
    const int64_t first = centre - length / 2;
    for (int64_t i = 0; i < length; ++i) {
        const int64_t s = first + i;
        const double x = (s >= 0 && s < n) ? static_cast<double>(signal[static_cast<size_t>(s)]) : 0.0;
        // Non-finite samples are replaced before the transform, since a single NaN would spread to
        // every bin of the frame.
        out[i] = std::isfinite(x) ? x * window[static_cast<size_t>(i)] : 0.0;
    }
}

// Band levels in dB per frame (rows: frames, columns: bands), before the top-dB floor.
MatrixD mel_levels_db(std::span<const float> signal, int64_t sample_rate, int64_t hop) {
    // Rounds up so that a partial last hop still gets a frame: 1000 samples at hop 300 give 4
    // frames, centred on 0, 300, 600 and 900.
    const int64_t frames = (static_cast<int64_t>(signal.size()) + hop - 1) / hop;
    const std::vector<MelBand> bank = mel_filterbank(sample_rate, MFCC_FRAME_LENGTH, MFCC_MEL_BANDS);
    const std::vector<double> window = periodic_hann_double(MFCC_FRAME_LENGTH);
    RealFft<double> fft(MFCC_FRAME_LENGTH);
    std::vector<double> power(static_cast<size_t>(fft.bins()));
    MatrixD levels(frames, MFCC_MEL_BANDS);
    for (int64_t k = 0; k < frames; ++k) {
        load_mfcc_frame(signal, k * hop, window, fft.time());
        fft.forward();
        // std::norm of a complex value is its squared magnitude, hence the factor 10 rather than
        // 20 in the decibel step below.
        for (size_t b = 0; b < power.size(); ++b) power[b] = std::norm(fft.freq()[b]);
        double* row = levels.row(k);
        for (size_t m = 0; m < bank.size(); ++m) {
            double energy = 0.0;
            const MelBand& band = bank[m];
            for (size_t i = 0; i < band.weights.size(); ++i)
                energy += band.weights[i] * power[static_cast<size_t>(band.first_bin) + i];
            // The lower bound keeps silent or empty bands from reaching the logarithm of 0.
            row[m] = 10.0 * std::log10(std::max(energy, MFCC_POWER_FLOOR));
        }
    }
    return levels;
}

void floor_below_loudest(MatrixD& levels_db) {
    // An empty matrix has no maximum, and dereferencing max_element's result would be invalid.
    if (levels_db.empty()) return;
    const double loudest = *std::max_element(levels_db.values.begin(), levels_db.values.end());
    const double floor_db = loudest - MFCC_TOP_DB;
    for (double& v : levels_db.values) v = std::max(v, floor_db);
}

// Orthonormal DCT-II basis: rows are coefficients, columns band indices.
MatrixD dct_basis(int64_t coefficients, int64_t bands) {
    MatrixD basis(coefficients, bands);
    const double n = static_cast<double>(bands);
    for (int64_t k = 0; k < coefficients; ++k) {
        // Row 0 is constant and takes the smaller factor; with these scales every row has unit
        // length.
        const double scale = std::sqrt((k == 0 ? 1.0 : 2.0) / n);
        for (int64_t m = 0; m < bands; ++m)
            basis.at(k, m) =
                scale * std::cos(std::numbers::pi * static_cast<double>(k) * (static_cast<double>(m) + 0.5) / n);
    }
    return basis;
}

}  // namespace

MatrixD mfcc(std::span<const float> signal, int64_t sample_rate, int64_t hop, int64_t n_coefficients) {
    // Must come before any work, because the frame count divides by hop.
    if (sample_rate < 1 || hop < 1 || n_coefficients < 1)
        throw std::invalid_argument("mfcc needs a positive rate, hop and coefficient count");
    // The basis has only as many independent rows as there are bands, so larger requests are cut
    // and the result has fewer columns than asked for.
    n_coefficients = std::min<int64_t>(n_coefficients, MFCC_MEL_BANDS);
    MatrixD levels = mel_levels_db(signal, sample_rate, hop);
    floor_below_loudest(levels);
    const MatrixD basis = dct_basis(n_coefficients, MFCC_MEL_BANDS);
    MatrixD coefficients(levels.rows, n_coefficients);
    for (int64_t f = 0; f < levels.rows; ++f) {
        const double* level = levels.row(f);
        for (int64_t k = 0; k < n_coefficients; ++k) {
            const double* b = basis.row(k);
            double sum = 0.0;
            for (int64_t m = 0; m < MFCC_MEL_BANDS; ++m) sum += b[m] * level[m];
            coefficients.at(f, k) = sum;
        }
    }
    return coefficients;
}

}  // namespace pellisar
