/*
 * Builds the panel and the prompt around it, and routes the Export answer from the panel to the
 * caller. The values are copied out while the panel exists, and the callback runs later with that
 * copy, so it needs nothing from the card.
 */
#include "export_regions/export_regions_card.h"

#include <QPointer>
#include <QSize>

#include "export_regions/naming/export_constants.h"
#include "overlay_ui/deferred_answer.h"
#include "overlay_ui/overlay_prompt.h"

namespace pellisar {

QString export_regions_message(size_t regions) {
    // A count of 1 reads "1 region", while 0 and 2 read "0 regions" and "2 regions".
    return QStringLiteral("%1 region%2, from the file's markers. Each is written in the file's own format.")
        .arg(regions)
        .arg(regions == 1 ? QString() : QStringLiteral("s"));
}

OverlayPrompt* show_export_regions(QWidget* parent, const std::vector<Region>& regions, int64_t sample_rate,
                                   FrameText time_text, const QString& start_folder, ExportFn on_export,
                                   QWidget* blur_target, QObject* lifetime) {
    auto* panel = new ExportRegionsPanel(regions, sample_rate, std::move(time_text), start_folder);
    auto* prompt = new OverlayPrompt(parent, blur_target);
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QStringLiteral("Export"), QStringLiteral("export"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)},
    };
    // Becomes null when the panel is destroyed, so a late answer does nothing instead of reading a
    // deleted widget.
    QPointer<ExportRegionsPanel> reading(panel);
    const QPointer<QObject> owner(lifetime ? lifetime : parent);
    prompt->show_prompt(
        QStringLiteral("Export Regions"), export_regions_message(regions.size()), buttons,
        [reading, owner, on_export = std::move(on_export)](const QString& role) {
            // Export goes on only with a living panel and a callback to call; other roles end
            // here.
            if (role != QLatin1String("export") || !reading || !on_export) return;
            const ExportRegionsValues chosen = reading->values();
            answer_on_next_turn(owner, [on_export, chosen] { on_export(chosen); });
        },
        {}, panel, QSize(EXPORT_CARD_W, EXPORT_CARD_H));
    return prompt;
}

}  // namespace pellisar
