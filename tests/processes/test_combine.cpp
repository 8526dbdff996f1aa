// Combine through a fake host: the card's values as the planner reads them, Insert by
// reference, Mix as an exact sum with its peak line, a pick of lanes written only when
// the combine runs, and a drop's refusals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

#include "commands/combine.h"
#include "fake_command_host.h"
#include "overlay_ui/overlay_prompt.h"

namespace {

using namespace pellisar;
using commands_test::document_of;
using commands_test::FakeHost;

// Copies one channel of the whole document into a vector, since the block that owns the samples is
// gone on return.
std::vector<float> row_of(const WaveDocument& doc, int c = 0) {
    const Block block = doc.read(0, doc.frames());
    return {block.row(c), block.row(c) + doc.frames()};
}

// Each case is a set of card values beside the full set the planner should get, including the
// defaults for keys the card left out.
TEST(CombineValues, LabelsBecomeCodesAndReplaceTakesTheIncomingAudioAtUnity) {
    struct Case {
        ProcessValues card;
        ProcessValues planner;
    };
    // Replace drops the card's -12 dB for the source and gives 0, but keeps the -3 dB for the
    // target. The unknown labels "Blend" and "Wobble" fall back to mix and linear. A mapping
    // appears only in the case with route keys, where both "Auto" for lane 0 and "L" for lane 1
    // give 0.
    const std::vector<Case> cases = {
        {{{"mode", "Replace"}, {"src_gain_db", -12.0}, {"dst_gain_db", -3.0}},
         {{"mode", "replace"}, {"shape", "linear"}, {"dst_gain_db", -3.0}, {"src_gain_db", 0.0}}},
        {{{"mode", "Crossfade"}, {"shape", "S-Curve"}, {"src_gain_db", -6.0}},
         {{"mode", "crossfade"}, {"shape", "s_curve"}, {"dst_gain_db", 0.0}, {"src_gain_db", -6.0}}},
        {{{"mode", "Blend"}, {"shape", "Wobble"}},
         {{"mode", "mix"}, {"shape", "linear"}, {"dst_gain_db", 0.0}, {"src_gain_db", 0.0}}},
        {{{"mode", "Insert"}, {"route_0", "Auto"}, {"route_1", "L"}},
         {{"mode", "insert"}, {"shape", "linear"}, {"dst_gain_db", 0.0}, {"src_gain_db", 0.0}, {"mapping", {0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card.dump());
        EXPECT_EQ(combine_planner_values(c.card, 2, 2), c.planner);
    }
}

// Node 1 is the target, with samples 0 to 7. Node 2 is a source of four frames and two lanes, the
// second starting at 1000, so a result shows which lane it came from.
class CombineApply : public ::testing::Test {
protected:
    void SetUp() override {
        host.nodes[1] = CommandNode{1, document_of(8), QStringLiteral("a.wav"), 0};
        host.nodes[2] = CommandNode{2, document_of(4, 2), QStringLiteral("b.wav"), 0};
        host.active = 1;
    }
    WaveDocument& doc(int id) { return *host.nodes.at(id).doc; }
    // Frames a up to but not including b, with the pick left empty. A test that wants certain
    // lanes sets the pick afterwards.
    CombineIncoming all_of(int id, int64_t a, int64_t b) {
        return {doc(id).content()->slice(a, b), doc(id).sample_rate(), doc(id).channels(), {}};
    }
    FakeHost host;
};

TEST_F(CombineApply, InsertSplicesTheIncomingReferencesWithoutCopying) {
    WaveDocumentPtr mono = document_of(4);
    host.nodes[3] = CommandNode{3, mono, QStringLiteral("c.wav"), 0};
    _apply_combine(host, 1, 3, all_of(3, 1, 4), {{"mode", "Insert"}}, QStringLiteral("c.wav \u2192 a.wav"));
    // Frames 1 to 3 of the source land at frame 3: 0, 1, 2, then 1, 2, 3, then the old 3 to 7,
    // eleven frames in all.
    EXPECT_EQ(row_of(doc(1)), (std::vector<float>{0, 1, 2, 1, 2, 3, 3, 4, 5, 6, 7}));
    // Equal samples would not rule out a copy. Only a segment of the target that points at the
    // source's own store does.
    bool shares_the_store = false;
    for (const Segment& segment : doc(1).content()->slice(0, doc(1).frames()))
        shares_the_store |= segment.store == mono->content()->slice(0, 4).front().store;
    EXPECT_TRUE(shares_the_store);
    // The selection moves to the inserted frames, 3 up to 6. The line's 0:00:00.003 is the same
    // three frames at 1000 Hz.
    EXPECT_EQ(doc(1).selection(), (FrameRange{3, 6}));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO c.wav \u2192 a.wav: inserted 0:00:00.003."}));
    EXPECT_EQ(host.job_messages, (std::vector<std::string>{"Combining\u2026"}));
    EXPECT_EQ(doc(1).edits().commands().back()->label(), "c.wav \u2192 a.wav (Insert)");
}

TEST_F(CombineApply, MixIsTheExactSumAndReportsItsPeakAndTheClipUnlimited) {
    host.nodes[3] = CommandNode{3, document_of(4), QStringLiteral("c.wav"), 0};
    _apply_combine(host, 1, 6, all_of(3, 0, 4), {{"mode", "Mix"}}, QStringLiteral("Paste"));
    // Source frames 0 to 3 go in at frame 6. Two overlap, giving 6 + 0 and 7 + 1, and the other
    // two lie past the old end, so the file grows from 8 to 10 frames.
    EXPECT_EQ(row_of(doc(1)), (std::vector<float>{0, 1, 2, 3, 4, 5, 6 + 0, 7 + 1, 2, 3}));
    // The peak is the sample 8, and 20 × log10(8) is 18.1 dB above full scale. It is reported and
    // left in the data, not limited.
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{"INFO Paste: mixed 0:00:00.004; the file grew by 0:00:00.002; peak 18.1 dBFS "
                                        "\u2014 it clips; undo and lower a level."}));
}

TEST_F(CombineApply, APickOfLanesIsWrittenOnlyWhenTheCombineRuns) {
    CombineIncoming right = all_of(2, 0, 4);
    right.pick = std::vector<int>{1};
    // The first run ends in the job's refusal with the pick already set, so anything written ahead
    // of the job would show up as an edit.
    host.job_reason = "cancelled";
    _apply_combine(host, 1, 0, right, {{"mode", "Replace"}}, QStringLiteral("b.wav \u2192 a.wav"));
    EXPECT_EQ(doc(1).edits().depth(), 0);
    host.job_reason.reset();
    _apply_combine(host, 1, 0, right, {{"mode", "Replace"}}, QStringLiteral("b.wav \u2192 a.wav"));
    // Lane 1 of the source, 1000 to 1003, replaces the first four frames, and the rest of the
    // target stays.
    EXPECT_EQ(row_of(doc(1)), (std::vector<float>{1000, 1001, 1002, 1003, 4, 5, 6, 7}));
}

TEST_F(CombineApply, ADropNeedsBothNodesAndAFrameOfSelection) {
    // Both nodes exist here but the range 3 to 3 is empty, and that is the one refusal which tells
    // the user something.
    on_selection_combined(host, 2, 3, 3, 1, 0, std::nullopt);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Drag a selection first."}));
    host.lines.clear();
    // Node 9 does not exist, first as the target and then as the source. Both drops end silently,
    // before any service of the host is called.
    on_selection_combined(host, 2, 0, 4, 9, 0, std::nullopt);
    on_selection_combined(host, 9, 0, 4, 1, 0, std::nullopt);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_TRUE(host.calls.empty());
}

// The card opens on Insert without a selection and on Replace with one, with a route
// row per arriving lane; Cancel pushes nothing.
TEST_F(CombineApply, TheDropCardOpensOnTheTargetAndCancelChangesNothing) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    host.card_parent = &window;
    // The source is made active first, so that finding node 1 active afterwards proves the drop
    // switched to its target.
    host.active = 2;
    // Taken before the drop and compared after Cancel: a lane pick written to scratch storage when
    // the card opened would change it, even with no edit pushed.
    const ScratchUsage before = doc(1).scratch_usage();
    on_selection_combined(host, 2, 1, 3, 1, 2, std::vector<int>{1});
    EXPECT_EQ(host.active, 1);
    OverlayPrompt* card = window.findChild<OverlayPrompt*>();
    ASSERT_NE(card, nullptr);
    QPushButton* cancel = nullptr;
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("CANCEL")) cancel = button;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // Lets work that the click has queued run first, so that a late push would be seen by the
    // checks below.
    QApplication::processEvents();
    EXPECT_EQ(doc(1).edits().depth(), 0);
    EXPECT_EQ(doc(1).scratch_usage(), before);
}

}  // namespace
