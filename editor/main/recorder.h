#pragma once
// The recorder: a take onto the end of the active document. The capture device is polled
// from a GUI-thread timer, the captured audio waits in a pending list and becomes a
// segment of the document about once a second, and the whole take becomes one "Record"
// step when it ends. Owned by the transport, whose engine captures and which stops
// playback when a take starts: it hands the recorder a TakeInput, so the recorder does
// not know the transport.
// Signal: `edit_row_changed` once a take is on the undo stack and the scratch cap was
// kept, since neither need send the document event the edit row listens for.
// GUI thread only.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "nodes/wave_document.h"

class QTimer;

namespace pellisar {

class AppContext;
class AudioEngine;
class BusyGuard;
class MainToolbar;
class NodeRegistry;
class ScratchCap;

// What a take needs of the transport that owns the recorder: the engine that captures,
// the stop of playback a take starts with, and the stored capture device and buffer size.
struct TakeInput {
    AudioEngine& engine;
    std::function<void()> stop_playback;
    std::function<QString()> device_name;
    std::function<int()> buffer_size;
};

class Recorder : public QObject {
    Q_OBJECT

public:
    Recorder(AppContext& context, NodeRegistry& registry, const ScratchCap& scratch_cap, TakeInput input,
             MainToolbar& toolbar,
             const BusyGuard& busy_guard, QObject* parent = nullptr);

    std::optional<int> recording_node_id() const { return _rec_node_id; }
    int64_t recording_frames() const { return _rec_frames; }
    int64_t recording_pending_frames() const { return _rec_pending_frames; }
    QTimer* record_timer() const { return _rec_timer; }

    void _on_record_toggled(bool checked);
    void _poll_recording();
    // Ends a running take as the Stop button does (the record button unchecked with its
    // signals blocked, then the take pushed as its own step). Every path that is about
    // to change, close or drop the recorded document calls this first; nothing without
    // a take.
    void _end_take_as_stop();

signals:
    void edit_row_changed();

private:
    bool _start_recording();
    // Makes the pending audio part of the document; false (pending kept) when it could
    // not be written. `final_flush`: the end of a take, which keeps the audio in memory
    // when the scratch store refuses it and leaves the view alone.
    bool _flush_recording(WaveDocument& doc, bool final_flush = false);
    // Ends the take and pushes its "Record" step; the record button is unchecked quietly.
    void _stop_recording();
    void _add_to_take(const WaveDocument& doc, Block block);
    Block _joined_pending(int64_t channels) const;
    void _forget_take();

    AppContext& _context;
    NodeRegistry& _registry;
    const ScratchCap& _scratch_cap;
    TakeInput _input;
    MainToolbar& _toolbar;
    const BusyGuard& _busy_guard;
    QTimer* _rec_timer = nullptr;
    std::optional<int> _rec_node_id;
    SegmentListPtr _rec_before;         // the content when the take started
    std::vector<Segment> _rec_blocks;   // the audio flushed so far, in order
    std::vector<Block> _rec_pending;    // captured blocks in the document's channel count
    int64_t _rec_pending_frames = 0;
    int64_t _rec_frames = 0;
};

}  // namespace pellisar
