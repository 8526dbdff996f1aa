/*
 * Searches a range for a loop, shows the result on the document and waits for the user to take or
 * discard it. The card leads to _apply_find_loop, which runs the search and posts
 * _preview_found_loop to the event loop. The preview overwrites the loops and view directly,
 * without an undo step, and keeps the old ones in a LoopPreview. Each way of closing the prompt
 * takes that record off the shared list and then either pushes a real edit or puts the old state
 * back. Saving consults the same list.
 */
#include "commands/find_loop.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "commands/applier_support.h"
#include "commands/command_host.h"
#include "commands/process_card_entry.h"
#include "helpers_app/duration_text.h"
#include "helpers_dsp/analysis/availability.h"
#include "nodes/plans/plan_loops.h"
#include "operations/loop_hearts.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/declarations/loop_catalogue.h"
#include "process_ui/declarations/loop_constants.h"

namespace pellisar {
namespace {

const QString FIND_LOOP_TITLE = QStringLiteral("Find Loop");

// A found loop on show: the document and what the preview replaced.
struct LoopPreview {
    // Weak, so an open preview does not keep a closed document alive; users lock it and do nothing
    // to the document when that fails.
    std::weak_ptr<WaveDocument> doc;
    std::vector<LoopRange> loops;
    FrameRange view;
    // Set by the first answer, so that the prompt's later destruction does not undo a loop the
    // user has just taken.
    bool answered = false;
};

// One entry per unanswered preview, shared by all hosts and documents. There is no lock, which is
// why it must stay on the GUI thread.
std::vector<std::shared_ptr<LoopPreview>>& previews() {
    static std::vector<std::shared_ptr<LoopPreview>> open;
    return open;
}

// Matches by pointer identity, and does nothing when the entry is already gone.
void forget(const std::shared_ptr<LoopPreview>& preview) {
    auto& open = previews();
    open.erase(std::remove(open.begin(), open.end(), preview), open.end());
}

QString hms_of_frames(int64_t frames, int64_t rate) { return QString::fromStdString(fmt_duration(frames, rate, TIME_MODE_HMS)); }

void use_loop(CommandHost& host, const std::shared_ptr<LoopPreview>& preview, int node_id, int64_t start, int64_t end,
              bool crossfade) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    const WaveDocumentPtr doc = preview->doc.lock();
    // The node may have gone or been given another document while the prompt was open. The frame
    // numbers belong to the document that was searched, so they must not be applied to a different
    // one.
    if (!node || !doc || node->doc != doc) return;
    // The step starts from the real state, not the preview.
    doc->set_loops(preview->loops);
    // Milliseconds become whole frames, rounded down: a 5 ms fade at 48000 Hz would be 240 frames.
    const int64_t wanted = crossfade ? static_cast<int64_t>(std::floor(FIND_LOOP_CROSSFADE_MS / 1000.0 *
                                                                       static_cast<double>(doc->sample_rate())))
                                     : 0;
    // The fade can be no longer than the loop, nor than the audio ahead of its start. With start
    // 100, end 5000 and 240 wanted, the seam is 100; a loop starting at frame 0 gets none. This
    // figure only decides the log wording, as the plan is given `wanted` itself.
    const int64_t seam = std::clamp<int64_t>(wanted, 0, std::min(end - start, start));
    host._push_edit(*doc, plan_find_loop(*doc, start, end, wanted));
    host._enforce_scratch_cap(*doc);
    QString line = QStringLiteral("Loop set: %1\u2013%2 (%3 frames)").arg(start).arg(end).arg(end - start);
    if (seam > 0) line += QStringLiteral(", seam crossfaded");
    host._log(line);
}

void discard(CommandHost& host, const std::shared_ptr<LoopPreview>& preview, bool say) {
    // Loops and view go back together without an undo step, matching the way the preview set them.
    // `say` is false when the prompt was torn down without an answer, so nothing is logged then.
    if (const WaveDocumentPtr doc = preview->doc.lock()) {
        doc->set_loops(preview->loops);
        doc->set_view(preview->view.start, preview->view.end);
    }
    if (say) host._log(QStringLiteral("Find Loop: discarded."));
}

}  // namespace

void _prompt_find_loop(CommandHost& host, int node_id, int64_t a, int64_t b) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (!HAS_MIR) {
        host._log(QStringLiteral("Find Loop is unavailable: %1")
                      .arg(QString::fromUtf8(MIR_IMPORT_ERROR.data(), static_cast<qsizetype>(MIR_IMPORT_ERROR.size()))),
                  QStringLiteral("WARN"));
        return;
    }
    open_card(host, node_id, a, b, FIND_LOOP_SPEC, _apply_find_loop);
}

void _apply_find_loop(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, FIND_LOOP_SPEC, values);
    if (!node) return;
    // The search gets a const view of the document and returns figures only; no edit is pushed at
    // this stage.
    std::shared_ptr<const WaveDocument> reading = node->doc;
    HeartCall call;
    call.range = {a, b};
    call.values = values;
    const std::optional<ProcessValues> outcome = run_over<ProcessValues>(
        host, reading, FIND_LOOP_TITLE, QStringLiteral("Analysing\u2026"), call,
        [](const WaveDocument& doc, const HeartCall& run) { return find_loop_heart(doc, run).figures; });
    if (!outcome) return;
    const ProcessValues& found = *outcome;
    // Presence is tested before type because at() throws on a missing key. The `window` figure is
    // required too, as the trimmed message below divides it by the rate.
    const bool whole = found.contains("start") && found.contains("end") && found.contains("window") &&
                       found.at("start").is_number_integer() && found.at("end").is_number_integer();
    if (!whole) {
        host._log(QStringLiteral("Find Loop: no result."), QStringLiteral("WARN"));
        return;
    }
    if (found.value("trimmed", false)) {
        // `window` is in frames: 1323000 at 44100 Hz prints as 30.0 s. The floor of 1 on the rate
        // rules out a division by zero.
        const double seconds =
            found.at("window").get<double>() / static_cast<double>(std::max<int64_t>(1, reading->sample_rate()));
        host._log(QStringLiteral("Find Loop: searched the last %1 s of the range to stay within the analysis budget.")
                      .arg(seconds, 0, 'f', 1));
    }
    const int64_t start = found.at("start").get<int64_t>();
    const int64_t end = found.at("end").get<int64_t>();
    const bool crossfade = flag_value(values, FIND_LOOP_KEY_CROSSFADE);
    // The timer is tied to host._lifetime(), so Qt drops the call if that object is destroyed
    // first, which is what makes capturing `host` by reference workable. The node goes by id and
    // is looked up again when the preview starts.
    QTimer::singleShot(0, host._lifetime(), [&host, node_id, start, end, crossfade] {
        _preview_found_loop(host, node_id, start, end, crossfade);
    });
}

void _preview_found_loop(CommandHost& host, int node_id, int64_t loop_start, int64_t loop_end, bool crossfade) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    const WaveDocumentPtr doc = node->doc;
    // The old loops and view must be copied before the two setters below replace them.
    auto preview = std::make_shared<LoopPreview>(LoopPreview{doc, doc->loops(), doc->view(), false});
    previews().push_back(preview);
    doc->set_loops({{loop_start, loop_end}});
    // An eighth of the loop is shown on either side, at least one frame and kept within the
    // document: a loop from 8000 to 16000 gets a margin of 1000 and a view from 7000 to 17000.
    const int64_t margin = std::max<int64_t>(1, (loop_end - loop_start) / 8);
    doc->set_view(std::max<int64_t>(0, loop_start - margin), std::min(doc->frames(), loop_end + margin));

    const int64_t rate = doc->sample_rate();
    const QString message = QStringLiteral("%1 \u2192 %2\nLength %3 (%4 frames)")
                                .arg(hms_of_frames(loop_start, rate), hms_of_frames(loop_end, rate), hms_of_frames(loop_end - loop_start, rate))
                                .arg(loop_end - loop_start);
    auto* prompt = new OverlayPrompt(host._card_place().parent, nullptr);
    // Shared by both buttons and by dismissal. `answered` is set before anything else, so the
    // destroyed handler below finds it true and leaves the result alone.
    const auto answer = [&host, preview, node_id, loop_start, loop_end, crossfade](bool take) {
        preview->answered = true;
        forget(preview);
        if (take) {
            use_loop(host, preview, node_id, loop_start, loop_end, crossfade);
        } else {
            discard(host, preview, true);
        }
    };
    // A card taken down without an answer (the window closing) leaves the loops as they were.
    QObject::connect(prompt, &QObject::destroyed, [&host, preview] {
        if (preview->answered) return;
        forget(preview);
        discard(host, preview, false);
    });
    // Only the "apply" role takes the loop; any other role, and the dismissal callback, discards
    // it.
    prompt->show_prompt(
        QStringLiteral("Loop Found"), message,
        {{QStringLiteral("Discard"), QStringLiteral("cancel"), OverlayPrompt::BUTTON_NEUTRAL},
         {QStringLiteral("Use Loop"), QStringLiteral("apply"), OverlayPrompt::BUTTON_PRIMARY}},
        [answer](const QString& role) { answer(role == QLatin1String("apply")); }, [answer] { answer(false); });
}

bool refuse_save_during_loop_preview(const CommandHost& host, const WaveDocument& doc) {
    const auto& open = previews();
    const bool previewing = std::any_of(open.begin(), open.end(), [&doc](const std::shared_ptr<LoopPreview>& p) {
        // An expired document locks to null, which can never equal the address of `doc`, so a
        // leftover entry does not block a save.
        return p->doc.lock().get() == &doc;
    });
    if (previewing) host._log(QStringLiteral("Find Loop: choose Use Loop or Discard before saving."));
    return previewing;
}

}  // namespace pellisar
