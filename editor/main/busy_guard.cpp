/*
 * Decides whether an action must wait for a running job or a document's scan, asking through
 * callbacks given at construction. An empty job or document callback counts as no job or no
 * document.
 */
#include "main/busy_guard.h"

#include "nodes/wave_document.h"

namespace pellisar {
namespace {

constexpr char IN_PROGRESS_LINE[] = "An operation is in progress — wait for it to finish.";

}  // namespace

BusyGuard::BusyGuard(JobRunningFn job_running, DocumentFn document_of, LogFn log)
    : _job_running(std::move(job_running)), _document_of(std::move(document_of)), _log(std::move(log)) {}

bool BusyGuard::block_if_busy(int node_id, const QString& what) const {
    // A running job blocks without a log line here; only the scan case below explains itself.
    // `refuse_while_job_runs` does log for a job.
    if (_job_running && _job_running()) return true;
    const std::shared_ptr<const WaveDocument> document = _document_of ? _document_of(node_id) : nullptr;
    if (!document || !document->is_scanning()) return false;
    log_if(_log,
           QStringLiteral("%1: still scanning this file \u2014 try again when the overview is ready.").arg(what).toStdString(),
           "INFO");
    return true;
}

bool BusyGuard::refuse_while_job_runs() const {
    if (!_job_running || !_job_running()) return false;
    log_if(_log, IN_PROGRESS_LINE, "INFO");
    return true;
}

}  // namespace pellisar
