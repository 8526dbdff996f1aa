#include "nodes/regions.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "nodes/wave_document.h"

namespace pellisar {
namespace {

// One character of a UTF-8 text: its bytes [begin, begin + size) and its code
// point. A byte that starts no valid sequence stands alone, so a cut at a unit
// boundary never splits a sequence.
struct Utf8Unit {
    size_t begin = 0;
    size_t size = 1;
    char32_t code = 0xFFFD;
};

size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

std::vector<Utf8Unit> utf8_units(std::string_view text) {
    std::vector<Utf8Unit> units;
    units.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = sequence_length(lead);
        bool valid = n > 0 && i + n <= text.size();
        for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            units.push_back({i, 1, 0xFFFD});
            ++i;
            continue;
        }
        char32_t code = n == 1 ? lead : lead & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        units.push_back({i, n, code});
        i += n;
    }
    return units;
}

// White space as a general-purpose text library splits on it, Unicode spaces
// included, so a name pasted with non-breaking spaces cleans like one typed.
bool is_white(char32_t c) {
    switch (c) {
        case U'\t': case U'\n': case U'\v': case U'\f': case U'\r':
        case 0x1C: case 0x1D: case 0x1E: case 0x1F: case U' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Control characters (C0, DEL and C1) are as unsafe as the listed ones: NUL can never be
// part of a file name, and the others make names that shells and file managers mangle.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_unsafe(char32_t c) {
    return is_control(c) || (c < 0x80 && EXPORT_UNSAFE_CHARS.find(static_cast<char>(c)) != std::string_view::npos);
}

std::string collapse_white(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (const Utf8Unit& u : utf8_units(text)) {
        if (is_white(u.code) || is_unsafe(u.code)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out.append(text.substr(u.begin, u.size));
    }
    return out;
}

std::string strip_dots_and_spaces(std::string_view text) {
    const size_t first = text.find_first_not_of(". ");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(". ");
    return std::string(text.substr(first, last - first + 1));
}

// The longest prefix of `text` with at most `max_chars` characters and `max_bytes`
// bytes that ends on a character boundary.
std::string cut_text(std::string_view text, int64_t max_chars, int64_t max_bytes) {
    size_t end = 0;
    int64_t chars = 0;
    for (const Utf8Unit& u : utf8_units(text)) {
        if (chars >= max_chars || static_cast<int64_t>(u.begin + u.size) > max_bytes) break;
        end = u.begin + u.size;
        ++chars;
    }
    return std::string(text.substr(0, end));
}

int64_t char_count(std::string_view text) { return static_cast<int64_t>(utf8_units(text).size()); }

int64_t stem_byte_room(std::string_view extension) {
    return std::max<int64_t>(0, EXPORT_NAME_BYTES_MAX - static_cast<int64_t>(extension.size()));
}

std::string zero_padded(int64_t number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    if (static_cast<int>(digits.size()) < EXPORT_INDEX_DIGITS - (number < 0 ? 1 : 0))
        digits.insert(0, static_cast<size_t>(EXPORT_INDEX_DIGITS - (number < 0 ? 1 : 0)) - digits.size(), '0');
    return number < 0 ? "-" + digits : digits;
}

std::string fold_ascii_case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::vector<Region> regions_from_markers(const WaveDocument* doc) {
    if (doc == nullptr) return {};
    return regions_from_markers(*doc);
}

std::vector<Region> regions_from_markers(const WaveDocument& doc) {
    const int64_t frames = doc.frames();
    if (frames <= 0) return {};
    std::map<int64_t, std::string> name_at;  // later markers overwrite earlier ones
    for (const Marker& m : doc.markers()) name_at[m.frame] = m.name;
    std::vector<int64_t> edges{0};
    for (const auto& [frame, name] : name_at)
        if (frame > 0 && frame < frames) edges.push_back(frame);
    edges.push_back(frames);
    std::vector<Region> regions;
    regions.reserve(edges.size() - 1);
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const auto named = name_at.find(edges[i]);
        regions.push_back({edges[i], edges[i + 1], named != name_at.end() ? named->second : std::string()});
    }
    return regions;
}

std::string _safe_name(std::optional<std::string_view> text) {
    return strip_dots_and_spaces(collapse_white(text.value_or(std::string_view())));
}

std::string export_region_name(std::string_view prefix, std::string_view timestamp, int64_t number,
                               std::string_view marker_name, std::string_view extension) {
    std::string tail = _safe_name(marker_name);
    if (tail.empty()) tail = zero_padded(number);
    std::string joined;
    for (const std::string& part : {_safe_name(prefix), std::string(timestamp), tail}) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += part;
    }
    // A cut can end on the space between two parts or inside a run of dots.
    return strip_dots_and_spaces(cut_text(joined, EXPORT_NAME_MAX, stem_byte_room(extension)));
}

std::vector<std::string> export_region_names(std::string_view prefix, std::string_view timestamp,
                                             const std::vector<Region>& regions, std::string_view extension) {
    std::vector<std::string> stems;
    stems.reserve(regions.size());
    std::unordered_set<std::string> taken;
    for (size_t i = 0; i < regions.size(); ++i) {
        const std::string base =
            export_region_name(prefix, timestamp, static_cast<int64_t>(i) + 1, regions[i].name, extension);
        std::string stem = base;
        for (int64_t k = 2; taken.contains(fold_ascii_case(stem)); ++k) {
            std::string suffix = " ";  // appended: GCC 12 misreads " " + a temporary as an overlap
            suffix += std::to_string(k);
            stem = strip_dots_and_spaces(cut_text(base, EXPORT_NAME_MAX - char_count(suffix),
                                                  stem_byte_room(extension) - static_cast<int64_t>(suffix.size()))) +
                   suffix;
        }
        taken.insert(fold_ascii_case(stem));
        stems.push_back(std::move(stem));
    }
    return stems;
}

}  // namespace pellisar
