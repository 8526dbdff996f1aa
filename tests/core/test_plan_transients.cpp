#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "common/cancel_token.h"
#include "helpers_dsp/wav_codec/quantize.h"
#include "nodes/plans/plan_transients.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

constexpr int64_t kRate = 48000;
constexpr int64_t kBurst = 200;  // frames of each DC burst

// Silence of `frames` frames on `channels` rows with a DC burst of 0.5 starting at
// every listed frame.
WaveDocumentPtr bursts_document(int64_t frames, const std::vector<int64_t>& onsets, int channels = 1) {
    Block b = Block::zeros(channels, frames);
    for (int64_t at : onsets)
        for (int c = 0; c < channels; ++c)
            for (int64_t f = at; f < std::min(frames, at + kBurst); ++f) b.at(c, f) = 0.5f;
    return test::make_document(std::move(b), kRate);
}

// Sensitive enough that every burst after silence is an onset at its first frame.
ProcessValues sensitive(double min_duration_ms, bool mark_ends = false) {
    return {{"attack_pct", 100}, {"min_level_pct", 0.1}, {"min_duration_ms", min_duration_ms},
            {"mark_ends", mark_ends}};
}

// A decaying hit: what frame f of it holds (its sound starts at f = 0).
using HitShape = std::function<float(int64_t)>;

// A sine of `hz` starting a quarter of a frame into its first cycle, rising (or falling
// with `sign` −1) from its first sample on, decaying over 2,000 frames.
HitShape sine_hit(double hz, float sign = 1.0f) {
    return [hz, sign](int64_t f) {
        const double t = (static_cast<double>(f) + 0.25) / static_cast<double>(kRate);
        return sign * static_cast<float>(0.8 * std::exp(-static_cast<double>(f) / 2000.0) *
                                         std::sin(2.0 * std::numbers::pi * hz * t));
    };
}
HitShape step_hit(float level) {
    return [level](int64_t f) { return level * static_cast<float>(std::exp(-static_cast<double>(f) / 2000.0)); };
}

constexpr int64_t kHitFrames = 9600;

// Digital silence with hit k of `shapes` sounding from frame `onsets[k]` for kHitFrames.
WaveDocumentPtr hits_document(int64_t frames, const std::vector<int64_t>& onsets, const std::vector<HitShape>& shapes) {
    Block b = Block::zeros(1, frames);
    for (size_t k = 0; k < onsets.size(); ++k)
        for (int64_t f = 0; f < kHitFrames && onsets[k] + f < frames; ++f)
            b.at(0, onsets[k] + f) += shapes[k](f);
    return test::make_document(std::move(b), kRate);
}

TEST(DetectTransients, AStartSitsWhereItsAttackLeavesTheSilenceOrAtTheRisingCrossingBeforeIt) {
    // The envelopes find a slow sine tens of frames into its sound and a fast one a few
    // frames in; the marker must still sit at or before the first sample of each hit.
    // A hit whose first sample is negative has its rising crossing one frame earlier,
    // in the silence.
    struct Case {
        const char* name;
        HitShape shape;
        int64_t snapped_back;  // frames before the onset with the snap on
    };
    const std::vector<Case> cases = {
        {"slow sine rising", sine_hit(60.0), 0},
        {"slow sine falling", sine_hit(60.0, -1.0f), 1},
        {"fast sine rising", sine_hit(5000.0), 0},
        {"fast sine falling", sine_hit(5000.0, -1.0f), 1},
        {"positive step", step_hit(0.5f), 0},
        {"negative step", step_hit(-0.5f), 1},
    };
    for (const Case& c : cases) {
        for (const bool snap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (snap ? ", snapping" : ""));
            const std::vector<int64_t> onsets = {1000, 25000, 49000, 73000};
            const auto doc = hits_document(96000, onsets, std::vector<HitShape>(onsets.size(), c.shape));
            std::vector<int64_t> expected;
            for (int64_t onset : onsets) expected.push_back(onset - (snap ? c.snapped_back : 0));
            EXPECT_EQ(detect_transient_frames(*doc, 0, 96000, {}, nullptr, {}, EDIT_CHUNK_FRAMES, snap), expected);
            // Chunk seams just before an onset change nothing.
            EXPECT_EQ(detect_transient_frames(*doc, 0, 96000, {}, nullptr, {}, 24999, snap), expected);
        }
    }
}

// A take as a microphone gives it: hits of peak 0.8 over a noise floor of −60 dBFS
// that never falls to digital silence, or over digital silence with `floor` 0.
WaveDocumentPtr take_over_floor(int64_t frames, const std::vector<int64_t>& onsets, float floor) {
    auto doc = hits_document(frames, onsets, std::vector<HitShape>(onsets.size(), sine_hit(1000.0)));
    Block b = doc->read(0, frames);
    uint32_t seed = 12345;
    for (int64_t f = 0; f < frames; ++f) {
        seed = seed * 1664525u + 1013904223u;
        b.at(0, f) += floor * (static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f);
    }
    return test::make_document(std::move(b), kRate);
}

TEST(DetectTransients, EachStartStaysAtItsHitOverANoiseFloorAsOverSilence) {
    // The envelopes find these hits a few frames in; the snap looks back to a crossing
    // at most a few frames before. A start with no silence before it must stay there,
    // not move to the range's first frame.
    constexpr int64_t kNear = 300;
    const std::vector<int64_t> hits = {12000, 36000, 60000, 84000};
    struct Case {
        const char* name;
        float floor;
        int64_t start;
    };
    const std::vector<Case> cases = {
        {"silence, whole file", 0.0f, 0},
        {"silence, from between the first two hits", 0.0f, 24000},
        {"noise floor, whole file", 1e-3f, 0},
        {"noise floor, from between the first two hits", 1e-3f, 24000},
    };
    for (const Case& c : cases) {
        const auto doc = take_over_floor(96000, hits, c.floor);
        std::vector<int64_t> inside;
        std::copy_if(hits.begin(), hits.end(), std::back_inserter(inside), [&](int64_t h) { return h >= c.start; });
        for (const bool snap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (snap ? ", snapping" : ""));
            const std::vector<int64_t> found =
                detect_transient_frames(*doc, c.start, 96000, {}, nullptr, {}, EDIT_CHUNK_FRAMES, snap);
            ASSERT_EQ(found.size(), inside.size()) << testing::PrintToString(found);
            EXPECT_NE(found.front(), c.start);
            for (size_t k = 0; k < inside.size(); ++k) {
                EXPECT_GT(found[k], inside[k] - kNear) << "hit at " << inside[k];
                EXPECT_LT(found[k], inside[k] + kNear) << "hit at " << inside[k];
            }
        }
    }
}

// A take as recorders and editors leave it: a noise floor at an RMS level in dBFS,
// white or pink, that the file opens into through a zero sample, a run of near-zero
// samples or a fade-in, with decaying sines of differing level and pitch at known
// onsets; kept as float or put on the lattice a 24-bit file reads back as. A floor of
// 0 dB is no floor: digital silence throughout.
enum class TakeNoise { white, pink };
enum class TakeLead { zero_sample, near_zero_run, fade_in };

struct TakeHit {
    double peak_dbfs;
    double hz;
    float sign;              // the direction of its first samples
    double attack_ms = 0.0;  // a linear swell to its peak, or none
    double decay_frames = 2000.0;
};

// Seven hits, sounding 250 ms apart from 300 ms on in turn from any one of them; at the
// default Min Level those of −14 dBFS and louder are marked, at 2 % all but the last.
const std::vector<TakeHit>& take_hits() {
    static const std::vector<TakeHit> hits = {{-6.0, 1000.0, 1.0f}, {-14.0, 110.0, -1.0f}, {-9.0, 3000.0, -1.0f},
                                              {-26.0, 440.0, 1.0f}, {-32.0, 220.0, -1.0f}, {-11.0, 2000.0, 1.0f},
                                              {-40.0, 700.0, 1.0f}};
    return hits;
}
int64_t take_onset(size_t k) { return 14400 + 12000 * static_cast<int64_t>(k); }
constexpr int64_t kTakeFrames = 100000;
constexpr int64_t kTakeHitFrames = 9600;
constexpr int64_t kTakeLeadRun = 48;  // samples of one 24-bit step before the noise begins
constexpr double kOneStep24 = 1.0 / 8388608.0;
constexpr int64_t kTakeFadeIn = 480;  // 10 ms

// Gaussian noise of unit RMS from a fixed-seed generator, white or pink (a three-pole
// filter with a slope of −3 dB per octave, scaled back to unit RMS).
std::vector<double> take_noise(TakeNoise colour, int64_t frames) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto uniform = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(seed >> 11) + 0.5) / 9007199254740992.0;
    };
    std::vector<double> out(static_cast<size_t>(frames));
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, power = 0.0;
    for (double& v : out) {
        const double white = std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * std::numbers::pi * uniform());
        if (colour == TakeNoise::pink) {
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            v = b0 + b1 + b2 + white * 0.1848;
        } else {
            v = white;
        }
        power += v * v;
    }
    const double rms = std::sqrt(power / static_cast<double>(frames));
    for (double& v : out) v /= rms;
    return out;
}

// Adds `hit` to row 0 of `b` from frame `onset` on, for kTakeHitFrames: a sine a
// quarter of a frame into its first cycle, swelling in and decaying as `hit` says.
void add_take_hit(Block& b, int64_t onset, const TakeHit& hit) {
    const double amp = std::pow(10.0, hit.peak_dbfs / 20.0);
    const double swell = hit.attack_ms * static_cast<double>(kRate) / 1000.0;
    for (int64_t f = 0; f < kTakeHitFrames && onset + f < b.frames(); ++f) {
        const double t = (static_cast<double>(f) + 0.25) / static_cast<double>(kRate);
        const double envelope = std::exp(-static_cast<double>(f) / hit.decay_frames) *
                                (swell > 0.0 ? std::min(1.0, static_cast<double>(f) / swell) : 1.0);
        b.at(0, onset + f) +=
            hit.sign * static_cast<float>(amp * envelope * std::sin(2.0 * std::numbers::pi * hit.hz * t));
    }
}

// The take, its hits sounding in turn from hit `first` on.
WaveDocumentPtr take_document(double floor_dbfs, TakeNoise colour, TakeLead lead, bool pcm24, size_t first = 0) {
    Block b = Block::zeros(1, kTakeFrames);
    if (floor_dbfs < 0.0) {
        const double rms = std::pow(10.0, floor_dbfs / 20.0);
        const std::vector<double> noise = take_noise(colour, kTakeFrames);
        for (int64_t f = 0; f < kTakeFrames; ++f) {
            const auto i = static_cast<size_t>(f);
            double v = rms * noise[i];
            if (lead == TakeLead::zero_sample && f == 0) v = 0.0;
            if (lead == TakeLead::near_zero_run && f < kTakeLeadRun) v = std::copysign(kOneStep24, noise[i]);
            if (lead == TakeLead::fade_in && f < kTakeFadeIn)
                v *= static_cast<double>(f) / static_cast<double>(kTakeFadeIn);
            b.at(0, f) = static_cast<float>(v);
        }
    }
    for (size_t k = 0; k < take_hits().size(); ++k)
        add_take_hit(b, take_onset(k), take_hits()[(first + k) % take_hits().size()]);
    return test::make_document(pcm24 ? quantize_to_depth(b, 24) : std::move(b), kRate);
}

// The place (0 for the first to sound) of the hit whose onset lies within 5 ms of
// `frame`, or −1.
int take_hit_near(int64_t frame) {
    constexpr int64_t kNear = 5 * kRate / 1000;
    for (size_t k = 0; k < take_hits().size(); ++k)
        if (std::abs(frame - take_onset(k)) <= kNear) return static_cast<int>(k);
    return -1;
}

TEST(DetectTransients, OverANoiseFloorEveryStartIsAtAHitFromTheFirstFrameAsFromLater) {
    // The file's first samples are small, so the envelopes read their floor there; the
    // first hit's start must not step back across the noise to it. From the first frame
    // and from a frame in the noise, with and without the snap, every start lies within
    // 5 ms of a hit's onset, and the whole take finds every hit the later range finds.
    // Each take sounds its hits from another one on, so each kind comes first somewhere.
    constexpr int64_t kInTheNoise = 7200;
    struct Level {
        const char* name;
        ProcessValues values;
        double marks_from_dbfs;  // hits this loud the later range must find
    };
    const std::vector<Level> levels = {{"default Min Level", {}, -14.0},
                                       {"Min Level 2 %", {{"min_level_pct", 2.0}}, -32.0}};
    const std::vector<std::pair<TakeLead, const char*>> leads = {{TakeLead::zero_sample, "a zero sample"},
                                                                 {TakeLead::near_zero_run, "near-zero samples"},
                                                                 {TakeLead::fade_in, "a fade-in"}};
    size_t take = 0;
    for (const double floor_dbfs : {-50.0, -60.0, -70.0})
        for (const TakeNoise colour : {TakeNoise::white, TakeNoise::pink})
            for (const bool pcm24 : {false, true})
                for (const auto& [lead, lead_name] : leads) {
                    const size_t first = take++ % take_hits().size();
                    const auto doc = take_document(floor_dbfs, colour, lead, pcm24, first);
                    for (const Level& level : levels)
                        for (const bool snap : {false, true}) {
                            SCOPED_TRACE(
                                std::to_string(floor_dbfs) + " dBFS " + (colour == TakeNoise::pink ? "pink" : "white") +
                                (pcm24 ? ", 24-bit" : ", float") + ", opening on " + lead_name + ", hits from " +
                                std::to_string(first) + " on, " + level.name + (snap ? ", snapping" : ""));
                            std::vector<std::vector<int>> seen;
                            for (const int64_t start : {int64_t{0}, kInTheNoise}) {
                                const std::vector<int64_t> found = detect_transient_frames(
                                    *doc, start, kTakeFrames, level.values, nullptr, {}, EDIT_CHUNK_FRAMES, snap);
                                std::vector<int> hits;
                                for (const int64_t f : found) {
                                    EXPECT_NE(take_hit_near(f), -1) << "from " << start << ", a start at " << f << ": "
                                                                    << testing::PrintToString(found);
                                    hits.push_back(take_hit_near(f));
                                }
                                seen.push_back(hits);
                            }
                            for (size_t k = 0; k < take_hits().size(); ++k) {
                                if (take_hits()[(first + k) % take_hits().size()].peak_dbfs < level.marks_from_dbfs)
                                    continue;
                                EXPECT_NE(std::find(seen[1].begin(), seen[1].end(), static_cast<int>(k)), seen[1].end())
                                    << "hit " << k << " not found";
                            }
                            for (const int k : seen[1])
                                EXPECT_NE(std::find(seen[0].begin(), seen[0].end(), k), seen[0].end())
                                    << "hit " << k << " found from the noise, not from the first frame";
                        }
                }
}

TEST(DetectTransients, AOneShotsStartStaysAtItsHitHoweverShortTheNoiseBeforeIt) {
    // A zero sample, then the noise floor, then one hit a few milliseconds later: the
    // start stays at the hit (with the snap, at most a millisecond of noise before it),
    // and chunk seams between the floor and the hit change nothing.
    constexpr int64_t kFrames = 14400;
    constexpr int64_t kNoiseBefore = kRate / 1000;
    constexpr int64_t kNear = 5 * kRate / 1000;
    const std::vector<TakeHit> shots = {{-6.0, 60.0, 1.0f}, {-6.0, 1000.0, -1.0f}};
    for (const double floor_dbfs : {-50.0, -70.0})
        for (const TakeNoise colour : {TakeNoise::white, TakeNoise::pink}) {
            const std::vector<double> noise = take_noise(colour, kFrames);
            for (const double pre_roll_ms : {1.0, 3.0, 8.0, 20.0})
                for (const TakeHit& shot : shots) {
                    const auto onset = static_cast<int64_t>(pre_roll_ms * static_cast<double>(kRate) / 1000.0);
                    Block b = Block::zeros(1, kFrames);
                    const double rms = std::pow(10.0, floor_dbfs / 20.0);
                    for (int64_t f = 1; f < kFrames; ++f)
                        b.at(0, f) = static_cast<float>(rms * noise[static_cast<size_t>(f)]);
                    add_take_hit(b, onset, shot);
                    const auto doc = test::make_document(std::move(b), kRate);
                    for (const ProcessValues& values : {ProcessValues{}, ProcessValues{{"min_level_pct", 2.0}}})
                        for (const bool snap : {false, true}) {
                            SCOPED_TRACE(std::to_string(floor_dbfs) + " dBFS " +
                                         (colour == TakeNoise::pink ? "pink" : "white") + ", " +
                                         std::to_string(pre_roll_ms) + " ms before a " + std::to_string(shot.hz) +
                                         " Hz hit, " + values.dump() + (snap ? ", snapping" : ""));
                            const std::vector<int64_t> found =
                                detect_transient_frames(*doc, 0, kFrames, values, nullptr, {}, EDIT_CHUNK_FRAMES, snap);
                            ASSERT_EQ(found.size(), 1u) << testing::PrintToString(found);
                            EXPECT_GE(found[0], onset - kNoiseBefore);
                            EXPECT_LE(found[0], onset + kNear);
                            EXPECT_EQ(detect_transient_frames(*doc, 0, kFrames, values, nullptr, {}, 101, snap), found);
                        }
                }
        }
}

TEST(DetectTransients, OverDigitalSilenceHitsKeepTheirStarts) {
    // The takes above without their noise floor, and low sines swelling in over up to
    // 30 ms, whose envelopes dip between the peaks of each cycle: each start where its
    // attack leaves the silence, and with the snap at the rising crossing there.
    const std::vector<TakeHit> swells = {{-3.0, 1000.0, 1.0f, 0.0, 4000.0},  {-10.0, 30.0, 1.0f, 30.0, 4000.0},
                                         {-3.0, 60.0, 1.0f, 30.0, 4000.0},   {-10.0, 90.0, 1.0f, 30.0, 4000.0},
                                         {-30.0, 60.0, -1.0f, 10.0, 4000.0}, {-20.0, 90.0, 1.0f, 30.0, 4000.0},
                                         {-10.0, 45.0, -1.0f, 30.0, 4000.0}};
    Block swelling = Block::zeros(1, kTakeFrames);
    for (size_t k = 0; k < swells.size(); ++k) add_take_hit(swelling, take_onset(k), swells[k]);
    const auto takes = take_document(0.0, TakeNoise::white, TakeLead::zero_sample, false);
    const auto swelling_in = test::make_document(std::move(swelling), kRate);
    const ProcessValues two_pct = {{"min_level_pct", 2.0}};
    struct Case {
        const char* name;
        const WaveDocument* doc;
        const ProcessValues* values;
        bool snap;
        std::vector<int64_t> expected;
    };
    const ProcessValues defaults;
    const std::vector<Case> cases = {
        {"takes", takes.get(), &defaults, false, {14400, 26400, 38400, 74400}},
        {"takes", takes.get(), &defaults, true, {14400, 26399, 38399, 74400}},
        {"takes", takes.get(), &two_pct, false, {14400, 26400, 38400, 50400, 62400, 74400}},
        {"takes", takes.get(), &two_pct, true, {14400, 26399, 38399, 50400, 62399, 74400}},
        {"swells", swelling_in.get(), &defaults, false, {14400, 26401, 38401, 50401, 86401}},
        {"swells", swelling_in.get(), &defaults, true, {14400, 26401, 38401, 50401, 86400}},
        {"swells", swelling_in.get(), &two_pct, false, {14400, 26401, 38401, 50401, 62402, 74401, 86401}},
        {"swells", swelling_in.get(), &two_pct, true, {14400, 26401, 38401, 50401, 62400, 74401, 86400}},
    };
    for (const Case& c : cases)
        for (const int64_t start : {int64_t{0}, int64_t{7200}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + c.values->dump() + (c.snap ? ", snapping" : "") + ", from " +
                         std::to_string(start));
            EXPECT_EQ(
                detect_transient_frames(*c.doc, start, kTakeFrames, *c.values, nullptr, {}, EDIT_CHUNK_FRAMES, c.snap),
                c.expected);
        }
}

TEST(DetectTransients, AStartNeverStepsBeforeTheRangeOrTheFramePlacedBeforeIt) {
    const HitShape slow = sine_hit(60.0, -1.0f);
    const auto doc = hits_document(48000, {1000, 25000}, {slow, slow});
    // A range that starts in the silence just before a hit steps its first start back to
    // the hit, and with the snap to the crossing there, still inside the range.
    EXPECT_EQ(detect_transient_frames(*doc, 999, 48000, {}), (std::vector<int64_t>{1000, 25000}));
    EXPECT_EQ(detect_transient_frames(*doc, 999, 48000, {}, nullptr, {}, EDIT_CHUNK_FRAMES, true),
              (std::vector<int64_t>{999, 24999}));
    // One that starts inside the hit's attack has seen no silence before it: the start
    // keeps the frame the envelopes found, tens of frames in, and no crossing lies between
    // the range's first frame and it.
    for (const int64_t start : {int64_t{1000}, int64_t{1003}}) {
        SCOPED_TRACE(start);
        const std::vector<int64_t> found = detect_transient_frames(*doc, start, 48000, {});
        ASSERT_EQ(found.size(), 2u);
        EXPECT_GT(found[0], start);
        EXPECT_LT(found[0], 1000 + 100);
        EXPECT_EQ(found[1], 25000);
        EXPECT_EQ(detect_transient_frames(*doc, start, 48000, {}, nullptr, {}, EDIT_CHUNK_FRAMES, true),
                  (std::vector<int64_t>{found[0], 24999}));
    }
    // A louder step landing on a step still sounding: no silence parts the two, so the
    // second start keeps its detected frame, and the only rising crossing behind it is
    // the first one's marker, which it must not fall back onto.
    const auto stacked = hits_document(12000, {1000, 3000}, {step_hit(0.5f), step_hit(0.8f)});
    const ProcessValues close = {{"min_duration_ms", 10.0}};
    const std::vector<int64_t> detected = detect_transient_frames(*stacked, 0, 12000, close);
    ASSERT_EQ(detected.size(), 2u);
    EXPECT_EQ(detected[0], 1000);
    EXPECT_GE(detected[1], 3000);
    EXPECT_LT(detected[1], 3000 + 48);
    EXPECT_EQ(detect_transient_frames(*stacked, 0, 12000, close, nullptr, {}, EDIT_CHUNK_FRAMES, true), detected);
}

TEST(DetectTransients, EndsStayWhereTheSoundFellWhenStartsStepBack) {
    const auto doc = hits_document(48000, {1000, 25000}, {sine_hit(5000.0, -1.0f), sine_hit(5000.0, -1.0f)});
    const ProcessValues values = {{"mark_ends", true}};
    const auto plain = detect_transient_frames(*doc, 0, 48000, values);
    const auto snapped = detect_transient_frames(*doc, 0, 48000, values, nullptr, {}, EDIT_CHUNK_FRAMES, true);
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(snapped.size(), 4u);
    EXPECT_EQ(plain[0], 1000);
    EXPECT_EQ(snapped[0], 999);
    EXPECT_GT(plain[1], 1000 + 2000);  // in the decay
    EXPECT_EQ(snapped[1], plain[1]);
    EXPECT_EQ(plain[2], 25000);
    EXPECT_EQ(snapped[2], 24999);
    EXPECT_EQ(snapped[3], plain[3]);
}

TEST(DetectTransients, SilentOrEmptyRangesGiveNoFrames) {
    const auto silent = test::make_document(Block::zeros(2, 5000), kRate);
    EXPECT_TRUE(detect_transient_frames(*silent, 0, 5000, {}).empty());
    const auto doc = bursts_document(5000, {1000});
    EXPECT_TRUE(detect_transient_frames(*doc, 3000, 3000, {}).empty());
    EXPECT_TRUE(detect_transient_frames(*doc, 9000, 12000, {}).empty());  // clamped to the end
}

TEST(DetectTransients, OnsetsCloserThanTheMinimumDurationKeepOnlyTheFirst) {
    // 50 ms at 48 kHz is a gap of 2,400 frames.
    struct Case {
        int64_t spacing;
        std::vector<int64_t> expected;
    };
    for (const Case& c : {Case{2399, {1000}}, Case{2400, {1000, 3400}}}) {
        SCOPED_TRACE(c.spacing);
        const auto doc = bursts_document(8000, {1000, 1000 + c.spacing});
        EXPECT_EQ(detect_transient_frames(*doc, 0, 8000, sensitive(0)),
                  (std::vector<int64_t>{1000, 1000 + c.spacing}));
        EXPECT_EQ(detect_transient_frames(*doc, 0, 8000, sensitive(50)), c.expected);
    }
}

TEST(DetectTransients, AnEndWithinTheGapAfterAnOnsetIsDropped) {
    const auto doc = bursts_document(8000, {1000});
    const auto close = detect_transient_frames(*doc, 0, 8000, sensitive(1, true));
    ASSERT_EQ(close.size(), 2u);
    EXPECT_EQ(close[0], 1000);
    EXPECT_GT(close[1], 1000 + kBurst);  // the end follows the burst
    EXPECT_LT(close[1], 1000 + 2400);
    EXPECT_EQ(detect_transient_frames(*doc, 0, 8000, sensitive(50, true)), (std::vector<int64_t>{1000}));
}

TEST(DetectTransients, ARangeStartingInSilenceHasNoEndAtItsFirstFrame) {
    const auto doc = bursts_document(8000, {1000, 5000});
    for (int64_t start : {0, 500}) {
        SCOPED_TRACE(start);
        const auto frames = detect_transient_frames(*doc, start, 8000, sensitive(0, true));
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), 1000);
        EXPECT_EQ(std::count(frames.begin(), frames.end(), 5000), 1);
    }
}

TEST(DetectTransients, ChunkedDetectionEqualsOneChunk) {
    // Stereo, onsets and ends, a range that starts inside the file; seams everywhere
    // (37-frame chunks) must not add, lose or move any frame.
    const auto doc = bursts_document(20000, {1000, 4100, 9000, 9300, 15000}, 2);
    for (const ProcessValues& values : {sensitive(1, true), ProcessValues{{"mark_ends", true}}, ProcessValues{}}) {
        SCOPED_TRACE(values.dump());
        const auto whole = detect_transient_frames(*doc, 700, 19000, values, nullptr, {}, 1000000);
        EXPECT_FALSE(whole.empty());
        EXPECT_EQ(detect_transient_frames(*doc, 700, 19000, values, nullptr, {}, 37), whole);
        EXPECT_EQ(detect_transient_frames(*doc, 700, 19000, values, nullptr, {}, 1024), whole);
    }
}

TEST(DetectTransients, ProgressRunsThroughBothPassesToOne) {
    const auto doc = bursts_document(10000, {1000});
    std::vector<double> seen;
    detect_transient_frames(*doc, 0, 10000, {}, nullptr, [&](double f) { seen.push_back(f); }, 3000);
    ASSERT_EQ(seen.size(), 8u);  // four chunks per pass
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen[3], 0.5);
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
}

TEST(DetectTransients, CancellationAndMalformedValuesAreReported) {
    const auto doc = bursts_document(10000, {1000});
    CancelToken token;
    token.cancel();
    try {
        detect_transient_frames(*doc, 0, 10000, {}, &token);
        FAIL() << "not cancelled";
    } catch (const Cancelled& c) {
        EXPECT_EQ(std::string(c.what()), "Detect Transients");
    }
    EXPECT_THROW(detect_transient_frames(*doc, 0, 10000, {{"attack_pct", "loud"}}), std::invalid_argument);
}

}  // namespace
}  // namespace pellisar
