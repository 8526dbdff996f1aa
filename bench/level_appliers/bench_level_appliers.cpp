// What the editor's appliers of Gain, Normalize and Kill DC add to their planners: each
// applier runs through a minimal host (its modal job on a thread of its own while a nested
// event loop turns, as the editor's job runner does), against the heart the applier runs
// and the push of its edit, on the same document. Every edit is undone, untimed, before
// the next run. Prints one JSON line per process with the medians.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_level_appliers <input.wav> [runs]   (default 5)
#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_host.h"
#include "commands/level_processes.h"
#include "nodes/clipboard.h"
#include "nodes/open_document.h"
#include "operations/level_hearts.h"
#include "operations/normalize_heart.h"
#include "process_ui/declarations/level_constants.h"

namespace {

using namespace pellisar;
using Clock = std::chrono::steady_clock;

// One node, no playback, no scan running; the modal job runs its work on a thread while
// the GUI thread waits in a nested event loop.
class BenchHost : public CommandHost {
public:
    // Shares ownership of the document with main, so the timed hearts and the appliers run through
    // this host work on the same object.
    explicit BenchHost(WaveDocumentPtr doc) : _doc(std::move(doc)) {}

    // Any id but NODE_ID gives nullopt, so a caller must pass that id to reach the document.
    std::optional<CommandNode> _find_node(int node_id) const override {
        if (node_id != NODE_ID) return std::nullopt;
        return CommandNode{NODE_ID, _doc, QStringLiteral("bench.wav"), 0};
    }
    std::optional<int> active_node_id() const override { return NODE_ID; }
    void _activate_node(int) override {}
    QString _time_mode(int) const override { return QStringLiteral("time"); }
    bool _block_if_busy(int, const QString&) const override { return false; }
    bool _job_running() const override { return false; }
    void _stop_if_playing_doc(const WaveDocument&) override {}

    // Returns only when the work has ended, as a modal job does for its caller, while the calling
    // thread keeps handling events in the nested loop. The cost of starting the thread, turning
    // the loop and joining is therefore part of the applier's time.
    JobOutcome _run_modal_job(const QString&, const QString&, JobWork work) override {
        JobOutcome outcome;
        QEventLoop loop;
        CancelToken token;
        // The lambda captures outcome, token and loop by reference; they are locals of this call,
        // which is sound because the join below comes before the return.
        std::thread worker([&] {
            try {
                // Progress reports go to an empty callback, so no drawing of progress enters the
                // time.
                outcome.result = work(token, [](double) {});
                outcome.ok = true;
            } catch (const std::exception& error) {
                // An exception that left the thread function would end the process, so a
                // std::exception becomes a reason here and ok is not set to true.
                outcome.reason = error.what();
            }
            // Queued, because the loop belongs to the calling thread. If the work ends before
            // exec() starts, the posted quit waits in that thread's event queue and is delivered
            // once the loop turns; a direct call at that point would have no effect and exec()
            // would then wait forever.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // The quit may arrive while the worker is still leaving its function. Joining first makes
        // its writes to outcome visible here and lets the locals go out of scope.
        worker.join();
        return outcome;
    }

    // The same push on the document's edits that the heart runs make, so both sides of the
    // comparison pay for it.
    void _push_edit(WaveDocument& doc, EditCommandPtr edit) override { doc.edits().push(std::move(edit), doc); }
    void _enforce_scratch_cap(WaveDocument&) override {}
    void _refresh_edit_actions() override {}
    // Const in the interface, hence the mutable last_line; each message replaces the one before.
    void _log(const QString& message, const QString&) const override { last_line = message; }
    nlohmann::ordered_json _get_setting(const std::string& key, const nlohmann::ordered_json& fallback) const override {
        const auto found = _settings.find(key);
        return found == _settings.end() ? fallback : found->second;
    }
    // Kept in memory for the life of the host, so a value set in one run is what later runs read.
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
};

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. With an
// even count it picks the upper middle: 4 values give index 2, the third smallest.
double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median seconds of `run`, the document's edit undone after each run.
double median_seconds(WaveDocument& doc, int runs, const std::function<void()>& run) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        // The depth to return to. A run that pushes no edit leaves it unchanged, and nothing is
        // undone.
        const int64_t depth_before = doc.edits().depth();
        const Clock::time_point start = Clock::now();
        run();
        // The clock is read before the undo loop, which keeps undoing out of the measurement.
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        while (doc.edits().depth() > depth_before) doc.edits().undo(doc);
    }
    return median_of(seconds);
}

// The ratio is applier time over heart time: 0.012 s against 0.010 s prints 1.2000. A heart time
// of zero prints 0 instead of dividing by it.
void print(const char* process, double heart_s, double applier_s, int runs, const QString& line) {
    std::printf("{\"process\": \"%s\", \"runs\": %d, \"heart_and_push_s\": %.6f, \"applier_s\": %.6f, "
                "\"applier_over_heart\": %.4f, \"log\": \"%s\"}\n",
                process, runs, heart_s, applier_s, heart_s > 0 ? applier_s / heart_s : 0.0, line.toUtf8().constData());
}

HeartCall whole(const WaveDocument& doc, ProcessValues values, std::string label) {
    HeartCall call;
    // Start 0 and the full frame count, matching the 0 and frames that main passes to the
    // appliers.
    call.range = {0, doc.frames()};
    call.values = std::move(values);
    call.label = std::move(label);
    return call;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_level_appliers <input.wav> [runs]\n");
        return 2;
    }
    // Text that is not a number reads as 0 and is raised to 1, so median_of gets at least one
    // value.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const WaveDocumentPtr doc = open_document(argv[1]);
    BenchHost host(doc);
    const int64_t frames = doc->frames();
    const int id = BenchHost::NODE_ID;

    ProcessValues gain_values = ProcessValues::object();
    gain_values[std::string(GAIN_KEY_DB)] = -3.0;
    // The heart's runs come first and are all undone, so the applier's runs start from the same
    // edit depth.
    const double gain_heart_s = median_seconds(*doc, runs, [&] {
        doc->edits().push(gain_heart(*doc, whole(*doc, gain_values, "Gain")).edit, *doc);
    });
    const double gain_applier_s = median_seconds(*doc, runs, [&] { _apply_gain(host, id, 0, frames, gain_values); });
    // Only the host writes last_line, so this is the message of the latest applier run.
    print("gain", gain_heart_s, gain_applier_s, runs, host.last_line);

    // The card's default target for both.
    ProcessValues normalize_values = ProcessValues::object();
    normalize_values[std::string(NORMALIZE_KEY_TARGET_DB)] = NORMALIZE_TARGET_DB_DEFAULT;
    const double normalize_heart_s = median_seconds(*doc, runs, [&] {
        doc->edits().push(normalize_heart(*doc, whole(*doc, normalize_values, "Normalize")).edit, *doc);
    });
    const double normalize_applier_s =
        median_seconds(*doc, runs, [&] { _apply_normalize(host, id, 0, frames, normalize_values); });
    print("normalize", normalize_heart_s, normalize_applier_s, runs, host.last_line);

    const double kill_dc_heart_s = median_seconds(*doc, runs, [&] {
        // The heart can return no edit; the run then times the heart alone, and there is nothing
        // to push or undo.
        if (EditCommandPtr edit = kill_dc_heart(*doc, whole(*doc, ProcessValues::object(), "Kill DC")).edit)
            doc->edits().push(std::move(edit), *doc);
    });
    const double kill_dc_applier_s = median_seconds(*doc, runs, [&] { _apply_kill_dc(host, id, 0, frames); });
    print("kill_dc", kill_dc_heart_s, kill_dc_applier_s, runs, host.last_line);
    return 0;
}
