/*
 * Keeps the one shared set of rows in a function-local static, constructed empty on first use.
 */
#include "canvas/node_menu_rows.h"

namespace pellisar {
namespace {

NodeMenuRows& handed_in() {
    static NodeMenuRows rows;
    return rows;
}

}  // namespace

void set_node_menu_rows(NodeMenuRows rows) { handed_in() = std::move(rows); }

const NodeMenuRows& node_menu_rows() { return handed_in(); }

}  // namespace pellisar
