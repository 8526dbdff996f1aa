/*
 * Holds one process-wide atomic flag that starts false and is never reset.
 */
#include "app/abandoned_work.h"

#include <atomic>

namespace pellisar {
namespace {

std::atomic<bool> abandoned{false};

}  // namespace

void note_abandoned_work() { abandoned.store(true); }

bool work_was_abandoned() { return abandoned.load(); }

}  // namespace pellisar
