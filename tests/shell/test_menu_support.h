#pragma once
// Stand-in shell services for main-menu tests: settings in a map, log lines in a list,
// opened addresses recorded instead of launched.

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "menus/menu_services.h"

struct FakeShell {
    std::map<std::string, nlohmann::ordered_json> settings;
    std::vector<std::pair<std::string, std::string>> log_lines;  // (level, message)
    std::vector<QUrl> opened;
    std::string version = "1.2.9";

    pellisar::MenuServices services(const QString& update_url = QString(), const QString& website = QString(),
                                    const QString& manual = QString()) {
        pellisar::MenuServices s;
        s.log = [this](const std::string& message, const std::string& level) { log_lines.emplace_back(level, message); };
        s.get_setting = [this](const std::string& key, const nlohmann::ordered_json& fallback) {
            const auto found = settings.find(key);
            return found == settings.end() ? fallback : found->second;
        };
        s.set_setting = [this](const std::string& key, const nlohmann::ordered_json& value) { settings[key] = value; };
        s.app_version = [this] { return version; };
        s.addresses.update_check = update_url;
        s.addresses.website = website;
        s.addresses.manual = manual;
        s.open_url = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        s.update_timeout = std::chrono::milliseconds(3000);
        return s;
    }

    bool logged(const std::string& level, const std::string& message) const {
        for (const auto& line : log_lines) {
            if (line.first == level && line.second == message) return true;
        }
        return false;
    }
};

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Runs the event loop until `done` holds or `limit_ms` passed; gives whether it held.
inline bool wait_until(const std::function<bool()>& done, int limit_ms = 60000) {
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= limit_ms) return false;
        QTest::qWait(10);
    }
    return true;
}
