#pragma once
// The dispatcher's card opener by command key: a row that opens its heart's card opens it,
// else the family that lists the key in its card routes opens the card, over the edit
// range fixed when the command was given.

#include <cstdint>
#include <functional>

#include <QString>

namespace pellisar {

class CommandHost;

// The process card of `key` over [a, b), whose Apply calls that key's applier.
void _show_process_dialog(CommandHost& host, int node_id, const QString& key, int64_t a, int64_t b);
// The shape of _show_process_dialog.
using CardOpener = std::function<void(CommandHost&, int node_id, const QString& key, int64_t a, int64_t b)>;
// That overload by name, beside the card entry of the same name that takes a declaration.
inline constexpr void (*card_key_opener)(CommandHost&, int, const QString&, int64_t, int64_t) = _show_process_dialog;

}  // namespace pellisar
