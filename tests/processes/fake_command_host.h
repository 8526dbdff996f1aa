#pragma once
// A fake editor for the commands' tests: nodes in a map, a busy flag, modal jobs run at
// once on the calling thread, and every call the commands make written down in order.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_host.h"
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

    std::optional<CommandNode> _find_node(int node_id) const override {
        const auto found = nodes.find(node_id);
        if (found == nodes.end()) return std::nullopt;
        return found->second;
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
    void _stop_if_playing_doc(const WaveDocument&) override { calls.push_back("stop playback"); }
    JobOutcome _run_modal_job(const QString& title, const QString& message, JobWork work) override {
        calls.push_back("job " + title.toStdString());
        job_messages.push_back(message.toStdString());
        if (job_reason) return {false, {}, *job_reason};
        CancelToken token;
        double last = 0.0;
        std::any result = work(token, [&last](double fraction) { last = fraction; });
        return {true, std::move(result), {}};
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
    void _ask_to_continue(const QString& title, const QString& message, std::function<void()> on_continue) override {
        calls.push_back("ask " + title.toStdString() + ": " + message.toStdString());
        pending_continue = std::move(on_continue);
    }

    void _prompt_gain(int id, int64_t a, int64_t b) override { routed("gain", id, a, b); }
    void _prompt_normalize(int id, int64_t a, int64_t b) override { routed("normalize", id, a, b); }
    void _apply_kill_dc(int id, int64_t a, int64_t b) override { routed("kill_dc", id, a, b); }
    void _apply_kill_hiss(int id, int64_t a, int64_t b) override { routed("kill_hiss", id, a, b); }
    void _apply_symmetrize(int id, int64_t a, int64_t b) override { routed("symmetrize", id, a, b); }
    void _prompt_find_loop(int id, int64_t a, int64_t b) override { routed("find_loop", id, a, b); }
    void _prompt_convert(int id) override { routed("convert", id); }
    void _show_trim_dialog(int id) override { routed("trim_exact", id); }
    void _convolution_dialog(int id) override { routed("convolution", id); }
    void _export_regions_dialog(int id) override { routed("export_regions", id); }
    void _prompt_combine(int id, int64_t frame, std::vector<Segment> segments, int64_t rate, int channels,
                         const QString& origin) override {
        int64_t frames = 0;
        for (const Segment& segment : segments) frames += segment.length;
        calls.push_back("combine " + std::to_string(id) + " at " + std::to_string(frame) + " " +
                        std::to_string(frames) + " frames " + std::to_string(rate) + " Hz " +
                        std::to_string(channels) + " ch " + origin.toStdString());
    }
    void _show_process_dialog(int id, const QString& key, int64_t a, int64_t b) override {
        routed("card " + key.toStdString(), id, a, b);
    }

    // The calls that are neither the busy question nor a refresh.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const std::string& call : calls) {
            if (call.rfind("busy?", 0) != 0 && call != "refresh") out.push_back(call);
        }
        return out;
    }

private:
    void record(std::string call) const { const_cast<FakeHost*>(this)->calls.push_back(std::move(call)); }
    void routed(const std::string& what, int id, std::optional<int64_t> a = std::nullopt,
                std::optional<int64_t> b = std::nullopt) {
        std::string call = what + " " + std::to_string(id);
        if (a && b) call += " " + std::to_string(*a) + ".." + std::to_string(*b);
        calls.push_back(call);
    }
};

}  // namespace commands_test
