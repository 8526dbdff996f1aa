#pragma once
// EQ type codes and the one computed entry the EQ command asks without the DSP code.

namespace pellisar {

inline constexpr int EQ_TYPE_3BAND = 0;
inline constexpr int EQ_TYPE_5BAND = 1;
inline constexpr int EQ_TYPE_8BAND = 2;
inline constexpr int EQ_TYPE_BRACKET = 3;

// Active bands of an EQ type code: 3, 5, or 8 for every other code.
constexpr int eq_active_bands_for(int eq_type) {
    switch (eq_type) {
        case EQ_TYPE_3BAND: return 3;
        case EQ_TYPE_5BAND: return 5;
        default: return 8;
    }
}

}  // namespace pellisar
