#pragma once
// The shell's named values and those several top folders share: include this header
// to read any of them. A constant one folder alone uses lives in that folder (the
// views' own beside each view, the editor's in editor/main and editor/audio_engine, the
// settings keys beside the settings registry, the chunk layout in core).
// Fixed entries are constexpr; the 43 themable entries (palette.h) are live values that
// a theme overwrites at start-up, read through their handles at the moment of use;
// fonts by role are in font_roles.h.

#include "common/core_constants.h"

#include "app_constants/font_roles.h"
#include "app_constants/icon_constants.h"
#include "app_constants/identity_constants.h"
#include "app_constants/palette.h"
#include "app_constants/prompt_menu_constants.h"
#include "app_constants/services_constants.h"
#include "app_constants/theme_constants.h"
#include "app_constants/type_scale_constants.h"
#include "app_constants/window_constants.h"
