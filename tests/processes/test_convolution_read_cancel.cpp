// Convolution's applier cancelled while its impulse response is read: the read's job
// ends as cancelled (what the job runner reports as "Convolution: cancelled."), not as a
// response that could not be read, and nothing is convolved, pushed or remembered.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/convolution_process.h"
#include "fake_command_host.h"
#include "riff_fixtures.h"
#include "settings/settings_keys.h"
#include "temp_dir.h"

namespace {

using namespace pellisar;
using commands_test::FakeHost;
using commands_test::Json;
namespace fs = std::filesystem;

// The fake host that also writes down how each job ended: "ok" or the runner's reason.
class ReadCancelHost : public FakeHost {
public:
    std::vector<std::string> outcomes;

    JobOutcome _run_modal_job(const QString& title, const QString& message, JobWork work) override {
        JobOutcome outcome = FakeHost::_run_modal_job(title, message, std::move(work));
        outcomes.push_back(outcome.ok ? "ok" : outcome.reason);
        return outcome;
    }
};

// A mono 16-bit room response of `frames` frames at `rate`: a decaying click.
void write_room_response(const fs::path& path, uint32_t rate, int64_t frames) {
    std::string data;
    for (int64_t f = 0; f < frames; ++f)
        data += riff_fixtures::u16le(static_cast<uint16_t>(static_cast<int16_t>(16000.0 * std::exp(-0.05 * f))));
    riff_fixtures::write_bytes(path, riff_fixtures::riff_bytes(
                                         {{"fmt ", riff_fixtures::fmt_body(1, 1, rate, 16)}, {"data", data}}));
}

TEST(ConvolutionReadCancel, ACancelWhileTheResponseIsReadEndsTheJobAsCancelledAndConvolvesNothing) {
    struct Case {
        const char* name;
        uint32_t response_rate;  // the document's is 1 kHz
        int cancel_at;           // the read's report at which the user cancels
    };
    const std::vector<Case> cases = {
        {"read at the document's rate", 1000, 0},
        {"cancelled after the decode, before the resampling", 2000, 0},
        {"cancelled after the resampling", 2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path room = dir.path() / "room.wav";
        write_room_response(room, c.response_rate, 40 * c.response_rate / 1000);
        const Json values = {{"mix", 100.0}, {"wet_gain_db", 0.0}, {"keep_tail", true}, {"ir_path", room.string()}};

        // Uncancelled, the read goes on to the convolution.
        ReadCancelHost whole;
        whole.nodes[1] = CommandNode{1, commands_test::document_of(2000, 1, 1000), QStringLiteral("pad.wav")};
        _apply_convolution(whole, 1, values);
        ASSERT_EQ(whole.outcomes, (std::vector<std::string>{"ok", "ok"}));

        ReadCancelHost host;
        host.nodes[1] = CommandNode{1, commands_test::document_of(2000, 1, 1000), QStringLiteral("pad.wav")};
        int reports = 0;
        host.on_progress = [&](CancelToken& token, double) {
            if (reports++ == c.cancel_at) token.cancel();
        };
        _apply_convolution(host, 1, values);
        EXPECT_EQ(host.outcomes, (std::vector<std::string>{"cancelled"}));
        EXPECT_EQ(host.job_messages, (std::vector<std::string>{"Reading room.wav\u2026"}));
        EXPECT_TRUE(host.lines.empty()) << host.lines.front();
        EXPECT_TRUE(host.nodes.at(1).doc->edits().commands().empty());
        EXPECT_FALSE(host.settings.contains(SETTING_LAST_IR_DIR));
        for (const std::string& call : host.calls) EXPECT_NE(call.rfind("push", 0), 0u) << call;
    }
}

}  // namespace
