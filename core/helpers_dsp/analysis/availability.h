#pragma once
// Whether the loop finder's analysis facilities (MFCC extraction, the Euclidean distance
// matrix and two-dimensional convolution) are available, and why not. They are built
// into the model, so they always are.

#include <string_view>

namespace pellisar {

inline constexpr bool HAS_MIR = true;
inline constexpr std::string_view MIR_IMPORT_ERROR = "";

}  // namespace pellisar
