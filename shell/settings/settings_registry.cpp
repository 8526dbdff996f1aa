/*
 * Defines the table of settings and the repair of values against it. A stored value reaches
 * coerce_setting with its spec, has_kind turns away the wrong JSON type, and then whole numbers
 * and text lists get their own repair while the other kinds pass unchanged. The outcome returned
 * beside the value tells the caller whether to log a warning or refuse it. The table is built once
 * and only read afterwards.
 */
#include "settings/settings_registry.h"

#include <algorithm>
#include <cmath>

#include "settings/settings_constants.h"
#include "settings/settings_keys.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;
using Kind = SettingKind;

// Whole numbers beyond this are not whole numbers a setting could mean.
constexpr double WHOLE_NUMBER_LIMIT = 9e15;

// Fields run key, kind, default, min, max, and {} leaves a bound unset. Entry order becomes the
// written file's order, because the defaults are inserted into an ordered_json in this sequence.
std::vector<SettingSpec> build_registry() {
    const Json none = nullptr;
    const Json empty_list = Json::array();
    const Json empty_object = Json::object();
    return {
        {SETTING_WINDOW_GEOMETRY, Kind::OptionalText, none, {}, {}},
        {SETTING_WINDOW_IS_MAXIMIZED, Kind::Flag, false, {}, {}},
        {SETTING_WINDOW_IS_FULLSCREEN, Kind::Flag, false, {}, {}},
        {SETTING_CURRENT_THEME, Kind::Text, SETTINGS_THEME_DEFAULT, {}, {}},
        {SETTING_TOOLTIPS_ENABLED, Kind::Flag, true, {}, {}},
        {SETTING_CHECK_UPDATES_ON_LAUNCH, Kind::Flag, true, {}, {}},
        {SETTING_LOG_VIEW_PINNED, Kind::Flag, false, {}, {}},
        {SETTING_LOG_VIEW_VISIBLE, Kind::Flag, false, {}, {}},
        {SETTING_LOG_WINDOW_GEOMETRY, Kind::OptionalText, none, {}, {}},
        {SETTING_LOG_COLOR_ENABLED, Kind::Flag, false, {}, {}},
        {SETTING_LOG_SHOW_INFO, Kind::Flag, true, {}, {}},
        {SETTING_LOG_SHOW_WARN, Kind::Flag, true, {}, {}},
        {SETTING_LOG_SHOW_ERROR, Kind::Flag, true, {}, {}},
        {SETTING_RECENT_PROJECTS, Kind::TextList, empty_list, {}, {}},
        {SETTING_RECENT_AUDIO, Kind::TextList, empty_list, {}, {}},
        {SETTING_LAST_OPEN_DIR, Kind::Text, "", {}, {}},
        {SETTING_LAST_SAVE_DIR, Kind::Text, "", {}, {}},
        {SETTING_LAST_IR_DIR, Kind::Text, "", {}, {}},
        {SETTING_LAST_EXPORT_DIR, Kind::Text, "", {}, {}},
        {SETTING_AUDIO_DEVICE_NAME, Kind::OptionalText, none, {}, {}},
        {SETTING_AUDIO_BUFFER_SIZE, Kind::WholeNumber, AUDIO_BUFFER_DEFAULT, AUDIO_BUFFER_MIN, AUDIO_BUFFER_MAX},
        {SETTING_MASTER_VOLUME, Kind::WholeNumber, VOL_DEFAULT, VOL_MIN, VOL_MAX},
        {SETTING_PROCESS_PARAMS, Kind::Object, empty_object, {}, {}},
        {SETTING_AUDIO_INPUT_NAME, Kind::OptionalText, none, {}, {}},
        {SETTING_TOOL_STATE, Kind::Object, empty_object, {}, {}},
    };
}

bool has_kind(const SettingSpec& spec, const Json& value) {
    switch (spec.kind) {
        case Kind::Text: return value.is_string();
        case Kind::OptionalText: return value.is_string() || value.is_null();
        case Kind::Flag: return value.is_boolean();
        // Reals are let through here, so 80.0 is later stored as the integer 80 rather than
        // refused.
        case Kind::WholeNumber: return value.is_number();
        case Kind::TextList: return value.is_array();
        case Kind::Object: return value.is_object();
    }
    return false;
}

CoercedSetting coerce_number(const SettingSpec& spec, const Json& value) {
    const double number = value.get<double>();
    // NaN would pass through the clamp below and reach the cast to long long, which is undefined
    // for it.
    if (!std::isfinite(number)) return {spec.default_value, CoercedSetting::Outcome::WrongKind};
    // An unset bound becomes 9e15 either way, below 2^53, where each whole number is exact as a
    // double.
    const double low = spec.min ? static_cast<double>(*spec.min) : -WHOLE_NUMBER_LIMIT;
    const double high = spec.max ? static_cast<double>(*spec.max) : WHOLE_NUMBER_LIMIT;
    if (value.is_number_integer() && number >= low && number <= high) {
        return {value, CoercedSetting::Outcome::Kept};
    }
    const double whole = std::nearbyint(number);
    const double clamped = std::clamp(whole, low, high);
    // Compared with the rounded number, so rounding alone counts as Kept: for a range of 0 to 100,
    // 100.4 gives 100, Kept, while 120.6 gives 121, then 100, Clamped.
    const auto outcome = clamped == whole ? CoercedSetting::Outcome::Kept : CoercedSetting::Outcome::Clamped;
    return {Json(static_cast<long long>(clamped)), outcome};
}

CoercedSetting coerce_text_list(const Json& value) {
    Json texts = Json::array();
    for (const Json& entry : value) {
        if (entry.is_string()) texts.push_back(entry);
    }
    // Nothing was dropped when the sizes agree; ["a", 3, "b"] shrinks from 3 to 2 and is Filtered.
    const bool same = texts.size() == value.size();
    return {same ? value : texts, same ? CoercedSetting::Outcome::Kept : CoercedSetting::Outcome::Filtered};
}

}  // namespace

const std::vector<SettingSpec>& setting_registry() {
    // Never changed after the first call, so pointers from find_setting stay valid for the run.
    static const std::vector<SettingSpec> registry = build_registry();
    return registry;
}

const SettingSpec* find_setting(const std::string& key) {
    for (const SettingSpec& spec : setting_registry()) {
        if (spec.key == key) return &spec;
    }
    return nullptr;
}

CoercedSetting coerce_setting(const SettingSpec& spec, const Json& value) {
    if (!has_kind(spec, value)) return {spec.default_value, CoercedSetting::Outcome::WrongKind};
    if (spec.kind == Kind::WholeNumber) return coerce_number(spec, value);
    if (spec.kind == Kind::TextList) return coerce_text_list(value);
    return {value, CoercedSetting::Outcome::Kept};
}

}  // namespace pellisar
