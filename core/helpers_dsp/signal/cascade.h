#pragma once
// The driver that runs a cascade of recursive stages (biquad sections, one-pole stages)
// over planar rows in 64-bit with carried state, for the kernels built on it. A stage
// chain is serial along the frames, so one stage over one row at a time leaves the
// processor waiting on each sample's latency. Here every frame runs through up to
// `MaxFused` stages for two channels at once, so up to 2·MaxFused independent state
// chains overlap (and the two channels share packed arithmetic where the compiler can).
// The arithmetic of each stage and the order of the stages are exactly those of one
// stage at a time, so the samples are the same. Header-only: templates for the kernels.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace pellisar::cascade {

// Frames per round trip through the 64-bit scratch rows when a cascade needs more than
// one fused pass (kept on the stack and in the L1 cache).
inline constexpr int64_t SCRATCH_FRAMES = 512;

// Where the stages' state lives: stage j's state of channel c starts at
// stage[j] + c·channel_stride, Kind::STATE_SIZE consecutive values.
struct StateLayout {
    double* const* stage = nullptr;
    int64_t channel_stride = 0;
    int64_t first_channel = 0;  // the channel the pass calls its row 0

    double* at(int j, int64_t c) const { return stage[j] + (first_channel + c) * channel_stride; }
    StateLayout from_stage(int j) const { return {stage + j, channel_stride, first_channel}; }
};

// One fused pass of S stages over C rows: src rows in, dst rows out (dst may be src).
// Kind supplies `Coeffs`, `STATE_SIZE` and `template <int C> static void step(const
// Coeffs&, double (&s)[STATE_SIZE][C], double (&v)[C])`, which replaces each channel's
// input v[c] by its output and updates that channel's state s[·][c].
template <typename Kind, int C, int S, typename In, typename Out>
void fused_pass(const typename Kind::Coeffs* coeffs, StateLayout state, const In* const* src_rows,
                Out* const* dst_rows, int64_t n) {
    constexpr int Z = Kind::STATE_SIZE;
    typename Kind::Coeffs k[S];
    double s[S][Z][C];  // channel innermost: the two channels' values sit side by side
    const In* src[C];
    Out* dst[C];
    for (int j = 0; j < S; ++j) {
        k[j] = coeffs[j];
        for (int c = 0; c < C; ++c)
            for (int z = 0; z < Z; ++z) s[j][z][c] = state.at(j, c)[z];
    }
    for (int c = 0; c < C; ++c) {
        src[c] = src_rows[c];
        dst[c] = dst_rows[c];
    }
    for (int64_t i = 0; i < n; ++i) {
        double v[C];
        for (int c = 0; c < C; ++c) v[c] = static_cast<double>(src[c][i]);
        for (int j = 0; j < S; ++j) Kind::step(k[j], s[j], v);
        for (int c = 0; c < C; ++c) dst[c][i] = static_cast<Out>(v[c]);
    }
    for (int j = 0; j < S; ++j)
        for (int c = 0; c < C; ++c)
            for (int z = 0; z < Z; ++z) state.at(j, c)[z] = s[j][z][c];
}

template <typename Kind, int C, typename In, typename Out>
using PassFn = void (*)(const typename Kind::Coeffs*, StateLayout, const In* const*, Out* const*, int64_t);

template <typename Kind, int C, typename In, typename Out, int... I>
constexpr auto pass_table(std::integer_sequence<int, I...>) {
    return std::array<PassFn<Kind, C, In, Out>, sizeof...(I)>{&fused_pass<Kind, C, I + 1, In, Out>...};
}

// Runs `count` (1 … MaxFused) stages in one pass.
template <typename Kind, int MaxFused, int C, typename In, typename Out>
void fused(const typename Kind::Coeffs* coeffs, StateLayout state, int count, const In* const* src,
           Out* const* dst, int64_t n) {
    static constexpr auto table = pass_table<Kind, C, In, Out>(std::make_integer_sequence<int, MaxFused>{});
    table[static_cast<size_t>(count - 1)](coeffs, state, src, dst, n);
}

// All `count` stages over C rows (C is 1 or 2), the first being state.first_channel.
template <typename Kind, int MaxFused, int C, typename In, typename Out>
void run_group(const typename Kind::Coeffs* coeffs, StateLayout state, int count, const In* const* src,
               Out* const* dst, int64_t frames) {
    if (count <= MaxFused) {
        fused<Kind, MaxFused, C>(coeffs, state, count, src, dst, frames);
        return;
    }
    // Stages in fused groups of MaxFused, through 64-bit scratch rows piece by piece.
    alignas(64) double scratch[C][SCRATCH_FRAMES];
    for (int64_t pos = 0; pos < frames; pos += SCRATCH_FRAMES) {
        const int64_t n = std::min(SCRATCH_FRAMES, frames - pos);
        const In* in[C];
        Out* out[C];
        double* work[C];
        for (int c = 0; c < C; ++c) {
            in[c] = src[c] + pos;
            out[c] = dst[c] + pos;
            work[c] = scratch[c];
        }
        fused<Kind, MaxFused, C>(coeffs, state, MaxFused, in, work, n);
        int done = MaxFused;
        while (count - done > MaxFused) {
            fused<Kind, MaxFused, C>(coeffs + done, state.from_stage(done), MaxFused, work, work, n);
            done += MaxFused;
        }
        fused<Kind, MaxFused, C>(coeffs + done, state.from_stage(done), count - done, work, out, n);
    }
}

// The stages in series over every row: row c of the input starts at src + c·src_stride,
// of the output at dst + c·dst_stride (the output may be the input itself); `stage`
// holds one state pointer per stage (see StateLayout). The stages run in order for each
// channel, channels in pairs. Nothing is allocated.
template <typename Kind, int MaxFused, typename In, typename Out>
void run(std::span<const typename Kind::Coeffs> coeffs, std::span<double* const> stage, int64_t channel_stride,
         const In* src, int64_t src_stride, Out* dst, int64_t dst_stride, int64_t channels, int64_t frames) {
    const int count = static_cast<int>(std::min(coeffs.size(), stage.size()));
    if (count <= 0 || frames <= 0) return;
    int64_t c = 0;
    for (; c + 2 <= channels; c += 2) {
        const In* in[2] = {src + c * src_stride, src + (c + 1) * src_stride};
        Out* out[2] = {dst + c * dst_stride, dst + (c + 1) * dst_stride};
        run_group<Kind, MaxFused, 2>(coeffs.data(), StateLayout{stage.data(), channel_stride, c}, count, in, out,
                                     frames);
    }
    if (c < channels) {
        const In* in[1] = {src + c * src_stride};
        Out* out[1] = {dst + c * dst_stride};
        run_group<Kind, MaxFused, 1>(coeffs.data(), StateLayout{stage.data(), channel_stride, c}, count, in, out,
                                     frames);
    }
}

}  // namespace pellisar::cascade
