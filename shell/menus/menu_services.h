#pragma once
// What the main menu needs of the shell: the log, the settings store, the version text,
// the web addresses (build settings by default) and a way to open an address. Built by
// the host from its AppContext; tests fill it with their own stand-ins.

#include <QString>

#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app_constants/prompt_menu_constants.h"
#include "helpers_app/file_manager.h"
#include "common/log_fn.h"

namespace pellisar {

struct MenuAddresses {
    QString update_check = QString::fromUtf8(URL_UPDATE_CHECK);
    QString manual = QString::fromUtf8(URL_MANUAL);
    QString website = QString::fromUtf8(URL_WEBSITE);
};

struct MenuServices {
    using GetSetting =
        std::function<nlohmann::ordered_json(const std::string& key, const nlohmann::ordered_json& fallback)>;
    using SetSetting = std::function<void(const std::string& key, const nlohmann::ordered_json& value)>;

    LogFn log;
    GetSetting get_setting;  // empty: every setting reads as its fallback
    SetSetting set_setting;  // empty: choices are not stored
    std::function<std::string()> app_version;  // empty: get_app_version()
    MenuAddresses addresses;
    UrlOpener open_url = open_url_on_desktop;
    std::chrono::milliseconds update_timeout{UPDATE_CHECK_TIMEOUT_S * 1000};

    // The services of any context object offering log(message, level),
    // get_setting(key, fallback) and set_setting(key, value) (AppContext does). The
    // context must outlive the menu.
    template <class Context>
    static MenuServices of(Context& context) {
        MenuServices services;
        services.log = [&context](const std::string& message, const std::string& level) {
            context.log(message, level);
        };
        services.get_setting = [&context](const std::string& key, const nlohmann::ordered_json& fallback) {
            return nlohmann::ordered_json(context.get_setting(key, fallback));
        };
        services.set_setting = [&context](const std::string& key, const nlohmann::ordered_json& value) {
            context.set_setting(key, value);
        };
        return services;
    }
};

}  // namespace pellisar
