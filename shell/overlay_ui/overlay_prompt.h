#pragma once
// The application's only modal prompt: a child widget laid over the whole host window
// that dims it, may blur one view, and centres a card with a title, an optional message,
// an optional content widget and a row of buttons. The answer comes back through
// callbacks while the event loop keeps running; the prompt takes itself down (and is
// deleted later) after one answer, so a callback may open the next prompt at once.
// Callers create a new prompt for every question and keep no reference after the answer.
//
// While shown, the backdrop follows the host's size (the card keeps its own) and re-centres
// the card. While shown, the prompt holds the keyboard focus and accepts every ShortcutOverride,
// so window shortcuts never act on the documents behind it; `is_open(window)` tells a
// window's own shortcut handlers the same. GUI thread only.

#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pellisar {

// One button: `label` is shown upper-cased, `role` goes to the choice callback, `style`
// is one of the OverlayPrompt::BUTTON_ styles (anything else looks neutral).
struct PromptButton {
    QString label;
    QString role;
    QString style;
};

class OverlayPrompt : public QWidget {
    Q_OBJECT

public:
    static constexpr char BUTTON_PRIMARY[] = "primary";
    static constexpr char BUTTON_NEUTRAL[] = "neutral";
    static constexpr char BUTTON_DESTRUCTIVE[] = "destructive";
    static constexpr int BACKDROP_ALPHA = 130;
    static constexpr int CARD_W = 450;
    static constexpr int CARD_H = 220;
    static constexpr int CARD_MIN_H = 120;
    static constexpr int CARD_MARGIN = 20;
    static constexpr int CARD_SPACING = 15;
    static constexpr int BUTTON_SPACING = 10;
    static constexpr int NO_PARENT_HEIGHT = 1000000;

    using ChoiceFn = std::function<void(const QString& role)>;
    using DismissFn = std::function<void()>;

    // `parent` is the host window (the overlay covers its whole rectangle); the optional
    // `blur_target` is blurred while the prompt is shown. Builds the card of CARD_W by
    // CARD_H with the card style sheet of the live palette; shows nothing yet.
    explicit OverlayPrompt(QWidget* parent, QWidget* blur_target = nullptr);
    ~OverlayPrompt() override;

    // Fills the card and shows the prompt. `content_widget` is mounted between message
    // and buttons and owned by the prompt from then on; `card_size` replaces 450 by 220.
    // A card taller than the window scrolls its content. Calling it again while shown
    // replaces title, message, content (the old content is deleted on the next turn of
    // the event loop), callbacks and buttons; the blur is applied once. Does nothing
    // after the prompt was taken down (it deletes a given content widget).
    void show_prompt(const QString& title, const QString& message,
                     const std::vector<PromptButton>& buttons, ChoiceFn on_choice,
                     DismissFn on_dismiss = {}, QWidget* content_widget = nullptr,
                     std::optional<QSize> card_size = std::nullopt);

    // Takes the prompt down from code without calling either callback.
    void dismiss();

    // While shown: raises the prompt above its siblings and its host window above the
    // application's other windows, activates that window and gives the prompt the
    // keyboard focus (the primary button's, as when shown) unless the focus is inside it
    // already. Nothing else changes: the same question, callbacks and answer. Else nothing.
    void bring_forward();

    // The height a card may take before its content scrolls: the parent's height minus
    // OVERLAY_CARD_MARGIN_PX; NO_PARENT_HEIGHT without a parent.
    static int available_card_height(const QWidget* parent);

    // Whether a prompt is shown over `window` (a direct child overlay that is up).
    // Cost: one pass over the window's direct children.
    static bool is_open(const QWidget* window);

    // State for hosts and tests.
    bool is_shown() const { return _shown; }
    QWidget* card() const { return _card; }
    QPushButton* primary_button() const { return _primary_button; }
    bool content_scrolls() const { return _content_scrolls; }
    // The caller's content widget (inside the scroll area when it scrolls), or null.
    QWidget* content_widget() const { return _content_widget; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _build();
    void _mount_content(QWidget* content_widget);
    void _clear_content();
    void _build_buttons(const std::vector<PromptButton>& buttons);
    void _clear_buttons();
    void _apply_blur();
    void _remove_blur();
    void _remember_focus();
    void _take_focus();  // the prompt's, then its primary button's when it has one
    void _centre_card();
    bool _enter_belongs_to_content() const;
    void _on_button(const QString& role);
    void _take_down();

    QPointer<QWidget> _blur_target;
    bool _blur_applied = false;
    bool _shown = false;
    bool _taken_down = false;
    ChoiceFn _on_choice;
    DismissFn _on_dismiss;
    QPointer<QPushButton> _primary_button;
    QPointer<QWidget> _content_widget;
    QPointer<QWidget> _mounted;  // the content widget or the scroll area around it
    QPointer<QWidget> _focus_before;
    bool _content_scrolls = false;

    QWidget* _card = nullptr;
    QVBoxLayout* _card_layout = nullptr;
    QLabel* _title = nullptr;
    QLabel* _message = nullptr;
    QVBoxLayout* _content_area = nullptr;
    QHBoxLayout* _button_row = nullptr;
    std::vector<QPushButton*> _buttons;
};

// The card's style sheet from the live palette (built when a prompt is constructed).
QString overlay_card_stylesheet();

}  // namespace pellisar
