/*
 * Works out the version text from the shipped file and, in a development launch, from a second
 * file that holds the raised number. AppVersion::get reads both, picks one, advances it when asked
 * and caches the text. A file that cannot be used counts as absent, so a version always results.
 */
#include "version/app_version.h"

#include <cmath>
#include <exception>
#include <limits>
#include <tuple>
#include <utility>

#include "helpers_app/app_folders.h"
#include "helpers_app/json_file.h"
#include "version/version_constants.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// The whole number a version entry holds, or none (absent, text, fraction, too large).
std::optional<long long> whole_number(const Json& version, const char* key) {
    const auto found = version.find(key);
    if (found == version.end()) return std::nullopt;
    const Json& value = *found;
    // The JSON library counts unsigned numbers as integers too, so the second test leaves only the
    // signed ones here.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<long long>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<unsigned long long>();
        if (number <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            return static_cast<long long>(number);
        }
        return std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bound lies just below 2^53, up to which a double holds every whole number exactly.
        // So 3.0 gives 3, while 3.5 and 1e16 give none.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9e15) {
            return static_cast<long long>(number);
        }
    }
    return std::nullopt;
}

Json fallback_version() {
    return Json{{"major", VERSION_FALLBACK_MAJOR},
                {"minor", VERSION_FALLBACK_MINOR},
                {"micro", VERSION_FALLBACK_MICRO}};
}

std::optional<Json> read_version_object(const std::filesystem::path& file) {
    try {
        Json parsed = read_json_file(file, VERSION_FILE_MAX_BYTES);
        if (parsed.is_object()) return parsed;
    } catch (const std::exception&) {
        // Missing, unreadable or not JSON: no version here.
    }
    return std::nullopt;
}

// Tuples compare from left to right as numbers, so 1.10.0 ranks above 1.9.5, which a comparison of
// texts would get wrong.
std::tuple<long long, long long, long long> version_numbers(const Json& version) {
    return {whole_number(version, "major").value_or(0), whole_number(version, "minor").value_or(0),
            whole_number(version, "micro").value_or(0)};
}

}  // namespace

std::string version_text(const Json& version) {
    auto part = [&](const char* key) { return std::to_string(whole_number(version, key).value_or(0)); };
    return part("major") + "." + part("minor") + "." + part("micro");
}

AppVersion::AppVersion(std::filesystem::path shipped_file, std::filesystem::path raised_file, bool dev_launch)
    : _shipped_file(std::move(shipped_file)), _raised_file(std::move(raised_file)), _dev_launch(dev_launch) {}

std::string AppVersion::get(bool auto_increment) {
    // A call that increments skips the cache and reads the files again, so it builds on what is on
    // disk.
    if (_cached && !auto_increment) return *_cached;
    Json version = read_version_object(_shipped_file).value_or(fallback_version());
    if (_dev_launch) {
        std::optional<Json> raised = read_version_object(_raised_file);
        // The raised file wins a tie, but a shipped file with a higher version overtakes it. With
        // 1.4.2 shipped and 1.4.7 raised, an increment gives 1.4.8.
        if (raised && version_numbers(*raised) >= version_numbers(version)) version = std::move(*raised);
    }
    if (auto_increment && _dev_launch) {
        const long long micro = whole_number(version, "micro").value_or(0);
        // At the largest value the number stays put, since adding one would overflow. Only "micro"
        // changes; other members are written back as read.
        version["micro"] = micro < std::numeric_limits<long long>::max() ? micro + 1 : micro;
        try {
            atomic_json_dump(_raised_file, version, VERSION_JSON_INDENT);
        } catch (const std::exception&) {
            // A read-only build folder still runs; the version only fails to advance on disk.
        }
    }
    _cached = version_text(version);
    return *_cached;
}

std::string get_app_version(bool auto_increment) {
    // The paths and the launch mode are fixed at the first call, and later calls share this
    // object's cache.
    static AppVersion app_version(resource_path(VERSION_FILENAME), executable_dir() / VERSION_FILENAME, is_dev_launch());
    return app_version.get(auto_increment);
}

}  // namespace pellisar
