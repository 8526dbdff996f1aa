#pragma once
// The transport: the audio engine it owns, the node that plays, play, stop, rewind and
// loop from the toolbar and the Space key, the master volume, the output and input device
// and buffer choices, and the playback tick that moves the playhead, the readout and the
// meter while something plays. It owns the recorder (a take onto the active document),
// since Stop, a device change and the stop before an edit each end a take too.
//
// The time readout's position lives here: a frame and the sample rate of the document it
// belongs to; `readout_changed` asks the editor to show it again.
// GUI thread only.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QTimer;

namespace pellisar {

class AppContext;
class AudioEngine;
class BusyGuard;
class MainToolbar;
class NodeRegistry;
class Recorder;
class ScratchCap;
class WaveDocument;

class Transport : public QObject {
    Q_OBJECT

public:
    // `scratch_cap`: what the recorder keeps a take's scratch under.
    Transport(AppContext& context, NodeRegistry& registry, const ScratchCap& scratch_cap, MainToolbar& toolbar,
              const BusyGuard& busy_guard, QObject* parent = nullptr);
    ~Transport() override;

    AudioEngine& engine() const { return *_engine; }
    Recorder& recorder() const { return *_recorder; }
    std::optional<int> playing_node_id() const { return _playing_node_id; }
    QTimer* ui_tick_timer() const { return _ui_timer; }

    int64_t transport_frames() const { return _transport_frames; }
    int64_t transport_sr() const { return _transport_sr; }
    // Moves the readout to `frames` of a document at `sample_rate`, or to `frames` at
    // the rate it has.
    void set_readout(int64_t frames, int64_t sample_rate);
    void set_readout_frames(int64_t frames);

    void _transport_play_toggled(bool checked);
    void _toggle_transport_from_shortcut();
    void _on_stop_clicked();
    void _transport_stop();
    void _transport_rewind();
    void _transport_loop_toggled(bool checked);
    // Before `doc` changes: ends a take recording onto it and stops playback of it.
    void _stop_if_playing_doc(const WaveDocument& doc);
    void _on_audio_device_selected(const QString& name);
    void _on_buffer_size_selected(int size);
    void _on_audio_input_selected(const QString& name);
    void _on_master_vol_changed(double percent);
    void _ui_tick();
    // Start-up: with the audio library present, says once why no output opens.
    void _report_audio_output();
    // Unloading: no tick or poll runs again, the engine is shut.
    void shutdown();

    // The stored device buffer (the default when unset or out of bounds) and capture device.
    int stored_buffer_size() const;
    QString stored_input_name() const;

signals:
    void readout_changed();

private:
    void _transport_play();
    bool _open_engine();
    int64_t _engine_rate_for(const WaveDocument* doc) const;
    void _set_ticking(bool on);
    void _clear_playhead();
    void _on_playback_finished();

    AppContext& _context;
    NodeRegistry& _registry;
    MainToolbar& _toolbar;
    std::unique_ptr<AudioEngine> _engine;
    Recorder* _recorder = nullptr;
    std::optional<int> _playing_node_id;
    QTimer* _ui_timer = nullptr;
    bool _shutting_down = false;
    int64_t _transport_frames = 0;
    int64_t _transport_sr = 0;
};

}  // namespace pellisar
