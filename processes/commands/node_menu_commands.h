#pragma once
// The node menu's command rows as the operation table places them: the edit block, then
// the "Process" and "Effects" submenus, each row labelled as its operation's title says.
// The editor hands them to the views once, when it builds the canvas. GUI thread only.

#include "canvas/node_menu_rows.h"

namespace pellisar {

NodeMenuRows node_menu_rows_from_table();

}  // namespace pellisar
