#pragma once
// The developer flag: the marker file DEV_FLAG_FILENAME beside the application turns it
// on. Detected once at start-up and never changed; no feature depends on it, the start-up
// log reports it.

#include <filesystem>

#include "common/log_fn.h"

namespace pellisar {

struct DevFlags {
    bool developer = false;

    // `developer` is true when DEV_FLAG_FILENAME exists as a regular file directly in
    // `app_root`; then, with a log callable, logs INFO "Developer mode ENABLED". Never
    // raises. Cost: one file status query.
    static DevFlags detect(const std::filesystem::path& app_root, const LogFn& log = {});
};

}  // namespace pellisar
