// The transport: play, stop, rewind and loop from the toolbar and the Space key, the
// master volume, the output and input device and buffer choices, the playback tick that
// moves the playhead, the readout and the meter while something plays, and the stop
// every edit asks for before it changes the playing document.
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

#include "app/app_context.h"
#include "app_constants/prompt_menu_constants.h"
#include "app_constants/services_constants.h"
#include "audio_engine/audio_engine.h"
#include "main/pellisar_tool.h"
#include "meter/level_meter.h"
#include "nodes_ui/wave_node_item.h"
#include "toolbar/main_toolbar.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// An empty name stands for the default device, so the log shows that label in place of a blank.
QString device_label(const QString& name) {
    return name.isEmpty() ? QString::fromUtf8(AUDIO_DEVICE_DEFAULT_LABEL) : name;
}

// An empty name is stored as null, which stored_name below reads back as empty, so the default
// choice survives the round trip through the settings.
Json optional_name(const QString& name) { return name.isEmpty() ? Json(nullptr) : Json(name.toStdString()); }

// A setting that is missing, null or of another type gives an empty name and no error, so a
// damaged settings entry falls back to the default device.
QString stored_name(const AppContext& context, const char* key) {
    const Json stored = context.get_setting(key, nullptr);
    return stored.is_string() ? QString::fromStdString(stored.get<std::string>()) : QString();
}

}  // namespace

// The value is read as 64 bits and range-checked before it is narrowed, so a huge number can't
// wrap into the valid range. A size outside the limits gives the default, not the nearest limit.
int PellisarTool::_stored_buffer_size() const {
    const Json stored = _context.get_setting("audio_buffer_size", AUDIO_BUFFER_DEFAULT);
    if (!stored.is_number_integer()) return AUDIO_BUFFER_DEFAULT;
    const int64_t size = stored.get<int64_t>();
    return size >= AUDIO_BUFFER_MIN && size <= AUDIO_BUFFER_MAX ? static_cast<int>(size) : AUDIO_BUFFER_DEFAULT;
}

QString PellisarTool::_stored_input_name() const { return stored_name(_context, "audio_input_name"); }

void PellisarTool::_transport_play_toggled(bool checked) {
    if (checked) {
        _transport_play();
    } else {
        _transport_stop();
    }
}

// The shortcut doesn't pass through the button, so the button's enabled state is checked here. The
// button's check mark follows later, when play or stop calls set_play_state.
void PellisarTool::_toggle_transport_from_shortcut() {
    if (!_toolbar->play_btn->isEnabled()) return;
    _transport_play_toggled(!_toolbar->play_btn->isChecked());
}

// Each way out that starts nothing sets the play state back to false, because a click has already
// checked the button by then.
void PellisarTool::_transport_play() {
    const WaveDocumentPtr doc = active_document();
    if (!doc || doc->frames() == 0) {
        _toolbar->set_play_state(false);
        _context.log(std::string("Play: open an audio file and click it first."));
        return;
    }
    // The output is opened on the first Play, at the active document's rate. _open_engine logs its
    // own failure, so nothing is added here.
    if (!_engine->is_open() && !_open_engine()) {
        _toolbar->set_play_state(false);
        return;
    }
    const int64_t frames = doc->frames();
    const FrameRange sel = doc->selection();
    const bool loop = _toolbar->loop_btn->isChecked();
    // A cursor at or past the end would leave nothing to play: with 1000 frames, cursor 1000
    // starts at 0, while cursor 999 still plays the last frame.
    const int64_t cursor = doc->cursor() >= frames ? 0 : doc->cursor();
    // A non-empty selection limits playback to its range and starts at its first frame, whatever
    // the cursor says. Without one the whole document is the range and the cursor only sets the
    // starting point.
    PlaybackSource source = sel.end > sel.start ? source_from_document(doc, sel.start, sel.end, loop, sel.start)
                                                : source_from_document(doc, 0, frames, loop, cursor);
    // The previous playback (of any document) ends inside play; its playhead goes first.
    if (_playing_node_id) _clear_playhead();
    if (!_engine->play(std::move(source))) {
        _toolbar->set_play_state(false);
        const QString error = _engine->last_error().isEmpty() ? QStringLiteral("empty range") : _engine->last_error();
        _context.log(QStringLiteral("Play failed: ") + error, QString::fromLatin1(LOG_LEVEL_ERROR));
        return;
    }
    // Set only after play succeeded. After a failure it stays empty, so a tick timer still running
    // from the previous playback stops itself at its next tick.
    _playing_node_id = _active_node_id;
    _toolbar->set_play_state(true);
    _set_ticking(true);
}

// While a take is recorded, Stop ends the take and leaves the playback path alone.
void PellisarTool::_on_stop_clicked() {
    if (_rec_node_id) {
        _end_take_as_stop();
        return;
    }
    _transport_stop();
}

// Works when nothing plays too. The readout isn't touched, so it keeps the last position shown;
// rewind and the natural end of playback set it themselves.
void PellisarTool::_transport_stop() {
    _engine->stop();
    _toolbar->set_play_state(false);
    _clear_playhead();
    _set_ticking(false);
}

void PellisarTool::_transport_rewind() {
    _transport_stop();
    if (const WaveDocumentPtr doc = active_document()) {
        doc->set_cursor(0);
        // Without a selected range the empty selection is moved to frame 0 as well, keeping the
        // channel mask. A real selection stays, and the next Play starts at its beginning.
        if (!doc->has_selection()) doc->set_selection(0, 0, doc->channel_mask());
        _transport_sr = doc->sample_rate();
    }
    _transport_frames = 0;
    _refresh_time_display();
}

void PellisarTool::_transport_loop_toggled(bool checked) { _engine->set_loop(checked); }

// Documents are compared by address, so playback or recording of another document goes on
// undisturbed. The recording is checked first and on its own, since a take and a playback are
// tracked by separate node ids.
void PellisarTool::_stop_if_playing_doc(const WaveDocument& doc) {
    if (_rec_node_id) {
        const auto recorded = _nodes.find(*_rec_node_id);
        if (recorded != _nodes.end() && recorded->second.doc.get() == &doc) _end_take_as_stop();
    }
    if (!_playing_node_id || !_engine->is_playing()) return;
    const auto playing = _nodes.find(*_playing_node_id);
    if (playing == _nodes.end() || playing->second.doc.get() != &doc) return;
    _transport_stop();
    _context.log(std::string("Playback stopped for the edit."));
}

bool PellisarTool::_open_engine() {
    const QString device = stored_name(_context, "audio_device_name");
    const int buffer = _stored_buffer_size();
    // With no active document the fallback rate is used, for instance when a device is chosen
    // while nothing is open.
    const int rate = static_cast<int>(_engine_rate_for(active_document().get()));
    if (!_engine->open(device, rate, buffer)) {
        _context.log(QStringLiteral("Audio output failed to open: ") + _engine->last_error(),
                     QString::fromLatin1(LOG_LEVEL_ERROR));
        return false;
    }
    _context.log(QStringLiteral("Audio output: %1, %2 Hz, %3 frames")
                     .arg(device_label(device))
                     .arg(_engine->spec_rate())
                     .arg(_engine->buffer_frames()));
    return true;
}

int64_t PellisarTool::_engine_rate_for(const WaveDocument* doc) const {
    return doc ? doc->sample_rate() : SAMPLE_RATE_FALLBACK;
}

void PellisarTool::_on_audio_device_selected(const QString& name) {
    // Stored before the reopening below, because _open_engine takes the device from the settings
    // and not from an argument. If the output is closed, storing is enough: the next Play opens it
    // with the new choice.
    _context.set_setting("audio_device_name", optional_name(name));
    _context.log(QStringLiteral("Output device: ") + device_label(name));
    if (!_engine->is_open()) return;
    _transport_stop();
    _open_engine();
}

void PellisarTool::_on_buffer_size_selected(int size) {
    _context.set_setting("audio_buffer_size", size);
    _context.log(QStringLiteral("Buffer size: %1 frames").arg(size));
    if (!_engine->is_open()) return;
    _transport_stop();
    _open_engine();
}

void PellisarTool::_on_audio_input_selected(const QString& name) {
    _context.set_setting("audio_input_name", optional_name(name));
    _context.log(QStringLiteral("Input device: ") + device_label(name));
    if (_rec_node_id) _context.log(std::string("The current recording keeps the previous input."));
}

void PellisarTool::_on_master_vol_changed(double percent) {
    // The setting holds whole percents while the gain keeps the fraction: 79.6 is stored as 80 but
    // played at 0.796.
    _context.set_setting("master_volume", static_cast<int64_t>(std::nearbyint(percent)));
    _engine->set_master_gain(percent / 100.0);
}

// Polls the engine while the timer runs. This is where a playback that reached its end is noticed,
// as opposed to one ended by Stop.
void PellisarTool::_ui_tick() {
    if (_shutting_down) return;
    if (!_engine->is_open() || !_playing_node_id) {
        _set_ticking(false);
        return;
    }
    const Levels levels = _engine->take_levels();
    _toolbar->meter->set_levels(levels.peaks, levels.rms);
    const auto found = _nodes.find(*_playing_node_id);
    if (found == _nodes.end() || !found->second.doc) {
        // The node vanished during playback. Clearing the playing id makes the next tick take the
        // early exit above, which stops the timer.
        _clear_playhead();
        return;
    }
    if (!_engine->is_playing()) {
        _on_playback_finished();
        return;
    }
    const int64_t position = _engine->position_frames();
    found->second.item->waveform()->set_playhead(position);
    _transport_frames = position;
    _transport_sr = found->second.doc->sample_rate();
    _refresh_time_display();
}

void PellisarTool::_set_ticking(bool on) {
    if (!on) {
        // Starting a running QTimer begins its interval anew, so an active timer is left alone.
        _ui_timer->stop();
    } else if (!_ui_timer->isActive()) {
        _ui_timer->start();
    }
}

// The playing id is needed to find the waveform that shows the playhead, so it is reset only after
// the lookup. The levels and the meter are cleared even when the node is already gone.
void PellisarTool::_clear_playhead() {
    if (_playing_node_id) {
        const auto found = _nodes.find(*_playing_node_id);
        if (found != _nodes.end() && found->second.item) found->second.item->waveform()->set_playhead(std::nullopt);
    }
    _playing_node_id.reset();
    _engine->reset_levels();
    _toolbar->meter->reset();
}

void PellisarTool::_on_playback_finished() {
    _engine->stop();
    _toolbar->set_play_state(false);
    _clear_playhead();
    _set_ticking(false);
    // The readout returns to the active document's cursor, which may belong to another document
    // than the one that just finished.
    if (const WaveDocumentPtr doc = active_document()) {
        _transport_frames = doc->cursor();
        _transport_sr = doc->sample_rate();
    }
    _refresh_time_display();
}

// Opening the output once at start-up (paused, then closed again) is the only way to
// know that it opens at all; without it a machine with no usable device would say
// nothing until the first Play.
void PellisarTool::_report_audio_output() {
    if (!_engine->is_available()) return;
    const QString device = stored_name(_context, "audio_device_name");
    if (_engine->open(device, static_cast<int>(SAMPLE_RATE_FALLBACK), _stored_buffer_size())) {
        // Closed again so that the first Play finds no open output and opens it at its document's
        // rate instead of the fallback rate used here.
        _engine->close();
        return;
    }
    _context.log(QStringLiteral("No audio output opens (%1): %2. Play will try again and report why it fails.")
                     .arg(device_label(device), _engine->last_error()),
                 QString::fromLatin1(LOG_LEVEL_ERROR));
}

}  // namespace pellisar
