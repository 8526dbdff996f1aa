#pragma once
// MessagePack values as plain records, so a payload survives a read and a write
// unchanged: str and bin stay apart, maps keep their keys in file order, and every
// floating-point number is re-encoded as a 64-bit float.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pellisar {

struct MsgpackValue;
struct MsgpackEntry;
using MsgpackArray = std::vector<MsgpackValue>;
using MsgpackMap = std::vector<MsgpackEntry>;  // in insertion order; keys of any kind

struct MsgpackBin {
    std::vector<uint8_t> bytes;
    bool operator==(const MsgpackBin&) const = default;
};

struct MsgpackExt {
    int8_t type = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const MsgpackExt&) const = default;
};

struct MsgpackNil {
    bool operator==(const MsgpackNil&) const = default;
};

// Integers keep the sign class they were read with: non-negative as uint64_t,
// negative as int64_t.
struct MsgpackValue {
    std::variant<MsgpackNil, bool, uint64_t, int64_t, double, std::string, MsgpackBin, MsgpackExt, MsgpackArray,
                 MsgpackMap>
        v;

    bool operator==(const MsgpackValue&) const = default;
};

struct MsgpackEntry {
    MsgpackValue key;
    MsgpackValue value;
    bool operator==(const MsgpackEntry&) const = default;
};

// Containers nested deeper than this make a decode fail.
inline constexpr size_t MSGPACK_MAX_DEPTH = 64;
// More values than this (every key, element and container counted) make a decode
// fail: each costs some 40 bytes decoded, and a tag payload holds a few dozen.
inline constexpr size_t MSGPACK_MAX_VALUES = 100000;

// Why a decode gave nothing.
enum class MsgpackFailure { none, malformed, ends_early, too_many_values };

// The first complete MessagePack object at the start of `bytes` (bytes after it are
// ignored); none when the bytes are malformed, end inside the object, nest deeper
// than MSGPACK_MAX_DEPTH or hold more than MSGPACK_MAX_VALUES values, with the reason
// in `failure` when given. Memory grows with the bytes present, never with the counts
// a header declares.
std::optional<MsgpackValue> decode_first_msgpack(std::span<const uint8_t> bytes, MsgpackFailure* failure = nullptr);

// `value` in standard MessagePack, each number in its shortest form of its sign class
// (a non-negative int64_t as a signed integer, so it reads back as it was), floats as
// float64.
std::string encode_msgpack(const MsgpackValue& value);

}  // namespace pellisar
