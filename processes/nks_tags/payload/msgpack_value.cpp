/*
 * Turns MessagePack bytes into a tree of values and such a tree back into bytes. On decoding, the
 * library's parser calls the builder for each item it meets; a scalar goes straight into the
 * innermost open container, while an array or map waits on a stack until its end event and then
 * enters its parent the same way. A visitor method that returns false stops the parse, and the
 * first recorded reason is what the caller gets. Encoding walks the tree recursively, with the
 * packer and the hand-written float bytes sharing one buffer.
 */
#include "nks_tags/payload/msgpack_value.h"

#include <msgpack.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pellisar {
namespace {

// No container reserves more than this up front: a header may declare 4 billion
// elements over a few bytes.
constexpr uint32_t RESERVE_CAP = 1024;

// Builds MsgpackValues from msgpack-cxx's parser events; containers under
// construction are kept on an explicit stack.
class ValueBuilder : public msgpack::null_visitor {
public:
    bool visit_nil() { return place({MsgpackNil{}}); }
    bool visit_boolean(bool v) { return place({v}); }
    bool visit_positive_integer(uint64_t v) { return place({v}); }
    bool visit_negative_integer(int64_t v) { return place({v}); }
    // Widening to double is exact, so the number is unchanged although it is written back in nine
    // bytes instead of five.
    bool visit_float32(float v) { return place({static_cast<double>(v)}); }
    bool visit_float64(double v) { return place({v}); }
    bool visit_str(const char* p, uint32_t n) { return place({std::string(p, n)}); }
    bool visit_bin(const char* p, uint32_t n) { return place({MsgpackBin{bytes(p, n)}}); }
    // The ext body starts with its type byte.
    bool visit_ext(const char* p, uint32_t n) {
        // Without a type byte p[0] would be out of bounds and n - 1 would wrap to 4294967295. No
        // reason is recorded here, so the decode reports malformed.
        if (n == 0) return false;
        return place({MsgpackExt{static_cast<int8_t>(p[0]), bytes(p + 1, n - 1)}});
    }
    bool start_array(uint32_t n) {
        MsgpackArray array;
        array.reserve(std::min(n, RESERVE_CAP));
        return open({std::move(array)});
    }
    bool end_array() { return close(); }
    bool start_map(uint32_t n) {
        MsgpackMap map;
        map.reserve(std::min(n, RESERVE_CAP));
        return open({std::move(map)});
    }
    bool start_map_key() {
        // The flag belongs to the map on top of the stack. A key that is itself a container gets
        // its own entry above it, so the flag still holds when that key closes and is placed.
        _open.back().next_is_key = true;
        return true;
    }
    bool start_map_value() {
        _open.back().next_is_key = false;
        return true;
    }
    bool end_map() { return close(); }
    void parse_error(size_t, size_t) { fail(MsgpackFailure::malformed); }
    void insufficient_bytes(size_t, size_t) { fail(MsgpackFailure::ends_early); }

    std::optional<MsgpackValue> take() {
        // Call once: the move leaves `_result` engaged but with its content gone.
        if (_failure != MsgpackFailure::none || !_result) return std::nullopt;
        return std::move(_result);
    }
    MsgpackFailure failure() const { return _failure; }

private:
    struct Open {
        MsgpackValue value;
        bool next_is_key = false;
    };

    static std::vector<uint8_t> bytes(const char* p, uint32_t n) {
        const auto* u = reinterpret_cast<const uint8_t*>(p);
        return std::vector<uint8_t>(u, u + n);
    }

    void fail(MsgpackFailure why) {
        // The first reason stays, so a later event cannot hide what ended the parse.
        if (_failure == MsgpackFailure::none) _failure = why;
    }

    // Counts a value about to be made; false (ending the parse) past the bound.
    bool count_value() {
        // Value 100000 still passes and value 100001 ends the parse.
        if (++_values <= MSGPACK_MAX_VALUES) return true;
        fail(MsgpackFailure::too_many_values);
        return false;
    }

    bool open(MsgpackValue container) {
        // Checked before the push: with 64 containers open, a 65th fails even if it is empty.
        if (_open.size() >= MSGPACK_MAX_DEPTH) {
            fail(MsgpackFailure::malformed);
            return false;
        }
        if (!count_value()) return false;
        _open.push_back({std::move(container), false});
        return true;
    }

    bool close() {
        // Moved out before the pop destroys the entry; after the pop the top of the stack is the
        // parent, which is where place() puts it.
        MsgpackValue done = std::move(_open.back().value);
        _open.pop_back();
        return place(std::move(done));
    }

    bool place(MsgpackValue value) {
        const bool container =
            std::holds_alternative<MsgpackArray>(value.v) || std::holds_alternative<MsgpackMap>(value.v);
        if (!container && !count_value()) return false;  // a container was counted when it opened
        if (_open.empty()) {
            _result = std::move(value);
            return true;
        }
        Open& top = _open.back();
        if (auto* array = std::get_if<MsgpackArray>(&top.value.v)) {
            array->push_back(std::move(value));
        } else {
            auto& map = std::get<MsgpackMap>(top.value.v);
            // A key opens an entry with a nil value, which the next value fills. For {1: [2]}, 1
            // makes the entry, the array opens and takes 2, and its close stores it in that entry;
            // four values are counted. Equal keys are not merged.
            if (top.next_is_key) map.push_back({std::move(value), {}});
            else map.back().value = std::move(value);
        }
        return true;
    }

    std::vector<Open> _open;
    std::optional<MsgpackValue> _result;
    size_t _values = 0;
    MsgpackFailure _failure = MsgpackFailure::none;
};

using Packer = msgpack::packer<msgpack::sbuffer>;

// Declared ahead because PackOne calls it for nested items and it visits with PackOne in turn.
void pack(Packer& pk, msgpack::sbuffer& out, const MsgpackValue& value);

struct PackOne {
    Packer& pk;
    msgpack::sbuffer& out;
    void operator()(const MsgpackNil&) const { pk.pack_nil(); }
    void operator()(bool v) const { v ? pk.pack_true() : pk.pack_false(); }
    void operator()(uint64_t v) const { pk.pack_uint64(v); }
    // msgpack-cxx packs a non-negative int64 as an unsigned integer, which reads back
    // as uint64_t: a map keyed by both 105s would then hold one key twice.
    void operator()(int64_t v) const {
        if (v < 0) pk.pack_int64(v);
        else if (v <= INT8_MAX) pk.pack_fix_int8(static_cast<int8_t>(v));
        else if (v <= INT16_MAX) pk.pack_fix_int16(static_cast<int16_t>(v));
        else if (v <= INT32_MAX) pk.pack_fix_int32(static_cast<int32_t>(v));
        else pk.pack_fix_int64(v);
    }
    // msgpack-cxx packs a double with a whole value as an integer; the payload keeps
    // every float a float64.
    void operator()(double v) const {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        char bytes[9] = {static_cast<char>(0xCB)};
        // Most significant byte first, as MessagePack requires, whatever the host's byte order:
        // 1.0 has the bits 3FF0000000000000 and gives CB 3F F0 and six zero bytes.
        for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
        out.write(bytes, sizeof bytes);
    }
    void operator()(const std::string& v) const {
        pk.pack_str(static_cast<uint32_t>(v.size()));
        pk.pack_str_body(v.data(), static_cast<uint32_t>(v.size()));
    }
    void operator()(const MsgpackBin& v) const {
        pk.pack_bin(static_cast<uint32_t>(v.bytes.size()));
        pk.pack_bin_body(reinterpret_cast<const char*>(v.bytes.data()), static_cast<uint32_t>(v.bytes.size()));
    }
    void operator()(const MsgpackExt& v) const {
        // The length excludes the type byte, unlike the count visit_ext receives: a body read with
        // n = 5 is written with length 4.
        pk.pack_ext(v.bytes.size(), v.type);
        pk.pack_ext_body(reinterpret_cast<const char*>(v.bytes.data()), static_cast<uint32_t>(v.bytes.size()));
    }
    void operator()(const MsgpackArray& v) const {
        pk.pack_array(static_cast<uint32_t>(v.size()));
        for (const MsgpackValue& item : v) pack(pk, out, item);
    }
    void operator()(const MsgpackMap& v) const {
        pk.pack_map(static_cast<uint32_t>(v.size()));
        for (const MsgpackEntry& entry : v) {
            pack(pk, out, entry.key);
            pack(pk, out, entry.value);
        }
    }
};

void pack(Packer& pk, msgpack::sbuffer& out, const MsgpackValue& value) { std::visit(PackOne{pk, out}, value.v); }

}  // namespace

std::optional<MsgpackValue> decode_first_msgpack(std::span<const uint8_t> bytes, MsgpackFailure* failure) {
    ValueBuilder builder;
    size_t offset = 0;
    // Also true when bytes follow the first object, so trailing data does not fail the decode.
    const bool complete = msgpack::parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset, builder);
    std::optional<MsgpackValue> value = complete ? builder.take() : std::nullopt;
    if (failure) {
        *failure = builder.failure();
        // Covers a visitor that returned false without a reason, so a missing value is never
        // reported as none.
        if (!value && *failure == MsgpackFailure::none) *failure = MsgpackFailure::malformed;
    }
    return value;
}

std::string encode_msgpack(const MsgpackValue& value) {
    msgpack::sbuffer buffer;
    Packer pk(buffer);
    pack(pk, buffer, value);
    // Built from pointer and size, since the encoding may contain zero bytes.
    return std::string(buffer.data(), buffer.size());
}

}  // namespace pellisar
