#pragma once
// The NKS vocabulary the tag card offers: the characters, and the types with their
// sub-types, each list in code-point order of the names.

#include <string_view>
#include <vector>

namespace pellisar {

struct NksType {
    std::string_view name;
    std::vector<std::string_view> sub_types;
};

struct NksTaxonomy {
    std::vector<std::string_view> characters;  // 46 names
    std::vector<NksType> types;                // 18 types, 180 sub-types in all
};

extern const NksTaxonomy NKS_TAXONOMY;

}  // namespace pellisar
