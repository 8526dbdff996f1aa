#include "main/load_bridge.h"

#include <QThreadPool>

#include "main/worker_error_text.h"

namespace pellisar {

LoadBridge::LoadJob::LoadJob(int node_id, Loader loader, std::shared_ptr<BridgeGate<LoadBridge>> gate)
    : _node_id(node_id), _loader(std::move(loader)), _gate(std::move(gate)) {
    setAutoDelete(true);
}

void LoadBridge::LoadJob::run() {
    WaveDocumentPtr document;
    QString error;
    try {
        document = _loader();
        if (!document) error = QStringLiteral("The loader returned no document.");
    } catch (...) {
        document.reset();
        error = current_exception_error_text("the document load");
    }
    _gate->with([&](LoadBridge& bridge) { emit bridge.reported(_node_id, document, error, QPrivateSignal()); });
}

LoadBridge::LoadBridge(QObject* parent) : QObject(parent), _gate(std::make_shared<BridgeGate<LoadBridge>>(this)) {
    qRegisterMetaType<WaveDocumentPtr>();
    // Queued: Qt copies the signal's arguments into the event when the worker emits it,
    // on the worker's thread and inside the gate. The slot takes references to the
    // event's copies and reads them only after the gate has ordered that emit.
    connect(
        this, &LoadBridge::reported, this,
        [this](int node_id, const WaveDocumentPtr& document, const QString& error) {
            _gate->order_after_emits();
            emit finished(node_id, document, error);
        },
        Qt::QueuedConnection);
}

LoadBridge::~LoadBridge() { _gate->close(); }

void LoadBridge::start(QThreadPool* pool, int node_id, Loader loader) {
    pool->start(new LoadJob(node_id, std::move(loader), _gate));
}

}  // namespace pellisar
