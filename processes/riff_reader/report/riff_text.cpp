/*
 * Each routine here walks a byte span and drops, escapes or splits whatever cannot be shown as it
 * stands. `_ascii` chains `ascii_low_bytes` and `strip_white`, the UTF-8 path asks one validator
 * for a length at each index, and the UTF-16 path builds code points for `append_utf8`. Nothing is
 * kept between calls. `strip_white` and `printable_runs` return views, so the storage behind their
 * argument must outlive the result.
 */
#include "riff_reader/report/riff_text.h"

#include <cstdio>

#include "common/utf8_text.h"

namespace pellisar::riff {
namespace {

constexpr std::string_view WHITESPACE = " \t\n\r\v\f";

bool printable(uint8_t b, bool line_breaks) {
    return b == '\t' || (b >= 0x20 && b <= 0x7E) || (line_breaks && (b == '\n' || b == '\r'));
}

// The length of the valid UTF-8 sequence at `i`, or 0.
size_t utf8_sequence_length(Bytes bytes, size_t i) {
    const uint8_t b = bytes[i];
    size_t n = 0;
    uint32_t cp = 0;
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 are refused as lead bytes because they could only begin overlong two-byte
    // forms; the overlong test below therefore needs just the three- and four-byte cases.
    if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
    else return 0;
    // Callers keep `i` below the size, so the subtraction cannot wrap, and the loop below stays
    // inside the span.
    if (bytes.size() - i < n) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((bytes[i + k] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return overlong || surrogate || cp > 0x10FFFF ? 0 : n;
}

}  // namespace

std::string ascii_low_bytes(Bytes bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes)
        if (b < 0x80) out += static_cast<char>(b);
    return out;
}

std::string _ascii(Bytes bytes) {
    const std::string low = ascii_low_bytes(bytes);
    std::string_view text = low;
    // NULs go before white space, and only once: "\0 AB \0" becomes "AB", but in "AB\0 " the
    // trailing space shields the NUL, which stays in the result.
    const size_t first = text.find_first_not_of('\0');
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of('\0') - first + 1);
    return std::string(strip_white(text));
}

std::string_view strip_white(std::string_view text) {
    const size_t first = text.find_first_not_of(WHITESPACE);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(WHITESPACE) - first + 1);
}

std::string escaped_bytes(Bytes bytes) {
    bool single = false;
    bool dbl = false;
    for (uint8_t b : bytes) {
        single = single || b == '\'';
        dbl = dbl || b == '"';
    }
    const char quote = single && !dbl ? '"' : '\'';
    std::string out = "b";
    out += quote;
    for (uint8_t b : bytes) {
        if (b == '\\' || b == static_cast<uint8_t>(quote)) {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            // Room for the backslash, the x, two digits and the terminator.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    out += quote;
    return out;
}

std::vector<std::string_view> printable_runs(Bytes bytes, bool line_breaks, size_t max_runs) {
    std::vector<std::string_view> runs;
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size() && runs.size() < max_runs) {
        if (!printable(bytes[i], line_breaks)) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < bytes.size() && printable(bytes[i], line_breaks)) ++i;
        // A run that is too short is not counted towards `max_runs`. The bytes "RIFF", 24 08 00
        // 00, "WAVE" give "RIFF$" and "WAVE", since 0x24 is itself printable.
        if (i - start >= 4) runs.emplace_back(chars + start, i - start);
    }
    return runs;
}

std::string utf8_dropping_invalid(Bytes bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) {
            // Skipping one byte, not a presumed sequence, keeps what follows a broken lead: E2 41
            // still yields "A".
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
        i += n;
    }
    return out;
}

std::string utf16_dropping_invalid(Bytes bytes) {
    bool big_endian = false;
    size_t i = 0;
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) big_endian = true, i = 2;
    else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) i = 2;
    const auto unit = [&](size_t at) {
        return big_endian ? static_cast<uint32_t>(bytes[at] << 8 | bytes[at + 1])
                          : static_cast<uint32_t>(bytes[at + 1] << 8 | bytes[at]);
    };
    std::string out;
    while (i + 2 <= bytes.size()) {
        const uint32_t u = unit(i);
        i += 2;
        if (u < 0xD800 || u > 0xDFFF) {
            append_utf8(out, u);
        } else if (u <= 0xDBFF && i + 2 <= bytes.size() && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. When the second unit is no low
            // surrogate it is not consumed, so the next pass decodes it by itself.
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i) - 0xDC00));
            i += 2;
        }
    }
    return out;
}

}  // namespace pellisar::riff
