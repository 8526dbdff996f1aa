#pragma once
// Document loads on the shared pool: `LoadJob` runs a loader on a pool thread and
// reports through the editor's one `LoadBridge`, whose `finished` reaches the GUI
// thread as a queued signal. A report after the bridge is gone is dropped.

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
    void finished(int node_id, pellisar::WaveDocumentPtr document, QString error);

private:
    std::shared_ptr<BridgeGate<LoadBridge>> _gate;
};

}  // namespace pellisar
