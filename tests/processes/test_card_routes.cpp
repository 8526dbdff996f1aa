// The card rows of the operation table and the cards they open: every card row's key
// opens, through the dispatcher's own card opener, the card of its row's process; a row
// that opens its heart's card runs the heart over the range on Apply and logs its line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "commands/applier_support.h"
#include "commands/edit_dispatch.h"
#include "fake_command_host.h"
#include "operations/operation_table.h"
#include "overlay_ui/overlay_prompt.h"

namespace {

using namespace pellisar;
using commands_test::document_of;
using commands_test::FakeHost;
using commands_test::Json;

// The view carries its own length and need not end in a null, so the size is handed to Qt
// explicitly.
QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Each test gets a fresh window and a fresh host with one node, id 1, whose 8 frames hold the
// values 0 to 7. Cards open as children of the window, which is how the helpers below find them.
class CardRouteTest : public ::testing::Test {
protected:
    CardRouteTest() {
        window.resize(1200, 900);
        window.show();
        host.card_parent = &window;
        host.nodes[1] = CommandNode{1, document_of(8), QStringLiteral("kick.wav"), 100};
    }
    // A prompt may still wait for its deferred deletion, and no event loop runs after the test, so
    // those events are sent here. Members are destroyed in reverse order, host before window: a
    // card left for the window's destructor would outlive the host it was opened with.
    ~CardRouteTest() override {
        qDeleteAll(window.findChildren<OverlayPrompt*>(Qt::FindDirectChildrenOnly));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Prompts that exist but are no longer shown are passed over. Null means that no card is up.
    OverlayPrompt* shown_card() const {
        for (OverlayPrompt* prompt : window.findChildren<OverlayPrompt*>())
            if (prompt->is_shown()) return prompt;
        return nullptr;
    }
    // Upper case on both sides makes the comparison blind to how the card styles its title. A card
    // without a title label gives an empty string, which fails the comparison instead of crashing.
    static QString title_of(const OverlayPrompt& card) {
        const QLabel* title = card.card()->findChild<QLabel*>(QStringLiteral("Title"));
        return title ? title->text().toUpper() : QString();
    }
    // The text must match exactly, case included. The callers below use the result unchecked, so a
    // renamed button would be a null dereference, not a failed expectation.
    static QPushButton* button(const OverlayPrompt& card, const QString& text) {
        for (QPushButton* b : card.card()->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // Copies the first channel out, because the block is local and its row pointer ends with it.
    std::vector<float> samples() const {
        const WaveDocument& doc = *host.nodes.at(1).doc;
        const Block block = doc.read(0, doc.frames());
        return std::vector<float>(block.row(0), block.row(0) + block.frames());
    }

    QWidget window;
    FakeHost host;
};

TEST_F(CardRouteTest, EveryCardRowOpensTheCardOfItsOwnProcess) {
    int card_rows = 0;
    for (const OperationRow& row : operation_table()) {
        if (!row.card) continue;
        ++card_rows;
        ASSERT_NE(row.spec, nullptr) << row.key;
        host_operations().open_card(host, 1, text_of(row.key), 2, 5);
        OverlayPrompt* card = shown_card();
        ASSERT_NE(card, nullptr) << "no card opens for " << row.key;
        EXPECT_EQ(title_of(*card), text_of(row.title).toUpper()) << row.key;
        // Deleted at once, not later, so that the next round's shown_card() cannot find this row's
        // card again.
        delete card;
    }
    // Without this, a table that had lost its card rows would pass with an empty loop.
    EXPECT_GT(card_rows, 0);
}

TEST_F(CardRouteTest, ACardKeyWithNoRouteOpensNothingAndSaysNothing) {
    host_operations().open_card(host, 1, QStringLiteral("frobnicate"), 2, 5);
    EXPECT_EQ(shown_card(), nullptr);
    EXPECT_TRUE(host.lines.empty());
}

// A row of its own whose card needs nothing of its family: Gain's declaration and heart.
OperationRow heart_card_row() {
    // The row is copied, so the changes below leave the shared table as it was for the other
    // tests.
    OperationRow row = *find_operation("gain");
    row.card = true;
    row.heart_card = true;
    row.log_line = "Gained.";
    return row;
}

TEST_F(CardRouteTest, AHeartCardRunsItsHeartOverTheRangeOnApplyAndLogsItsLine) {
    const OperationRow row = heart_card_row();
    // The stored value is what the card starts from: nothing is typed into it before Apply, yet
    // the result is 6 dB down.
    host.settings["process_params"] = Json{{"gain", Json{{"gain_db", -6.0}}}};
    open_heart_card(host, row, 1, 2, 5);
    OverlayPrompt* card = shown_card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(title_of(*card), "GAIN");
    QTest::mouseClick(button(*card, QStringLiteral("APPLY")), Qt::LeftButton);
    // Keeps the event loop running until the line arrives, so the checks after it see a finished
    // edit.
    QTRY_COMPARE(host.lines.size(), size_t(1));
    EXPECT_EQ(host.lines[0], "INFO Gained.");
    EXPECT_EQ(host.actions(), (std::vector<std::string>{"stop playback", "job Gain", "push Gain", "scratch cap"}));
    // -6 dB as a factor is 10^(-6/20) = 0.5011872. The range 2 to 5 excludes its end, so frames 2,
    // 3 and 4 are scaled and frame 5 keeps its value.
    const float g = 0.5011872f;
    const std::vector<float> after = samples();
    const std::vector<float> expected = {0, 1, 2 * g, 3 * g, 4 * g, 5, 6, 7};
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], expected[i], 1e-5) << i;
    EXPECT_EQ(host.settings["process_params"]["gain"]["gain_db"], -6.0);
}

TEST_F(CardRouteTest, AHeartCardAppliedWhileBusyChangesNothing) {
    const OperationRow row = heart_card_row();
    host.settings["process_params"] = Json{{"gain", Json{{"gain_db", -6.0}}}};
    open_heart_card(host, row, 1, 2, 5);
    OverlayPrompt* card = shown_card();
    ASSERT_NE(card, nullptr);
    // Set only after the card is open, so it is the click on Apply that meets the busy host, not
    // the opening.
    host.busy = true;
    QTest::mouseClick(button(*card, QStringLiteral("APPLY")), Qt::LeftButton);
    QTRY_VERIFY(!host.calls.empty());
    // The whole list is compared: after the busy question there is no playback stop, no job and no
    // push.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy? Gain"}));
    EXPECT_EQ(samples(), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
