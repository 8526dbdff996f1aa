// The unsaved-changes question asked before New Project, Open Project, Close All and
// quitting drop what is open: the changed layout and every unsaved document, answered with
// Save All, Discard All or Cancel.
#include <QPointer>
#include <QSize>

#include "app/app_context.h"
#include "main/node_registry.h"
#include "main/pellisar_tool.h"
#include "main/project_constants.h"
#include "main/recorder.h"
#include "main/transport.h"
#include "overlay_ui/overlay_prompt.h"

namespace pellisar {
namespace {

QStringList shown_lines(const QStringList& lines) {
    if (lines.size() <= UNSAVED_PROMPT_MAX_NAMES) return lines;
    QStringList shown = lines.mid(0, UNSAVED_PROMPT_MAX_NAMES);
    shown << QStringLiteral("+ %1 more").arg(lines.size() - UNSAVED_PROMPT_MAX_NAMES);
    return shown;
}

}  // namespace

void PellisarTool::_confirm_unsaved_then(Callback on_ok, Callback on_cancel, bool include_project) {
    // A take still recording becomes its undoable step first, so it is asked about too.
    _transport->recorder()._end_take_as_stop();
    if (!_session->_anything_dirty(include_project)) {
        if (on_ok) on_ok();
        return;
    }
    const QStringList shown = shown_lines(_session->_unsaved_prompt_lines(include_project));
    const QSize card(OverlayPrompt::CARD_W,
                     OverlayPrompt::CARD_H + UNSAVED_PROMPT_LINE_PX * (static_cast<int>(shown.size()) - 1));
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QStringLiteral("Discard All"), QStringLiteral("discard"),
         QString::fromLatin1(OverlayPrompt::BUTTON_DESTRUCTIVE)},
        {QStringLiteral("Save All"), QStringLiteral("save"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    // The answers hold no node record: what is unsaved is looked up again when Save All
    // runs, so nothing closed in between is reached.
    QPointer<PellisarTool> self(this);
    auto on_choice = [self, on_ok, on_cancel, include_project](const QString& role) {
        if (!self) return;
        if (role == QLatin1String("discard")) {
            if (on_ok) on_ok();
            return;
        }
        if (role != QLatin1String("save")) {
            if (on_cancel) on_cancel();
            return;
        }
        bool saved = self->registry()._unsaved_documents().empty() || self->_save_all_unsaved_documents();
        if (saved && self && include_project) saved = self->_save_project();
        if (!self) return;
        if (saved) {
            if (on_ok) on_ok();
        } else if (on_cancel) {
            on_cancel();
        }
    };
    auto on_dismiss = [self, on_cancel] {
        if (self && on_cancel) on_cancel();
    };
    auto* prompt = new OverlayPrompt(window(), _blur_target());
    prompt->show_prompt(QStringLiteral("Unsaved Changes"), shown.join(QLatin1Char('\n')), buttons,
                        std::move(on_choice), std::move(on_dismiss), nullptr, card);
}

}  // namespace pellisar
