// The overlay prompt: card size and placement, scrolling, buttons and their keys,
// callbacks after teardown, blur, focus hand-back, bringing it forward and the hold-back
// of window shortcuts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <optional>
#include <vector>

#include "overlay_ui/overlay_prompt.h"

using pellisar::OverlayPrompt;
using pellisar::PromptButton;

namespace {

// UNSAVED_BUTTONS below copies these strings. Namespace-scope objects of one file are built in the
// order written, so they have to stay above it.
const QString PRIMARY = QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY);
const QString NEUTRAL = QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL);
const QString DESTRUCTIVE = QString::fromLatin1(OverlayPrompt::BUTTON_DESTRUCTIVE);

// Text shown, role handed to the choice callback, style. The primary stands last, so Tab from it
// wraps round to Cancel.
const std::vector<PromptButton> UNSAVED_BUTTONS = {
    {"Cancel", "cancel", NEUTRAL}, {"Discard All", "discard", DESTRUCTIVE}, {"Save All", "save", PRIMARY}};

// A closed prompt is removed by a deferred delete, which normally waits for the event loop. This
// carries out the pending ones at once, for all objects, so a test can check that the prompt is
// gone.
void run_deferred_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A host window 1200 by 700 with a focusable "canvas" view and a window shortcut.
class OverlayPromptTest : public ::testing::Test {
protected:
    OverlayPromptTest() {
        window.resize(1200, 700);
        auto* layout = new QVBoxLayout(&window);
        canvas = new QWidget(&window);
        canvas->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(canvas);
        shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &window);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcut_hits; });
        window.show();
        QApplication::setActiveWindow(&window);
        // Key presses are sent to QApplication::focusWidget(), and a widget gets the focus only in
        // an active window, so the key tests depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        canvas->setFocus();
    }
    // The body runs before the members are destroyed, so prompts still waiting for deletion go
    // while the window is alive.
    ~OverlayPromptTest() override { run_deferred_deletes(); }

    // A prompt that records its answers.
    OverlayPrompt* show(const std::vector<PromptButton>& buttons, bool with_dismiss = true,
                        QWidget* content = nullptr, std::optional<QSize> size = std::nullopt,
                        const QString& message = QStringLiteral("Message")) {
        // The returned pointer goes stale once the prompt has closed and run_deferred_deletes()
        // has run; tests that look at it after that keep a QPointer.
        auto* prompt = new OverlayPrompt(&window, canvas);
        OverlayPrompt::DismissFn on_dismiss;
        if (with_dismiss) on_dismiss = [this] { ++dismissals; };
        prompt->show_prompt(QStringLiteral("Unsaved Changes"), message, buttons,
                            [this](const QString& role) { choices.push_back(role); }, on_dismiss, content, size);
        return prompt;
    }

    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    }

    QWidget window;
    QWidget* canvas = nullptr;
    QShortcut* shortcut = nullptr;
    int shortcut_hits = 0;
    // Roles from the buttons land here in order, while dismissals are counted apart, so a test can
    // tell a choice from a mere close.
    std::vector<QString> choices;
    int dismissals = 0;
};

TEST_F(OverlayPromptTest, CardSizeAndPlacementFollowTheWindowHeight) {
    struct Case {
        std::optional<QSize> requested;
        QSize card;
        int y;
        bool scrolls;
    };
    // The window is 700 high and a card may take 700 - 48 = 652 of it. The default 450 by 220 sits
    // at y (700 - 220) / 2 = 240. A wish for 900 is cut to 652, sits at y 24 and scrolls. A height
    // of 60 is kept, at y 320.
    const Case cases[] = {
        {std::nullopt, QSize(450, 220), 240, false},
        {QSize(760, 900), QSize(760, 652), 24, true},
        {QSize(300, 60), QSize(300, 60), 320, false},
    };
    for (const Case& c : cases) {
        auto* content = new QLabel(QStringLiteral("content"));
        OverlayPrompt* prompt = show({{"OK", "ok", PRIMARY}}, true, content, c.requested);
        EXPECT_EQ(prompt->geometry(), window.rect());
        EXPECT_EQ(prompt->card()->size(), c.card);
        EXPECT_EQ(prompt->card()->y(), c.y);
        EXPECT_EQ(prompt->card()->x(), (1200 - c.card.width()) / 2);
        EXPECT_EQ(prompt->content_scrolls(), c.scrolls);
        // A QScrollArea holds its content inside a viewport widget, hence the two steps up from
        // the content.
        const bool wrapped = qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget()) != nullptr;
        EXPECT_EQ(wrapped, c.scrolls);
        prompt->dismiss();
        run_deferred_deletes();
    }
}

TEST_F(OverlayPromptTest, TheBackdropFollowsAGrowingHostAndRecentresTheCard) {
    OverlayPrompt* prompt = show(UNSAVED_BUTTONS);
    window.resize(1400, 900);
    EXPECT_EQ(prompt->geometry(), window.rect());
    EXPECT_EQ(prompt->card()->size(), QSize(450, 220));
    EXPECT_EQ(prompt->card()->pos(), QPoint((1400 - 450) / 2, (900 - 220) / 2));
}

TEST_F(OverlayPromptTest, AvailableHeightIsTheParentsLessTheMargin) {
    EXPECT_EQ(OverlayPrompt::available_card_height(&window), 652);
    EXPECT_EQ(OverlayPrompt::available_card_height(nullptr), 1000000);
}

TEST_F(OverlayPromptTest, ButtonsReadUpperCasedWithObjectNamesByStyle) {
    OverlayPrompt* prompt = show(UNSAVED_BUTTONS);
    const auto buttons = prompt->card()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    std::vector<std::pair<QString, QString>> seen;
    // The upper case is in the button's text itself, not a matter of styling, and the object name
    // follows from the style.
    for (QPushButton* button : buttons) seen.emplace_back(button->text(), button->objectName());
    const std::vector<std::pair<QString, QString>> expected = {
        {"CANCEL", "Neutral"}, {"DISCARD ALL", "Destructive"}, {"SAVE ALL", "Primary"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(prompt->primary_button()->text(), QStringLiteral("SAVE ALL"));
    EXPECT_EQ(prompt->card()->findChild<QLabel*>(QStringLiteral("Title"))->text(), QStringLiteral("UNSAVED CHANGES"));
}

TEST_F(OverlayPromptTest, EnterChoosesThePrimaryEvenWhenTabMovedTheFocus) {
    show(UNSAVED_BUTTONS);
    key(Qt::Key_Tab);  // from SAVE ALL round to CANCEL
    ASSERT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), QStringLiteral("CANCEL"));
    // CANCEL holds the focus here, yet Return has to answer "save" and must not press the focused
    // button.
    key(Qt::Key_Return);
    EXPECT_EQ(choices, std::vector<QString>{"save"});
    EXPECT_EQ(dismissals, 0);
}

TEST_F(OverlayPromptTest, TabNeverLeavesThePrompt) {
    OverlayPrompt* prompt = show(UNSAVED_BUTTONS);
    // Seven presses are more than two rounds of the three buttons, so the step from the last back
    // to the first is covered. The Backtab after the loop covers the other direction.
    for (int i = 0; i < 7; ++i) {
        key(Qt::Key_Tab);
        EXPECT_TRUE(prompt->isAncestorOf(QApplication::focusWidget()));
    }
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(prompt->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(OverlayPromptTest, EscCallsOnlyTheDismissCallback) {
    QPointer<OverlayPrompt> prompt = show(UNSAVED_BUTTONS);
    key(Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(choices.empty());
    // Hidden at once, but the object lives until the deferred delete, which is why it can still be
    // asked here.
    EXPECT_FALSE(prompt->isVisible());
    run_deferred_deletes();
    EXPECT_TRUE(prompt.isNull());
}

TEST_F(OverlayPromptTest, WithoutButtonsOrDismissOnlyEscOrDismissCloses) {
    QPointer<OverlayPrompt> prompt = show({}, false);
    key(Qt::Key_Return);
    EXPECT_TRUE(prompt->is_shown());
    key(Qt::Key_Escape);
    EXPECT_FALSE(prompt->is_shown());
    EXPECT_TRUE(choices.empty());

    QPointer<OverlayPrompt> second = show({}, false);
    second->dismiss();
    EXPECT_FALSE(second->is_shown());
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(OverlayPromptTest, EnterInATextFieldOrSpinBoxOfTheContentIsLeftToIt) {
    for (const bool spin : {false, true}) {
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        // The cast gives the two branches of the conditional a common type; the QLineEdit pointer
        // then converts to QWidget by itself.
        QWidget* field = spin ? static_cast<QWidget*>(new QSpinBox(content)) : new QLineEdit(content);
        layout->addWidget(field);
        OverlayPrompt* prompt = show({{"Apply", "apply", PRIMARY}}, true, content);
        field->setFocus();
        // Return and the keypad's Enter are separate key codes, so both are tried.
        key(Qt::Key_Return);
        key(Qt::Key_Enter);
        EXPECT_TRUE(prompt->is_shown());
        EXPECT_TRUE(choices.empty());
        prompt->primary_button()->setFocus();
        key(Qt::Key_Enter);
        EXPECT_EQ(choices, std::vector<QString>{"apply"});
        choices.clear();
        run_deferred_deletes();
    }
}

TEST_F(OverlayPromptTest, ABackdropClickLeavesThePromptOpen) {
    OverlayPrompt* prompt = show(UNSAVED_BUTTONS);
    // The default card starts at x 375 and y 240, so (5, 5) is on the backdrop.
    QTest::mouseClick(prompt, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(prompt->is_shown());
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(OverlayPromptTest, AnEmptyMessageLeavesNoGapAboveTheContent) {
    auto* content = new QLabel(QStringLiteral("content"));
    OverlayPrompt* prompt = show({{"OK", "ok", PRIMARY}}, true, content, std::nullopt, QString());
    auto* title = prompt->card()->findChild<QLabel*>(QStringLiteral("Title"));
    EXPECT_FALSE(prompt->card()->findChild<QLabel*>(QStringLiteral("Msg"))->isVisible());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a title at y 20 and 30
    // high ends at 49, and the content starts at 50 plus one CARD_SPACING. The hidden message must
    // not add a second spacing.
    EXPECT_EQ(content->y(), title->geometry().bottom() + 1 + OverlayPrompt::CARD_SPACING);
}

TEST_F(OverlayPromptTest, AChoiceCallbackMayOpenTheNextPromptAtOnce) {
    QPointer<OverlayPrompt> first = new OverlayPrompt(&window, canvas);
    QPointer<OverlayPrompt> second;
    first->show_prompt(QStringLiteral("First"), QString(), UNSAVED_BUTTONS, [&](const QString& role) {
        // By the time the callback runs, the first prompt is down and its blur is off. Were that
        // done later, the clean-up could strip the blur the next prompt puts on the same canvas.
        EXPECT_FALSE(first->is_shown());
        EXPECT_EQ(canvas->graphicsEffect(), nullptr);
        second = new OverlayPrompt(&window, canvas);
        second->show_prompt(QStringLiteral("Second ") + role, QString(), {{"OK", "ok", PRIMARY}}, [](const QString&) {});
    });
    first->primary_button()->click();
    // The first prompt is destroyed here while the second is up; the checks below make sure that
    // this takes away neither the second's blur nor its open state.
    run_deferred_deletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->is_shown());
    EXPECT_NE(canvas->graphicsEffect(), nullptr);
    EXPECT_TRUE(OverlayPrompt::is_open(&window));
}

TEST_F(OverlayPromptTest, BlurLastsWhileShownAndIsAppliedOnce) {
    OverlayPrompt* prompt = show(UNSAVED_BUTTONS);
    QGraphicsEffect* blur = canvas->graphicsEffect();
    ASSERT_NE(blur, nullptr);
    prompt->show_prompt(QStringLiteral("Again"), QString(), {{"OK", "ok", PRIMARY}}, [](const QString&) {});
    // Must be the same object as before: setting a new effect would make setGraphicsEffect()
    // delete the first one.
    EXPECT_EQ(canvas->graphicsEffect(), blur);
    prompt->dismiss();
    EXPECT_EQ(canvas->graphicsEffect(), nullptr);
}

TEST_F(OverlayPromptTest, ShowingAgainReplacesContentAndButtons) {
    QPointer<QLabel> old_content = new QLabel(QStringLiteral("old"));
    OverlayPrompt* prompt = show(UNSAVED_BUTTONS, true, old_content);
    auto* new_content = new QLabel(QStringLiteral("new"));
    prompt->show_prompt(QStringLiteral("Again"), QString(), {{"Close", "close", NEUTRAL}},
                        [this](const QString& role) { choices.push_back(QStringLiteral("new:") + role); }, {},
                        new_content);
    // Lets the pending deletes of replaced widgets happen, so that the old content is gone before
    // the buttons are counted.
    run_deferred_deletes();
    EXPECT_TRUE(old_content.isNull());
    EXPECT_EQ(prompt->content_widget(), new_content);
    EXPECT_EQ(prompt->primary_button(), nullptr);
    const auto buttons = prompt->card()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    key(Qt::Key_Return);  // no primary any more
    EXPECT_TRUE(prompt->is_shown());
    buttons.front()->click();
    // The prefix proves that the new callback answered and the old one did not.
    EXPECT_EQ(choices, std::vector<QString>{"new:close"});
}

TEST_F(OverlayPromptTest, FocusGoesBackToTheViewThatHadItUnlessItWasHidden) {
    show(UNSAVED_BUTTONS);
    EXPECT_NE(QApplication::focusWidget(), canvas);
    key(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), canvas);

    show(UNSAVED_BUTTONS);
    // Hidden while the prompt is up, the canvas is no longer a place to send the focus back to.
    canvas->hide();
    key(Qt::Key_Escape);
    EXPECT_NE(QApplication::focusWidget(), canvas);
}

TEST_F(OverlayPromptTest, BringingItForwardRaisesItAndGivesItTheFocusItHadNotGot) {
    QPointer<OverlayPrompt> prompt = show(UNSAVED_BUTTONS);
    auto* panel = new QWidget(&window);  // shown over the prompt later, as another overlay would be
    panel->setGeometry(window.rect());
    panel->show();
    panel->raise();
    canvas->setFocus();
    // childAt() gives the topmost child at a point. (5, 5) lies outside the card, so it tells
    // which of panel and backdrop is in front.
    ASSERT_EQ(window.childAt(5, 5), panel);

    prompt->bring_forward();
    EXPECT_EQ(window.childAt(5, 5), prompt.data());
    EXPECT_EQ(QApplication::focusWidget(), prompt->primary_button());

    key(Qt::Key_Tab);  // the user's own choice of button is kept
    QWidget* chosen = QApplication::focusWidget();
    ASSERT_EQ(qobject_cast<QPushButton*>(chosen)->text(), QStringLiteral("CANCEL"));
    prompt->bring_forward();
    EXPECT_EQ(QApplication::focusWidget(), chosen);

    key(Qt::Key_Escape);  // still the same question with the same answers
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(choices.empty());
    // Taken down but not yet deleted, as no deferred deletes have been run, so the prompt can
    // still be called below.
    ASSERT_FALSE(prompt.isNull());
    prompt->bring_forward();  // taken down: nothing comes back
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_EQ(window.childAt(5, 5), panel);
}

TEST_F(OverlayPromptTest, WindowShortcutsAreHeldBackWhileShown) {
    // Shows first that the shortcut works at all; without this an unchanged count under the prompt
    // would prove nothing.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(shortcut_hits, 1);
    OverlayPrompt* prompt = show(UNSAVED_BUTTONS);
    EXPECT_TRUE(OverlayPrompt::is_open(&window));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shortcut_hits, 1);
    prompt->dismiss();
    EXPECT_FALSE(OverlayPrompt::is_open(&window));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shortcut_hits, 2);
}

TEST_F(OverlayPromptTest, ATargetDestroyedWhileShownIsSkipped) {
    auto* view = new QWidget(&window);
    view->show();
    auto* prompt = new OverlayPrompt(&window, view);
    prompt->show_prompt(QStringLiteral("Busy"), QString(), {{"OK", "ok", PRIMARY}},
                        [this](const QString& role) { choices.push_back(role); });
    // The prompt was given this view as its target. Closing must pass over the destroyed widget,
    // and the answer must still arrive.
    delete view;
    prompt->primary_button()->click();
    EXPECT_EQ(choices, std::vector<QString>{"ok"});
}

}  // namespace
