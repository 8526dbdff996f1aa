#pragma once
// The application's version text, read from the shipped "version.json" ("major",
// "minor", "micro"). A development launch raises "micro" by one at its first read and
// writes the file back, so every development start has a version of its own.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pellisar {

// "{major}.{minor}.{micro}" of a version object; a missing number, or one that is not
// a whole number, reads as 0.
std::string version_text(const nlohmann::ordered_json& version);

// One version file and the text computed from it, cached for the rest of the run.
class AppVersion {
public:
    AppVersion(std::filesystem::path version_file, bool dev_launch);

    // The cached text when there is one and `auto_increment` is false. Otherwise reads
    // the file (missing, unreadable or not an object: major 0, minor 1, micro 0); with
    // `auto_increment` in a development launch, raises micro by one (anything but a
    // whole number counts as 0) and writes the whole object back, indented by 4, other
    // keys kept; a failed write is ignored. Never raises. GUI thread only.
    std::string get(bool auto_increment = false);

private:
    std::filesystem::path _version_file;
    bool _dev_launch;
    std::optional<std::string> _cached;
};

// The build's version: resource_path("version.json"), development launch or not as the
// build says. Called once with `auto_increment` true at start-up, before the window
// exists; every later call gets the cached text.
std::string get_app_version(bool auto_increment = false);

}  // namespace pellisar
