#pragma once
// The NKS tags of one sample file and the fixed values of their format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nks_tags/payload/msgpack_value.h"

namespace pellisar {

// The GEOB frame's content description; the payload follows it. Its NUL is part of it.
inline constexpr std::string_view NKS_MARKER{"com.native-instruments.nks.soundinfo\0", 37};
inline constexpr size_t NKS_FIELD_MAX = 50;       // longest text field, in characters
inline constexpr size_t NKS_COMMENT_LINES = 4;    // comment lines written
inline constexpr size_t NKS_COMMENT_COLS = 45;    // characters per comment line
// Most bytes of one tag chunk read; a larger chunk is looked at only this far.
inline constexpr int64_t NKS_READ_CAP_BYTES = 10485760;
// The block a rewrite copies the file's other chunks through where the kernel cannot.
inline constexpr int64_t NKS_COPY_BLOCK_BYTES = 1048576;

// The MessagePack codec is built in, so it is never missing at run time.
inline constexpr bool HAS_MSGPACK = true;
inline constexpr std::string_view MSGPACK_ERROR = "";

// A tag write that cannot be done; the message is shown to the user unchanged.
class NksError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// {"source": "other"}: the bookkeeping a file without tags starts from.
MsgpackMap default_ni_internal();

struct NksTags {
    std::string vendor;
    std::string author;
    std::string comment;
    std::array<std::string, 3> bankchain;  // Product, Bank, Sub-Bank
    std::string device_type;
    std::vector<std::vector<std::string>> types;  // [type] or [type, sub-type]
    std::vector<std::string> characters;
    MsgpackMap ni_internal = default_ni_internal();  // carried through unchanged
    double tempo = 0.0;                              // carried through unchanged
    std::string name;                                // carried through unchanged
    bool present = false;  // the file held a decodable, non-empty payload
    // The file's tags lie beyond what is read (a tag chunk over NKS_READ_CAP_BYTES, a
    // payload of more than MSGPACK_MAX_VALUES values): they read as absent, and a
    // write, which would replace them with these, is refused.
    bool too_large = false;

    bool operator==(const NksTags&) const = default;
};

}  // namespace pellisar
