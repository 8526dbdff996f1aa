/*
 * Appends rows to the report tree, counting those added through the budget.
 */
#include "riff_reader/report/riff_node.h"

#include <utility>

namespace pellisar::riff {

Node& Node::add(std::string child_label, std::string child_value, NodeKind child_kind) {
    children.push_back(Node{std::move(child_label), std::move(child_value), {}, child_kind});
    return children.back();
}

Node& RowBudget::add(Node& parent, std::string label, std::string value, NodeKind kind) {
    // Thrown before the tree changes: a budget of 2 admits two rows and refuses the third.
    if (_left <= 0) throw RowCapReached{};
    --_left;
    return parent.add(std::move(label), std::move(value), kind);
}

}  // namespace pellisar::riff
