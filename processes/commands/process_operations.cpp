#include "commands/process_operations.h"

namespace pellisar {

void _prompt_find_loop(CommandHost& /*host*/, int /*node_id*/, int64_t /*a*/, int64_t /*b*/) {}
void _export_regions_dialog(CommandHost& /*host*/, int /*node_id*/) {}
void _prompt_combine(CommandHost& /*host*/, int /*node_id*/, int64_t /*frame*/, std::vector<Segment> /*segments*/,
                     int64_t /*sample_rate*/, int /*channels*/, const QString& /*origin*/) {}

}  // namespace pellisar
