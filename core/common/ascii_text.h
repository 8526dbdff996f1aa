#pragma once
// Comparisons of ASCII text, as chunk ids and INFO keys are compared.

#include <algorithm>
#include <cctype>
#include <string_view>

namespace pellisar {

// Whether `a` and `b` are the same letters, ignoring ASCII case.
inline bool same_ascii_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace pellisar
