#pragma once
// The one module of named values: include this header to read any constant.
// Fixed entries are constexpr; the themable entries (palette, font roles and a few
// drawing metrics) are live values read through palette.h at the moment of use.

#include "common/core_constants.h"

#include "app_constants/eq_constants.h"
#include "app_constants/identity_constants.h"
#include "app_constants/services_constants.h"
