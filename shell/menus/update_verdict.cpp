/*
 * Turns the outcome of an update check into log lines and one result of title, message and
 * address, without sending or showing anything itself. A fetch error decides the verdict at once.
 * Otherwise the local version text and the remote document each become a list of numbers, and the
 * remote list must be strictly greater to count as an update. Parsing helpers throw on malformed
 * versions, and judge_update() catches that and makes it a verdict too, so callers get an answer
 * rather than a parse exception.
 */
#include "menus/update_verdict.h"

#include <QUrl>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "app_constants/app_constants.h"
#include "helpers_app/json_file.h"

namespace pellisar {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Accepts a whole number with blanks around it and nothing else: " +12 " gives 12, while "12b",
// "1.5", blank text and values beyond long long give no number.
std::optional<long long> whole_number_text(const std::string& text) {
    const std::string digits = trimmed(text);
    if (digits.empty()) return std::nullopt;
    const char* begin = digits.data();
    if (*begin == '+') ++begin;  // from_chars takes '-' but not '+'
    long long value = 0;
    const auto [end, error] = std::from_chars(begin, digits.data() + digits.size(), value);
    // from_chars stops quietly at the first character it cannot use, so the end must be checked as
    // well as the error: "12b" parses as 12 but stops at the b.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A missing field counts as 0, so a document may leave out trailing parts. A field that is present
// but unusable, such as null, a boolean or the text "beta", throws instead of passing as 0.
long long remote_number(const nlohmann::ordered_json& document, const char* field) {
    const auto found = document.find(field);
    if (found == document.end()) return 0;
    const nlohmann::ordered_json& value = *found;
    // Unsigned first: nlohmann counts unsigned values as integers too.
    if (value.is_number_unsigned()) {
        const auto number = value.get<unsigned long long>();
        // An unsigned value above the long long range would turn negative in the cast; it falls
        // through to the throw below.
        if (number <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            return static_cast<long long>(number);
        }
    } else if (value.is_number_integer()) {
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        const double real = value.get<double>();
        // The fraction is dropped, so 2.9 gives 2. The bound lies just under the long long limit
        // of about 9.22e18, because casting a double outside that range is undefined.
        if (std::isfinite(real) && std::fabs(real) < 9.0e18) return static_cast<long long>(std::trunc(real));
    }
    if (value.is_string()) {
        if (const auto number = whole_number_text(value.get<std::string>())) return *number;
    }
    // Built by appending: GCC 12 at -O3 reports a false overlap for a literal put in
    // front of a temporary string.
    std::string message = "\"";
    message += field;
    message += "\" is not a whole number: ";
    message += shown_json(value);
    throw std::invalid_argument(message);
}

std::string joined(const std::vector<long long>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i) text += '.';
        text += std::to_string(numbers[i]);
    }
    return text;
}

}  // namespace

// "1.4" becomes {1, 4, 0}. An empty part is no number, so "", "1..2" and "1.4." all throw. Parts
// beyond the third are kept.
std::vector<long long> local_version_numbers(const std::string& version_text) {
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = version_text.find('.', start);
        const std::string part = version_text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const auto number = whole_number_text(part);
        if (!number) throw std::invalid_argument("the local version \"" + version_text + "\" is not dotted whole numbers");
        numbers.push_back(*number);
        // Tested after the push, so the part behind the last dot is included.
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    while (numbers.size() < 3) numbers.push_back(0);
    return numbers;
}

std::vector<long long> remote_version_numbers(const nlohmann::ordered_json& document) {
    if (!document.is_object()) throw std::invalid_argument("the version document is not an object");
    // Braced initialisers are evaluated left to right, so with several bad fields the error names
    // the first of them.
    return {remote_number(document, "major"), remote_number(document, "minor"), remote_number(document, "micro")};
}

// The document's address is used only if it passes every test here; otherwise `website` is
// returned as given, without these tests.
QString download_address(const nlohmann::ordered_json& document, const QString& website) {
    const auto found = document.is_object() ? document.find("url") : document.end();
    if (found == document.end() || !found->is_string()) return website;
    const QString text = QString::fromStdString(found->get<std::string>()).trimmed();
    if (text.isEmpty() || text.size() > UPDATE_CHECK_MAX_URL_CHARS) return website;
    const QUrl url(text, QUrl::StrictMode);
    // Plain http is refused, and so is user information before the host, which can make an address
    // look as if it led elsewhere.
    const bool safe = url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                      !url.host().isEmpty() && url.userInfo().isEmpty();
    return safe ? url.toString(QUrl::FullyEncoded) : website;
}

UpdateVerdict judge_update(const nlohmann::ordered_json& document, const QString& fetch_error,
                           const std::string& local_version, const QString& website) {
    UpdateVerdict verdict;
    // The fetch error's own text goes into neither the log lines nor the message; the caller has
    // to log it if it is wanted.
    if (!fetch_error.isEmpty()) {
        verdict.log_lines.push_back({"Update check failed. Could not connect to server.", LOG_LEVEL_WARN});
        verdict.result = {QStringLiteral("Connection Error"),
                          QStringLiteral("Could not connect to the update server.\nPlease check your connection."),
                          QString()};
        return verdict;
    }
    try {
        const std::vector<long long> local = local_version_numbers(local_version);
        const std::vector<long long> remote = remote_version_numbers(document);
        const std::string remote_text = joined(remote);
        verdict.log_lines.push_back(
            {"Version Check: Local is v" + local_version + ". Remote is v" + remote_text + ".", LOG_LEVEL_INFO});
        // Vectors compare number by number from the left, so {1, 10, 0} is newer than {1, 9, 5},
        // where a text comparison would say the opposite. Equal or older remote versions take the
        // other branch.
        if (remote > local) {
            const QString url = download_address(document, website);
            verdict.log_lines.push_back({std::string("A newer version of ") + APP_SHORT_NAME +
                                             " is available! Download it here: " + url.toStdString(),
                                         LOG_LEVEL_INFO});
            verdict.result = {QStringLiteral("Update Available"),
                              QStringLiteral("A newer version (v%1) is available!\n\nWould you like to download it now?")
                                  .arg(QString::fromStdString(remote_text)),
                              url};
        } else {
            verdict.log_lines.push_back({"You are currently running the latest version.", LOG_LEVEL_INFO});
            verdict.result = {QStringLiteral("System Up To Date"),
                              QStringLiteral("You are currently running the latest version (v%1).")
                                  .arg(QString::fromStdString(local_version)),
                              QString()};
        }
    } catch (const std::exception& exc) {
        // Lines added before the exception are dropped, so the log holds only the failure.
        verdict.log_lines.clear();
        verdict.log_lines.push_back({std::string("Failed to parse remote version data: ") + exc.what(), LOG_LEVEL_ERROR});
        verdict.result = {QStringLiteral("Data Error"),
                          QStringLiteral("Failed to parse version data:\n%1").arg(QString::fromUtf8(exc.what())),
                          QString()};
    }
    return verdict;
}

}  // namespace pellisar
