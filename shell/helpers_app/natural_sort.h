#pragma once
// Sort keys under which names with numbers sort as people expect (Kick2 before Kick10).

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace pellisar {

// Alternating pieces of a name, always starting with a text piece (possibly empty):
// text pieces lower-cased (compared by code point), digit runs compared by value.
// A key that runs out first sorts first; equal keys (a01, a1) keep their order under
// a stable sort.
class NaturalSortKey {
public:
    std::strong_ordering operator<=>(const NaturalSortKey& other) const;
    bool operator==(const NaturalSortKey& other) const = default;

private:
    friend NaturalSortKey natural_sort_key(std::string_view text);
    // Even positions hold lower-cased text in UTF-32; odd positions hold digit runs
    // without leading zeros, so any length of number compares exactly.
    std::vector<std::u32string> _pieces;
};

// The key of a UTF-8 text. Cost: O(length).
NaturalSortKey natural_sort_key(std::string_view text);

// True when `a` sorts before `b` under their natural sort keys.
bool natural_less(std::string_view a, std::string_view b);

}  // namespace pellisar
