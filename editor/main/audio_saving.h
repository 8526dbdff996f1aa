#pragma once
// Saving the nodes' documents: the streamed write in the "Saving" modal job, Save, Save
// As with its dialog, and saving every unsaved document in open order. It owns no state
// of its own: the documents and records are the registry's, the recent audio list the
// session's, last_save_dir the settings'.
//
// Signal: `file_bar_changed` once a save has given a node its new name and clean state.
// GUI thread only.

#include <QObject>
#include <QString>

#include "nodes/wave_document.h"

class QWidget;

namespace pellisar {

class AppContext;
class BusyGuard;
class CommandHost;
class ModalJobRunner;
class NodeRegistry;
class ProjectSession;

class AudioSaving : public QObject {
    Q_OBJECT

public:
    // `host` is the widget whose window parents the Save As dialog.
    AudioSaving(AppContext& context, QWidget& host, NodeRegistry& registry, ProjectSession& session,
                ModalJobRunner& jobs, const BusyGuard& busy, const CommandHost& commands, QObject* parent = nullptr);

    bool _save_node(int node_id);
    bool _save_node_as(int node_id);
    // Saves the node's document to `path`; on success the document, the record, the
    // header and the file bar take the new path and the clean state, and the folder
    // and the file enter last_save_dir and the recent audio list.
    bool _save_node_to(int node_id, const QString& path);
    // Every loaded document that is dirty or untitled, saved in open order; false at the
    // first that fails or whose dialog is cancelled.
    bool _save_all_unsaved_documents();

signals:
    void file_bar_changed();

private:
    // Streams `doc` into `path` through the core's writer in the "Saving" modal job
    // (message: the file name and an ellipsis); false when the write failed, was
    // cancelled or another job runs (the runner logged the first two), or was refused
    // before it started because a file it reads holds other bytes than when it was
    // opened (refuse_changed_files logged it).
    bool _write_document(const WaveDocumentPtr& doc, const QString& path, bool dither);
    // last_save_dir = the folder of `path` (nothing for a bare file name).
    void _add_recent_audio_dir(const QString& path);

    AppContext& _context;
    QWidget& _host;
    NodeRegistry& _registry;
    ProjectSession& _session;
    ModalJobRunner& _jobs;
    const BusyGuard& _busy;
    const CommandHost& _commands;
};

}  // namespace pellisar
