/*
 * Keeps the last values of the process cards in one settings object, with one entry per process
 * key, and opens a card filled from it. Reading coerces the entry through the declaration; saving
 * rewrites the whole object with one entry replaced.
 */
#include "commands/process_card_entry.h"

#include "commands/command_host.h"
#include "helpers_app/duration_text.h"
#include "nodes/wave_document.h"
#include "settings/settings_keys.h"

namespace pellisar {
namespace {

nlohmann::ordered_json stored_params(const CommandHost& host) {
    nlohmann::ordered_json stored = host._get_setting(SETTING_PROCESS_PARAMS, nlohmann::ordered_json::object());
    // Anything but an object is replaced by an empty one, because assigning by string key into an
    // array or a number would throw.
    return stored.is_object() ? stored : nlohmann::ordered_json::object();
}

}  // namespace

ProcessValues _process_params(const CommandHost& host, const ProcessSpec& spec) {
    const nlohmann::ordered_json stored = stored_params(host);
    const auto entry = stored.find(spec.key);
    return spec.coerce(entry != stored.end() ? *entry : ProcessValues::object());
}

void _save_process_params(CommandHost& host, const ProcessSpec& spec, const ProcessValues& values) {
    // The current object is read first, since the setting is written back whole and the other
    // entries would otherwise be lost.
    nlohmann::ordered_json stored = stored_params(host);
    stored[spec.key] = values;
    host._set_setting(SETTING_PROCESS_PARAMS, stored);
}

QString _scope_text(const WaveDocument& doc, int64_t a, int64_t b) {
    const QString what = doc.has_selection() ? QStringLiteral("the selection") : QStringLiteral("the whole file");
    const std::string span = fmt_duration(b - a, doc.sample_rate(), TIME_MODE_HMS);
    return QStringLiteral("Applied to %1 (%2).").arg(what, QString::fromStdString(span));
}

OverlayPrompt* _show_process_dialog(CommandHost& host, const ProcessSpec& spec, const WaveDocument* doc, int64_t a,
                                    int64_t b, ApplyFn on_apply, ValueConverters converters,
                                    std::optional<QString> scope) {
    const CardPlace place = host._card_place();
    const LogFn log = [&host](const std::string& message, const std::string& level) {
        host._log(QString::fromStdString(message), QString::fromStdString(level));
    };
    // A given scope wins even when it is empty; testing the optional and not its text is what lets
    // a caller show no line.
    return show_process_dialog(place.parent, spec, _process_params(host, spec), std::move(on_apply),
                               scope ? *scope : (doc ? _scope_text(*doc, a, b) : QString()), place.blur_target,
                               place.presets_root, log, std::move(converters), host._lifetime());
}

}  // namespace pellisar
