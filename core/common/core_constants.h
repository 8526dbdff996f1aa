#pragma once
// Named constants of the audio document model. The application's constants module
// re-exports these, so every module reads one set of values.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace pellisar {

// Peak pyramid
inline constexpr std::array<int64_t, 5> PYRAMID_BASES = {16, 64, 256, 1024, 4096};
inline constexpr int64_t PYRAMID_MAX_BYTES = 33554432;
// Memory stores keep their samples in RAM, so columns finer than this bucket read them
// directly; their pyramid then costs 1 % of the block instead of a sixth at base 16.
inline constexpr int64_t MEMORY_PYRAMID_BASE = 256;
inline constexpr int64_t PYRAMID_MIN_COLUMNS = 1400;
inline constexpr int WF_PYRAMID_LEVELS = 8;
inline constexpr int64_t PYRAMID_BUILD_CHUNK_FRAMES = 4000000;

// Sample stores and peak scans
inline constexpr std::string_view SCRATCH_FILE_PREFIX = "kzwave_scratch_";
// Frames decoded and reduced at a time inside a scan chunk: small enough for the
// decoded window to stay in cache, a multiple of every pyramid base.
inline constexpr int64_t PYRAMID_SCAN_WINDOW_FRAMES = 32768;
// File store reads copy the data with positional reads in pieces of this many bytes
// at most, through one buffer per reading thread.
inline constexpr int64_t FILE_STORE_READ_PIECE_BYTES = 262144;
// A file opened for its audio keeps a checksum of each block of this many bytes, taken
// by the overview scan, to tell a file whose times moved from one whose bytes changed.
inline constexpr int64_t SOURCE_CHECK_BLOCK_BYTES = 1048576;
// Frames interleaved and written at a time by a scratch append.
inline constexpr int64_t SCRATCH_APPEND_PIECE_FRAMES = 65536;

// Gain and bias arithmetic
inline constexpr double NORMALIZE_UNITY_EPSILON = 1e-06;
inline constexpr double KILL_DC_EPSILON = 1e-06;

// WAV writing
inline constexpr int64_t STREAM_CHUNK_FRAMES = 1000000;
inline constexpr int SMPL_UNITY_NOTE_DEFAULT = 60;
inline constexpr int SMPL_LOOP_TYPE_FORWARD = 0;
inline constexpr int64_t WF_MIN_LOOP_FRAMES = 2;

// Sample-block utilities and resampling
inline constexpr std::string_view FADE_SHAPE_DEFAULT = "linear";
inline constexpr std::string_view NORMALIZE_MODE_SET = "Set to";
inline constexpr std::string_view NORMALIZE_MODE_CEILING = "Ceiling";
inline constexpr int64_t WF_ZERO_CROSS_WINDOW = 4096;  // search half-width in frames
inline constexpr int64_t RESAMPLE_MAX_DENOMINATOR = 1000;
inline constexpr int64_t RESAMPLE_CONTEXT_MULT = 8;  // chunk context over the filter half-length
// Our own signal-processing routines are always built in; the linear resampling
// fallback stays for builds that would lack them.
inline constexpr bool HAS_SIGNAL_ROUTINES = true;

// WAV codec limits: what a scan keeps in memory from a file of any size
inline constexpr int64_t WAV_CHUNK_MEMORY_CAP = 16 * 1024 * 1024;     // larger chunks stay in the file
inline constexpr int64_t WAV_CHUNKS_MEMORY_TOTAL = 64 * 1024 * 1024;  // all in-memory chunks together
inline constexpr int64_t WAV_MAX_CHUNKS = 100000;                     // more is refused, not truncated
inline constexpr int64_t WAV_COPY_BUFFER_BYTES = 8 * 1024 * 1024;     // step of a file-to-file copy
// The largest smpl, cue, LIST/INFO or LIST/adtl chunk a scan reads (whole, for its
// loops, markers, labels or fields): 2.8 million cue points. A larger one makes the
// file refused, since reading part of it would lose the rest at the next save.
inline constexpr int64_t WAV_METADATA_PARSE_CAP = 64 * 1024 * 1024;

// Structural edit plans, clipboard, derived documents and region export names
inline constexpr std::string_view COMBINE_INSERT = "insert";  // beside the overlay modes of combine.h
inline constexpr double INVERT_PHASE_GAIN = -1.0;
// Frames a plan reads, blends and materialises at a time, so memory stays bounded
// whatever the length of a fade, blend or combined stretch.
inline constexpr int64_t EDIT_CHUNK_FRAMES = 1000000;
inline constexpr std::string_view CROSS_LOOP_PREROLL = "Pre-roll";
inline constexpr std::string_view CROSS_LOOP_WRAP = "Wrap";
inline constexpr std::string_view CROSS_LOOP_MODE_DEFAULT = CROSS_LOOP_PREROLL;
inline constexpr std::string_view FADE_UNIT_TIME = "Time";        // milliseconds
inline constexpr std::string_view FADE_UNIT_PERCENT = "Percent";  // of the loop's length
inline constexpr std::string_view FADE_UNIT_DEFAULT = FADE_UNIT_TIME;
// (card label, fade shape key), in the order cards list them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> FADE_SHAPE_LABELS = {{
    {"Linear", "linear"},
    {"Exponential", "exponential"},
    {"Logarithmic", "logarithmic"},
    {"S-Curve", "s_curve"},
    {"Sine", "sine"},
}};
// FADE_SHAPE_LABELS looked up by label: FADE_SHAPE_BY_LABEL.find("S-Curve") is "s_curve";
// a label not in the table gives std::nullopt.
struct FadeShapeByLabel {
    constexpr std::optional<std::string_view> find(std::string_view label) const {
        for (const auto& [shown, key] : FADE_SHAPE_LABELS)
            if (shown == label) return key;
        return std::nullopt;
    }
};
inline constexpr FadeShapeByLabel FADE_SHAPE_BY_LABEL{};
inline constexpr int EXPORT_INDEX_DIGITS = 3;    // zero-padded width of a region number
inline constexpr int64_t EXPORT_NAME_MAX = 120;  // characters (code points) of a stem
// Bytes of a file name the common file systems accept, extension included.
inline constexpr int64_t EXPORT_NAME_BYTES_MAX = 255;
inline constexpr std::string_view EXPORT_DEFAULT_EXTENSION = ".wav";
inline constexpr std::string_view EXPORT_UNSAFE_CHARS = "<>:\"/\\|?*";

// Channel names of 2- and 4-channel files (selection readout, channel routing, log
// lines); any other count names channel c "Ch" followed by c + 1.
inline constexpr std::array<const char*, 2> CHANNEL_LABELS_STEREO = {"L", "R"};
inline constexpr std::array<const char*, 4> CHANNEL_LABELS_QUAD = {"L", "R", "Ls", "Rs"};

// The process cards' knob field, in pixels: its height is also the height of a knob row
// in the Qt-free card size arithmetic.
inline constexpr int KNOB_FIELD_W = 72;
inline constexpr int KNOB_FIELD_H = 72;

// Segment lists, document and undo, edit commands
inline constexpr int64_t MATERIALIZE_RAM_BYTES = 8388608;   // new audio up to this stays in RAM
inline constexpr int64_t SCRATCH_CAP_BYTES = 2147483648;    // soft cap of a document's scratch and memory audio
inline constexpr double SCRATCH_COMPACT_DEAD_FRACTION = 0.5;
// Frames copied at a time when compaction rewrites a live range.
inline constexpr int64_t SCRATCH_COMPACT_PIECE_FRAMES = 262144;
inline constexpr int EDIT_STACK_LIMIT = 100;
inline constexpr int64_t WF_MIN_VIEW_FRAMES = 16;
inline constexpr std::string_view MARKER_AUTO_PREFIX = "Marker ";

// EQ, filter and dynamics kernels
// EQ type codes, in the order of EQ_TYPE_LABELS; the kernels take them as plain integers.
inline constexpr int EQ_TYPE_3BAND = 0;
inline constexpr int EQ_TYPE_5BAND = 1;
inline constexpr int EQ_TYPE_8BAND = 2;
inline constexpr int EQ_TYPE_BRACKET = 3;
// Active bands of an EQ type code: 3, 5, or 8 for every other code.
constexpr int eq_active_bands_for(int eq_type) {
    switch (eq_type) {
        case EQ_TYPE_3BAND: return 3;
        case EQ_TYPE_5BAND: return 5;
        default: return 8;
    }
}
inline constexpr std::string_view SIGNAL_IMPORT_ERROR = "";
inline constexpr std::array<std::string_view, 4> EQ_TYPE_LABELS = {"3-Band", "5-Band", "8-Band", "Bracket"};
inline constexpr double EQ_GAIN_SKIP_DB = 0.0001;
// Band gains beyond this magnitude are limited to it, so no chain can overflow.
inline constexpr double EQ_GAIN_LIMIT_DB = 60.0;
inline constexpr double BRACKET_FREQ_LIMIT = 0.35;  // highest corner, fraction of the rate
inline constexpr double BRACKET_HP_MIN_HZ = 20.0;
inline constexpr int BRACKET_POLES_MIN = 1;
inline constexpr int BRACKET_POLES_MAX = 8;
inline constexpr int BRACKET_POLES_DEFAULT = 2;
inline constexpr double BRACKET_HP_DEFAULT = 20.0;
inline constexpr double BRACKET_LP_DEFAULT = 20000.0;
inline constexpr double KILL_HISS_CUTOFF_HZ = 18000.0;
inline constexpr int KILL_HISS_ORDER = 4;
inline constexpr double SYMMETRIZE_FC_HZ = 200.0;
inline constexpr int SYMMETRIZE_PASSES = 6;
inline constexpr double SYMMETRIZE_SETTLE_EPS = 1e-7;
inline constexpr int64_t FILTER_CONTEXT_FRAMES = 4096;
inline constexpr double COMP_KNEE_DB = 6.0;
inline constexpr double LIM_CLIP_KNEE = 0.75;  // soft-ceiling knee start over the ceiling
inline constexpr double DYN_DB_FLOOR_LIN = 1e-5;
inline constexpr double DYN_RMS_WINDOW_MS = 10.0;
inline constexpr double TRANSIENT_FAST_MS = 1.0;
inline constexpr double TRANSIENT_SLOW_MS = 15.0;
inline constexpr double TRANSIENT_DELTA_FULL = 20.0;
inline constexpr double TRANSIENT_ENV_FLOOR = 1e-5;
inline constexpr double GATE_HYST_DB = 4.0;
inline constexpr double GATE_ATTACK_FLOOR_MS = 0.1;
inline constexpr double GATE_RELEASE_FLOOR_MS = 1.0;
inline constexpr double GATE_SEED_MS = 5.0;
inline constexpr double DETECT_ENV_FLOOR = 1e-14;
inline constexpr double DETECT_ATTACK_SPAN_DB = 12.0;
inline constexpr double DETECT_ATTACK_FLOOR_DB = 0.5;
inline constexpr double DETECT_RELEASE_SPAN_DB = 60.0;
inline constexpr double DETECT_RELEASE_FLOOR_DB = 6.0;
// Transient detection's defaults: sensitivities and minimum level in percent, spacing in ms.
inline constexpr double DETECT_ATTACK_DEFAULT = 75.0;
inline constexpr double DETECT_RELEASE_DEFAULT = 80.0;
inline constexpr double DETECT_MIN_LEVEL_DEFAULT = 15.0;
inline constexpr double DETECT_MIN_DURATION_DEFAULT = 50.0;
inline constexpr double DETECT_MIN_LEVEL_PCT_MIN = 0.1;
inline constexpr double DETECT_MIN_LEVEL_PCT_MAX = 100.0;

// Effect kernels: saturation, pitch and modulation, noise reduction
inline constexpr int64_t NR_BASE_BYTES = 284164096;  // fixed working set of a Noise Reduction run
inline constexpr double NR_RAM_MULTIPLIER = 4.42;    // peak memory over the 32-bit audio
inline constexpr double NR_SECONDS_PER_AUDIO_SECOND = 0.03333333333333333;  // 2 s per minute of audio
inline constexpr double NR_AMOUNT_DEFAULT = 1.0;         // proportion of the noise removed
inline constexpr double NR_FREQ_SMOOTH_DEFAULT = 500.0;  // Hz
inline constexpr double NR_TIME_SMOOTH_DEFAULT = 50.0;   // ms
inline constexpr double NR_THRESH_DEFAULT = 1.5;         // standard deviations
// Working arrays of whole-range kernels from this size on are mapped as huge pages.
inline constexpr int64_t LARGE_ALLOC_BYTES = 4194304;
inline constexpr int FREQ_SHIFT_TAPS = 511;
inline constexpr double FREQ_SHIFT_KAISER_BETA = 10.0;
inline constexpr double UNISON_CENTRE_GAIN = 0.7071067811865476;  // 1/sqrt(2)
inline constexpr double RING_MOD_DEFAULT_HZ = 100.0;
inline constexpr double UNISON_DETUNE_DEFAULT = 12.0;  // cents
inline constexpr double UNISON_SPREAD_DEFAULT = 50.0;  // voice level, percent

// Pitch & Mod: frames processed and materialised at a time
inline constexpr int64_t EQ_CHUNK_FRAMES = 65536;

// Chunked filter plans: EQ, filters, dynamics and Saturate
// Frames such a plan reads, runs through its kernels and stores at a time: long enough
// that handing chunks between its reading, kernel and storing threads costs nothing
// beside the kernels, short enough that a few in flight stay a few MB.
inline constexpr int64_t FILTER_CHUNK_FRAMES = 262144;
// Frames before a range that recursive state warms on, so the range comes out as if
// the whole file had been processed.
inline constexpr int64_t EQ_WARMUP_FRAMES = 16384;
inline constexpr int64_t DYN_WARMUP_FRAMES = 16384;
// Frames of a chunk handed to the kernels at a time, so their 64-bit copies stay in cache.
inline constexpr int64_t KERNEL_PIECE_FRAMES = 4096;
inline constexpr std::array<std::string_view, 2> DETECT_LABELS = {"Peak", "RMS"};  // Compressor detectors
inline constexpr double GATE_THRESHOLD_DEFAULT = -40.0;  // dB
inline constexpr double GATE_FLOOR_DEFAULT = -80.0;      // dB
inline constexpr double GATE_ATTACK_DEFAULT = 1.0;       // ms
inline constexpr double GATE_HOLD_DEFAULT = 10.0;        // ms
inline constexpr double GATE_RELEASE_DEFAULT = 100.0;    // ms
inline constexpr double TRANSIENT_DB_DEFAULT = 0.0;
inline constexpr double LIM_THRESHOLD_DEFAULT = -6.0;  // dB
inline constexpr double LIM_RELEASE_DEFAULT = 50.0;    // ms
inline constexpr double LIM_CEILING_DEFAULT = -0.1;    // dB
inline constexpr double COMP_THRESHOLD_DEFAULT = -12.0;  // dB
inline constexpr double COMP_RATIO_DEFAULT = 4.0;
inline constexpr double COMP_ATTACK_DEFAULT = 10.0;    // ms
inline constexpr double COMP_RELEASE_DEFAULT = 100.0;  // ms
inline constexpr double TUBE_AMOUNT_DEFAULT = 0.25;
inline constexpr double DRIVE_DEFAULT = 2.0;

// Loop finder
inline constexpr int64_t FIND_LOOP_SSM_BUDGET_BYTES = 268435456;  // distance matrix and its smoothed copy
inline constexpr int FIND_LOOP_N_MFCC = 13;
inline constexpr int FIND_LOOP_SMOOTH_KERNEL = 7;
inline constexpr int64_t FIND_LOOP_ZERO_SNAP_SEARCH = 1000;  // samples on each side
// (quality label, samples between analysis frames)
inline constexpr std::array<std::pair<std::string_view, int64_t>, 3> FIND_LOOP_QUALITY_HOPS = {{
    {"Fast", 1024},
    {"Normal", 512},
    {"High", 256},
}};
inline constexpr std::string_view FIND_LOOP_QUALITY_DEFAULT = "High";
inline constexpr double FIND_LOOP_IGNORE_START_DEFAULT = 20.0;  // percent of the range
inline constexpr double FIND_LOOP_IGNORE_TAIL_DEFAULT = 80.0;   // percent of the range: where the search ends
inline constexpr double FIND_LOOP_MIN_MS_DEFAULT = 500.0;
// The MFCC analysis of the loop finder: Hann-windowed frames of MFCC_FRAME_LENGTH
// samples, MFCC_MEL_BANDS mel bands, log energies floored MFCC_TOP_DB below the loudest.
inline constexpr int64_t MFCC_FRAME_LENGTH = 2048;
inline constexpr int MFCC_MEL_BANDS = 40;
inline constexpr double MFCC_TOP_DB = 80.0;
inline constexpr double MFCC_POWER_FLOOR = 1e-10;

}  // namespace pellisar
