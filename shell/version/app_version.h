#pragma once
// The application's version text, read from the shipped "version.json" ("major",
// "minor", "micro"). A development launch raises "micro" by one at its first read and
// keeps the raised file beside the program it runs, so every development start has a
// version of its own while the shipped file (tracked with the sources) stays as it is.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pellisar {

// "{major}.{minor}.{micro}" of a version object; a missing number, or one that is not
// a whole number, reads as 0.
std::string version_text(const nlohmann::ordered_json& version);

// The shipped version file, the file a development launch keeps its raised version in,
// and the text computed from them, cached for the rest of the run.
class AppVersion {
public:
    AppVersion(std::filesystem::path shipped_file, std::filesystem::path raised_file, bool dev_launch);

    // The cached text when there is one and `auto_increment` is false. Otherwise reads
    // the version (missing, unreadable or not an object: major 0, minor 1, micro 0): a
    // packaged build reads the shipped file; a development launch reads the raised file
    // when it holds a version no older than the shipped one, else the shipped file (so
    // a version raised in the sources takes over). With `auto_increment` in a
    // development launch, raises micro by one (anything but a whole number counts as 0)
    // and writes the whole object to the raised file, indented by 4, other keys kept; a
    // failed write is ignored. The shipped file is never written unless it is also the
    // raised file. Never raises. GUI thread only.
    std::string get(bool auto_increment = false);

private:
    std::filesystem::path _shipped_file;
    std::filesystem::path _raised_file;
    bool _dev_launch;
    std::optional<std::string> _cached;
};

// The build's version: resource_path("version.json") as shipped, raised in a
// development launch into "version.json" beside the executable (the build's output
// folder). Called once with `auto_increment` true at start-up, before the window
// exists; every later call gets the cached text.
std::string get_app_version(bool auto_increment = false);

}  // namespace pellisar
