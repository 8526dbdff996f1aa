// Compiles the umbrella header on its own, so every group header stays self-contained.
#include "app_constants/app_constants.h"
