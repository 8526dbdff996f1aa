#pragma once
// Outside JSON at and past the reader's depth bound (JSON_MAX_DEPTH), for the suites of
// every reader of such files: the values a test puts where a file holds one.

#include <string>

#include "app_constants/services_constants.h"

// `levels` arrays nested in one another, the innermost holding `inner`: "[[[inner]]]".
inline std::string nested_json_arrays(int levels, const std::string& inner = "") {
    std::string text(static_cast<size_t>(levels), '[');
    text += inner;
    text.append(static_cast<size_t>(levels), ']');
    return text;
}

// What a test puts at a place `outer` arrays and objects deep in a file: arrays nested
// so that the file reaches the bound exactly, or one level past it, or 300,000 levels
// (far past it, yet only 600 KB: a recursion once per level exhausts the stack), or a
// number beyond the range of a double.
enum class DeepValue { at_the_bound, one_past_the_bound, three_hundred_thousand, number_1e999 };

inline std::string deep_value(DeepValue kind, int outer) {
    switch (kind) {
        case DeepValue::at_the_bound:
            return nested_json_arrays(pellisar::JSON_MAX_DEPTH - outer);
        case DeepValue::one_past_the_bound:
            return nested_json_arrays(pellisar::JSON_MAX_DEPTH - outer + 1);
        case DeepValue::three_hundred_thousand:
            return nested_json_arrays(300000);
        case DeepValue::number_1e999:
            return "1e999";
    }
    return {};
}

inline const char* deep_value_name(DeepValue kind) {
    switch (kind) {
        case DeepValue::at_the_bound:
            return "AtTheBound";
        case DeepValue::one_past_the_bound:
            return "OnePastTheBound";
        case DeepValue::three_hundred_thousand:
            return "ThreeHundredThousandDeep";
        case DeepValue::number_1e999:
            return "Number1e999";
    }
    return "";
}

inline constexpr DeepValue ALL_DEEP_VALUES[] = {DeepValue::at_the_bound, DeepValue::one_past_the_bound,
                                                DeepValue::three_hundred_thousand, DeepValue::number_1e999};

// A place in a file where a test puts a deep value: the file's text before and after it,
// and how many arrays and objects stand around it there.
struct DeepValuePlace {
    const char* name;
    std::string before;
    std::string after;
    int outer;
};

// The file's text with `kind` at `place`.
inline std::string with_deep_value(const DeepValuePlace& place, DeepValue kind) {
    return place.before + deep_value(kind, place.outer) + place.after;
}

// What every reader says of a file nested past the bound, after the file's name.
inline std::string too_deep_reason() {
    return "holds a value nested deeper than " + std::to_string(pellisar::JSON_MAX_DEPTH) + " levels";
}

// What every reader says of a file holding 1e999, after the file's name.
inline constexpr char NUMBER_1E999_REASON[] = "holds a number too large";
