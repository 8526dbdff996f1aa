#pragma once
// The minimal editor host the applier benchmarks drive the editor's appliers through,
// and what they share: timing a run with its edit undone afterwards, the whole-document
// heart call and the JSON line of one process.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commands/command_host.h"
#include "nodes/clipboard.h"
#include "operations/heart.h"

namespace pellisar::bench {

// One node, no playback, no scan running; the modal job runs its work on a thread while
// the GUI thread waits in a nested event loop, as the editor's job runner does (on one
// thread kept for every job, like its pool's).
class BenchHost : public CommandHost {
public:
    explicit BenchHost(WaveDocumentPtr doc) : _doc(std::move(doc)) {}

    std::optional<CommandNode> _find_node(int node_id) const override;
    std::optional<int> active_node_id() const override { return NODE_ID; }
    void _activate_node(int) override {}
    QString _time_mode(int) const override { return QStringLiteral("time"); }
    bool _block_if_busy(int, const QString&) const override { return false; }
    bool _job_running() const override { return false; }
    bool _snapping_zero_crossings() const override { return false; }
    QObject* _lifetime() const override { return _lifetime_object.get(); }
    void _stop_if_playing_doc(const WaveDocument&) override {}
    JobOutcome _run_modal_job(const QString&, const QString&, JobWork work) override;
    bool _refuse_changed_files(const QString&, const FileReads&) override { return false; }
    void _push_edit(WaveDocument& doc, EditCommandPtr edit) override { doc.edits().push(std::move(edit), doc); }
    void _enforce_scratch_cap(WaveDocument&) override {}
    void _refresh_edit_actions() override {}
    void _log(const QString& message, const QString&) const override { last_line = message; }
    nlohmann::ordered_json _get_setting(const std::string& key, const nlohmann::ordered_json& fallback) const override;
    void _set_setting(const std::string& key, const nlohmann::ordered_json& value) override { _settings[key] = value; }
    AudioClipboard& _audio_clipboard() override { return _clipboard; }
    void _select_all_in_view(int) override {}
    void _select_loop_in_view(int, int) override {}
    void _set_noise_profile(int, std::shared_ptr<const Block>) override {}
    void _ask_to_continue(const QString&, const QString&, std::function<void()>) override {}
    CardPlace _card_place() const override { return {}; }
    void _refresh_header(int) override {}
    std::optional<int> _reopen_from_disk(int) override { return std::nullopt; }

    static constexpr int NODE_ID = 1;
    mutable QString last_line;

private:
    WaveDocumentPtr _doc;
    std::map<std::string, nlohmann::ordered_json> _settings;
    AudioClipboard _clipboard;
    std::unique_ptr<QObject> _lifetime_object = std::make_unique<QObject>();
};

// The medians of `runs` runs of one side: seconds, and the peak resident size during a
// run beyond the size when it started (MB).
struct SideFigures {
    double seconds = 0.0;
    double peak_growth_mb = 0.0;
};

// Runs `run` `runs` times, undoing the document's new edits, untimed, after each.
SideFigures measure_runs(WaveDocument& doc, int runs, const std::function<void()>& run);

// One JSON line: the process, the runs, both sides' medians and their ratios, the log line
// the applier wrote.
void print_process_line(const char* process, int runs, const SideFigures& heart, const SideFigures& applier,
                        const QString& log_line);

// A run on a document opened afresh with a host over it.
using FreshRun = std::function<void(WaveDocument& doc, BenchHost& host)>;

// Runs `first` and `second` `runs` times each, in turns whose order alternates (so neither
// side always finds the memory and page cache the other left), each run on the file at
// `path` opened afresh (untimed); the document goes, with its scratch store, before the
// next run. The figures of `first`, then of `second`.
std::pair<SideFigures, SideFigures> measure_fresh_turns(const std::string& path, int runs, const FreshRun& first,
                                                        const FreshRun& second);

// The heart's call over the whole document.
HeartCall whole(const WaveDocument& doc, ProcessValues values, std::string label);

}  // namespace pellisar::bench
