#pragma once
// Mirroring a read-only factory folder into a folder the application owns, at most once
// per application version.

#include <filesystem>
#include <string>

#include "app_constants/services_constants.h"
#include "helpers_app/app_folders.h"
#include "common/log_fn.h"

namespace pellisar {

// When `src` is a folder and the stamp file does not hold `version` (surrounding white
// space ignored): logs the Installing / New version line, replaces `dst_dir` with a copy
// of the tree of `src` (file times and permissions kept), then writes `version` as the
// stamp's whole text, last, so a copy that breaks off is redone at the next start.
// Returns true when it copied. Never raises: failures are WARN lines and give false.
// Only `dst_dir` is replaced; its siblings are never touched. `dev_launch` adds the note
// that a development launch resyncs at every start. Cost: one copy of the tree.
bool sync_factory_folder(const std::filesystem::path& src, const std::filesystem::path& dst_dir,
                         const std::filesystem::path& stamp_file, const std::string& version,
                         const LogFn& log = {}, const std::string& label = FACTORY_LABEL_DEFAULT,
                         bool dev_launch = is_dev_launch());

}  // namespace pellisar
