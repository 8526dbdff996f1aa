#pragma once
// The command rows of the node menu: its edit block at the top and its submenus of
// processes, each row a label and the command key its host's node_edit_requested names.
// The views keep no list of commands of their own: whoever builds the editor hands the
// rows in once, before the first menu opens, and every node menu built after that shows
// them. GUI thread only.

#include <QString>

#include <vector>

namespace pellisar {

// A row of a command table: the label as shown and its command key; a separator when
// the key is empty.
struct NodeMenuRow {
    QString label;
    QString key;
};

// A submenu of commands under its title.
struct NodeMenuTable {
    QString title;
    std::vector<NodeMenuRow> rows;
};

struct NodeMenuRows {
    std::vector<NodeMenuRow> edit;          // the block at the top of the node menu
    std::vector<NodeMenuTable> submenus;    // after it, in order
};

// The rows every node menu shows from now on.
void set_node_menu_rows(NodeMenuRows rows);
// The rows handed in last; empty until then.
const NodeMenuRows& node_menu_rows();

}  // namespace pellisar
