#pragma once
// The on-disk layout of a RIFF WAVE file's chunks: header and fmt sizes, the fields of
// the smpl chunk and its loop records, the cue chunk's points and the LIST type. Byte
// offsets within a chunk's payload; read by the codec and by the RIFF inspector.

#include <array>
#include <cstddef>
#include <cstdint>

namespace pellisar {

inline constexpr size_t CHUNK_HEADER_SIZE = 8;
// The data size a streaming recorder writes when it never comes back to patch its
// header: the size is unknown, not short.
inline constexpr uint32_t WAV_DATA_SIZE_UNKNOWN = 0xFFFFFFFF;
inline constexpr size_t FMT_PCM_SIZE = 16;
inline constexpr size_t FMT_FLOAT_SIZE = 18;
inline constexpr size_t FMT_EXTENSIBLE_SIZE = 40;
inline constexpr size_t SMPL_MANUFACTURER_OFF = 0;
inline constexpr size_t SMPL_PRODUCT_OFF = 4;
inline constexpr size_t SMPL_PERIOD_OFF = 8;
inline constexpr size_t SMPL_UNITY_NOTE_OFF = 12;
inline constexpr size_t SMPL_PITCH_FRACTION_OFF = 16;
inline constexpr size_t SMPL_SMPTE_FORMAT_OFF = 20;
inline constexpr size_t SMPL_SMPTE_OFFSET_OFF = 24;
inline constexpr size_t SMPL_NUM_LOOPS_OFF = 28;
inline constexpr size_t SMPL_SAMPLER_DATA_OFF = 32;
inline constexpr size_t SMPL_LOOPS_OFF = 36;
inline constexpr size_t SMPL_LOOP_SIZE = 24;
// Fields of one smpl loop record.
inline constexpr size_t SMPL_LOOP_TYPE_OFF = 4;
inline constexpr size_t SMPL_LOOP_START_OFF = 8;
inline constexpr size_t SMPL_LOOP_END_OFF = 12;
// The cue chunk: a 32-bit count, then the points; a point's sample offset within it.
inline constexpr size_t CUE_POINTS_OFF = 4;
inline constexpr size_t CUE_SIZE = 24;
inline constexpr size_t CUE_SAMPLE_OFFSET_OFF = 20;
// A LIST payload begins with its four-character type; its sub-chunks follow, each with
// a chunk header of its own.
inline constexpr size_t LIST_TYPE_SIZE = 4;
// The standard sub-format GUID after its 2-byte format tag.
inline constexpr std::array<uint8_t, 14> EXTENSIBLE_GUID_TAIL = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace pellisar
