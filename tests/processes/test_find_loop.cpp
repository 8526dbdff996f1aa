// The found-loop preview through a fake host: Discard (button or Escape) puts loops and
// view back with no step, Use Loop makes the found loop the only one in one step, and
// saving is refused while the card is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "commands/find_loop.h"
#include "fake_command_host.h"
#include "overlay_ui/overlay_prompt.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"
#include "process_ui/declarations/loop_catalogue.h"

namespace {

using namespace pellisar;
using commands_test::document_of;
using commands_test::FakeHost;

// Sets up a shown window as the parent of the card, and a document whose loops and view differ
// from the preview's, so that a restore can be told from no change. The host is declared after the
// window and so is destroyed first, while its pointer to the window is still good.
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
    // Returns the first prompt that is up, or null. Prompts that exist but are not shown are
    // passed over.
    OverlayPrompt* card() const {
        for (OverlayPrompt* prompt : window.findChildren<OverlayPrompt*>())
            if (prompt->is_shown()) return prompt;
        return nullptr;
    }
    // Finds the button by its exact text. A failed ASSERT in here leaves only this helper, and the
    // calling test goes on.
    void press(const char* label) {
        OverlayPrompt* shown = card();
        ASSERT_NE(shown, nullptr);
        for (QPushButton* button : shown->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromLatin1(label)) {
                button->click();
                // Lets queued work from the click finish before the caller checks the result.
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
    // The view takes in the loop with 1000 frames on either side.
    EXPECT_EQ(doc().view(), (FrameRange{7000, 17000}));
    // The preview changes the document's loops directly, without a step, so it must not count as
    // unsaved work. Saving is refused for as long as the loops on show are only a proposal.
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
    // The new loop and the crossfade share one step, so the single undo below brings back both
    // earlier loops.
    EXPECT_EQ(doc().edits().depth(), 1);
    EXPECT_FALSE(refuse_save_during_loop_preview(host, doc()));
    doc().edits().undo(doc());
    EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{{100, 200}, {1000, 5000}}));
}

TEST_F(FoundLoopPreview, ALoopAtTheStartGetsNoSeamCrossfade) {
    // The crossfade is requested as before, but a loop starting at frame 0 has no audio ahead of
    // it to blend in, so the line ends without the seam note.
    _preview_found_loop(host, 1, 0, 16000, true);
    press("USE LOOP");
    EXPECT_EQ(host.lines.back(), "INFO Loop set: 0\u201316000 (16000 frames)");
}

TEST_F(FoundLoopPreview, ACardTakenDownUnansweredLeavesTheLoopsAsTheyWere) {
    _preview_found_loop(host, 1, 8000, 16000, false);
    // Destroys the card with no answer given. The old loops must return, and the refusal to save
    // must end with the card.
    delete card();
    EXPECT_EQ(doc().loops().size(), 2u);
    EXPECT_FALSE(refuse_save_during_loop_preview(host, doc()));
}

// Two seconds of a 100 Hz sine at 48 kHz: a loop is found anywhere in it.
WaveDocumentPtr tone_document() {
    Block samples = Block::zeros(1, 96000);
    for (int64_t f = 0; f < 96000; ++f) samples.row(0)[f] = static_cast<float>(0.5 * std::sin(f * 2 * M_PI / 480.0));
    return std::make_shared<WaveDocument>(
        segment_list_from_store(std::make_shared<const MemoryStore>(std::move(samples))), 48000);
}

TEST(FindLoopApply, ThePreviewComesOnTheNextTurnAndNeverAfterTheEditorIsGone) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    // The test holds the document itself, so it outlives the host in both rounds. The first round
    // has to leave its loops as they were for the second.
    const WaveDocumentPtr doc = tone_document();
    doc->set_loops({{100, 200}});
    for (const bool editor_closes : {false, true}) {
        SCOPED_TRACE(editor_closes ? "the editor closes first" : "the editor stays");
        // Held by pointer so that the host can be destroyed partway through a round.
        auto host = std::make_unique<FakeHost>();
        host->card_parent = &window;
        host->nodes[1] = CommandNode{1, doc, QStringLiteral("tone.wav"), 0};
        // The search covers the whole document. The call returns with the loops untouched and
        // leaves the preview queued for the event loop.
        _apply_find_loop(*host, 1, 0, doc->frames(), FIND_LOOP_SPEC.defaults());
        ASSERT_TRUE(host->lines.empty()) << host->lines.front();
        EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{100, 200}}));  // not in this turn
        // The host goes while the preview is still queued, so the turn below must neither use it
        // nor change the loops.
        if (editor_closes) host.reset();
        QApplication::processEvents();
        if (editor_closes) {
            EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{100, 200}}));
            continue;
        }
        ASSERT_EQ(doc->loops().size(), 1u);
        // Just one loop is left and it is not the original, so the preview is up. The exact range
        // is left open, because a steady sine offers many equally good ones.
        EXPECT_NE(doc->loops().front(), (LoopRange{100, 200}));
        // This also clears the window of cards before the next round, which uses the same window.
        for (OverlayPrompt* prompt : window.findChildren<OverlayPrompt*>()) delete prompt;  // unanswered: put back
        EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{100, 200}}));
    }
}

}  // namespace
