#pragma once
// Fonts by role: the families named by the themable roles FONT_APP, FONT_HEADER and
// FONT_MONO, and Qt fonts of those families at a pixel size.
//
// GUI code: call only once the Qt application object exists. Each call reads the live
// role value, so a font built after a theme was applied shows the theme's family.

#include <QFont>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace pellisar {

// Tried in this order when the system's fixed-width family is only the generic alias.
inline constexpr std::array<const char*, 6> MONO_FAMILY_CANDIDATES = {
    "Menlo", "Consolas", "DejaVu Sans Mono", "Liberation Mono", "Courier New", "Courier"};
inline constexpr char MONO_FAMILY_LAST_RESORT[] = "Courier";
inline constexpr char MONO_GENERIC_ALIAS[] = "monospace";

// Family of general text: unset, empty or "system" give the application's default
// family, "system-mono" the monospace family, anything else is the family itself.
QString font_app();
// Family of node titles and section titles, resolved like font_app.
QString font_header();
// The monospace family: FONT_MONO "system" gives the application's default family and
// a family name itself; unset, empty or "system-mono" give the probed fixed-width
// family, probed on the first such call only (a few font look-ups) and kept for the
// rest of the process.
QString font_mono();

// A font of the role's family with that pixel size (at least 1), bold or normal weight.
QFont font_app_px(int px, bool bold = false);
QFont font_header_px(int px, bool bold = false);
QFont font_mono_px(int px, bool bold = false);

// The probe's choice, given the system's fixed-width family and a function telling which
// family Qt resolves for a requested name: the system family unless it is empty or the
// generic alias; else the first candidate that resolves to itself; else the system family
// when not empty; else "Courier". Names compare without regard to case.
QString choose_mono_family(const QString& system_fixed_family,
                           const std::function<QString(const QString&)>& resolved_family_of);

// Runs a probe once and keeps its result.
class MonoFamilyCache {
public:
    QString get(const std::function<QString()>& probe);

private:
    std::optional<QString> _family;
};

}  // namespace pellisar
