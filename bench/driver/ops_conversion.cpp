// Driver operations of conversion, pitch and modulation, noise reduction, convolution and transient detection.
#include "driver_common.h"

namespace pellisar::bench {

std::map<std::string, Operation> conversion_operations() {
    return {};
}

}  // namespace pellisar::bench
