#pragma once
// Document loads on the shared pool: `LoadJob` runs a loader on a pool thread and
// reports through the editor's one `LoadBridge`, which hands the report on as `finished`
// on the GUI thread once its gate orders the document the worker made before what the
// GUI thread reads of it. A report after the bridge is gone is dropped.

#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <functional>
#include <memory>

#include "main/bridge_gate.h"
#include "nodes/wave_document.h"

Q_DECLARE_METATYPE(pellisar::WaveDocumentPtr)

class QThreadPool;

namespace pellisar {

class LoadBridge : public QObject {
    Q_OBJECT

public:
    // Builds and returns a new document from inputs it holds by value; may raise.
    using Loader = std::function<WaveDocumentPtr()>;

    class LoadJob : public QRunnable {
    public:
        LoadJob(int node_id, Loader loader, std::shared_ptr<BridgeGate<LoadBridge>> gate);
        // Calls the loader; emits (node, document, "") or (node, null, message + trace).
        void run() override;

    private:
        int _node_id;
        Loader _loader;
        std::shared_ptr<BridgeGate<LoadBridge>> _gate;
    };

    explicit LoadBridge(QObject* parent = nullptr);
    ~LoadBridge() override;

    // Starts a `LoadJob` on `pool` (which deletes it after its run).
    void start(QThreadPool* pool, int node_id, Loader loader);
    const std::shared_ptr<BridgeGate<LoadBridge>>& gate() const { return _gate; }

signals:
    // Emitted on the GUI thread.
    void finished(int node_id, pellisar::WaveDocumentPtr document, QString error);
    // A job's report, queued from its pool thread to the bridge.
    void reported(int node_id, pellisar::WaveDocumentPtr document, QString error, QPrivateSignal);

private:
    std::shared_ptr<BridgeGate<LoadBridge>> _gate;
};

}  // namespace pellisar
