/*
 * Builds the Convolution card and turns its answer into process values. A newly chosen file
 * travels from the picker's signal through a header scan into the picker's own information line.
 * Apply reads the form and the picker while they still exist, adds the path to the values and
 * defers the caller's callback to a later turn of the event loop.
 */
#include "ir_picker/convolution_card.h"

#include <QPointer>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>

#include "ir_picker/ir_picker.h"
#include "operations/impulse_response.h"
#include "overlay_ui/deferred_answer.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/process_form.h"
#include "process_ui/declarations/filter_catalogue.h"
#include "process_ui/declarations/filter_constants.h"

namespace pellisar {

QString describe_impulse_response(const QString& path, int channels, int64_t rate) {
    ImpulseHeader header;
    try {
        // The scan reports an unreadable file by throwing; the error becomes the text shown, so
        // nothing derived from std::exception reaches the signal handler that calls this.
        header = scan_impulse_response(path.toStdString());
    } catch (const std::exception& error) {
        return QStringLiteral("Could not read that file: ") + QString::fromStdString(error.what());
    }
    QString text = QString::asprintf("%d ch, %lld Hz, %.2f s", header.channels,
                                     static_cast<long long>(header.sample_rate), header.seconds());
    QString warning;
    // Only the first match is shown, so a stereo file at 44100 Hz against a mono document at 48000
    // Hz mentions the channels and not the resampling.
    if (header.channels != channels) {
        warning = QStringLiteral("⚠ this file is %1-channel; the IR must match").arg(channels);
    } else if (header.seconds() > CONV_IR_MAX_SECONDS) {
        warning = QString::asprintf("⚠ longer than %.0f s", CONV_IR_MAX_SECONDS);
    } else if (header.sample_rate != rate) {
        warning = QStringLiteral("it will be resampled");
    }
    if (!warning.isEmpty()) text += QStringLiteral("   ") + warning;
    return text;
}

OverlayPrompt* show_convolution(QWidget* parent, int channels, int64_t rate, const QString& start_folder,
                                std::function<void(const ProcessValues&)> on_apply, QWidget* blur_target,
                                QObject* lifetime) {
    auto* host = new QWidget();
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* picker = new IrPicker(start_folder, host);
    auto* form = new ProcessForm(CONVOLUTION_SPEC, CONVOLUTION_SPEC.defaults(), {}, host);
    layout->addWidget(picker);
    layout->addWidget(form);
    // The picker is also the connection's context, so the lambda and its raw pointer go when the
    // picker does. Channels and rate are copies taken when the card is shown.
    QObject::connect(picker, &IrPicker::ir_changed, picker, [picker, channels, rate](const QString& path) {
        picker->set_info(describe_impulse_response(path, channels, rate));
    });

    auto* prompt = new OverlayPrompt(parent, blur_target);
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QString::fromStdString(CONVOLUTION_SPEC.apply_label), QStringLiteral("apply"),
         QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)},
    };
    // These pointers turn null if the widgets are destroyed, which the answer handler checks
    // before it reads them.
    QPointer<ProcessForm> reading_form(form);
    QPointer<IrPicker> reading_picker(picker);
    const QPointer<QObject> owner(lifetime ? lifetime : parent);
    prompt->show_prompt(
        QString::fromStdString(CONVOLUTION_SPEC.title), QString::fromStdString(CONVOLUTION_SPEC.description), buttons,
        [reading_form, reading_picker, owner, on_apply = std::move(on_apply)](const QString& role) {
            // Every role other than "apply" ends here without calling on_apply.
            if (role != QLatin1String("apply") || !reading_form || !reading_picker || !on_apply) return;
            ProcessValues chosen = reading_form->values();
            chosen[CONVOLUTION_KEY_IR_PATH] = reading_picker->current_path().toStdString();
            // The values and the callback are captured by copy, so the deferred call needs neither
            // the form nor the picker.
            answer_on_next_turn(owner, [on_apply, chosen] { on_apply(chosen); });
        },
        {}, host, QSize(CONV_CARD_W, CONV_CARD_H));
    return prompt;
}

}  // namespace pellisar
