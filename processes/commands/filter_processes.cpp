/*
 * Applies the filter, dynamics and effect processes to a range of a node. Each applier resolves
 * its node first, turns away a request it can already tell is pointless or impossible, runs a
 * heart through run_heart_over and words its log line from the figures that come back. An empty
 * result from the node lookup or from the run ends the applier without a further log line. The
 * route table at the end ties each spec key to a card opener, whose callback leads back into an
 * applier here or, for noise reduction, in another module. Kill Hiss and Symmetrize Phase have no
 * route and test the sample rate themselves before running.
 */
#include "commands/filter_processes.h"

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QStringList>

#include "app_constants/services_constants.h"
#include "commands/applier_support.h"
#include "commands/card_routes.h"
#include "commands/command_host.h"
#include "commands/noise_processes.h"
#include "commands/process_card_entry.h"
#include "common/core_constants.h"
#include "helpers_app/duration_text.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/hiss_symmetrize.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/plans/plan_pitch_mod.h"
#include "nodes/plans/plan_saturate.h"
#include "nodes/plans/plan_dynamics.h"
#include "operations/filter_hearts.h"
#include "operations/filter_process_hearts.h"
#include "process_ui/declarations/combine_declaration.h"
#include "process_ui/declarations/filter_catalogue.h"

namespace pellisar {
namespace {

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString filter_text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// "; peak {in:.1f} → {out:.1f} dBFS" when both peaks are above 0, else empty.
QString peaks_text(const ProcessValues& figures) {
    // A missing figure reads as 0, which drops the whole note. The same test keeps a silent range,
    // whose peak is 0, away from the decibel conversion, where zero has no finite value.
    const double in = number_value(figures, "in_peak", 0.0);
    const double out = number_value(figures, "out_peak", 0.0);
    if (!(in > 0.0 && out > 0.0)) return {};
    return QString::asprintf("; peak %.1f \u2192 %.1f dBFS", lin_to_db(in), lin_to_db(out));
}

// Appliers call this before the run, so the log names the channels that were selected when the
// process started.
QString selection_scope(const WaveDocument& doc) { return channel_scope_text(doc.channels(), doc.selected_channels()); }

// Spec is a template argument, not a parameter, so the inner lambda captures nothing and each spec
// gets a function of its own for the route table. The spec's key travels on as `kind`, which is
// how the one shared applier learns which filter the card was for.
template <const ProcessSpec& Spec>
void filter_pass_card(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_card(host, node_id, a, b, Spec, [](CommandHost& h, int id, int64_t s, int64_t e, const ProcessValues& v) {
        _apply_filter_pass(h, id, s, e, QString::fromStdString(Spec.key), v);
    });
}

// Built like filter_pass_card, but the key passed as `kind` must be one that find_dynamics_spec
// knows, because _apply_dynamics returns without a log line when the lookup fails.
template <const ProcessSpec& Spec>
void dynamics_card(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_card(host, node_id, a, b, Spec, [](CommandHost& h, int id, int64_t s, int64_t e, const ProcessValues& v) {
        _apply_dynamics(h, id, s, e, QString::fromStdString(Spec.key), v);
    });
}

// The stages of `names` (value key, shown name) that are ticked in `values`.
QStringList ticked_names(const ProcessValues& values, std::initializer_list<std::pair<const char*, const char*>> names) {
    // The result follows the order of `names`, not the order of keys in `values`. Callers join it
    // with arrows for the log, so they must list the stages in the order the user should read
    // them.
    QStringList stages;
    for (const auto& [key, name] : names)
        if (flag_value(values, key)) stages << QString::fromUtf8(name);
    return stages;
}

}  // namespace

// Coverage is judged by count alone, so `selected` is expected to name a channel at most once.
// Indices outside the document are skipped: with 4 channels and {1, 9}, the count 2 is below 4, 9
// is dropped, and the text names just the second channel.
QString channel_scope_text(int channels, const std::vector<int>& selected) {
    if (static_cast<int>(selected.size()) >= channels) return {};
    const std::vector<std::string> names = channel_names(channels);
    QStringList picked;
    for (const int c : selected)
        if (c >= 0 && c < channels) picked << QString::fromStdString(names[static_cast<size_t>(c)]);
    return QStringLiteral(" on ") + picked.join(QLatin1Char('+'));
}

void _apply_filter_pass(CommandHost& host, int node_id, int64_t a, int64_t b, const QString& kind,
                        const ProcessValues& values) {
    // Only the highpass key is tested; every other `kind` runs as a lowpass. Spec and heart both
    // hang on this one flag, so the title in the log cannot differ from the filter that ran.
    const bool high = kind == QLatin1String(FILTER_PASS_HIGHPASS);
    const ProcessSpec& spec = high ? HIGHPASS_SPEC : LOWPASS_SPEC;
    const std::optional<CommandNode> node = node_for_apply(host, node_id, spec, values);
    if (!node) return;
    const QString title = QString::fromStdString(spec.title);
    const QString on = selection_scope(*node->doc);
    const std::optional<ProcessValues> figures = run_heart_over(
        host, *node, a, b, title, QStringLiteral("Filtering…"), high ? highpass_heart : lowpass_heart, values, true);
    if (!figures) return;
    // Poles and frequency are read from the heart's figures and not from the card's values, so the
    // line reports what the run returned. Each pole adds 6 dB per octave: 4 poles print as "4
    // poles (24 dB/oct)", and 1 as "1 pole (6 dB/oct)".
    const int poles = static_cast<int>(number_value(*figures, FILTER_PASS_KEY_POLES, BRACKET_POLES_DEFAULT));
    host._log(QString::asprintf("%s: %.1f Hz, %d %s (%d dB/oct)", title.toUtf8().constData(),
                                number_value(*figures, FILTER_PASS_KEY_FREQ, 0.0), poles, poles == 1 ? "pole" : "poles",
                                6 * poles) +
              on + peaks_text(*figures) + QLatin1Char('.'));
}

void _apply_eq(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, EQ_SPEC, values);
    if (!node) return;
    // The card holds the type as text. From here on the index is used: for the bracket test, the
    // band count, the value given to the heart and the label in the log.
    const int type = eq_type_index(string_value(values, EQ_KEY_TYPE, {}));
    // The bracket type skips the flat test, so it runs whatever the band gains say.
    if (type != EQ_TYPE_BRACKET) {
        bool every_band_flat = true;
        // Only the slots the chosen type uses are looked at, so a gain left in a higher slot does
        // not count as work. The magnitude is compared, which lets a cut count as much as a boost,
        // and a gain below EQ_GAIN_SKIP_DB counts as flat.
        for (int slot = 0; slot < eq_active_bands_for(type); ++slot)
            if (std::abs(number_value(values, eq_gain_key(slot), 0.0)) >= EQ_GAIN_SKIP_DB) every_band_flat = false;
        if (every_band_flat) {
            host._log(QStringLiteral("EQ: every band is at 0 dB — nothing to do."));
            return;
        }
    }
    // `values` is const, so the type's text is swapped for its index in a copy, and that copy is
    // what the heart receives.
    ProcessValues planned = values;
    planned[EQ_KEY_TYPE] = type;
    const std::optional<ProcessValues> figures =
        run_heart_over(host, *node, a, b, QStringLiteral("EQ"), QStringLiteral("Filtering…"), eq_heart, planned, true);
    if (!figures) return;
    QString note;
    // A peak of 0, from silence or a missing figure, leaves the note empty. Above 1.0 the signal
    // is over full scale, and the note then adds the clipping advice.
    if (const double out = number_value(*figures, "out_peak", 0.0); out > 0.0) {
        note = QString::asprintf("; peak now %.1f dBFS", lin_to_db(out));
        if (out > 1.0) note += QStringLiteral(" — it now clips; Normalize in Ceiling mode will pull it back");
    }
    // Both texts go into one arg() call, which replaces the two markers in a single pass, so a
    // percent sign inside the label could not be taken for a marker. `type` must be a valid index
    // into EQ_TYPE_LABELS.
    host._log(QStringLiteral("EQ (%1) applied%2.").arg(filter_text_of(EQ_TYPE_LABELS[static_cast<size_t>(type)]), note));
}

void _apply_dynamics(CommandHost& host, int node_id, int64_t a, int64_t b, const QString& kind,
                     const ProcessValues& values) {
    const std::string kind_key = kind.toStdString();
    // An unknown kind ends here without a log line, before the node is looked up.
    const ProcessSpec* spec = find_dynamics_spec(kind_key);
    if (!spec) return;
    const std::optional<CommandNode> node = node_for_apply(host, node_id, *spec, values);
    if (!node) return;
    const QString title = QString::fromStdString(spec->title);
    const QString on = selection_scope(*node->doc);
    // The last arm takes every kind not named above it, which today means the noise gate. A kind
    // added to the dynamics specs needs an arm of its own here, or it will run as a gate.
    const Heart heart = kind_key == DYNAMICS_COMPRESSOR ? compressor_heart
                        : kind_key == DYNAMICS_LIMITER  ? limiter_heart
                        : kind_key == DYNAMICS_TRANSIENT ? transient_heart
                                                         : noise_gate_heart;
    const std::optional<ProcessValues> figures =
        run_heart_over(host, *node, a, b, title, QStringLiteral("Processing…"), heart, values, true);
    if (!figures) return;
    const double out = number_value(*figures, "out_peak", 0.0);
    QString line;
    // The transient line quotes the attack and sustain the user asked for, taken from `values`.
    // The other kinds quote the gain reduction that was measured, taken from the figures.
    if (kind_key == DYNAMICS_TRANSIENT) {
        line = QString::asprintf("%s: attack %+.1f dB, sustain %+.1f dB", title.toUtf8().constData(),
                                 number_value(values, DYNAMICS_KEY_ATTACK_DB, TRANSIENT_DB_DEFAULT),
                                 number_value(values, DYNAMICS_KEY_SUSTAIN_DB, TRANSIENT_DB_DEFAULT)) +
               peaks_text(*figures);
    } else {
        line = QString::asprintf("%s: %.1f dB peak reduction, %.1f dB average", title.toUtf8().constData(),
                                 number_value(*figures, "gr_peak_db", 0.0), number_value(*figures, "gr_mean_db", 0.0));
        if (out > 0.0) line += QString::asprintf("; peak now %.1f dBFS", lin_to_db(out));
    }
    // Shared by both branches, and placed ahead of the channel scope so that the scope still
    // closes the sentence.
    if (out > 1.0) line += QStringLiteral(" — it clips");
    host._log(line + on + QLatin1Char('.'));
}

void _apply_saturate(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, SATURATE_SPEC, values);
    if (!node) return;
    const QStringList stages = ticked_names(values, {{SATURATE_KEY_TUBE, "Tube"}, {SATURATE_KEY_SOFT_CLIP, "Soft Clip"}});
    // An output trim is work even when no stage is ticked, so the refusal needs both to be absent.
    // The 1e-9 tolerance lets a trim that is zero but for rounding count as zero.
    if (stages.isEmpty() && std::abs(number_value(values, SATURATE_KEY_TRIM_DB, 0.0)) <= 1e-9) {
        host._log(QStringLiteral("Saturate: nothing is ticked."));
        return;
    }
    const std::optional<ProcessValues> figures = run_heart_over(host, *node, a, b, QStringLiteral("Saturate"),
                                                           QStringLiteral("Processing…"), saturate_heart, values, true);
    if (!figures) return;
    const double in = number_value(*figures, "in_peak", 0.0);
    const double out = number_value(*figures, "out_peak", 0.0);
    QString line = QStringLiteral("Saturate: ") +
                   (stages.isEmpty() ? QStringLiteral("output trim only") : stages.join(QStringLiteral(" → ")));
    // Both peaks must be above 0, since the ratio divides by one and takes the logarithm of the
    // result. A peak going from 0.25 to 0.5 has a ratio of 2 and prints "level +6.0 dB".
    if (in > 0.0 && out > 0.0) line += QString::asprintf("; level %+.1f dB", 20.0 * std::log10(out / in));
    if (out > 1.0) line += QString::asprintf(" — it now clips at %.1f dBFS", lin_to_db(out));
    host._log(line + QLatin1Char('.'));
}

void _apply_pitch_mod(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, PITCH_MOD_SPEC, values);
    if (!node) return;
    const QStringList stages = ticked_names(values, {{PITCH_MOD_KEY_TAPE_PITCH, "Tape Pitch"},
                                               {PITCH_MOD_KEY_FREQ_SHIFT, "Frequency Shift"},
                                               {PITCH_MOD_KEY_RING_MOD, "Ring Mod"},
                                               {PITCH_MOD_KEY_UNISON, "Unison"}});
    if (stages.isEmpty()) {
        host._log(QStringLiteral("Pitch & Mod: nothing is ticked."));
        return;
    }
    bool changes = true;  // a malformed value is the planner's to report
    try {
        // Separate from the ticked test above: a stage can be ticked while its amount is 0, and
        // running it would push an edit that changes nothing.
        changes = pitch_mod_changes_anything(values);
    } catch (const std::invalid_argument&) {
    }
    if (!changes) {
        host._log(QStringLiteral("Pitch & Mod: every ticked stage is at 0 \u2014 nothing to do."));
        return;
    }
    // `doc` refers to the live document, so its frame count must be stored before the run. Read
    // afterwards, both lengths would be the new one and the length note would never appear.
    const WaveDocument& doc = *node->doc;
    const int64_t before = doc.frames();
    const std::optional<ProcessValues> figures =
        run_heart_over(host, *node, a, b, QStringLiteral("Pitch & Mod"), QStringLiteral("Processing…"), pitch_mod_heart,
                  values, true);
    if (!figures) return;
    QString line = QStringLiteral("Pitch & Mod: ") + stages.join(QStringLiteral(" → "));
    if (const int64_t after = doc.frames(); after != before) {
        line += QStringLiteral("; length %1 → %2")
                    .arg(QString::fromStdString(fmt_duration(before, doc.sample_rate(), TIME_MODE_HMS)),
                         QString::fromStdString(fmt_duration(after, doc.sample_rate(), TIME_MODE_HMS)));
    }
    if (const double out = number_value(*figures, "out_peak", 0.0); out > 1.0)
        line += QString::asprintf(" — it now clips at %.1f dBFS", lin_to_db(out));
    host._log(line + QLatin1Char('.'));
}

void _apply_kill_hiss(CommandHost& host, int node_id, int64_t a, int64_t b) {
    // With no card there are no values to check, so the node is looked up directly and not through
    // node_for_apply.
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (!SIGNAL_IMPORT_ERROR.empty()) {
        host._log(QStringLiteral("Kill Hiss is unavailable: ") + filter_text_of(SIGNAL_IMPORT_ERROR),
                  QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    const int64_t rate = node->doc->sample_rate();
    // The filter is asked for here only to learn whether one exists at this sample rate; the
    // result is dropped. Refusing now spares the user a modal job that could do nothing.
    if (!hiss_filter_sos(rate)) {
        host._log(QString::asprintf("Kill Hiss: at %lld Hz there is nothing above %.0f Hz to remove.",
                                    static_cast<long long>(rate), KILL_HISS_CUTOFF_HZ));
        return;
    }
    // The values are an empty object because this process has no settings, and the final argument
    // is false where the card-driven appliers pass true. The figures are not needed, only whether
    // the run succeeded.
    if (!run_heart_over(host, *node, a, b, QStringLiteral("Kill Hiss"), QStringLiteral("Filtering…"), kill_hiss_heart,
                   ProcessValues::object(), false))
        return;
    host._log(QString::asprintf("Kill Hiss: rolled off above %.0f Hz.", KILL_HISS_CUTOFF_HZ));
}

void _apply_symmetrize(CommandHost& host, int node_id, int64_t a, int64_t b) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (!SIGNAL_IMPORT_ERROR.empty()) {
        host._log(QStringLiteral("Symmetrize Phase is unavailable: ") + filter_text_of(SIGNAL_IMPORT_ERROR),
                  QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    const int64_t rate = node->doc->sample_rate();
    // The same kind of probe as in Kill Hiss: no coefficients for this rate means a log line and
    // no run.
    if (!symmetrize_coeffs(static_cast<double>(rate))) {
        host._log(QString::asprintf("Symmetrize Phase: %lld Hz cannot carry a %.0f Hz all-pass.",
                                    static_cast<long long>(rate), SYMMETRIZE_FC_HZ));
        return;
    }
    const std::optional<ProcessValues> figures =
        run_heart_over(host, *node, a, b, QStringLiteral("Symmetrize Phase"), QStringLiteral("Rotating phase…"),
                  symmetrize_heart, ProcessValues::object(), false);
    if (!figures) return;
    const double in = number_value(*figures, "in_peak", 0.0);
    const double out = number_value(*figures, "out_peak", 0.0);
    // Headroom is the old peak minus the new one in decibels, so a falling peak such as 0.8 to 0.4
    // prints a positive number and a rising one a negative. Without two positive peaks the plain
    // line is used.
    if (in > 0.0 && out > 0.0) {
        host._log(QString::asprintf("Symmetrize Phase: peak %.3f \u2192 %.3f (%+.2f dB of headroom).", in, out,
                                    lin_to_db(in) - lin_to_db(out)));
    } else {
        host._log(QStringLiteral("Symmetrize Phase applied."));
    }
    // Follows either result line, but is not reached when the run returned nothing.
    host._log(QStringLiteral("Symmetrize Phase rotates phase; it suits asymmetric material such as vocals or analog "
                             "synths, and is not recommended on percussive sounds."));
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. card_of serves the appliers that take no `kind`; the two templates above serve those
// shared by several specs. A new carded process has to be added here to be reachable through these
// routes.
const CardRoutes& filter_card_routes() {
    static const CardRoutes routes = {
        {HIGHPASS_SPEC.key, filter_pass_card<HIGHPASS_SPEC>},
        {LOWPASS_SPEC.key, filter_pass_card<LOWPASS_SPEC>},
        {EQ_SPEC.key, card_of<EQ_SPEC, _apply_eq>},
        {COMPRESSOR_SPEC.key, dynamics_card<COMPRESSOR_SPEC>},
        {LIMITER_SPEC.key, dynamics_card<LIMITER_SPEC>},
        {TRANSIENT_SPEC.key, dynamics_card<TRANSIENT_SPEC>},
        {NOISE_GATE_SPEC.key, dynamics_card<NOISE_GATE_SPEC>},
        {SATURATE_SPEC.key, card_of<SATURATE_SPEC, _apply_saturate>},
        {PITCH_MOD_SPEC.key, card_of<PITCH_MOD_SPEC, _apply_pitch_mod>},
        {NOISE_REDUCTION_SPEC.key, card_of<NOISE_REDUCTION_SPEC, _apply_noise_reduction>},
    };
    return routes;
}

}  // namespace pellisar
