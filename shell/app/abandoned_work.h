#pragma once
// Work that the hosted tool let go at its unload rather than wait for past its bound (a
// job that ignored its cancellation, a load held up in a read). Its thread may still
// run when the application leaves its event loop; the application then ends its process
// at once, after its final cleanup, instead of running the global teardown, whose waits
// have no bound and whose statics such a thread could still reach. Any thread.

namespace pellisar {

void note_abandoned_work();
bool work_was_abandoned();

}  // namespace pellisar
