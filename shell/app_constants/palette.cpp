/*
 * Holds the live theme values and checks single changes to them. A constant table, expanded from
 * the entry list, gives each entry its name, kind and default; the live array starts as a copy of
 * those defaults. Both are indexed by the numeric value of ThemableId. Single changes pass through
 * a check chosen by kind, while whole-set restores are copied as they are.
 */
#include "app_constants/palette.h"

#include <cmath>
#include <type_traits>

#include "app_constants/theme_constants.h"

namespace pellisar {

namespace {

// Textual kinds carry their default in default_text and leave the number 0.0; numeric kinds carry
// a number and leave the text empty.
struct ThemableEntryInfo {
    std::string_view name;
    ThemableKind kind;
    const char* default_text;
    double default_number;
};

// The branch not taken is discarded at compile time, so a numeric default never has to convert to
// a character pointer.
template <typename T>
constexpr const char* default_text_of(T value) {
    if constexpr (std::is_convertible_v<T, const char*>) {
        return value;
    } else {
        return "";
    }
}

template <typename T>
constexpr double default_number_of(T value) {
    if constexpr (std::is_convertible_v<T, const char*>) {
        return 0.0;
    } else {
        return static_cast<double>(value);
    }
}

// The enumeration in the header expands the same list, so row i describes the entry whose id is i.
// Lookups by cast depend on this shared order.
constexpr std::array<ThemableEntryInfo, THEMABLE_COUNT> THEMABLE_TABLE = {{
#define PELLISAR_THEMABLE_ROW(name, kind, value) \
    {#name, ThemableKind::kind, default_text_of(value), default_number_of(value)},
    PELLISAR_THEMABLE_ENTRIES(PELLISAR_THEMABLE_ROW)
#undef PELLISAR_THEMABLE_ROW
}};

const ThemableEntryInfo& info_of(ThemableId id) { return THEMABLE_TABLE[static_cast<std::size_t>(id)]; }

ThemableValues built_in_defaults() {
    ThemableValues values;
    for (std::size_t i = 0; i < THEMABLE_COUNT; ++i) {
        values[i] = {QString::fromUtf8(THEMABLE_TABLE[i].default_text), THEMABLE_TABLE[i].default_number};
    }
    return values;
}

ThemableValues& live_store() {
    // Built on first access, so the store is ready whichever caller reaches it first.
    static ThemableValues store = built_in_defaults();
    return store;
}

bool is_hex_digit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool is_colour_text(const QString& text) {
    // The lengths are "#" plus six or eight digits. Testing them first also keeps front() from
    // being called on empty text.
    if ((text.size() != 7 && text.size() != 9) || text.front() != u'#') return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!is_hex_digit(text[i])) return false;
    }
    return true;
}

// Numbers arrive as doubles, so wholeness is tested by truncation: 12.0 is unchanged and passes,
// 12.5 becomes 12 and fails. Both bounds are included.
bool is_whole_in(double number, int low, int high) {
    return std::isfinite(number) && std::trunc(number) == number && number >= low && number <= high;
}

// The role's text lands inside a quoted font-family of a style sheet, so anything that
// could end the quote or the declaration is refused.
bool is_font_role_text(const QString& text) {
    if (text.size() > THEME_FONT_ROLE_MAX_CHARS) return false;
    for (QChar c : text) {
        if (!c.isPrint() || c == u'\'' || c == u'"' || c == u'\\' || c == u';' || c == u'{' ||
            c == u'}') {
            return false;
        }
    }
    // Empty text passes as well; the font look-ups read it as a request for their default family.
    return true;
}

}  // namespace

std::string_view themable_name(ThemableId id) { return info_of(id).name; }

ThemableKind themable_kind(ThemableId id) { return info_of(id).kind; }

std::optional<ThemableId> find_themable(std::string_view name) {
    for (std::size_t i = 0; i < THEMABLE_COUNT; ++i) {
        if (THEMABLE_TABLE[i].name == name) return static_cast<ThemableId>(i);
    }
    return std::nullopt;
}

// The reference points into the live store, so a later set or restore changes what it shows; copy
// the value to keep it.
const ThemableValue& themable_value(ThemableId id) { return live_store()[static_cast<std::size_t>(id)]; }

ThemableValues themable_values() { return live_store(); }

ThemableValues themable_defaults() { return built_in_defaults(); }

// Nothing is validated here, so pass a set taken from themable_values or themable_defaults, for
// example to roll back a theme.
void restore_themable(const ThemableValues& values) { live_store() = values; }

void reset_themable_to_defaults() { live_store() = built_in_defaults(); }

// Only the member that the entry's kind uses is examined; whatever the other one holds does not
// cause a refusal.
std::optional<QString> themable_value_error(ThemableId id, const ThemableValue& value) {
    switch (themable_kind(id)) {
        case ThemableKind::Color:
            if (is_colour_text(value.text)) return std::nullopt;
            return QStringLiteral("expected a colour text \"#RRGGBB\" or \"#AARRGGBB\"");
        case ThemableKind::Alpha:
            if (is_whole_in(value.number, THEME_ALPHA_MIN, THEME_ALPHA_MAX)) return std::nullopt;
            return QStringLiteral("expected a whole number from %1 to %2")
                .arg(THEME_ALPHA_MIN)
                .arg(THEME_ALPHA_MAX);
        case ThemableKind::Radius:
            if (is_whole_in(value.number, THEME_RADIUS_MIN, THEME_RADIUS_MAX)) return std::nullopt;
            return QStringLiteral("expected a whole number from %1 to %2")
                .arg(THEME_RADIUS_MIN)
                .arg(THEME_RADIUS_MAX);
        case ThemableKind::LineWidth:
            // Unlike the alphas and the radius, fractions are accepted: 1.5 passes, while 0 and
            // NaN are refused.
            if (std::isfinite(value.number) && value.number > 0.0 &&
                value.number <= THEME_LINE_WIDTH_MAX) {
                return std::nullopt;
            }
            return QStringLiteral("expected a number above 0 and at most %1").arg(THEME_LINE_WIDTH_MAX);
        case ThemableKind::FontRole:
            if (is_font_role_text(value.text)) return std::nullopt;
            return QStringLiteral(
                       "expected a font family name of at most %1 printable characters without "
                       "quotes, backslashes, ';', '{' or '}'")
                .arg(THEME_FONT_ROLE_MAX_CHARS);
    }
    return QStringLiteral("unknown kind of entry");
}

std::optional<QString> set_themable(ThemableId id, const ThemableValue& value) {
    if (auto error = themable_value_error(id, value)) return error;
    ThemableValue& slot = live_store()[static_cast<std::size_t>(id)];
    const bool textual = themable_kind(id) == ThemableKind::Color || themable_kind(id) == ThemableKind::FontRole;
    // The unused member is reset because equality compares both. A colour passed with number 3 is
    // stored with 0.0, the same form as its default, so equal colours compare equal.
    slot = textual ? ThemableValue{value.text, 0.0} : ThemableValue{QString(), value.number};
    return std::nullopt;
}

std::optional<ColorEntry> find_color_entry(std::string_view name) {
    auto id = find_themable(name);
    // The kind check keeps a radius or font role from being wrapped in a handle that would parse
    // it as a colour.
    if (!id || themable_kind(*id) != ThemableKind::Color) return std::nullopt;
    // The handle holds only the id, so it keeps following later theme changes.
    return ColorEntry(*id);
}

}  // namespace pellisar
