#pragma once
// The editing commands' front doors: the edit row's keys, the shortcuts' and the node
// keys' commands, undo and redo, all handed to the command host; and the edit row's
// enabling, kept current by a listener on every loaded document.
//
// Signal: `dirty_changed` when a document became dirty or clean, before the edit row is
// refreshed. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <string_view>

#include "nodes/document_events.h"

namespace pellisar {

class AudioClipboard;
class CommandHost;
class MainToolbar;
class ModalJobRunner;
class NodeRegistry;
class ScanScheduler;
class WaveDocument;

class EditFrontDoors : public QObject {
    Q_OBJECT

public:
    EditFrontDoors(CommandHost& host, NodeRegistry& registry, ScanScheduler& scans, ModalJobRunner& jobs,
                   MainToolbar& toolbar, const AudioClipboard& clipboard, QObject* parent = nullptr);

    void _on_edit_action(const QString& key);
    void _on_edit_command(const QString& key);
    void _apply_edit(int node_id, const QString& key);
    void undo();
    void redo();

    // The edit row enabled for the active document, the busy state and the clipboard.
    void _refresh_edit_actions();
    // Attaches the listener that keeps the file bar and the edit row current, once per
    // document, for as long as it lives.
    void _listen_for_actions(WaveDocument& doc);

signals:
    void dirty_changed();

private:
    void _on_doc_event_for_actions(std::string_view event, const EventValues& values);

    CommandHost& _host;
    NodeRegistry& _registry;
    ScanScheduler& _scans;
    ModalJobRunner& _jobs;
    QPointer<MainToolbar> _toolbar;  // the editor's views go before its objects
    const AudioClipboard& _clipboard;
};

}  // namespace pellisar
