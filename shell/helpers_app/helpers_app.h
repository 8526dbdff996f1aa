#pragma once
// The shell's small shared services: folders, factory content, geometry text, the
// JSON file writer, natural sort, portable paths, recent lists, time texts and
// revealing a folder.

#include "helpers_app/app_folders.h"
#include "helpers_app/duration_text.h"
#include "helpers_app/factory_sync.h"
#include "helpers_app/file_manager.h"
#include "helpers_app/geometry_hex.h"
#include "helpers_app/json_file.h"
#include "helpers_app/natural_sort.h"
#include "helpers_app/path_text.h"
#include "helpers_app/portable_paths.h"
#include "helpers_app/recent_list.h"
#include "helpers_app/text_file.h"
