// Driver operations of rate and depth conversion and of pitch and modulation.
#include "driver_common.h"

namespace pellisar::bench {

std::map<std::string, Operation> conversion_operations() {
    return {};
}

}  // namespace pellisar::bench
