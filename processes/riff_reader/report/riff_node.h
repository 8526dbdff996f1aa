#pragma once
// One row of the RIFF chunk report and the budget that bounds a whole report.

#include <cstdint>
#include <string>
#include <vector>

namespace pellisar::riff {

// Only warn and error change how a row is shown; chunk marks the root and the chunk rows.
enum class NodeKind { info, chunk, warn, error };

struct Node {
    std::string label;
    std::string value;
    std::vector<Node> children;
    NodeKind kind = NodeKind::info;

    // Appends a child and returns it (valid until this node's next `add`).
    Node& add(std::string child_label, std::string child_value = {}, NodeKind child_kind = NodeKind::info);
};

// Raised by RowBudget::add when the report is full; the walk catches it and ends the
// report with one "⚠ Truncated" row. Not a std::exception, so no decoder's own
// failure handling swallows it.
struct RowCapReached {};

// The rows a report may still add, shared by the walk and every decoder.
class RowBudget {
public:
    explicit RowBudget(int64_t rows) : _left(rows) {}
    // `parent.add(...)`, counted; raises RowCapReached instead when no row is left.
    Node& add(Node& parent, std::string label, std::string value = {}, NodeKind kind = NodeKind::info);

private:
    int64_t _left;
};

}  // namespace pellisar::riff
