// Driver operations of EQ, filters, dynamics, saturation, normalize and fades.
#include "driver_common.h"

namespace pellisar::bench {

std::map<std::string, Operation> filter_operations() {
    return {};
}

}  // namespace pellisar::bench
