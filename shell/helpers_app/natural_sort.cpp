/*
 * Cuts a name into text and digit pieces, then orders two names by the first pair of pieces that
 * differs. A piece's position alone tells its kind, so building and comparing must keep the same
 * strict alternation. natural_less builds both keys on each call.
 */
#include "helpers_app/natural_sort.h"

#include <QString>

namespace pellisar {
namespace {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::u32string lower_utf32(const std::u32string& text) {
    // Qt lower-cases by the Unicode tables, as a person reading the names expects.
    const QString lowered = QString::fromStdU32String(text).toLower();
    return lowered.toStdU32String();
}

std::u32string without_leading_zeros(const std::u32string& digits) {
    const size_t first = digits.find_first_not_of(U'0');
    // A run of zeros becomes empty, which is shorter than any other number, so 0 sorts before 1.
    return first == std::u32string::npos ? std::u32string() : digits.substr(first);
}

std::strong_ordering compare_numbers(const std::u32string& a, const std::u32string& b) {
    // Without leading zeros the longer run is the larger number: 10 beats 9 by length alone, and
    // no conversion can overflow.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

}  // namespace

NaturalSortKey natural_sort_key(std::string_view text) {
    const std::u32string chars =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU32String();
    NaturalSortKey key;
    std::u32string piece;
    bool in_digits = false;
    for (char32_t c : chars) {
        // A name such as 808 flips at its first character and pushes an empty text piece, which
        // keeps its digits at position 1.
        if (is_ascii_digit(c) != in_digits) {
            key._pieces.push_back(in_digits ? without_leading_zeros(piece) : lower_utf32(piece));
            piece.clear();
            in_digits = !in_digits;
        }
        piece.push_back(c);
    }
    key._pieces.push_back(in_digits ? without_leading_zeros(piece) : lower_utf32(piece));
    return key;
}

std::strong_ordering NaturalSortKey::operator<=>(const NaturalSortKey& other) const {
    const size_t common = std::min(_pieces.size(), other._pieces.size());
    for (size_t i = 0; i < common; ++i) {
        const bool number = i % 2 == 1;
        const auto order = number ? compare_numbers(_pieces[i], other._pieces[i])
                                  : _pieces[i].compare(other._pieces[i]) <=> 0;
        if (order != 0) return order;
    }
    return _pieces.size() <=> other._pieces.size();
}

bool natural_less(std::string_view a, std::string_view b) {
    return natural_sort_key(a) < natural_sort_key(b);
}

}  // namespace pellisar
