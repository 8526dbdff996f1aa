#pragma once
// The key sequences of a standard key on the running platform. A platform without a
// key theme (X11 with no desktop's theme, the offscreen platform) binds some standard
// keys to nothing, Save As among them; such a key gets its conventional sequence, so
// every shortcut bound from a standard key has a key everywhere.

#include <vector>

#include <QKeySequence>

namespace pellisar {

// Every sequence the platform binds to `key`, in the platform's order; when it binds
// none, the conventional sequence alone (none for a key without one).
std::vector<QKeySequence> standard_key_sequences(QKeySequence::StandardKey key);

// The first of `standard_key_sequences`, or an empty sequence.
QKeySequence standard_key_sequence(QKeySequence::StandardKey key);

// The sequence most desktops bind to `key` (Ctrl+Shift+S for Save As), or an empty one.
QKeySequence conventional_key_sequence(QKeySequence::StandardKey key);

}  // namespace pellisar
