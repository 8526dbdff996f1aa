#pragma once
// What an update check's answer means: the log lines, and the prompt a manual check
// shows. Pure functions of the document, the local version and the website address.

#include <QString>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellisar {

struct UpdateLogLine {
    std::string message;
    std::string level;
};

// The `update_result` of a manual check: title, message, and the download address
// (empty when there is nothing to download).
struct UpdateResult {
    QString title;
    QString message;
    QString url;
};

struct UpdateVerdict {
    std::vector<UpdateLogLine> log_lines;
    UpdateResult result;
};

// The local version text split at the dots into whole numbers, padded with zeros to
// three; raises std::invalid_argument naming the part that is not a whole number.
std::vector<long long> local_version_numbers(const std::string& version_text);

// "major", "minor" and "micro" of the document as whole numbers (0 when absent; whole
// numbers, finite reals cut toward zero, and texts of a base-10 whole number count);
// raises std::invalid_argument naming the field otherwise.
std::vector<long long> remote_version_numbers(const nlohmann::ordered_json& document);

// The address a newer version is downloaded from: the document's "url" when it is a
// valid https address of at most UPDATE_CHECK_MAX_URL_CHARS, else `website` (also when
// "url" is absent or empty), so a reply can never point at a local file or program.
QString download_address(const nlohmann::ordered_json& document, const QString& website);

// The whole outcome: a failed fetch ("Connection Error"), a version that cannot be read
// ("Data Error"), a newer remote ("Update Available") or not ("System Up To Date").
UpdateVerdict judge_update(const nlohmann::ordered_json& document, const QString& fetch_error,
                           const std::string& local_version, const QString& website);

}  // namespace pellisar
