/*
 * Builds a process panel, puts it in an overlay prompt with two buttons, and turns the Apply
 * button into a call of the caller's function. The prompt's handler reads the panel's values at
 * once, and deferred_answer carries that copy past the closing of the card.
 */
#include "process_ui/process_dialog.h"

#include <QPointer>
#include <QSize>

#include "overlay_ui/deferred_answer.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/declarations/card_size.h"
#include "process_ui/process_panel.h"

namespace pellisar {

OverlayPrompt* show_process_dialog(QWidget* parent, const ProcessSpec& spec, const ProcessValues& values,
                                   ApplyFn on_apply, const QString& scope, QWidget* blur_target,
                                   std::optional<std::filesystem::path> presets_root, LogFn log,
                                   ValueConverters converters, QObject* lifetime) {
    // Taken before presets_root is moved into the panel, because card_size_for needs the answer
    // further down.
    const bool with_presets = presets_root.has_value();
    auto* panel = new ProcessPanel(spec, values, std::move(presets_root), std::move(log), std::move(converters));
    auto* prompt = new OverlayPrompt(parent, blur_target);
    QString message = QString::fromStdString(spec.description);
    if (!scope.isEmpty()) message += QLatin1Char('\n') + scope;
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QString::fromStdString(spec.apply_label), QStringLiteral("apply"),
         QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)},
    };
    const CardSize size = card_size_for(spec, with_presets);
    // Goes null if the panel is destroyed, so the handler can test it instead of holding a
    // dangling pointer.
    QPointer<ProcessPanel> reading(panel);
    const QPointer<QObject> owner(lifetime ? lifetime : parent);
    prompt->show_prompt(
        QString::fromStdString(spec.title), message, buttons,
        [reading, owner, on_apply = std::move(on_apply)](const QString& role) {
            if (role != QLatin1String("apply") || !reading || !on_apply) return;
            // Read now, while the widgets still exist; apply after the overlay's handler.
            const ProcessValues chosen = reading->values();
            // The values and the function are captured by copy, so this later call needs neither
            // the panel nor the handler that queued it.
            answer_on_next_turn(owner, [on_apply, chosen] { on_apply(chosen); });
        },
        {}, panel, QSize(size.width, size.height));
    return prompt;
}

}  // namespace pellisar
