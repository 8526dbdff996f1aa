/*
 * Turns the operation table's node menu entries into the rows the canvas shows, converting each
 * UTF-8 label and key to a QString and keeping the table's order.
 */
#include "commands/node_menu_commands.h"

#include "operations/operation_table.h"

namespace pellisar {
namespace {

// The length is passed explicitly because a string_view need not end in a null.
QString menu_text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::vector<NodeMenuRow> rows_of(NodeMenu menu) {
    std::vector<NodeMenuRow> rows;
    for (const MenuEntry& entry : node_menu_entries(menu)) rows.push_back({menu_text_of(entry.label), menu_text_of(entry.key)});
    return rows;
}

}  // namespace

NodeMenuRows node_menu_rows_from_table() {
    return {rows_of(NodeMenu::Edit),
            {{QString::fromUtf8(PROCESS_MENU_TITLE), rows_of(NodeMenu::Process)},
             {QString::fromUtf8(EFFECTS_MENU_TITLE), rows_of(NodeMenu::Effects)}}};
}

}  // namespace pellisar
