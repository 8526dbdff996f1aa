#pragma once
// NksTags to and from the MessagePack map of the tag payload.

#include <string>

#include "nks_tags/payload/msgpack_value.h"
#include "nks_tags/payload/nks_tags.h"

namespace pellisar {

// The payload map: "__ni_internal", "author", "bankchain" (cut after its last entry
// that is not blank), "comment", "name", "tempo" (float64) and "vendor" always, then
// "deviceType", "types" and "characters" when not empty, in that order.
MsgpackMap nks_payload_map(const NksTags& tags);

// The tags a decoded payload map holds, `present` set; missing or odd-typed values
// give the defaults (`name` falls back to `default_name`). Never fails.
NksTags nks_tags_from_payload(const MsgpackMap& map, const std::string& default_name);

// A value as text: str as is, bin as its bytes, numbers in decimal, true/false, and
// nothing for nil and containers.
std::string msgpack_text(const MsgpackValue& value);

}  // namespace pellisar
