#include "commands/card_routes.h"

#include "commands/applier_support.h"
#include "commands/process_operations.h"
#include "operations/operation_table.h"

namespace pellisar {

CardRoute find_card_route(std::string_view key) {
    for (const CardRoutes* family : {&level_card_routes(), &filter_card_routes(), &loop_card_routes()}) {
        if (const auto found = family->find(key); found != family->end()) return found->second;
    }
    return nullptr;
}

// A card key no family opens a card for (and whose row does not open its heart's card)
// does nothing and says nothing.
void _show_process_dialog(CommandHost& host, int node_id, const QString& key, int64_t a, int64_t b) {
    const std::string key_text = key.toStdString();
    if (const OperationRow* row = find_operation(key_text); row && row->heart_card) {
        open_heart_card(host, *row, node_id, a, b);
    } else if (const CardRoute route = find_card_route(key_text)) {
        route(host, node_id, a, b);
    }
}

}  // namespace pellisar
