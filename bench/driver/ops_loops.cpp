// Driver operations of the loop finder.
#include "driver_common.h"

namespace pellisar::bench {

std::map<std::string, Operation> loop_operations() {
    return {};
}

}  // namespace pellisar::bench
