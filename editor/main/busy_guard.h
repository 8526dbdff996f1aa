#pragma once
// The editor's busy guard: refuses an editing command silently while a modal job runs,
// and with an INFO line while the node's document still has partially scanned stores;
// the file and project flows ask it whether a modal job holds them off. The editor owns
// one and delegates `_block_if_busy` to it. GUI thread only.

#include <QString>

#include <functional>
#include <memory>

#include "common/log_fn.h"

namespace pellisar {

class WaveDocument;

class BusyGuard {
public:
    using JobRunningFn = std::function<bool()>;
    // The node's loaded document, or null for an unknown or still-loading node.
    using DocumentFn = std::function<std::shared_ptr<const WaveDocument>(int node_id)>;

    BusyGuard(JobRunningFn job_running, DocumentFn document_of, LogFn log);

    // True when the caller must refuse; `what` is the command's title as the user knows it.
    bool block_if_busy(int node_id, const QString& what) const;
    // True, with the in-progress INFO line, while a modal job runs.
    bool refuse_while_job_runs() const;

private:
    JobRunningFn _job_running;
    DocumentFn _document_of;
    LogFn _log;
};

}  // namespace pellisar
