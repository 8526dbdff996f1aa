// A card's answer (Apply, Export, Write to File) reaches its command one turn of the
// event loop after the card is gone, and the command reaches into the editor that
// opened the card. The answer goes with that owner: once it is gone, whether before the
// button was pressed or in the turn between the press and the answer, nothing runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "commands/applier_support.h"
#include "commands/convolution_process.h"
#include "commands/export_regions_command.h"
#include "fake_command_host.h"
#include "nks_tags/nks_tags_command.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/declarations/level_catalogue.h"
#include "riff_fixtures.h"
#include "temp_dir.h"

namespace {

using namespace pellisar;
using namespace riff_fixtures;
using commands_test::FakeHost;

struct CardOpening {
    const char* card;
    std::function<void(FakeHost&)> open;
};

std::vector<CardOpening> card_openings() {
    return {
        {"a process card",
         [](FakeHost& host) {
             open_card(host, 1, 0, 100, GAIN_SPEC, [](CommandHost& h, int, int64_t, int64_t, const ProcessValues&) {
                 commands_test::fake(h).calls.push_back("applied");
             });
         }},
        {"the Convolution card", [](FakeHost& host) { _convolution_dialog(host, 1); }},
        {"the Export Regions card", [](FakeHost& host) { _export_regions_dialog(host, 1); }},
        {"the NKS Tags card", [](FakeHost& host) { _show_nks_tags(host, 1); }},
    };
}

enum class OwnerGoes { never, before_the_press, before_the_next_turn };

class DeferredAnswers : public ::testing::Test {
protected:
    DeferredAnswers() {
        window.resize(1200, 900);
        window.show();
    }
    // A host over one saved, unedited file: every card opens on it.
    void prepare(FakeHost& host) {
        const std::filesystem::path file = dir.path() / "kick.wav";
        write_bytes(file, riff_bytes({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"data", std::string(200, '\x10')}}));
        WaveDocumentPtr doc = commands_test::document_of(100);
        doc->set_path(file);
        host.nodes[1] = CommandNode{1, doc, QStringLiteral("kick.wav"), 0};
        host.active = 1;
        host.card_parent = &window;
        host.presets_root = dir.path() / "Presets";
        host.user_folder = dir.path();
    }
    OverlayPrompt* shown() const {
        for (OverlayPrompt* prompt : window.findChildren<OverlayPrompt*>())
            if (prompt->is_shown()) return prompt;
        return nullptr;
    }
    static size_t heard(const FakeHost& host) { return host.calls.size() + host.lines.size(); }
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TempDir dir;
    QWidget window;
};

TEST_F(DeferredAnswers, ACardsAnswerNeverRunsOnceTheEditorThatOpenedItIsGone) {
    for (const CardOpening& c : card_openings()) {
        for (const OwnerGoes goes : {OwnerGoes::never, OwnerGoes::before_the_press, OwnerGoes::before_the_next_turn}) {
            SCOPED_TRACE(std::string(c.card) + ", the owner going " +
                         (goes == OwnerGoes::never              ? "never"
                          : goes == OwnerGoes::before_the_press ? "before the press"
                                                                : "before the next turn"));
            FakeHost host;
            prepare(host);
            c.open(host);
            OverlayPrompt* prompt = shown();
            ASSERT_NE(prompt, nullptr);
            ASSERT_NE(prompt->primary_button(), nullptr);
            const size_t before = heard(host);
            if (goes == OwnerGoes::before_the_press) host.lifetime.reset();
            QTest::mouseClick(prompt->primary_button(), Qt::LeftButton);
            EXPECT_EQ(heard(host), before);  // the answer waits for the next turn
            if (goes == OwnerGoes::before_the_next_turn) host.lifetime.reset();
            settle();
            EXPECT_EQ(shown(), nullptr);
            if (goes == OwnerGoes::never) {
                EXPECT_GT(heard(host), before) << "the answer never reached its command";
            } else {
                EXPECT_EQ(heard(host), before) << "the answer ran after its owner was gone";
            }
        }
    }
}

}  // namespace
