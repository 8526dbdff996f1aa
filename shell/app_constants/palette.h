#pragma once
// The live palette: the 43 themable entries (32 colours, the font roles, the node
// corner radius, the waveform line width and alphas), read at the moment of use.
//
// Each entry is a named handle (`COLOR_AUDIO.color()`, `WF_ENV_ALPHA.get()`,
// `FONT_MONO.get()`) whose read costs an array index; the theme machinery overwrites
// entries by name through `set_themable`, which validates every value first. The store
// is process state of the GUI thread: read and write it there only.

#include <QColor>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app_constants/themable_entries.h"

namespace pellisar {

enum class ThemableKind : std::uint8_t { Color, Radius, FontRole, LineWidth, Alpha };

enum class ThemableId : std::uint8_t {
#define PELLISAR_THEMABLE_ID(name, kind, value) name,
    PELLISAR_THEMABLE_ENTRIES(PELLISAR_THEMABLE_ID)
#undef PELLISAR_THEMABLE_ID
};

inline constexpr std::size_t THEMABLE_COUNT = 0
#define PELLISAR_THEMABLE_ONE(name, kind, value) +1
    PELLISAR_THEMABLE_ENTRIES(PELLISAR_THEMABLE_ONE)
#undef PELLISAR_THEMABLE_ONE
    ;

// One entry's value: colours and font roles use `text`, the numeric kinds `number`.
struct ThemableValue {
    QString text;
    double number = 0.0;

    bool operator==(const ThemableValue&) const = default;
};

// A value for every themable entry, indexed by ThemableId.
using ThemableValues = std::array<ThemableValue, THEMABLE_COUNT>;

// Name and kind of an entry (static data, no cost).
std::string_view themable_name(ThemableId id);
ThemableKind themable_kind(ThemableId id);

// The entry of that exact name, if it is themable. Linear in the set's size.
std::optional<ThemableId> find_themable(std::string_view name);

// Values of the live store.
const ThemableValue& themable_value(ThemableId id);
ThemableValues themable_values();                  // a copy of the whole live set
ThemableValues themable_defaults();                // the built-in defaults
void restore_themable(const ThemableValues& values);  // overwrite the whole live set
void reset_themable_to_defaults();

// Why `value` is not acceptable for the entry, or nothing when it is: colours must be
// "#RRGGBB" or "#AARRGGBB"; alphas whole in 0..255; the radius whole in 0..64; the line
// width finite, positive and at most 16; a font role empty, "system", "system-mono" or a
// family name of printable characters without quotes, backslashes, ';', '{' or '}'.
std::optional<QString> themable_value_error(ThemableId id, const ThemableValue& value);

// Validates, then stores the value; gives the refusal reason and changes nothing when
// the value is not acceptable.
std::optional<QString> set_themable(ThemableId id, const ThemableValue& value);

// A named handle on one live entry; the reading member depends on the kind.
class ThemableEntry {
public:
    constexpr explicit ThemableEntry(ThemableId id) : _id(id) {}
    constexpr ThemableId id() const { return _id; }
    std::string_view name() const { return themable_name(_id); }

protected:
    ThemableId _id;
};

class ColorEntry : public ThemableEntry {
public:
    using ThemableEntry::ThemableEntry;
    QString text() const { return themable_value(_id).text; }  // as a style sheet takes it
    QColor color() const { return QColor::fromString(text()); }
};

class IntEntry : public ThemableEntry {
public:
    using ThemableEntry::ThemableEntry;
    int get() const { return static_cast<int>(themable_value(_id).number); }
};

class RealEntry : public ThemableEntry {
public:
    using ThemableEntry::ThemableEntry;
    double get() const { return themable_value(_id).number; }
};

class FontRoleEntry : public ThemableEntry {
public:
    using ThemableEntry::ThemableEntry;
    QString get() const { return themable_value(_id).text; }
};

namespace themable_detail {
template <ThemableKind K> struct HandleOf;
template <> struct HandleOf<ThemableKind::Color> { using type = ColorEntry; };
template <> struct HandleOf<ThemableKind::Radius> { using type = IntEntry; };
template <> struct HandleOf<ThemableKind::Alpha> { using type = IntEntry; };
template <> struct HandleOf<ThemableKind::LineWidth> { using type = RealEntry; };
template <> struct HandleOf<ThemableKind::FontRole> { using type = FontRoleEntry; };
}  // namespace themable_detail

#define PELLISAR_THEMABLE_HANDLE(name, kind, value)                                 \
    inline constexpr themable_detail::HandleOf<ThemableKind::kind>::type name{ \
        ThemableId::name};
PELLISAR_THEMABLE_ENTRIES(PELLISAR_THEMABLE_HANDLE)
#undef PELLISAR_THEMABLE_HANDLE

// The colour entry of that exact name, for tables that name their tint as text.
std::optional<ColorEntry> find_color_entry(std::string_view name);

}  // namespace pellisar
