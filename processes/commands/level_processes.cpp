/*
 * Turns the level, fade, trim and format commands into undoable edits. Functions that open a card
 * pass open_card a spec and an applier; the applier takes a node id and looks the node up again,
 * so it works on the document as it stands when the card is applied. Appliers that must read audio
 * get their plan from run_heart or run_modal_job: no result ends them without a log line here,
 * while a result without an edit means there was nothing to change and is logged. Otherwise the
 * edit is pushed first and the log line comes last, so lengths read from the document at that
 * point are the new ones.
 */
#include "commands/level_processes.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/applier_support.h"
#include "commands/command_host.h"
#include "commands/process_card_entry.h"
#include "commands/quick_fade.h"
#include "helpers_app/duration_text.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/normalize.h"
#include "nodes/channel_confine.h"
#include "nodes/plans/plan_structural.h"
#include "operations/level_hearts.h"
#include "operations/normalize_heart.h"
#include "process_ui/declarations/level_catalogue.h"
#include "process_ui/declarations/level_constants.h"
#include "process_ui/declarations/trim_declaration.h"

namespace pellisar {
namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }
// An owning copy of a key name, for indexing a ProcessValues object or filling a card's converter
// list.
std::string process_key(std::string_view name) { return std::string(name); }

// A duration in the node window's time format, or always as h:mm:ss.mmm.
QString duration_in(const CommandHost& host, int node_id, const WaveDocument& doc, int64_t frames) {
    // The time mode is asked for at each call, so the text follows the node window's current
    // setting.
    return text(fmt_duration(frames, doc.sample_rate(), host._time_mode(node_id).toStdString()));
}
QString duration_hms(const WaveDocument& doc, int64_t frames) {
    return text(fmt_duration(frames, doc.sample_rate(), TIME_MODE_HMS));
}

// Takes a linear factor, not decibels: 2.0 reads "+6.02 dB" and 0.5 reads "-6.02 dB".
QString signed_db(double gain) { return QString::asprintf("%+.2f dB", lin_to_db(gain)); }

// "ch1 …, ch2 …" over every channel.
template <class Each>
QString per_channel(size_t channels, Each each) {
    // The callback gets the zero-based channel index while the text counts from one, so index 0
    // appears as "ch1".
    QStringList parts;
    for (size_t c = 0; c < channels; ++c) parts << QStringLiteral("ch%1 %2").arg(c + 1).arg(each(c));
    return parts.join(QStringLiteral(", "));
}

// ---- cards opened by their card keys ----

void open_timed_fade(CommandHost& host, int node_id, int64_t a, int64_t b, FadeDirection direction) {
    // The node is needed before the card opens because the length converter is built from its
    // document; a node that is gone opens no card.
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    // This must stay a reference to one of the two declared specs. The lambda below keeps it after
    // this function has returned, so a local copy would dangle by the time the card is applied.
    const ProcessSpec& spec = direction == FadeDirection::In ? FADE_IN_SPEC : FADE_OUT_SPEC;
    // The converter is bound to this range, so percentages on the card refer to b - a as it was
    // when the card opened.
    open_card(
        host, node_id, a, b, spec,
        [direction, &spec](CommandHost& h, int id, int64_t s, int64_t e, const ProcessValues& values) {
            _apply_timed_fade(h, id, s, e, direction, spec, values);
        },
        {{process_key(FADE_KEY_LENGTH), _fade_length_converter(*node->doc, a, b)}});
}

void open_fade_in(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_timed_fade(host, node_id, a, b, FadeDirection::In);
}
void open_fade_out(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_timed_fade(host, node_id, a, b, FadeDirection::Out);
}

}  // namespace

const CardRoutes& level_card_routes() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference. The fades have openers of their own because their cards need a converter made for
    // the range; Trim Silence needs none and uses card_of. Gain, Normalize and Convert are opened
    // by their _prompt functions instead.
    static const CardRoutes routes = {
        {FADE_IN_SPEC.key, open_fade_in},
        {FADE_OUT_SPEC.key, open_fade_out},
        {TRIM_SILENCE_SPEC.key, card_of<TRIM_SILENCE_SPEC, _apply_trim_silence>},
    };
    return routes;
}

// ---- Gain ----

void _prompt_gain(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_card(host, node_id, a, b, GAIN_SPEC, _apply_gain);
}

void _apply_gain(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    // The values are stored before any check, so the entered gain is kept even when apply_gain_db
    // then refuses it.
    _save_process_params(host, GAIN_SPEC, values);
    apply_gain_db(host, node_id, number_value(values, GAIN_KEY_DB, GAIN_DB_DEFAULT), a, b);
}

bool apply_gain_db(CommandHost& host, int node_id, double db, std::optional<int64_t> a, std::optional<int64_t> b) {
    const std::optional<CommandNode> node = guarded_node(host, node_id, text(GAIN_SPEC.title));
    if (!node) return false;
    WaveDocument& doc = *node->doc;
    const FrameRange edit_range = _edit_range(doc);
    // The two bounds fall back separately: giving just a start runs from there to the end of the
    // edit range.
    const int64_t start = a.value_or(edit_range.start);
    const int64_t end = b.value_or(edit_range.end);
    // The comparison is made on the linear factor, not on the decibels. 0 dB gives exactly 1.0 and
    // stops here, while 0.001 dB gives about 1.000115 and still counts as a change. Playback has
    // not been stopped yet at this point, so a refused gain does not interrupt it.
    if (std::abs(db_to_lin(db) - 1.0) <= NORMALIZE_UNITY_EPSILON) {
        host._log(QStringLiteral("Gain: 0.0 dB leaves the audio unchanged."));
        return false;
    }
    host._stop_if_playing_doc(doc);
    // Wraps the number under the key the Gain card uses, so a direct caller and the card reach the
    // heart with the same kind of values.
    ProcessValues values = ProcessValues::object();
    values[process_key(GAIN_KEY_DB)] = db;
    // Planned by a direct call with no modal job, so there is no cancelled outcome to handle. The
    // channel mask limits the gain to the selected channels.
    const HeartResult result =
        gain_heart(doc, call_over(doc, start, end, values, QString::asprintf("Gain %+.1f dB", db).toStdString(), doc.channel_mask()));
    host._push_edit(doc, result.edit);
    host._log(QString::asprintf("Gain %+.1f dB applied.", db));
    return true;
}

// ---- Normalize ----

void _prompt_normalize(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_card(host, node_id, a, b, NORMALIZE_SPEC, _apply_normalize);
}

// Scans the range for one peak per channel, blanks the peaks of unselected channels, derives the
// gains from what is left and pushes them as a single gain edit.
void _apply_normalize(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, NORMALIZE_SPEC, values);
    if (!node) return;
    const double target_db = number_value(values, NORMALIZE_KEY_TARGET_DB, NORMALIZE_TARGET_DB_DEFAULT);
    const std::string mode = string_value(values, NORMALIZE_KEY_MODE, NORMALIZE_MODE_DEFAULT);
    const bool per_channel_gains = flag_value(values, NORMALIZE_KEY_PER_CHANNEL, NORMALIZE_PER_CHANNEL_DEFAULT);
    const WaveDocumentPtr doc = node->doc;
    host._stop_if_playing_doc(*doc);
    // The job's lambda captures this pointer by value, which keeps the document alive while the
    // scan runs and gives the job read access only.
    std::shared_ptr<const WaveDocument> reading = doc;
    TypedJobOutcome<std::vector<float>> scanned = run_modal_job<std::vector<float>>(
        host, QStringLiteral("Normalize"), QStringLiteral("Scanning for the peak…"),
        file_reads(*reading->content(), a, b),
        [reading, a, b](const CancelToken& token, const PlanProgress& progress) {
            return scan_peaks(*reading, a, b, &token, progress);
        });
    if (!scanned.ok()) return;
    std::vector<float> peaks = *scanned.result;
    // The empty test has to come first, since max_element on an empty list returns an end iterator
    // that must not be dereferenced. A peak of zero offers nothing to scale toward the target.
    if (peaks.empty() || *std::max_element(peaks.begin(), peaks.end()) <= 0.0f) {
        host._log(QStringLiteral("Normalize: the range is silent."));
        return;
    }
    const std::optional<std::vector<int>>& mask = doc->channel_mask();
    if (!doc->all_channels_selected()) {
        const std::vector<int> selected = doc->selected_channels();
        // Unselected channels are set to zero rather than erased, so positions still match channel
        // numbers. With peaks 0.9 and 0.25 and just the second channel selected, the list becomes
        // 0 and 0.25, and the louder channel no longer influences the gain.
        for (size_t c = 0; c < peaks.size(); ++c)
            if (std::find(selected.begin(), selected.end(), static_cast<int>(c)) == selected.end()) peaks[c] = 0.0f;
        // A second silence test is needed because the first one may have passed on the strength of
        // a channel that has just been blanked.
        if (*std::max_element(peaks.begin(), peaks.end()) <= 0.0f) {
            host._log(QStringLiteral("Normalize: the selected channel is silent."));
            return;
        }
    }
    const std::vector<double> gains = normalize_gains(peaks, db_to_lin(target_db), mode, per_channel_gains);
    // One channel that needs a change is enough to go on. An empty list also satisfies all_of and
    // returns here, so gains[0] can be read further down.
    if (std::all_of(gains.begin(), gains.end(), [](double g) { return std::abs(g - 1.0) <= NORMALIZE_UNITY_EPSILON; })) {
        host._log(QString::asprintf("Normalize: already at or below %.1f dBFS — nothing to do.", target_db));
        return;
    }
    // A single gain is passed as a scalar and several as a list; channel_values then combines it
    // with the channel count and the mask, which keeps unselected channels out of the edit.
    const GainT gain = gains.size() == 1 ? GainT(gains[0]) : GainT(gains);
    host._push_edit(*doc, plan_gain(*doc, a, b, channel_values(gain, doc->channels(), mask),
                                    QString::asprintf("Normalize to %.1f dB", target_db).toStdString()));
    const QString detail = per_channel_gains
                               ? per_channel(gains.size(), [&gains](size_t c) { return signed_db(gains[c]); })
                               : signed_db(gains[0]);
    host._log(QString::asprintf("Normalized to %.1f dBFS (", target_db) + text(mode) + QStringLiteral(", ") +
              (per_channel_gains ? QStringLiteral("per channel") : QStringLiteral("linked")) + QStringLiteral("): ") +
              detail);
}

// ---- Kill DC ----

void _apply_kill_dc(CommandHost& host, int node_id, int64_t a, int64_t b) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    const WaveDocumentPtr doc = node->doc;
    // Two levels of "nothing" come back: an empty optional when the job gave no result, and a
    // result without an edit when the measurement found no offset worth removing. The second is
    // the one that gets a log line.
    const std::optional<HeartResult> result =
        run_heart(host, doc, QStringLiteral("Kill DC"), QStringLiteral("Measuring the offset…"), kill_dc_heart,
                  call_over(*doc, a, b, ProcessValues::object(), "Kill DC", doc->channel_mask()));
    if (!result) return;
    if (!result->edit) {
        host._log(QStringLiteral("Kill DC: no measurable offset in this range."));
        return;
    }
    host._push_edit(*doc, result->edit);
    // The removed offsets are the heart's own measurements, logged with sign and six decimals
    // because an offset is often far smaller than a decibel figure would show.
    const std::vector<double> means = result->figures["means"].get<std::vector<double>>();
    host._log(QStringLiteral("Kill DC: removed an offset of ") +
              per_channel(means.size(), [&means](size_t c) { return QString::asprintf("%+.6f", means[c]); }) +
              QStringLiteral("."));
}

// ---- timed fades ----

ValueConverter _fade_length_converter(const WaveDocument& doc, int64_t a, int64_t b) {
    // Both floors keep the divisions defined: a rate of at least 1 here and a span of at least 1
    // ms below, even for an empty range.
    const double rate = static_cast<double>(std::max<int64_t>(1, doc.sample_rate()));
    const double span_ms = std::max(1.0, static_cast<double>(b - a) / rate * 1000.0);
    // For 96000 frames at 48000 Hz the span is 2000 ms, so 500 ms becomes 25 percent and 25
    // percent becomes 500 ms. Results are rounded to whole numbers, so a round trip can shift the
    // value: 333 ms becomes 17 percent, which returns as 340 ms.
    return [span_ms](double value, const std::string& from, const std::string& to) {
        if (from == to) return value;
        if (to == FADE_UNIT_PERCENT) return std::clamp(std::nearbyint(value / span_ms * 100.0), 1.0, 100.0);
        return std::clamp(std::nearbyint(value / 100.0 * span_ms), 1.0, static_cast<double>(FADE_MS_MAX));
    };
}

// The span must be at least 1, because std::clamp needs its lower bound not to exceed the upper;
// _apply_timed_fade returns on an empty range before calling this. At 48000 Hz with a span of
// 48000, 25 percent gives 12000 frames, 500 ms gives 24000, and 2000 ms would give 96000 but is
// held to 48000.
int64_t _fade_frames(const ProcessValues& values, const WaveDocument& doc, int64_t span) {
    const double length = number_value(values, FADE_KEY_LENGTH, FADE_MS_DEFAULT);
    const double frames = string_value(values, FADE_KEY_UNIT, FADE_UNIT_DEFAULT) == FADE_UNIT_PERCENT
                              ? static_cast<double>(span) * length / 100.0
                              : length / 1000.0 * static_cast<double>(doc.sample_rate());
    // A length that is not finite becomes one frame, since NaN would pass through std::clamp and
    // has no defined conversion to an integer.
    const double whole = std::isfinite(frames) ? std::nearbyint(frames) : 1.0;
    // The inner clamp works on doubles so that the cast stays in range. The outer one repeats the
    // limit in integers, where a very large span is not subject to rounding.
    return std::clamp<int64_t>(static_cast<int64_t>(std::clamp(whole, 1.0, static_cast<double>(span))), 1, span);
}

void _apply_timed_fade(CommandHost& host, int node_id, int64_t a, int64_t b, FadeDirection direction,
                       const ProcessSpec& spec, const ProcessValues& values) {
    const QString title = text(spec.title);
    const std::optional<CommandNode> node = node_for_apply(host, node_id, spec, values);
    if (!node) return;
    const WaveDocument& doc = *node->doc;
    host._stop_if_playing_doc(doc);
    // A reversed range counts as empty and ends at the check below.
    const int64_t span = std::max<int64_t>(0, b - a);
    if (span == 0) {
        host._log(title + QStringLiteral(": nothing to fade."));
        return;
    }
    const int64_t length = _fade_frames(values, doc, span);
    const std::string shape_label = string_value(values, FADE_KEY_SHAPE, FADE_SHAPE_LABEL_DEFAULT);
    // The card holds a display label, which is mapped to the shape name run_fade takes; a label
    // not in the table falls back to the default shape.
    const std::string shape(FADE_SHAPE_BY_LABEL.find(shape_label).value_or(FADE_SHAPE_DEFAULT));
    // A fade in is anchored at the start of the range and a fade out at its end. For a range of 0
    // to 48000 and a length of 12000, they cover 0 to 12000 and 36000 to 48000.
    const int64_t start = direction == FadeDirection::In ? a : b - length;
    if (!run_fade(host, node_id, start, start + length, direction, title, shape)) return;
    host._log(title + QStringLiteral(": ") + text(shape_label).toLower() + QStringLiteral(" over ") +
              duration_hms(doc, length) + QStringLiteral(" (%1 frames)").arg(length) +
              (length == span ? QStringLiteral(" — the whole range") : QString()));
}

// ---- the exact Trim ----

void _show_trim_dialog(CommandHost& host, int node_id) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    const WaveDocument& doc = *node->doc;
    if (doc.frames() == 0) {
        host._log(QStringLiteral("Trim: the file is empty."));
        return;
    }
    // The three amount fields share one unit switch, so they share one converter.
    const ValueConverter converter = _trim_converter(doc);
    // The lambda drops the range it is handed: the applier reads the file length again, so a
    // length that changed while the card was open is respected.
    open_card(
        host, node_id, 0, doc.frames(), trim_spec(doc.sample_rate(), doc.frames()),
        [](CommandHost& h, int id, int64_t, int64_t, const ProcessValues& values) { _apply_trim_exact(h, id, values); },
        {{process_key(TRIM_KEY_LENGTH), converter}, {process_key(TRIM_KEY_START), converter}, {process_key(TRIM_KEY_END), converter}},
        QStringLiteral("The whole file — ") + duration_in(host, node_id, doc, doc.frames()));
}

ValueConverter _trim_converter(const WaveDocument& doc) {
    const double rate = static_cast<double>(std::max<int64_t>(1, doc.sample_rate()));
    // At 48000 Hz, 250 ms becomes 12000 samples and back. Only the conversion to samples rounds;
    // milliseconds keep their fraction, so that one sample, about 0.0208 ms, survives the switch.
    // Nothing is clamped to the file here.
    return [rate](double value, const std::string& from, const std::string& to) {
        if (from == to) return value;
        if (to == TRIM_UNIT_SAMPLES) return std::nearbyint(value * rate / 1000.0);
        return value / rate * 1000.0;
    };
}

int64_t _trim_amount_frames(double value, const std::string& unit, int64_t sample_rate) {
    // Any unit other than samples is read as milliseconds: 10 ms at 44100 Hz is 441 frames.
    const double frames = unit == TRIM_UNIT_SAMPLES ? value : value * static_cast<double>(sample_rate) / 1000.0;
    if (!std::isfinite(frames) || frames <= 0.0) return 0;
    // The cap lies just under the largest int64_t, about 9.22e18, so the cast is defined for huge
    // input too. Amounts under half a frame round to 0.
    return static_cast<int64_t>(std::nearbyint(std::min(frames, 9.0e18)));
}

void _apply_trim_exact(CommandHost& host, int node_id, const ProcessValues& values) {
    const std::optional<CommandNode> node = guarded_node(host, node_id, QStringLiteral("Trim"));
    if (!node) return;
    WaveDocument& doc = *node->doc;
    const std::string mode = string_value(values, TRIM_KEY_MODE, TRIM_MODE_DEFAULT);
    const std::string unit = string_value(values, TRIM_KEY_UNIT, TRIM_UNIT_DEFAULT);
    const auto amount = [&](std::string_view name) {
        return _trim_amount_frames(number_value(values, name, 0.0), unit, doc.sample_rate());
    };
    const int64_t n = doc.frames();
    // Starts from the whole file, and the chosen mode moves one or both ends. Fields belonging to
    // other modes are ignored, even if they hold values.
    int64_t start = 0;
    int64_t end = n;
    if (mode == TRIM_MODE_TO_LENGTH) {
        end = amount(TRIM_KEY_LENGTH);
    } else if (mode == TRIM_MODE_FROM_START) {
        start = amount(TRIM_KEY_START);
    } else if (mode == TRIM_MODE_FROM_END) {
        end = n - amount(TRIM_KEY_END);
    } else {
        start = amount(TRIM_KEY_START);
        end = n - amount(TRIM_KEY_END);
    }
    // Catches a target length of zero, and amounts that meet or pass each other. An end amount
    // longer than the file makes end negative and is caught here as well.
    if (end <= start) {
        host._log(QStringLiteral("Trim: that would remove the whole file (") + duration_in(host, node_id, doc, n) +
                      QStringLiteral(" long). Nothing changed."),
                  QStringLiteral("WARN"));
        return;
    }
    // end can lie beyond n just when trimming to a length longer than the file, which therefore
    // removes nothing. Past this check the range is not empty and lies inside the file.
    if (start == 0 && end >= n) {
        host._log(QStringLiteral("Trim: nothing to remove."));
        return;
    }
    host._stop_if_playing_doc(doc);
    host._push_edit(doc, plan_trim(doc, start, end, "Trim"));
    // Uses the n taken before the push, since doc.frames() now gives the new length. With n =
    // 100000, start = 10000 and end = 80000, 30000 frames were removed and 70000 remain.
    const int64_t removed = start + std::max<int64_t>(0, n - end);
    host._log(QStringLiteral("Trim (") + text(mode).toLower() + QStringLiteral("): removed ") +
              duration_in(host, node_id, doc, removed) + QStringLiteral("; the file is now ") +
              duration_in(host, node_id, doc, doc.frames()) + QStringLiteral("."));
}

// ---- Trim Silence ----

void _apply_trim_silence(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, TRIM_SILENCE_SPEC, values);
    if (!node) return;
    const bool want_start = flag_value(values, TRIM_KEY_TRIM_START, TRIM_START_DEFAULT);
    const bool want_end = flag_value(values, TRIM_KEY_TRIM_END, TRIM_END_DEFAULT);
    if (!want_start && !want_end) {
        host._log(QStringLiteral("Trim Silence: neither end selected."));
        return;
    }
    // The thresholds are read here for the log lines; the heart receives the full values and reads
    // its own.
    const double start_db = number_value(values, TRIM_KEY_START_THRESHOLD_DB, TRIM_THRESHOLD_DB_DEFAULT);
    const double end_db = number_value(values, TRIM_KEY_END_THRESHOLD_DB, TRIM_THRESHOLD_DB_DEFAULT);
    const WaveDocumentPtr doc = node->doc;
    host._stop_if_playing_doc(*doc);
    const std::optional<HeartResult> result =
        run_heart(host, doc, QStringLiteral("Trim Silence"), QStringLiteral("Looking for the edges…"),
                  trim_silence_heart, call_over(*doc, a, b, values, "Trim Silence"));
    if (!result) return;
    // Finding nothing above the thresholds is kept apart from finding no silence: a range that is
    // quiet throughout is left alone instead of being removed whole.
    if (!result->figures["found"].get<bool>()) {
        QStringList limits;
        if (want_start) limits << QString::asprintf("%.1f", start_db);
        if (want_end) limits << QString::asprintf("%.1f", end_db);
        host._log(QStringLiteral("Trim Silence: nothing in this range rises above ") + limits.join(QStringLiteral(" / ")) +
                  QStringLiteral(" dBFS — nothing trimmed."));
        return;
    }
    if (!result->edit) {
        host._log(QStringLiteral("Trim Silence: no silence to remove at either end."));
        return;
    }
    // The figures are positions in the document, like a and b, so the differences are frame
    // counts. For a range of 1000 to 9000 with first = 1500 and last_excl = 8800, head is 500 and
    // tail is 200. A side with nothing removed gives 0 and is left out of the message.
    const int64_t head = result->figures["first"].get<int64_t>() - a;
    const int64_t tail = b - result->figures["last_excl"].get<int64_t>();
    host._push_edit(*doc, result->edit);
    host._enforce_scratch_cap(*doc);
    QStringList parts;
    if (head > 0) parts << duration_hms(*doc, head) + QString::asprintf(" from the start below %.1f dBFS", start_db);
    if (tail > 0) parts << duration_hms(*doc, tail) + QString::asprintf(" from the end below %.1f dBFS", end_db);
    host._log(QStringLiteral("Trim Silence: removed ") + parts.join(QStringLiteral(" and ")) + QStringLiteral("."));
}

// ---- Convert ----

void _prompt_convert(CommandHost& host, int node_id) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    const WaveDocument& doc = *node->doc;
    // Float files are described without looking at the stored bit depth.
    const QString depth = doc.fmt().is_float ? QStringLiteral("32-bit float") : QStringLiteral("%1-bit").arg(doc.fmt().bit_depth);
    open_card(
        host, node_id, 0, doc.frames(), CONVERT_SPEC,
        [](CommandHost& h, int id, int64_t, int64_t, const ProcessValues& values) { _apply_convert(h, id, values); }, {},
        QStringLiteral("Currently %1 Hz, %2, %3.").arg(doc.sample_rate()).arg(depth, duration_hms(doc, doc.frames())));
}

void _apply_convert(CommandHost& host, int node_id, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, CONVERT_SPEC, values);
    if (!node) return;
    const WaveDocumentPtr doc = node->doc;
    host._stop_if_playing_doc(*doc);
    // Runs over the whole file and without a channel mask, since sample rate and bit depth belong
    // to the file and not to a channel.
    const std::optional<HeartResult> result =
        run_heart(host, doc, QStringLiteral("Convert"), QStringLiteral("Converting…"), convert_heart,
                  call_over(*doc, 0, doc->frames(), values, "Convert"));
    if (!result) return;
    if (!result->edit) {
        host._log(QStringLiteral("Convert: the file is already in that format."));
        return;
    }
    host._push_edit(*doc, result->edit);
    host._enforce_scratch_cap(*doc);
    // The header needs redrawing because the format it describes may have changed with the push.
    host._refresh_header(node_id);
    // The edit's own label says what was converted; the frame count and duration are read after
    // the push and describe the converted file.
    host._log(text(result->edit->label()) + QStringLiteral(" — now %1 frames (").arg(doc->frames()) +
              duration_hms(*doc, doc->frames()) + QStringLiteral(")."));
}

}  // namespace pellisar
