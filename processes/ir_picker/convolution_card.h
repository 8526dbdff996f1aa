#pragma once
// The Convolution card: the impulse-response picker over a form of the Convolution
// parameters (always on their defaults), with a line describing the chosen response
// from its header alone. GUI thread only.

#include <functional>

#include <QString>

#include "nodes/plan_support/plan_types.h"

class QObject;
class QWidget;

namespace pellisar {

class OverlayPrompt;

inline constexpr int CONV_CARD_W = 520;
inline constexpr int CONV_CARD_H = 460;
// The values key that carries the chosen response's path to the applier.
inline constexpr char CONVOLUTION_KEY_IR_PATH[] = "ir_path";

// "{channels} ch, {rate} Hz, {secs:.2f} s" of the response at `path`, followed by the
// first warning that applies against a document of `channels` at `rate`; "Could not read
// that file: {error}" when its header cannot be read. Reads the header only.
QString describe_impulse_response(const QString& path, int channels, int64_t rate);

// Shows the card over `parent` (blurring `blur_target`); Apply hands the form's values
// plus "ir_path" to `on_apply` on the next turn of the event loop, unless `lifetime`
// (the owner of `on_apply`; absent: the window `parent`) is gone by then.
OverlayPrompt* show_convolution(QWidget* parent, int channels, int64_t rate, const QString& start_folder,
                                std::function<void(const ProcessValues&)> on_apply, QWidget* blur_target,
                                QObject* lifetime = nullptr);

}  // namespace pellisar
