#include "commands/filter_processes.h"

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QStringList>

#include "app_constants/services_constants.h"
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

using HeartFn = std::function<HeartResult(const WaveDocument&, const HeartCall&)>;

QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

double number(const ProcessValues& map, const char* key, double fallback) {
    const auto found = map.find(key);
    return found != map.end() && found->is_number() ? found->get<double>() : fallback;
}

bool flag(const ProcessValues& map, const char* key) {
    const auto found = map.find(key);
    return found != map.end() && found->is_boolean() && found->get<bool>();
}

// "; peak {in:.1f} → {out:.1f} dBFS" when both peaks are above 0, else empty.
QString peaks_text(const ProcessValues& figures) {
    const double in = number(figures, "in_peak", 0.0);
    const double out = number(figures, "out_peak", 0.0);
    if (!(in > 0.0 && out > 0.0)) return {};
    return QString::asprintf("; peak %.1f \u2192 %.1f dBFS", lin_to_db(in), lin_to_db(out));
}

// Template steps 5 to 9: stop playback, the heart over [a, b) behind the modal card
// (on the selected channels when `selected`), push and keep the scratch under its cap.
// The figures when an edit was pushed; nothing when the job failed, was cancelled or
// planned no edit.
std::optional<ProcessValues> run_heart(CommandHost& host, const CommandNode& node, int64_t a, int64_t b,
                                       const QString& title, const QString& message, HeartFn heart,
                                       ProcessValues values, bool selected) {
    WaveDocument& doc = *node.doc;
    host._stop_if_playing_doc(doc);
    HeartCall call;
    call.range = {a, b};
    call.values = std::move(values);
    call.label = title.toStdString();
    call.run.scratch = doc.scratch_factory();
    if (selected) call.run.channels = doc.selected_channels();
    std::shared_ptr<const WaveDocument> reading = node.doc;
    const TypedJobOutcome<HeartResult> outcome = run_modal_job<HeartResult>(
        host, title, message,
        [reading, call, heart = std::move(heart)](const CancelToken& token, const PlanProgress& progress) {
            HeartCall run = call;
            run.run.token = &token;
            run.run.progress = progress;
            return heart(*reading, run);
        });
    if (!outcome.ok() || !outcome.result->edit) return std::nullopt;
    host._push_edit(doc, outcome.result->edit);
    host._enforce_scratch_cap(doc);
    return outcome.result->figures;
}

// Template steps 1 to 3: the node, the busy guard and the stored values.
std::optional<CommandNode> node_for_apply(CommandHost& host, int node_id, const ProcessSpec& spec,
                                          const ProcessValues& values) {
    std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return std::nullopt;
    if (host._block_if_busy(node_id, QString::fromStdString(spec.title))) return std::nullopt;
    _save_process_params(host, spec, values);
    return node;
}

QString selection_scope(const WaveDocument& doc) { return channel_scope_text(doc.channels(), doc.selected_channels()); }

// Opens the card of `spec` over [a, b); its Apply calls `apply` with the values.
using Applier = std::function<void(CommandHost&, int, int64_t, int64_t, const ProcessValues&)>;
void open_card(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessSpec& spec, Applier apply) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    CommandHost* on = &host;
    _show_process_dialog(host, spec, node->doc.get(), a, b,
                         [on, node_id, a, b, apply = std::move(apply)](const ProcessValues& values) {
                             apply(*on, node_id, a, b, values);
                         });
}

template <const ProcessSpec& Spec, void (*Apply)(CommandHost&, int, int64_t, int64_t, const ProcessValues&)>
void card_of(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_card(host, node_id, a, b, Spec, Apply);
}

template <const ProcessSpec& Spec>
void filter_pass_card(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_card(host, node_id, a, b, Spec, [](CommandHost& h, int id, int64_t s, int64_t e, const ProcessValues& v) {
        _apply_filter_pass(h, id, s, e, QString::fromStdString(Spec.key), v);
    });
}

template <const ProcessSpec& Spec>
void dynamics_card(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_card(host, node_id, a, b, Spec, [](CommandHost& h, int id, int64_t s, int64_t e, const ProcessValues& v) {
        _apply_dynamics(h, id, s, e, QString::fromStdString(Spec.key), v);
    });
}

// The stages of `names` (value key, shown name) that are ticked in `values`.
QStringList ticked(const ProcessValues& values, std::initializer_list<std::pair<const char*, const char*>> names) {
    QStringList stages;
    for (const auto& [key, name] : names)
        if (flag(values, key)) stages << QString::fromUtf8(name);
    return stages;
}

}  // namespace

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
    const bool high = kind == QLatin1String(FILTER_PASS_HIGHPASS);
    const ProcessSpec& spec = high ? HIGHPASS_SPEC : LOWPASS_SPEC;
    const std::optional<CommandNode> node = node_for_apply(host, node_id, spec, values);
    if (!node) return;
    const QString title = QString::fromStdString(spec.title);
    const QString on = selection_scope(*node->doc);
    const std::optional<ProcessValues> figures = run_heart(
        host, *node, a, b, title, QStringLiteral("Filtering…"), high ? highpass_heart : lowpass_heart, values, true);
    if (!figures) return;
    const int poles = static_cast<int>(number(*figures, FILTER_PASS_KEY_POLES, BRACKET_POLES_DEFAULT));
    host._log(QString::asprintf("%s: %.1f Hz, %d %s (%d dB/oct)", title.toUtf8().constData(),
                                number(*figures, FILTER_PASS_KEY_FREQ, 0.0), poles, poles == 1 ? "pole" : "poles",
                                6 * poles) +
              on + peaks_text(*figures) + QLatin1Char('.'));
}

void _apply_eq(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, EQ_SPEC, values);
    if (!node) return;
    const auto type_value = values.find(EQ_KEY_TYPE);
    const std::string type_label =
        type_value != values.end() && type_value->is_string() ? type_value->get<std::string>() : std::string();
    const int type = eq_type_index(type_label);
    if (type != EQ_TYPE_BRACKET) {
        bool every_band_flat = true;
        for (int slot = 0; slot < eq_active_bands_for(type); ++slot)
            if (std::abs(number(values, eq_gain_key(slot).c_str(), 0.0)) >= EQ_GAIN_SKIP_DB) every_band_flat = false;
        if (every_band_flat) {
            host._log(QStringLiteral("EQ: every band is at 0 dB — nothing to do."));
            return;
        }
    }
    ProcessValues planned = values;
    planned[EQ_KEY_TYPE] = type;
    const std::optional<ProcessValues> figures =
        run_heart(host, *node, a, b, QStringLiteral("EQ"), QStringLiteral("Filtering…"), eq_heart, planned, true);
    if (!figures) return;
    QString note;
    if (const double out = number(*figures, "out_peak", 0.0); out > 0.0) {
        note = QString::asprintf("; peak now %.1f dBFS", lin_to_db(out));
        if (out > 1.0) note += QStringLiteral(" — it now clips; Normalize in Ceiling mode will pull it back");
    }
    host._log(QStringLiteral("EQ (%1) applied%2.").arg(text_of(EQ_TYPE_LABELS[static_cast<size_t>(type)]), note));
}

void _apply_dynamics(CommandHost& host, int node_id, int64_t a, int64_t b, const QString& kind,
                     const ProcessValues& values) {
    const std::string kind_key = kind.toStdString();
    const ProcessSpec* spec = find_dynamics_spec(kind_key);
    if (!spec) return;
    const std::optional<CommandNode> node = node_for_apply(host, node_id, *spec, values);
    if (!node) return;
    const QString title = QString::fromStdString(spec->title);
    const QString on = selection_scope(*node->doc);
    const Heart heart = kind_key == DYNAMICS_COMPRESSOR ? compressor_heart
                        : kind_key == DYNAMICS_LIMITER  ? limiter_heart
                        : kind_key == DYNAMICS_TRANSIENT ? transient_heart
                                                         : noise_gate_heart;
    const std::optional<ProcessValues> figures =
        run_heart(host, *node, a, b, title, QStringLiteral("Processing…"), heart, values, true);
    if (!figures) return;
    const double out = number(*figures, "out_peak", 0.0);
    QString line;
    if (kind_key == DYNAMICS_TRANSIENT) {
        line = QString::asprintf("%s: attack %+.1f dB, sustain %+.1f dB", title.toUtf8().constData(),
                                 number(values, DYNAMICS_KEY_ATTACK_DB, TRANSIENT_DB_DEFAULT),
                                 number(values, DYNAMICS_KEY_SUSTAIN_DB, TRANSIENT_DB_DEFAULT)) +
               peaks_text(*figures);
    } else {
        line = QString::asprintf("%s: %.1f dB peak reduction, %.1f dB average", title.toUtf8().constData(),
                                 number(*figures, "gr_peak_db", 0.0), number(*figures, "gr_mean_db", 0.0));
        if (out > 0.0) line += QString::asprintf("; peak now %.1f dBFS", lin_to_db(out));
    }
    if (out > 1.0) line += QStringLiteral(" — it clips");
    host._log(line + on + QLatin1Char('.'));
}

void _apply_saturate(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, SATURATE_SPEC, values);
    if (!node) return;
    const QStringList stages = ticked(values, {{SATURATE_KEY_TUBE, "Tube"}, {SATURATE_KEY_SOFT_CLIP, "Soft Clip"}});
    if (stages.isEmpty() && std::abs(number(values, SATURATE_KEY_TRIM_DB, 0.0)) <= 1e-9) {
        host._log(QStringLiteral("Saturate: nothing is ticked."));
        return;
    }
    const std::optional<ProcessValues> figures = run_heart(host, *node, a, b, QStringLiteral("Saturate"),
                                                           QStringLiteral("Processing…"), saturate_heart, values, true);
    if (!figures) return;
    const double in = number(*figures, "in_peak", 0.0);
    const double out = number(*figures, "out_peak", 0.0);
    QString line = QStringLiteral("Saturate: ") +
                   (stages.isEmpty() ? QStringLiteral("output trim only") : stages.join(QStringLiteral(" → ")));
    if (in > 0.0 && out > 0.0) line += QString::asprintf("; level %+.1f dB", 20.0 * std::log10(out / in));
    if (out > 1.0) line += QString::asprintf(" — it now clips at %.1f dBFS", lin_to_db(out));
    host._log(line + QLatin1Char('.'));
}

void _apply_pitch_mod(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, PITCH_MOD_SPEC, values);
    if (!node) return;
    const QStringList stages = ticked(values, {{PITCH_MOD_KEY_TAPE_PITCH, "Tape Pitch"},
                                               {PITCH_MOD_KEY_FREQ_SHIFT, "Frequency Shift"},
                                               {PITCH_MOD_KEY_RING_MOD, "Ring Mod"},
                                               {PITCH_MOD_KEY_UNISON, "Unison"}});
    if (stages.isEmpty()) {
        host._log(QStringLiteral("Pitch & Mod: nothing is ticked."));
        return;
    }
    bool changes = true;  // a malformed value is the planner's to report
    try {
        changes = pitch_mod_changes_anything(values);
    } catch (const std::invalid_argument&) {
    }
    if (!changes) {
        host._log(QStringLiteral("Pitch & Mod: every ticked stage is at 0 \u2014 nothing to do."));
        return;
    }
    const WaveDocument& doc = *node->doc;
    const int64_t before = doc.frames();
    const std::optional<ProcessValues> figures =
        run_heart(host, *node, a, b, QStringLiteral("Pitch & Mod"), QStringLiteral("Processing…"), pitch_mod_heart,
                  values, true);
    if (!figures) return;
    QString line = QStringLiteral("Pitch & Mod: ") + stages.join(QStringLiteral(" → "));
    if (const int64_t after = doc.frames(); after != before) {
        line += QStringLiteral("; length %1 → %2")
                    .arg(QString::fromStdString(fmt_duration(before, doc.sample_rate(), TIME_MODE_HMS)),
                         QString::fromStdString(fmt_duration(after, doc.sample_rate(), TIME_MODE_HMS)));
    }
    if (const double out = number(*figures, "out_peak", 0.0); out > 1.0)
        line += QString::asprintf(" — it now clips at %.1f dBFS", lin_to_db(out));
    host._log(line + QLatin1Char('.'));
}

void _apply_kill_hiss(CommandHost& host, int node_id, int64_t a, int64_t b) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (!SIGNAL_IMPORT_ERROR.empty()) {
        host._log(QStringLiteral("Kill Hiss is unavailable: ") + text_of(SIGNAL_IMPORT_ERROR),
                  QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    const int64_t rate = node->doc->sample_rate();
    if (!hiss_filter_sos(rate)) {
        host._log(QString::asprintf("Kill Hiss: at %lld Hz there is nothing above %.0f Hz to remove.",
                                    static_cast<long long>(rate), KILL_HISS_CUTOFF_HZ));
        return;
    }
    if (!run_heart(host, *node, a, b, QStringLiteral("Kill Hiss"), QStringLiteral("Filtering…"), kill_hiss_heart,
                   ProcessValues::object(), false))
        return;
    host._log(QString::asprintf("Kill Hiss: rolled off above %.0f Hz.", KILL_HISS_CUTOFF_HZ));
}

void _apply_symmetrize(CommandHost& host, int node_id, int64_t a, int64_t b) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (!SIGNAL_IMPORT_ERROR.empty()) {
        host._log(QStringLiteral("Symmetrize Phase is unavailable: ") + text_of(SIGNAL_IMPORT_ERROR),
                  QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    const int64_t rate = node->doc->sample_rate();
    if (!symmetrize_coeffs(static_cast<double>(rate))) {
        host._log(QString::asprintf("Symmetrize Phase: %lld Hz cannot carry a %.0f Hz all-pass.",
                                    static_cast<long long>(rate), SYMMETRIZE_FC_HZ));
        return;
    }
    const std::optional<ProcessValues> figures =
        run_heart(host, *node, a, b, QStringLiteral("Symmetrize Phase"), QStringLiteral("Rotating phase…"),
                  symmetrize_heart, ProcessValues::object(), false);
    if (!figures) return;
    const double in = number(*figures, "in_peak", 0.0);
    const double out = number(*figures, "out_peak", 0.0);
    if (in > 0.0 && out > 0.0) {
        host._log(QString::asprintf("Symmetrize Phase: peak %.3f \u2192 %.3f (%+.2f dB of headroom).", in, out,
                                    lin_to_db(in) - lin_to_db(out)));
    } else {
        host._log(QStringLiteral("Symmetrize Phase applied."));
    }
    host._log(QStringLiteral("Symmetrize Phase rotates phase; it suits asymmetric material such as vocals or analog "
                             "synths, and is not recommended on percussive sounds."));
}

const CardRoutes& filter_card_routes() {
    static const CardRoutes routes = {
        {"highpass", filter_pass_card<HIGHPASS_SPEC>},
        {"lowpass", filter_pass_card<LOWPASS_SPEC>},
        {"eq", card_of<EQ_SPEC, _apply_eq>},
        {"compressor", dynamics_card<COMPRESSOR_SPEC>},
        {"limiter", dynamics_card<LIMITER_SPEC>},
        {"transient", dynamics_card<TRANSIENT_SPEC>},
        {"noise_gate", dynamics_card<NOISE_GATE_SPEC>},
        {"saturate", card_of<SATURATE_SPEC, _apply_saturate>},
        {"pitch_mod", card_of<PITCH_MOD_SPEC, _apply_pitch_mod>},
        {"noise_reduction", card_of<NOISE_REDUCTION_SPEC, _apply_noise_reduction>},
    };
    return routes;
}

}  // namespace pellisar
