/*
 * Turns a set of tags into the key and value map of the tag payload, and such a map back into
 * tags. Writing appends the entries in a fixed order; reading looks each key up by name, so the
 * order of an incoming map does not matter. Text fields are read through msgpack_text, so a number
 * found where text is expected still gives a usable tag. An odd value is not an error: it ends as
 * empty text, an empty list, zero or the tag's default. The functions share no state.
 */
#include "nks_tags/payload/nks_payload.h"

#include <charconv>
#include <cstdlib>

namespace pellisar {
namespace {

// The same set decides which bank entries count as blank and what is trimmed from a tempo given as
// text.
constexpr std::string_view PAYLOAD_WHITESPACE = " \t\n\r\v\f";

bool blank(std::string_view text) { return text.find_first_not_of(PAYLOAD_WHITESPACE) == std::string_view::npos; }

MsgpackValue text_value(std::string text) { return {std::move(text)}; }

MsgpackValue text_array(const std::vector<std::string>& texts) {
    MsgpackArray array;
    for (const std::string& t : texts) array.push_back(text_value(t));
    return {std::move(array)};
}

// The value under the str key `key` (the last one when a key repeats, as a
// dictionary read of the map would keep it).
const MsgpackValue* find(const MsgpackMap& map, std::string_view key) {
    // The result points into the caller's map, so it holds only while that map lives and is not
    // changed. Keys that are not str are passed over.
    const MsgpackValue* found = nullptr;
    for (const MsgpackEntry& entry : map)
        if (const auto* k = std::get_if<std::string>(&entry.key.v); k && *k == key) found = &entry.value;
    return found;
}

// Nil, false, zero and empty values count as nothing in the type and character lists.
bool truthy(const MsgpackValue& value) {
    // Text is judged by its length alone: "0" and "false" count as something, while the number 0
    // and the boolean false do not.
    struct Truth {
        bool operator()(const MsgpackNil&) const { return false; }
        bool operator()(bool v) const { return v; }
        bool operator()(uint64_t v) const { return v != 0; }
        bool operator()(int64_t v) const { return v != 0; }
        bool operator()(double v) const { return v != 0.0; }
        bool operator()(const std::string& v) const { return !v.empty(); }
        bool operator()(const MsgpackBin& v) const { return !v.bytes.empty(); }
        bool operator()(const MsgpackExt&) const { return true; }
        bool operator()(const MsgpackArray& v) const { return !v.empty(); }
        bool operator()(const MsgpackMap& v) const { return !v.empty(); }
    };
    return std::visit(Truth{}, value.v);
}

std::vector<std::string> texts_of(const MsgpackArray& array) {
    std::vector<std::string> texts;
    for (const MsgpackValue& item : array) texts.push_back(msgpack_text(item));
    return texts;
}

std::string text_at(const MsgpackMap& map, std::string_view key) {
    const MsgpackValue* value = find(map, key);
    return value ? msgpack_text(*value) : std::string();
}

// A null pointer stands for a missing key and gives 0, as do nil, booleans, bytes and containers.
double tempo_of(const MsgpackValue* value) {
    if (!value) return 0.0;
    if (const auto* v = std::get_if<double>(&value->v)) return *v;
    if (const auto* v = std::get_if<uint64_t>(&value->v)) return static_cast<double>(*v);
    if (const auto* v = std::get_if<int64_t>(&value->v)) return static_cast<double>(*v);
    if (const auto* v = std::get_if<std::string>(&value->v)) {
        const size_t first = v->find_first_not_of(PAYLOAD_WHITESPACE);
        if (first == std::string::npos) return 0.0;
        // strtod skips leading blanks but stops before trailing ones, so both ends are cut first
        // for the end check below to hold: " 120.5 " gives 120.5.
        const std::string trimmed = v->substr(first, v->find_last_not_of(PAYLOAD_WHITESPACE) - first + 1);
        char* end = nullptr;
        const double parsed = std::strtod(trimmed.c_str(), &end);
        // The number must use up the whole text: "120 bpm" stops after three characters and gives
        // 0, not 120.
        return end == trimmed.c_str() + trimmed.size() ? parsed : 0.0;
    }
    return 0.0;
}

}  // namespace

MsgpackMap default_ni_internal() { return {{text_value("source"), text_value("other")}}; }

std::string msgpack_text(const MsgpackValue& value) {
    if (const auto* v = std::get_if<std::string>(&value.v)) return *v;
    if (const auto* v = std::get_if<MsgpackBin>(&value.v)) return std::string(v->bytes.begin(), v->bytes.end());
    if (const auto* v = std::get_if<bool>(&value.v)) return *v ? "true" : "false";
    if (const auto* v = std::get_if<uint64_t>(&value.v)) return std::to_string(*v);
    if (const auto* v = std::get_if<int64_t>(&value.v)) return std::to_string(*v);
    if (const auto* v = std::get_if<double>(&value.v)) {
        char text[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, whatever the locale: 120.0 becomes "120". The longest such text fits the buffer.
        const auto [end, ec] = std::to_chars(text, text + sizeof text, *v);
        return ec == std::errc() ? std::string(text, end) : std::string();
    }
    return {};
}

MsgpackMap nks_payload_map(const NksTags& tags) {
    size_t kept = 0;
    // Only the blank tail is cut, because an entry's position says which level it is: {"Synth",
    // "", "Lead"} keeps all three, while {"Synth", " ", ""} keeps one.
    for (size_t i = 0; i < tags.bankchain.size(); ++i)
        if (!blank(tags.bankchain[i])) kept = i + 1;
    MsgpackMap map;
    // Appends without looking for an earlier entry, so each key must be put once for the map to
    // stay free of repeats.
    const auto put = [&map](std::string key, MsgpackValue value) {
        map.push_back({text_value(std::move(key)), std::move(value)});
    };
    put("__ni_internal", {tags.ni_internal});
    put("author", text_value(tags.author));
    put("bankchain", text_array({tags.bankchain.begin(), tags.bankchain.begin() + static_cast<ptrdiff_t>(kept)}));
    put("comment", text_value(tags.comment));
    put("name", text_value(tags.name));
    put("tempo", {tags.tempo});
    put("vendor", text_value(tags.vendor));
    // From here on an empty field leaves its key out; reading a map without that key gives the
    // same empty field back.
    if (!tags.device_type.empty()) put("deviceType", text_value(tags.device_type));
    if (!tags.types.empty()) {
        MsgpackArray types;
        for (const auto& entry : tags.types) types.push_back(text_array(entry));
        put("types", {std::move(types)});
    }
    if (!tags.characters.empty()) put("characters", text_array(tags.characters));
    return map;
}

NksTags nks_tags_from_payload(const MsgpackMap& map, const std::string& default_name) {
    NksTags tags;
    tags.present = true;
    if (const auto* chain = find(map, "bankchain"); chain && std::holds_alternative<MsgpackArray>(chain->v)) {
        const std::vector<std::string> texts = texts_of(std::get<MsgpackArray>(chain->v));
        // Both bounds count: a shorter chain leaves the remaining levels empty, and entries past
        // the third are ignored.
        for (size_t i = 0; i < tags.bankchain.size() && i < texts.size(); ++i) tags.bankchain[i] = texts[i];
    }
    if (const auto* types = find(map, "types"); types && std::holds_alternative<MsgpackArray>(types->v)) {
        for (const MsgpackValue& item : std::get<MsgpackArray>(types->v)) {
            // A list is taken as it stands, empty texts included, and a bare value becomes a list
            // of one: "Bass" is read as ["Bass"]. The truth test applies to bare values only.
            if (const auto* entry = std::get_if<MsgpackArray>(&item.v)) tags.types.push_back(texts_of(*entry));
            else if (truthy(item)) tags.types.push_back({msgpack_text(item)});
        }
    }
    if (const auto* chars = find(map, "characters"); chars && std::holds_alternative<MsgpackArray>(chars->v)) {
        for (const MsgpackValue& item : std::get<MsgpackArray>(chars->v)) {
            // Nested lists are flattened by one level, so [["Dark"], "Warm"] gives Dark and Warm.
            if (const auto* nested = std::get_if<MsgpackArray>(&item.v)) {
                for (const std::string& text : texts_of(*nested)) tags.characters.push_back(text);
            } else if (truthy(item)) {
                tags.characters.push_back(msgpack_text(item));
            }
        }
    }
    tags.vendor = text_at(map, "vendor");
    tags.author = text_at(map, "author");
    tags.comment = text_at(map, "comment");
    tags.device_type = text_at(map, "deviceType");
    // Kept as a map and not turned into text, so that keys unknown to this code survive a rewrite.
    // Any other type leaves the default NksTags starts with.
    if (const auto* internal = find(map, "__ni_internal"); internal && std::holds_alternative<MsgpackMap>(internal->v))
        tags.ni_internal = std::get<MsgpackMap>(internal->v);
    tags.tempo = tempo_of(find(map, "tempo"));
    const MsgpackValue* name = find(map, "name");
    // The default stands in only for a missing key; a name that is present but empty stays empty.
    tags.name = name ? msgpack_text(*name) : default_name;
    return tags;
}

}  // namespace pellisar
