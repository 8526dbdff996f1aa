#pragma once
// Turning chunk bytes into the texts the report shows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellisar::riff {

using Bytes = std::span<const uint8_t>;

// The bytes as ASCII with every byte above 0x7F dropped.
std::string ascii_low_bytes(Bytes bytes);
// As `ascii_low_bytes`, then NULs removed from both ends, then surrounding white space.
std::string _ascii(Bytes bytes);
// Text with the white space at both ends removed.
std::string_view strip_white(std::string_view text);
// The bytes written as a byte-string literal: b'...' with \\, \', \t, \n, \r and \xhh
// escapes (in double quotes, the single quote unescaped, when the bytes hold a single
// quote and no double quote).
std::string escaped_bytes(Bytes bytes);
// The first `max_runs` maximal runs of at least 4 bytes each a tab or 0x20..0x7E (also
// line feed and carriage return when `line_breaks`), in order; views into `bytes`.
std::vector<std::string_view> printable_runs(Bytes bytes, bool line_breaks, size_t max_runs);
// UTF-8 text with every byte that is not part of a valid sequence dropped.
std::string utf8_dropping_invalid(Bytes bytes);
// UTF-16 (byte order from a leading mark, little-endian without one) as UTF-8, lone
// surrogates and an odd last byte dropped.
std::string utf16_dropping_invalid(Bytes bytes);

}  // namespace pellisar::riff
