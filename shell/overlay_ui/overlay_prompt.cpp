/*
 * Runs one question from display to answer inside a host window. The constructor builds an empty,
 * hidden card; show_prompt() sizes and fills it, stores the callbacks, blurs the target, remembers
 * the focused widget and takes the keyboard. A button, Escape or dismiss() ends it through
 * _take_down(), which undoes the blur, hands the focus back and schedules deletion; the first two
 * then run their callback. The event overrides keep keys, Tab, clicks and the wheel from reaching
 * the host, and depend on _shown, which is true only between display and take-down.
 */
#include "overlay_ui/overlay_prompt.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app_constants/app_constants.h"

namespace pellisar {

namespace {

// Layout positions inside the card's vertical layout.
constexpr int CONTENT_INDEX = 2;
constexpr int TAIL_INDEX = 3;

// The focus chain of a big window is long but finite; the walk stops after this many.
constexpr int FOCUS_WALK_LIMIT = 100000;

// Decides whether the content or the empty tail gets the card's spare height. A QScrollArea has an
// expanding policy by default, so scrolled content gets it.
bool asks_to_expand(const QWidget* widget) {
    const QSizePolicy::Policy policy = widget->sizePolicy().verticalPolicy();
    return policy == QSizePolicy::Expanding || policy == QSizePolicy::MinimumExpanding;
}

// The returned names must match the #Primary, #Destructive and #Neutral selectors in
// overlay_card_stylesheet(), or a button loses its colours.
QString object_name_for_style(const QString& style) {
    if (style == QLatin1String(OverlayPrompt::BUTTON_PRIMARY)) return QStringLiteral("Primary");
    if (style == QLatin1String(OverlayPrompt::BUTTON_DESTRUCTIVE)) return QStringLiteral("Destructive");
    return QStringLiteral("Neutral");
}

}  // namespace

// The sheet is set on the card and so cascades to mounted content: the plain QPushButton rule also
// reaches buttons inside a caller's widget, while rules with an object name touch only widgets of
// that name.
QString overlay_card_stylesheet() {
    return QStringLiteral(
               "QFrame#PromptCard { background: %1; border: 1px solid %2; }"
               "QLabel#Title { color: %3; font-weight: bold; font-size: 16px; letter-spacing: 2px;"
               " background: transparent; border: none; }"
               "QLabel#Msg { color: %4; font-size: 12px; letter-spacing: 1px;"
               " background: transparent; border: none; }"
               "QPushButton { padding: 10px 16px; font-weight: bold; font-size: 11px;"
               " letter-spacing: 1px; }"
               "QPushButton#Primary { background: %5; color: #000; border: none; }"
               "QPushButton#Primary:hover { background: %6; }"
               "QPushButton#Neutral { background: transparent; color: %4; border: 1px solid %2; }"
               "QPushButton#Neutral:hover { color: %3; border: 1px solid %3; }"
               "QPushButton#Destructive { background: %7; color: %3; border: none; font-weight: bold; }"
               "QPushButton#Destructive:hover { background: %6; color: %7; }")
        .arg(COLOR_BG_DEEP.text(), COLOR_BORDER_IDLE.text(), COLOR_TEXT_BRIGHT.text(),
             COLOR_TEXT_DIM.text(), COLOR_CONTROL.text(), COLOR_UI_LIGHT.text(), COLOR_ERROR.text());
}

OverlayPrompt::OverlayPrompt(QWidget* parent, QWidget* blur_target)
    : QWidget(parent), _blur_target(blur_target) {
    // The backdrop is drawn by paintEvent(), not by a style sheet background.
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    if (parent) parent->installEventFilter(this);
    _build();
    // An explicit hide keeps Qt from showing this child along with a host that is first shown
    // later.
    hide();
}

OverlayPrompt::~OverlayPrompt() {
    // A host destroyed while the prompt is up must not leave its view blurred.
    _remove_blur();
}

void OverlayPrompt::_build() {
    _card = new QFrame(this);
    _card->setObjectName(QStringLiteral("PromptCard"));
    _card->setStyleSheet(overlay_card_stylesheet());
    _card->setFixedSize(CARD_W, CARD_H);

    _card_layout = new QVBoxLayout(_card);
    _card_layout->setContentsMargins(CARD_MARGIN, CARD_MARGIN, CARD_MARGIN, CARD_MARGIN);
    _card_layout->setSpacing(CARD_SPACING);

    _title = new QLabel(_card);
    _title->setObjectName(QStringLiteral("Title"));
    _title->setAlignment(Qt::AlignCenter);

    _message = new QLabel(_card);
    _message->setObjectName(QStringLiteral("Msg"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);

    _content_area = new QVBoxLayout();
    _content_area->setContentsMargins(0, 0, 0, 0);
    _content_area->setSpacing(0);

    _button_row = new QHBoxLayout();
    _button_row->setContentsMargins(0, 0, 0, 0);
    _button_row->setSpacing(BUTTON_SPACING);

    // This order fixes the layout positions: title 0, message 1, content 2, stretch 3, buttons 4.
    // CONTENT_INDEX and TAIL_INDEX must change with it.
    _card_layout->addWidget(_title);
    _card_layout->addWidget(_message);
    _card_layout->addLayout(_content_area);
    _card_layout->addStretch();
    _card_layout->addLayout(_button_row);
}

int OverlayPrompt::available_card_height(const QWidget* parent) {
    if (!parent) return NO_PARENT_HEIGHT;
    return parent->height() - OVERLAY_CARD_MARGIN_PX;
}

// Tests _shown rather than mere existence, so a prompt that has answered and is waiting for
// deletion no longer counts. Only prompts parented directly to the window are found.
bool OverlayPrompt::is_open(const QWidget* window) {
    if (!window) return false;
    const auto prompts = window->findChildren<OverlayPrompt*>(Qt::FindDirectChildrenOnly);
    return std::any_of(prompts.begin(), prompts.end(),
                       [](const OverlayPrompt* prompt) { return prompt->is_shown(); });
}

void OverlayPrompt::show_prompt(const QString& title, const QString& message,
                                const std::vector<PromptButton>& buttons, ChoiceFn on_choice,
                                DismissFn on_dismiss, QWidget* content_widget,
                                std::optional<QSize> card_size) {
    if (_taken_down) {
        // One-shot: a prompt that answered is already on its way out.
        if (content_widget) content_widget->deleteLater();
        return;
    }
    const int avail = available_card_height(parentWidget());
    const QSize requested = card_size.value_or(QSize(CARD_W, CARD_H));
    // With 300 available, a 400 high request scrolls in a 300 high card. With 90 available, a 220
    // high request scrolls in a card of CARD_MIN_H, 120. A request below 120 keeps its own height.
    _content_scrolls = requested.height() > avail && avail > 0;
    _card->setFixedSize(requested.width(),
                        std::min(requested.height(), std::max(avail, CARD_MIN_H)));

    _title->setText(title.toUpper());
    _message->setText(message);
    _message->setVisible(!message.isEmpty());

    // The old content is scheduled for deletion here, so a repeated call needs a new content
    // widget and not the one already mounted.
    _clear_content();
    if (content_widget) _mount_content(content_widget);
    const bool expand = _mounted && asks_to_expand(_mounted);
    // One of the two positions gets the spare height: growing content fills it, otherwise the tail
    // does and pushes the buttons to the bottom.
    _card_layout->setStretch(CONTENT_INDEX, expand ? 1 : 0);
    _card_layout->setStretch(TAIL_INDEX, expand ? 0 : 1);

    _on_choice = std::move(on_choice);
    _on_dismiss = std::move(on_dismiss);

    _clear_buttons();
    _build_buttons(buttons);

    _apply_blur();
    // Must run before _take_focus(), while the focus is still on the host's widget.
    _remember_focus();

    if (parentWidget()) setGeometry(parentWidget()->rect());
    // Needed even though resizeEvent() centres too: a repeated call can change the card's size
    // while the overlay's stays the same.
    _centre_card();
    _shown = true;
    show();
    raise();
    _take_focus();
}

// _content_widget stays the caller's widget, while _mounted is what sits in the layout. Both are
// needed: focus checks look inside the first, removal works on the second.
void OverlayPrompt::_mount_content(QWidget* content_widget) {
    _content_widget = content_widget;
    if (!_content_scrolls) {
        content_widget->setParent(_card);
        _mounted = content_widget;
    } else {
        auto* scroll = new QScrollArea(_card);
        // The content follows the viewport's width and only its height scrolls. With the
        // horizontal bar off, content whose minimum width exceeds the viewport is cut off at the
        // side.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(content_widget);
        _mounted = scroll;
    }
    _content_area->addWidget(_mounted);
    // setParent() hides a widget, so it has to be shown again explicitly.
    _mounted->show();
}

void OverlayPrompt::_clear_content() {
    // Later, not now: the old content or button may be the sender that asked for the change.
    if (_mounted) {
        _content_area->removeWidget(_mounted);
        _mounted->hide();
        // Where a scroll area was mounted, the content is its child and is deleted with it.
        _mounted->deleteLater();
    }
    _mounted = nullptr;
    _content_widget = nullptr;
}

// Equal stretches at both ends centre the row. If several buttons have the primary style, the last
// one becomes the one Enter presses.
void OverlayPrompt::_build_buttons(const std::vector<PromptButton>& buttons) {
    _button_row->addStretch();
    for (const PromptButton& spec : buttons) {
        auto* button = new QPushButton(spec.label.toUpper(), _card);
        button->setObjectName(object_name_for_style(spec.style));
        button->setCursor(Qt::PointingHandCursor);
        // With autoDefault on, a focused button would click itself on Enter; off, the key is left
        // to keyPressEvent().
        button->setAutoDefault(false);
        // Copied into the lambda because the caller's button list may be gone by the time of the
        // click.
        const QString role = spec.role;
        connect(button, &QPushButton::clicked, this, [this, role] { _on_button(role); });
        if (spec.style == QLatin1String(BUTTON_PRIMARY)) _primary_button = button;
        _button_row->addWidget(button);
        _buttons.push_back(button);
    }
    _button_row->addStretch();
}

void OverlayPrompt::_clear_buttons() {
    while (QLayoutItem* item = _button_row->takeAt(0)) delete item;
    // Deleting the layout items above does not delete their widgets, so the buttons are hidden at
    // once and deleted later.
    for (QPushButton* button : _buttons) {
        button->hide();
        button->deleteLater();
    }
    _buttons.clear();
    _primary_button = nullptr;
}

void OverlayPrompt::_apply_blur() {
    if (!_blur_target || _blur_applied) return;
    auto* blur = new QGraphicsBlurEffect();
    blur->setBlurRadius(OVERLAY_BLUR_RADIUS);
    _blur_target->setGraphicsEffect(blur);  // the target owns it and drops any earlier effect
    _blur_applied = true;
}

// Clearing the flag makes a second call harmless. After an answer, the callback may open another
// prompt that blurs the same view; this prompt's later destructor must not strip that blur.
void OverlayPrompt::_remove_blur() {
    if (_blur_applied && _blur_target) _blur_target->setGraphicsEffect(nullptr);
    _blur_applied = false;
}

// Focus already inside the prompt is not recorded, so a repeated show_prompt() keeps the host
// widget remembered the first time.
void OverlayPrompt::_remember_focus() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && !isAncestorOf(focus)) _focus_before = focus;
}

// The lower bound of 0 keeps the card's top left corner visible in a small host: 400 wide with a
// 450 wide card gives -25, so x is 0.
void OverlayPrompt::_centre_card() {
    _card->move(std::max(0, (width() - _card->width()) / 2),
                std::max(0, (height() - _card->height()) / 2));
}

// A line edit or spin box in the content may use Enter to finish its own entry, and the key can
// still travel up to the prompt. This check keeps it from pressing the primary button as well.
bool OverlayPrompt::_enter_belongs_to_content() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !_content_widget) return false;
    if (focus != _content_widget && !_content_widget->isAncestorOf(focus)) return false;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
}

void OverlayPrompt::_on_button(const QString& role) {
    if (!_shown) return;
    // Moved out first because _take_down() clears the stored callbacks. It runs last, when blur
    // and focus are restored, so it can open the next prompt.
    ChoiceFn callback = std::move(_on_choice);
    _take_down();
    if (callback) callback(role);
}

// A prompt that was never shown is left alone and can still be shown later.
void OverlayPrompt::dismiss() {
    if (_shown) _take_down();
}

void OverlayPrompt::bring_forward() {
    if (!_shown) return;
    raise();
    // Without a parent, window() is the prompt itself, which has already been raised.
    if (QWidget* host = window(); host && host != this) {
        host->raise();
        host->activateWindow();
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus == this || isAncestorOf(focus)) return;
    _take_focus();
}

// Without a primary button the prompt itself keeps the focus, so Escape still reaches
// keyPressEvent().
void OverlayPrompt::_take_focus() {
    setFocus(Qt::OtherFocusReason);
    if (_primary_button) _primary_button->setFocus(Qt::OtherFocusReason);
}

void OverlayPrompt::_take_down() {
    _remove_blur();
    _shown = false;
    _taken_down = true;
    _on_choice = nullptr;
    _on_dismiss = nullptr;
    hide();
    QPointer<QWidget> focus = std::exchange(_focus_before, nullptr);
    // The remembered widget may have been destroyed, hidden or disabled while the prompt was up;
    // the focus is then not handed back.
    if (focus && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
    // Deferred because this runs inside a button's click or the prompt's own key handler, which
    // must return before the objects go.
    deleteLater();
}

bool OverlayPrompt::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && _shown) {
        // Taken as an ordinary key press instead, so no window shortcut fires under the prompt.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool OverlayPrompt::eventFilter(QObject* watched, QEvent* event) {
    // The backdrop keeps covering a host that grows, so nothing beneath takes a click.
    if (_shown && watched == parentWidget() && event->type() == QEvent::Resize) {
        // The new size triggers resizeEvent(), which re-centres the card.
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

bool OverlayPrompt::focusNextPrevChild(bool next) {
    // Tab cycles through the prompt's own widgets and never reaches the window behind it.
    QWidget* start = QApplication::focusWidget();
    // With the focus outside the prompt, the walk begins at the prompt itself.
    if (!start || (start != this && !isAncestorOf(start))) start = this;
    QWidget* candidate = start;
    for (int step = 0; step < FOCUS_WALK_LIMIT; ++step) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        // Coming back to the start means no other widget qualifies. From the last button the walk
        // passes over the host's widgets and wraps to the prompt's first one.
        if (!candidate || candidate == start) break;
        const bool inside = candidate != this && isAncestorOf(candidate);
        if (inside && candidate->isVisible() && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // True even when nothing was found: false would tell Qt that the Tab is still unhandled.
    return true;
}

// An alpha of 130 out of 255 darkens the host by about half; the card is a child and paints on
// top.
void OverlayPrompt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, BACKDROP_ALPHA));
}

void OverlayPrompt::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _centre_card();
}

void OverlayPrompt::mousePressEvent(QMouseEvent* event) {
    event->accept();  // no click-away closing, and nothing beneath receives it
}

// An unaccepted wheel event would travel on to the host and scroll what lies beneath.
void OverlayPrompt::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void OverlayPrompt::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape: {
            event->accept();
            if (!_shown) return;
            // Same order as in _on_button(): move out, take down, then call. The choice callback
            // is dropped without being run.
            DismissFn callback = std::move(_on_dismiss);
            _take_down();
            if (callback) callback();
            return;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (_enter_belongs_to_content() || !_primary_button) {
                event->ignore();
                return;
            }
            event->accept();
            // Goes through the button's clicked signal, so Enter and a mouse click share the path
            // through _on_button().
            _primary_button->click();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace pellisar
