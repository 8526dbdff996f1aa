#pragma once
// A fake editor for the commands' tests: the host's services over nodes in a map, a busy
// flag, modal jobs run at once on the calling thread (one that raises ends as the runner
// reports it: "cancelled", or the error's message), and every call the commands make
// written down in order.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "commands/command_host.h"
#include "commands/edit_dispatch.h"
#include "commands/inline_edits.h"
#include "common/block.h"
#include "nodes/clipboard.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"

namespace commands_test {

using namespace pellisar;
using Json = nlohmann::ordered_json;

// `channels` rows of `frames` frames; row c holds f + 1000·c at frame f.
inline WaveDocumentPtr document_of(int64_t frames, int channels = 1, int64_t rate = 1000) {
    Block samples = Block::zeros(channels, frames);
    for (int c = 0; c < channels; ++c) {
        for (int64_t f = 0; f < frames; ++f) samples.row(c)[f] = static_cast<float>(f + 1000 * c);
    }
    std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(samples));
    return std::make_shared<WaveDocument>(segment_list_from_store(std::move(store)), rate);
}

class FakeHost : public CommandHost {
public:
    std::map<int, CommandNode> nodes;
    std::optional<int> active;
    bool busy = false;
    std::optional<std::string> job_reason;  // set: the job does not succeed
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    Json settings = Json::object();
    AudioClipboard clipboard;
    std::function<void()> pending_continue;  // the Continue of the last question asked
    std::vector<std::string> job_messages;    // the modal card's message of every job
    bool fail_push = false;                   // set: pushing raises, as a failing apply does
    // Called with the job's token at every progress report: a test cancels there, at a
    // point of the work it chooses.
    std::function<void(CancelToken&, double fraction)> on_progress;

    std::optional<CommandNode> _find_node(int node_id) const override {
        const auto found = nodes.find(node_id);
        if (found == nodes.end()) return std::nullopt;
        return found->second;
    }
    void _set_noise_profile(int node_id, std::shared_ptr<const Block> profile) override {
        const auto found = nodes.find(node_id);
        if (found == nodes.end()) return;
        found->second.noise_profile_frames = profile ? profile->frames() : 0;
        found->second.noise_profile = std::move(profile);
    }
    std::optional<int> active_node_id() const override { return active; }
    void _activate_node(int node_id) override {
        calls.push_back("activate " + std::to_string(node_id));
        active = node_id;
    }
    bool _block_if_busy(int /*node_id*/, const QString& what) const override {
        record("busy? " + what.toStdString());
        return busy;
    }
    bool _job_running() const override { return false; }
    bool snapping = false;  // the editor's snap to zero crossings
    bool _snapping_zero_crossings() const override { return snapping; }
    // Bounds the calls a command defers, as the editor does: they go with the host.
    std::unique_ptr<QObject> lifetime = std::make_unique<QObject>();
    QObject* _lifetime() const override { return lifetime.get(); }
    void _stop_if_playing_doc(const WaveDocument&) override { calls.push_back("stop playback"); }
    JobOutcome _run_modal_job(const QString& title, const QString& message, JobWork work) override {
        calls.push_back("job " + title.toStdString());
        job_messages.push_back(message.toStdString());
        if (job_reason) return {false, {}, *job_reason};
        CancelToken token;
        try {
            std::any result = work(token, [this, &token](double fraction) {
                if (on_progress) on_progress(token, fraction);
            });
            return {true, std::move(result), {}};
        } catch (const Cancelled&) {
            return {false, {}, "cancelled"};
        } catch (const std::exception& error) {
            return {false, {}, error.what()};
        }
    }
    // As the editor's runner does, with the compare on the calling thread: one WARN for a
    // file that holds other bytes than when it was opened.
    bool _refuse_changed_files(const QString& title, const FileReads& reads) override {
        const FileReadsCheck check = compare_reads_as_opened(reads);
        if (check.state != AsOpened::no) return false;
        _log(title + QStringLiteral(" failed: ") + QString::fromStdString(check.file->changed_message()),
             QStringLiteral("WARN"));
        return true;
    }
    void _push_edit(WaveDocument& doc, EditCommandPtr edit) override {
        calls.push_back("push " + edit->label());
        if (fail_push) throw std::runtime_error("the step could not be applied");
        doc.edits().push(std::move(edit), doc);
    }
    void _enforce_scratch_cap(WaveDocument&) override { calls.push_back("scratch cap"); }
    void _refresh_edit_actions() override { calls.push_back("refresh"); }
    void _log(const QString& message, const QString& level) const override {
        const_cast<FakeHost*>(this)->lines.push_back(level.toStdString() + " " + message.toStdString());
    }
    Json _get_setting(const std::string& key, const Json& fallback) const override {
        return settings.contains(key) ? settings[key] : fallback;
    }
    void _set_setting(const std::string& key, const Json& value) override { settings[key] = value; }
    AudioClipboard& _audio_clipboard() override { return clipboard; }
    void _select_all_in_view(int node_id) override {
        calls.push_back("select all " + std::to_string(node_id));
        nodes.at(node_id).doc->select_all();
    }
    void _select_loop_in_view(int node_id, int index) override {
        calls.push_back("select loop " + std::to_string(node_id) + " " + std::to_string(index));
        const pellisar::LoopRange loop = nodes.at(node_id).doc->loops().at(static_cast<size_t>(index));
        nodes.at(node_id).doc->set_selection(loop.start, loop.end);
    }
    void _ask_to_continue(const QString& title, const QString& message, std::function<void()> on_continue) override {
        calls.push_back("ask " + title.toStdString() + ": " + message.toStdString());
        pending_continue = std::move(on_continue);
    }

    CardPlace _card_place() const override { return {card_parent, nullptr, presets_root, user_folder}; }
    void _refresh_header(int node_id) override { calls.push_back("header " + std::to_string(node_id)); }
    QWidget* card_parent = nullptr;   // the window cards open over
    std::filesystem::path presets_root;
    std::filesystem::path user_folder;

    QString _time_mode(int node_id) const override {
        return nodes.count(node_id) ? QStringLiteral("hms") : QString();
    }
    std::optional<int> _reopen_from_disk(int node_id) override {
        calls.push_back("reopen " + std::to_string(node_id));
        return nodes.count(node_id) ? std::optional<int>(node_id) : std::nullopt;
    }

    // The calls that are neither the busy question nor a refresh.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const std::string& call : calls) {
            if (call.rfind("busy?", 0) != 0 && call != "refresh") out.push_back(call);
        }
        return out;
    }

    // Writes down a Combine as the Combine operation would be handed it.
    void combine(int id, int64_t frame, const std::vector<Segment>& segments, int64_t rate, int channels,
                 const QString& origin) {
        int64_t frames = 0;
        for (const Segment& segment : segments) frames += segment.length;
        calls.push_back("combine " + std::to_string(id) + " at " + std::to_string(frame) + " " +
                        std::to_string(frames) + " frames " + std::to_string(rate) + " Hz " +
                        std::to_string(channels) + " ch " + origin.toStdString());
    }
    // Writes down an operation the dispatcher handed on: "{what} {id} {a}..{b}".
    void routed(const std::string& what, int id, std::optional<int64_t> a = std::nullopt,
                std::optional<int64_t> b = std::nullopt) {
        std::string call = what + " " + std::to_string(id);
        if (a && b) call += " " + std::to_string(*a) + ".." + std::to_string(*b);
        calls.push_back(call);
    }

private:
    void record(std::string call) const { const_cast<FakeHost*>(this)->calls.push_back(std::move(call)); }
};

inline void recording_card(CommandHost& host, int id, const QString& key, int64_t a, int64_t b);

inline FakeHost& fake(CommandHost& host) { return static_cast<FakeHost&>(host); }

inline void recording_card(CommandHost& host, int id, const QString& key, int64_t a, int64_t b) {
    fake(host).routed("card " + key.toStdString(), id, a, b);
}

// The dispatcher's host side with every operation replaced by one that writes itself
// down on the fake host: "{key} {id} {a}..{b}" with the range the key's row takes, a
// card as "card {key} {id} {a}..{b}", and Paste through its real command handing the
// clipboard to a Combine that writes "combine …".
inline HostOperations recording_operations() {
    HostOperations operations = host_operations();
    for (auto& [key, operation] : operations.by_key) {
        operation = [](CommandHost& host, const OperationCall& call) {
            fake(host).routed(call.key.toStdString(), call.node.node_id, call.range.start, call.range.end);
        };
    }
    operations.by_key["paste"] = [](CommandHost& host, const OperationCall& call) {
        paste_edit(host, call.node,
                   [](CommandHost& h, int id, int64_t frame, std::vector<Segment> segments, int64_t rate, int channels,
                      const QString& origin) { fake(h).combine(id, frame, segments, rate, channels, origin); });
    };
    operations.open_card = recording_card;
    return operations;
}

}  // namespace commands_test
