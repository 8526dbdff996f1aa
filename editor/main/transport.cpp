// The transport: play, stop, rewind and loop from the toolbar and the Space key, the
// master volume, the output and input device and buffer choices, the playback tick that
// moves the playhead, the readout and the meter while something plays, and the stop
// every edit asks for before it changes the playing document.
#include "main/transport.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

#include "app/app_context.h"
#include "app_constants/prompt_menu_constants.h"
#include "app_constants/services_constants.h"
#include "audio_engine/audio_engine.h"
#include "main/editor_constants.h"
#include "main/node_registry.h"
#include "main/recorder.h"
#include "meter/level_meter.h"
#include "nodes_ui/wave_node_item.h"
#include "settings/settings_constants.h"
#include "settings/settings_keys.h"
#include "toolbar/main_toolbar.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

QString device_label(const QString& name) {
    return name.isEmpty() ? QString::fromUtf8(AUDIO_DEVICE_DEFAULT_LABEL) : name;
}

// An empty name, the default device, is stored as null, which `stored_name` reads back as empty.
Json optional_name(const QString& name) { return name.isEmpty() ? Json(nullptr) : Json(name.toStdString()); }

// Anything but a string, null and a missing key included, gives the empty name instead of the
// exception `get` would throw.
QString stored_name(const AppContext& context, const char* key) {
    const Json stored = context.get_setting(key, nullptr);
    return stored.is_string() ? QString::fromStdString(stored.get<std::string>()) : QString();
}

}  // namespace

Transport::Transport(AppContext& context, NodeRegistry& registry, const ScratchCap& scratch_cap,
                     MainToolbar& toolbar, const BusyGuard& busy_guard, QObject* parent)
    : QObject(parent),
      _context(context),
      _registry(registry),
      _toolbar(toolbar),
      _engine(std::make_unique<AudioEngine>()),
      _transport_sr(SAMPLE_RATE_FALLBACK) {
    // Needs `_engine` already built. The stored input and buffer size are passed as calls, not
    // values, so a later choice is what the recorder reads next.
    TakeInput input{*_engine, [this] { _transport_stop(); }, [this] { return stored_input_name(); },
                    [this] { return stored_buffer_size(); }};
    _recorder = new Recorder(context, registry, scratch_cap, std::move(input), toolbar, busy_guard, this);
    _ui_timer = new QTimer(this);
    _ui_timer->setInterval(UI_TICK_INTERVAL_MS);
    connect(_ui_timer, &QTimer::timeout, this, &Transport::_ui_tick);
}

// Defined here, where `AudioEngine` is a complete type: the header only forward-declares it, and
// the unique_ptr has to delete it.
Transport::~Transport() = default;

void Transport::set_readout(int64_t frames, int64_t sample_rate) {
    _transport_frames = frames;
    _transport_sr = sample_rate;
    emit readout_changed();
}

void Transport::set_readout_frames(int64_t frames) {
    _transport_frames = frames;
    emit readout_changed();
}

void Transport::shutdown() {
    // Set before the timers stop, so a tick that is still called returns at once.
    _shutting_down = true;
    _ui_timer->stop();
    _recorder->record_timer()->stop();
    try {
        _engine->shutdown();
    } catch (const std::exception& exc) {
        _context.log(std::string("Audio shutdown error: ") + exc.what(), LOG_LEVEL_WARN);
    }
}

int Transport::stored_buffer_size() const {
    const Json stored = _context.get_setting(SETTING_AUDIO_BUFFER_SIZE, AUDIO_BUFFER_DEFAULT);
    if (!stored.is_number_integer()) return AUDIO_BUFFER_DEFAULT;
    const int64_t size = stored.get<int64_t>();
    // The bounds are checked on the 64-bit value: a stored 4294967808 falls back to the default,
    // where casting first would have made it 512.
    return size >= AUDIO_BUFFER_MIN && size <= AUDIO_BUFFER_MAX ? static_cast<int>(size) : AUDIO_BUFFER_DEFAULT;
}

QString Transport::stored_input_name() const { return stored_name(_context, SETTING_AUDIO_INPUT_NAME); }

void Transport::_transport_play_toggled(bool checked) {
    if (checked) {
        _transport_play();
    } else {
        _transport_stop();
    }
}

void Transport::_toggle_transport_from_shortcut() {
    if (!_toolbar.play_btn->isEnabled()) return;
    // The shortcut bypasses the button, so the wanted state is the opposite of what the button
    // shows; `set_play_state` brings the button in line afterwards.
    _transport_play_toggled(!_toolbar.play_btn->isChecked());
}

// Each early return sets the play state back to off, because a click has already checked the
// button.
void Transport::_transport_play() {
    const WaveDocumentPtr doc = _registry.active_document();
    if (!doc || doc->frames() == 0) {
        _toolbar.set_play_state(false);
        _context.log(std::string("Play: open an audio file and click it first."));
        return;
    }
    if (!_engine->is_open() && !_open_engine()) {
        _toolbar.set_play_state(false);
        return;
    }
    const int64_t frames = doc->frames();
    const FrameRange sel = doc->selection();
    const bool loop = _toolbar.loop_btn->isChecked();
    // A cursor at the end would leave nothing to play, so it wraps: of 48000 frames, cursor 48000
    // plays from 0, while 47999 still plays the last frame.
    const int64_t cursor = doc->cursor() >= frames ? 0 : doc->cursor();
    // A selection limits playback to its range and starts at its first frame, whatever the cursor;
    // an empty one plays the whole document from the cursor.
    PlaybackSource source = sel.end > sel.start ? source_from_document(doc, sel.start, sel.end, loop, sel.start)
                                                : source_from_document(doc, 0, frames, loop, cursor);
    // The previous playback (of any document) ends inside play; its playhead goes first.
    if (_playing_node_id) _clear_playhead();
    // On failure `_playing_node_id` is already empty, so a timer left running by the previous
    // playback stops itself at its next tick.
    if (!_engine->play(std::move(source))) {
        _toolbar.set_play_state(false);
        const QString error = _engine->last_error().isEmpty() ? QStringLiteral("empty range") : _engine->last_error();
        _context.log(QStringLiteral("Play failed: ") + error, QString::fromLatin1(LOG_LEVEL_ERROR));
        return;
    }
    _playing_node_id = _registry.active_node_id();
    _toolbar.set_play_state(true);
    _set_ticking(true);
}

void Transport::_on_stop_clicked() {
    if (_recorder->recording_node_id()) {
        _recorder->_end_take_as_stop();
        return;
    }
    _transport_stop();
}

// Leaves the readout where playback was, unlike `_on_playback_finished`, which returns it to the
// cursor.
void Transport::_transport_stop() {
    _engine->stop();
    _toolbar.set_play_state(false);
    _clear_playhead();
    _set_ticking(false);
}

void Transport::_transport_rewind() {
    _transport_stop();
    if (const WaveDocumentPtr doc = _registry.active_document()) {
        doc->set_cursor(0);
        // An existing selection is kept, and the next Play starts at it rather than at frame 0.
        // Without one, an empty selection is placed at 0 under the current channel mask.
        if (!doc->has_selection()) doc->set_selection(0, 0, doc->channel_mask());
        // Set before the frames so that one `readout_changed` covers both; without a document the
        // previous rate stays.
        _transport_sr = doc->sample_rate();
    }
    set_readout_frames(0);
}

void Transport::_transport_loop_toggled(bool checked) { _engine->set_loop(checked); }

void Transport::_stop_if_playing_doc(const WaveDocument& doc) {
    // The take and the playback are tested apart, since either can concern this document without
    // the other.
    if (const std::optional<int> recorded = _recorder->recording_node_id()) {
        if (_registry.document_of(*recorded).get() == &doc) _recorder->_end_take_as_stop();
    }
    // When the engine has already run out by itself there is nothing to stop; the next tick does
    // the finishing.
    if (!_playing_node_id || !_engine->is_playing()) return;
    if (_registry.document_of(*_playing_node_id).get() != &doc) return;
    _transport_stop();
    _context.log(std::string("Playback stopped for the edit."));
}

bool Transport::_open_engine() {
    const QString device = stored_name(_context, SETTING_AUDIO_DEVICE_NAME);
    const int buffer = stored_buffer_size();
    const int rate = static_cast<int>(_engine_rate_for(_registry.active_document().get()));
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

int64_t Transport::_engine_rate_for(const WaveDocument* doc) const {
    return doc ? doc->sample_rate() : SAMPLE_RATE_FALLBACK;
}

void Transport::_on_audio_device_selected(const QString& name) {
    _context.set_setting(SETTING_AUDIO_DEVICE_NAME, optional_name(name));
    _context.log(QStringLiteral("Output device: ") + device_label(name));
    // A closed engine stays closed: the next Play opens it with the name just stored.
    if (!_engine->is_open()) return;
    // Playback is not resumed after the switch. `_open_engine` reads the name back from the
    // settings, so it has to be stored before this point.
    _transport_stop();
    _open_engine();
}

void Transport::_on_buffer_size_selected(int size) {
    _context.set_setting(SETTING_AUDIO_BUFFER_SIZE, size);
    _context.log(QStringLiteral("Buffer size: %1 frames").arg(size));
    if (!_engine->is_open()) return;
    _transport_stop();
    _open_engine();
}

void Transport::_on_audio_input_selected(const QString& name) {
    _context.set_setting(SETTING_AUDIO_INPUT_NAME, optional_name(name));
    _context.log(QStringLiteral("Input device: ") + device_label(name));
    if (_recorder->recording_node_id()) _context.log(std::string("The current recording keeps the previous input."));
}

void Transport::_on_master_vol_changed(double percent) {
    // Only the stored value is rounded: 72.4 is saved as 72 while the engine gets 0.724.
    _context.set_setting(SETTING_MASTER_VOLUME, static_cast<int64_t>(std::nearbyint(percent)));
    _engine->set_master_gain(percent / 100.0);
}

void Transport::_ui_tick() {
    if (_shutting_down) return;
    // Stops the timer for the paths that clear the id without calling `_set_ticking`: a failed
    // Play after an earlier playback, or a node found gone below.
    if (!_engine->is_open() || !_playing_node_id) {
        _set_ticking(false);
        return;
    }
    const Levels levels = _engine->take_levels();
    _toolbar.meter->set_levels(levels.peaks, levels.rms);
    const NodeRecord* found = _registry.find(*_playing_node_id);
    if (!found || !found->doc) {
        _clear_playhead();
        return;
    }
    // The end of playback is noticed by polling, so it is handled up to one tick late.
    if (!_engine->is_playing()) {
        _on_playback_finished();
        return;
    }
    const int64_t position = _engine->position_frames();
    found->item->waveform()->set_playhead(position);
    // The rate is that of the playing document, which need not be the active one.
    set_readout(position, found->doc->sample_rate());
}

void Transport::_set_ticking(bool on) {
    if (!on) {
        _ui_timer->stop();
    } else if (!_ui_timer->isActive()) {
        _ui_timer->start();
    }
}

void Transport::_clear_playhead() {
    // The item is found through the id, so the id is reset only afterwards; a node already gone
    // has no item and is skipped.
    if (_playing_node_id) {
        if (WaveNodeItem* item = _registry.item_of(*_playing_node_id)) item->waveform()->set_playhead(std::nullopt);
    }
    _playing_node_id.reset();
    _engine->reset_levels();
    _toolbar.meter->reset();
}

void Transport::_on_playback_finished() {
    _engine->stop();
    _toolbar.set_play_state(false);
    _clear_playhead();
    _set_ticking(false);
    // The readout goes to the cursor of the active document, which may differ from the one that
    // played.
    if (const WaveDocumentPtr doc = _registry.active_document()) {
        _transport_frames = doc->cursor();
        _transport_sr = doc->sample_rate();
    }
    emit readout_changed();
}

// Opening the output once at start-up (paused, then closed again) is the only way to
// know that it opens at all; without it a machine with no usable device would say
// nothing until the first Play.
void Transport::_report_audio_output() {
    if (!_engine->is_available()) return;
    const QString device = stored_name(_context, SETTING_AUDIO_DEVICE_NAME);
    // No document is needed here, hence the fallback rate; closing again lets the first Play open
    // the output at its own document's rate.
    if (_engine->open(device, static_cast<int>(SAMPLE_RATE_FALLBACK), stored_buffer_size())) {
        _engine->close();
        return;
    }
    _context.log(QStringLiteral("No audio output opens (%1): %2. Play will try again and report why it fails.")
                     .arg(device_label(device), _engine->last_error()),
                 QString::fromLatin1(LOG_LEVEL_ERROR));
}

}  // namespace pellisar
