/*
 * Spells each settings key once as a compile-time character array, which settings_registry.cpp
 * pairs with a kind and a default. The text itself is what the file stores: after changing one,
 * the value saved under the old text is unregistered and dropped at load, unless _MIGRATIONS maps
 * old to new.
 */
#pragma once
// The keys of the settings file, one named constant per registered setting, in the
// registry's file order (settings_registry.cpp gives each its kind and default).

namespace pellisar {

inline constexpr char SETTING_WINDOW_GEOMETRY[] = "window_geometry";
inline constexpr char SETTING_WINDOW_IS_MAXIMIZED[] = "window_is_maximized";
inline constexpr char SETTING_WINDOW_IS_FULLSCREEN[] = "window_is_fullscreen";
inline constexpr char SETTING_CURRENT_THEME[] = "current_theme";
inline constexpr char SETTING_TOOLTIPS_ENABLED[] = "tooltips_enabled";
inline constexpr char SETTING_CHECK_UPDATES_ON_LAUNCH[] = "check_updates_on_launch";
inline constexpr char SETTING_LOG_VIEW_PINNED[] = "log_view_pinned";
inline constexpr char SETTING_LOG_VIEW_VISIBLE[] = "log_view_visible";
inline constexpr char SETTING_LOG_WINDOW_GEOMETRY[] = "log_window_geometry";
inline constexpr char SETTING_LOG_COLOR_ENABLED[] = "log_color_enabled";
inline constexpr char SETTING_LOG_SHOW_INFO[] = "log_show_info";
inline constexpr char SETTING_LOG_SHOW_WARN[] = "log_show_warn";
inline constexpr char SETTING_LOG_SHOW_ERROR[] = "log_show_error";
// Entries that are not texts are dropped when this list is coerced, and the remaining ones keep
// their order.
inline constexpr char SETTING_RECENT_PROJECTS[] = "recent_projects";
inline constexpr char SETTING_RECENT_AUDIO[] = "recent_audio";
inline constexpr char SETTING_LAST_OPEN_DIR[] = "last_open_dir";
inline constexpr char SETTING_LAST_SAVE_DIR[] = "last_save_dir";
inline constexpr char SETTING_LAST_IR_DIR[] = "last_ir_dir";
inline constexpr char SETTING_LAST_EXPORT_DIR[] = "last_export_dir";
inline constexpr char SETTING_AUDIO_DEVICE_NAME[] = "audio_device_name";
// Held within 16 to 65536, so a stored 8 reads as 16.
inline constexpr char SETTING_AUDIO_BUFFER_SIZE[] = "audio_buffer_size";
inline constexpr char SETTING_MASTER_VOLUME[] = "master_volume";
// Coercion checks only that this is an object, not what it contains.
inline constexpr char SETTING_PROCESS_PARAMS[] = "process_params";
inline constexpr char SETTING_AUDIO_INPUT_NAME[] = "audio_input_name";
inline constexpr char SETTING_TOOL_STATE[] = "tool_state";

}  // namespace pellisar
