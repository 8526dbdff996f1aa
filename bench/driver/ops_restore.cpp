// Driver operations of noise reduction, convolution and transient detection.
#include "driver_common.h"

namespace pellisar::bench {

std::map<std::string, Operation> restore_operations() {
    return {};
}

}  // namespace pellisar::bench
