/*
 * Looks up shortcuts in two steps: the platform's own bindings first, then a fixed table when the
 * platform has none. The single-sequence look-up takes the front of the list look-up, so both
 * follow the same fallback.
 */
#include "helpers_app/standard_keys.h"

#include <QList>

namespace pellisar {

// A key missing from this table falls to the default case, and standard_key_sequences then reports
// it as having no shortcut.
QKeySequence conventional_key_sequence(QKeySequence::StandardKey key) {
    switch (key) {
        case QKeySequence::New: return QKeySequence(Qt::CTRL | Qt::Key_N);
        case QKeySequence::Open: return QKeySequence(Qt::CTRL | Qt::Key_O);
        case QKeySequence::Save: return QKeySequence(Qt::CTRL | Qt::Key_S);
        case QKeySequence::SaveAs: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        case QKeySequence::Undo: return QKeySequence(Qt::CTRL | Qt::Key_Z);
        case QKeySequence::Redo: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
        case QKeySequence::Close: return QKeySequence(Qt::CTRL | Qt::Key_W);
        case QKeySequence::Cut: return QKeySequence(Qt::CTRL | Qt::Key_X);
        case QKeySequence::Copy: return QKeySequence(Qt::CTRL | Qt::Key_C);
        case QKeySequence::Paste: return QKeySequence(Qt::CTRL | Qt::Key_V);
        case QKeySequence::Delete: return QKeySequence(Qt::Key_Delete);
        case QKeySequence::SelectAll: return QKeySequence(Qt::CTRL | Qt::Key_A);
        case QKeySequence::ZoomIn: return QKeySequence(Qt::CTRL | Qt::Key_Plus);
        case QKeySequence::ZoomOut: return QKeySequence(Qt::CTRL | Qt::Key_Minus);
        default: return QKeySequence();
    }
}

std::vector<QKeySequence> standard_key_sequences(QKeySequence::StandardKey key) {
    const QList<QKeySequence> bound = QKeySequence::keyBindings(key);
    // One platform binding is enough to keep the table out, so the two sources are never mixed in
    // a result.
    if (!bound.isEmpty()) return std::vector<QKeySequence>(bound.begin(), bound.end());
    const QKeySequence conventional = conventional_key_sequence(key);
    // Gives an empty list rather than a list holding one empty sequence, so a fallback entry is a
    // real key.
    if (conventional.isEmpty()) return {};
    return {conventional};
}

QKeySequence standard_key_sequence(QKeySequence::StandardKey key) {
    const std::vector<QKeySequence> sequences = standard_key_sequences(key);
    return sequences.empty() ? QKeySequence() : sequences.front();
}

}  // namespace pellisar
