#include "commands/process_operations.h"

namespace pellisar {

void _apply_kill_hiss(CommandHost& /*host*/, int /*node_id*/, int64_t /*a*/, int64_t /*b*/) {}
void _apply_symmetrize(CommandHost& /*host*/, int /*node_id*/, int64_t /*a*/, int64_t /*b*/) {}
void _convolution_dialog(CommandHost& /*host*/, int /*node_id*/) {}

}  // namespace pellisar
