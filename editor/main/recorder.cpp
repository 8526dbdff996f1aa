// Recording onto the end of the active document: the capture device is polled from a
// GUI-thread timer, the captured audio waits in a pending list and becomes a segment of
// the document about once a second, and the whole take becomes one "Record" step when
// it ends.
#include "main/recorder.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "app/app_context.h"
#include "app_constants/services_constants.h"
#include "audio_engine/audio_engine.h"
#include "common/core_constants.h"
#include "helpers_app/duration_text.h"
#include "helpers_dsp/channel_routing.h"
#include "helpers_app/guarded_slot.h"
#include "main/busy_guard.h"
#include "main/editor_constants.h"
#include "main/node_registry.h"
#include "main/scratch_cap.h"
#include "meter/level_meter.h"
#include "nodes/edit_commands.h"
#include "nodes_ui/wave_node_item.h"
#include "sample_store/memory_store.h"
#include "toolbar/main_toolbar.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

QString channel_word(int channels) {
    if (channels == 1) return QStringLiteral("mono");
    if (channels == 2) return QStringLiteral("stereo");
    return QStringLiteral("%1 channels").arg(channels);
}

// Without a node window there is no time mode to follow, so the text falls back to TIME_MODE_HMS.
QString node_duration(const NodeRecord& record, int64_t frames) {
    const std::string mode = record.item ? record.item->time_mode().toStdString() : std::string(TIME_MODE_HMS);
    return QString::fromStdString(fmt_duration(frames, record.doc->sample_rate(), mode));
}

// The content list of `before`'s segments followed by `take`.
SegmentListPtr with_take(const SegmentList& before, const std::vector<Segment>& take) {
    // The segment vector is copied because `before` is the take's starting content, which later
    // flushes and the undo step read again.
    std::vector<Segment> segments = *before.segments();
    segments.insert(segments.end(), take.begin(), take.end());
    return std::make_shared<const SegmentList>(std::move(segments), before.channels());
}

}  // namespace

Recorder::Recorder(AppContext& context, NodeRegistry& registry, const ScratchCap& scratch_cap, TakeInput input,
                   MainToolbar& toolbar, const BusyGuard& busy_guard, QObject* parent)
    : QObject(parent),
      _context(context),
      _registry(registry),
      _scratch_cap(scratch_cap),
      _input(std::move(input)),
      _toolbar(toolbar),
      _busy_guard(busy_guard) {
    _rec_timer = new QTimer(this);
    _rec_timer->setInterval(RECORD_POLL_INTERVAL_MS);
    connect(_rec_timer, &QTimer::timeout, this, guarded(_context, this, &Recorder::_poll_recording, "_poll_recording"));
}

void Recorder::_on_record_toggled(bool checked) {
    if (!checked) {
        _stop_recording();
        return;
    }
    // A take that did not start must not leave the button down. The signals are blocked because
    // unchecking it would otherwise come back here with `checked` false.
    if (_start_recording()) return;
    const QSignalBlocker quiet(_toolbar.record_btn);
    _toolbar.record_btn->setChecked(false);
}

bool Recorder::_start_recording() {
    // A take already running counts as started, so the button stays checked and the running take
    // keeps its state.
    if (_rec_node_id) return true;
    const std::optional<int> active = _registry.active_node_id();
    const NodeRecord* found = active ? _registry.find(*active) : nullptr;
    if (!found || !found->doc) {
        _context.log(std::string("Record: open or create a file first."));
        return false;
    }
    AudioEngine& engine = _input.engine;
    if (!engine.is_available()) {
        _context.log(std::string("Record: no audio backend available."), LOG_LEVEL_WARN);
        return false;
    }
    const int node_id = found->node_id;
    // This test comes before playback is stopped, so a refused take leaves the transport as it
    // was.
    if (_busy_guard.block_if_busy(node_id, QStringLiteral("Record"))) return false;
    _input.stop_playback();

    const NodeRecord& record = *found;
    const WaveDocument& doc = *record.doc;
    if (!engine.open_input(_input.device_name(), static_cast<int>(doc.sample_rate()), doc.channels(),
                           _input.buffer_size())) {
        const QString error = engine.last_error().isEmpty() ? QStringLiteral("unknown error") : engine.last_error();
        _context.log(QStringLiteral("Record: could not open the input — %1.").arg(error),
                     QString::fromLatin1(LOG_LEVEL_WARN));
        return false;
    }
    // The take's state is set only once the device is open. Each earlier return therefore leaves
    // no take behind, and `_rec_node_id` being set is what the other methods read as "a take is
    // running".
    _rec_node_id = node_id;
    _rec_before = doc.content();
    _rec_blocks.clear();
    _rec_pending.clear();
    _rec_pending_frames = 0;
    _rec_frames = 0;
    _rec_timer->start(RECORD_POLL_INTERVAL_MS);

    const int64_t used = doc.scratch_usage().total;
    const int64_t room = std::max<int64_t>(0, _scratch_cap.bytes() - used);
    // A sample takes 4 bytes, so 48000 Hz stereo needs 48000 * 2 * 4 = 384000 bytes a second. With
    // 1073741824 bytes of room that gives 2796 seconds, shown as 46 minutes because both divisions
    // round down. The lower bound of 1 keeps the division defined.
    const int64_t bytes_per_second = std::max<int64_t>(1, doc.sample_rate() * doc.channels() * 4);
    const int64_t minutes = room / bytes_per_second / 60;
    _context.log(QStringLiteral("Recording to '%1' at %2 Hz, %3, from %4. Room for about %5 min.")
                     .arg(record.label)
                     .arg(doc.sample_rate())
                     .arg(channel_word(doc.channels()), node_duration(record, doc.frames()))
                     .arg(minutes));
    if (engine.input_channels() != doc.channels()) {
        _context.log(QStringLiteral("The input is %1-channel and the file is %2-channel; it will be converted.")
                         .arg(engine.input_channels())
                         .arg(doc.channels()));
    }
    return true;
}

void Recorder::_poll_recording() {
    if (!_rec_node_id) return;
    const WaveDocumentPtr found = _registry.document_of(*_rec_node_id);
    // The document went away during the take. `_stop_recording` still has to stop the timer and
    // close the device.
    if (!found) {
        _stop_recording();
        return;
    }
    WaveDocument& doc = *found;
    std::optional<Block> block = _input.engine.read_input();
    const double peak = _input.engine.input_peak();
    const std::vector<double> levels(static_cast<size_t>(std::max(1, doc.channels())), peak);
    // The one peak is shown on every channel. The meter is set before the empty-block return, so
    // it keeps following the input when a poll brings no audio.
    _toolbar.meter->set_levels(levels, levels);
    if (!block || block->frames() == 0) return;
    _add_to_take(doc, std::move(*block));
    // The threshold is in frames: at 48000 Hz an interval of 1000 ms would mean 48000 of them.
    // Smaller amounts stay pending, which keeps the document from gaining a segment per poll.
    if (_rec_pending_frames < doc.sample_rate() * RECORD_FLUSH_MS / 1000) return;
    if (_flush_recording(doc)) return;
    // Recording on would leave a hole where this audio belongs: the take ends here,
    // and its last flush keeps what is pending in memory.
    _end_take_as_stop();
}

void Recorder::_add_to_take(const WaveDocument& doc, Block block) {
    if (block.frames() == 0) return;
    // Converting here, before the frames are counted, gives every pending block the document's
    // channel count, which `_joined_pending` relies on when it copies row by row.
    if (block.channels() != doc.channels()) block = convert_channels(block.view(), doc.channels());
    _rec_pending_frames += block.frames();
    _rec_frames += block.frames();
    _rec_pending.push_back(std::move(block));
}

Block Recorder::_joined_pending(int64_t channels) const {
    // `_rec_pending_frames` must equal the sum of the pending blocks' frames, since it sizes the
    // target of the copies below. Blocks of 480 and 512 frames give 992, with the second copied to
    // offset 480 in each row.
    Block joined(channels, _rec_pending_frames);
    int64_t at = 0;
    for (const Block& part : _rec_pending) {
        for (int64_t c = 0; c < channels; ++c)
            std::memcpy(joined.row(c) + at, part.row(c), static_cast<size_t>(part.frames()) * sizeof(float));
        at += part.frames();
    }
    return joined;
}

bool Recorder::_flush_recording(WaveDocument& doc, bool final_flush) {
    if (_rec_pending.empty()) return true;
    // The pending list is cleared only once its audio is part of the document.
    std::optional<Segment> segment;
    try {
        segment = materialise(_joined_pending(doc.channels()), doc.scratch_factory());
    } catch (const std::exception& exc) {
        // A failure during the take returns before the document or the pending list is touched, so
        // the caller can end the take and flush the same audio again. At the final flush the
        // exception falls through to the memory store below.
        if (!final_flush) {
            _context.log(QStringLiteral("Recording stopped: the take could not be written (%1). What was "
                                        "captured is kept.")
                             .arg(QString::fromUtf8(exc.what())),
                         QString::fromLatin1(LOG_LEVEL_ERROR));
            return false;
        }
    }
    if (!segment) {
        const int64_t frames = _rec_pending_frames;
        segment = Segment{std::make_shared<const MemoryStore>(_joined_pending(doc.channels())), 0, frames};
    }
    std::vector<Segment> blocks = _rec_blocks;
    blocks.push_back(*segment);
    // The content is rebuilt from the starting content plus every flushed block, not appended to
    // what the document holds now. `_rec_blocks` takes the new list only afterwards, so an
    // exception here leaves the take's lists as they were.
    doc.set_content(with_take(*_rec_before, blocks));
    _rec_blocks = std::move(blocks);
    _rec_pending.clear();
    _rec_pending_frames = 0;
    if (final_flush || !_rec_node_id) return true;
    const NodeRecord* found = _registry.find(*_rec_node_id);
    if (!found) return true;
    doc.view_all();
    if (found->item) found->item->waveform()->set_playhead(doc.frames());
    return true;
}

void Recorder::_stop_recording() {
    if (!_rec_node_id) return;
    _rec_timer->stop();
    const int node_id = *_rec_node_id;
    const NodeRecord* found = _registry.find(node_id);
    const bool alive = found && found->doc;
    AudioEngine& engine = _input.engine;
    // What the device captured since the last poll belongs to the take too.
    if (alive) {
        // The tail has to be read before `close_input` below, and it joins the pending list so
        // that the final flush includes it.
        if (std::optional<Block> tail = engine.read_input()) _add_to_take(*found->doc, std::move(*tail));
    }
    engine.close_input();
    // From here on no take is running: a nested call to this method returns at its first test, and
    // the final flush still works because it is handed the document.
    _rec_node_id.reset();
    {
        const QSignalBlocker quiet(_toolbar.record_btn);
        _toolbar.record_btn->setChecked(false);
    }
    _toolbar.meter->reset();
    if (!alive) {
        _forget_take();
        return;
    }
    const NodeRecord& record = *found;
    WaveDocument& doc = *record.doc;
    if (record.item) record.item->waveform()->set_playhead(std::nullopt);
    // After this the pending list is empty and `_rec_blocks` holds the whole take, so an empty
    // list below means no audio arrived at all.
    _flush_recording(doc, true);
    const std::vector<Segment> take = std::move(_rec_blocks);
    if (take.empty()) {
        _forget_take();
        _context.log(std::string("Recording stopped: nothing was captured."));
        return;
    }
    // This keeps the starting content alive for the undo step, as `_forget_take` resets the member
    // before the step is made.
    const SegmentListPtr before = _rec_before;
    const int64_t at = before->frames();
    const SegmentListPtr after = with_take(*before, take);
    ContentEditSides sides;
    sides.before_loops = sides.after_loops = doc.loops();
    sides.before_markers = sides.after_markers = doc.markers();
    // With 1000 frames before and 500 recorded, undo has an empty selection and the cursor at
    // 1000, while redo selects 1000 to 1500 with the cursor at 1500. Loops and markers are the
    // same on both sides.
    sides.before_sel = FrameRange{at, at};
    sides.after_sel = FrameRange{at, after->frames()};
    sides.before_cursor = at;
    sides.after_cursor = after->frames();
    // Read before `_forget_take` sets the counter to zero, for the closing message.
    const int64_t captured = _rec_frames;
    _forget_take();
    doc.edits().push(std::make_shared<ContentEdit>(before, after, "Record", std::move(sides)), doc);
    _scratch_cap.enforce(doc, _context.log_fn());
    emit edit_row_changed();
    _context.log(QStringLiteral("Recorded %1 to '%2'.").arg(node_duration(record, captured), record.label));
}

void Recorder::_forget_take() {
    _rec_before.reset();
    _rec_blocks.clear();
    _rec_pending.clear();
    _rec_pending_frames = 0;
    _rec_frames = 0;
}

void Recorder::_end_take_as_stop() {
    if (!_rec_node_id) return;
    {
        const QSignalBlocker quiet(_toolbar.record_btn);
        _toolbar.record_btn->setChecked(false);
    }
    _stop_recording();
}

}  // namespace pellisar
