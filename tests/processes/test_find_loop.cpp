// The found-loop preview through a fake host: Discard (button or Escape) puts loops and
// view back with no step, Use Loop makes the found loop the only one in one step, and
// saving is refused while the card is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "commands/find_loop.h"
#include "fake_command_host.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/declarations/loop_catalogue.h"

namespace {

using namespace pellisar;
using commands_test::document_of;
using commands_test::FakeHost;

class FoundLoopPreview : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 700);
        window.show();
        host.card_parent = &window;
        host.nodes[1] = CommandNode{1, document_of(48000, 1, 48000), QStringLiteral("tone.wav"), 0};
        doc().set_loops({{100, 200}, {1000, 5000}});
        doc().set_view(0, 24000);
    }
    WaveDocument& doc() { return *host.nodes.at(1).doc; }
    OverlayPrompt* card() const {
        for (OverlayPrompt* prompt : window.findChildren<OverlayPrompt*>())
            if (prompt->is_shown()) return prompt;
        return nullptr;
    }
    void press(const char* label) {
        OverlayPrompt* shown = card();
        ASSERT_NE(shown, nullptr);
        for (QPushButton* button : shown->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromLatin1(label)) {
                button->click();
                QApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no button " << label;
    }
    QWidget window;
    FakeHost host;
};

TEST_F(FoundLoopPreview, DiscardPutsLoopsAndViewBackWithoutAStep) {
    _preview_found_loop(host, 1, 8000, 16000, false);
    EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{{8000, 16000}}));
    EXPECT_EQ(doc().view(), (FrameRange{7000, 17000}));
    EXPECT_FALSE(doc().dirty());
    EXPECT_TRUE(refuse_save_during_loop_preview(host, doc()));
    EXPECT_EQ(host.lines.back(), "INFO Find Loop: choose Use Loop or Discard before saving.");
    press("DISCARD");
    EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{{100, 200}, {1000, 5000}}));
    EXPECT_EQ(doc().view(), (FrameRange{0, 24000}));
    EXPECT_EQ(doc().edits().depth(), 0);
    EXPECT_EQ(host.lines.back(), "INFO Find Loop: discarded.");
    EXPECT_FALSE(refuse_save_during_loop_preview(host, doc()));
}

TEST_F(FoundLoopPreview, EscapeCountsAsDiscard) {
    _preview_found_loop(host, 1, 8000, 16000, false);
    ASSERT_NE(card(), nullptr);
    QTest::keyClick(card(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(doc().loops().size(), 2u);
    EXPECT_EQ(host.lines.back(), "INFO Find Loop: discarded.");
}

TEST_F(FoundLoopPreview, UseLoopReplacesEveryLoopInOneStepWithTheSeamCrossfade) {
    _preview_found_loop(host, 1, 8000, 16000, true);
    press("USE LOOP");
    EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{{8000, 16000}}));
    EXPECT_EQ(doc().view(), (FrameRange{7000, 17000}));
    EXPECT_EQ(host.lines.back(), "INFO Loop set: 8000\u201316000 (8000 frames), seam crossfaded");
    EXPECT_EQ(doc().edits().depth(), 1);
    EXPECT_FALSE(refuse_save_during_loop_preview(host, doc()));
    doc().edits().undo(doc());
    EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{{100, 200}, {1000, 5000}}));
}

TEST_F(FoundLoopPreview, ALoopAtTheStartGetsNoSeamCrossfade) {
    _preview_found_loop(host, 1, 0, 16000, true);
    press("USE LOOP");
    EXPECT_EQ(host.lines.back(), "INFO Loop set: 0\u201316000 (16000 frames)");
}

TEST_F(FoundLoopPreview, ACardTakenDownUnansweredLeavesTheLoopsAsTheyWere) {
    _preview_found_loop(host, 1, 8000, 16000, false);
    delete card();
    EXPECT_EQ(doc().loops().size(), 2u);
    EXPECT_FALSE(refuse_save_during_loop_preview(host, doc()));
}

}  // namespace
