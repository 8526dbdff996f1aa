/*
 * Each pill shows one open file as a name button and a close button, and turns their clicks into
 * signals carrying the node id. Its entry and current state are fixed at construction; FileBar
 * replaces the pill when either changes. Only the hover state and the icon change afterwards.
 */
#include "file_bar/file_pill.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "app_constants/icon_constants.h"
#include "app_constants/palette.h"
#include "file_bar/file_bar_constants.h"
#include "icons/glyph_icon.h"

namespace pellisar {

namespace {

const char HOVERED_PROPERTY[] = "hovered";

// Qt does not re-evaluate property selectors when a dynamic property changes, so the style is
// taken off and applied again.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

FilePill::FilePill(const FileBarEntry& entry, bool current, QWidget* parent)
    : QWidget(parent), _node_id(entry.node_id), _current(current) {
    // The object name decides which sheet rules apply, so it is set before the pill is first
    // polished.
    setObjectName(current ? QStringLiteral("CurrentFile") : QStringLiteral("FileTab"));
    // Without this attribute a plain QWidget subclass does not paint the sheet's background.
    setAttribute(Qt::WA_StyledBackground);
    // Pills keep their full width; the strip scrolls instead of squeezing names.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Neither button takes the keyboard focus, so Space stays with the views.
    _name = new QPushButton(entry.dirty ? entry.label + QLatin1String(FILE_BAR_DIRTY_MARK) : entry.label, this);
    _name->setObjectName(QStringLiteral("FileName"));
    // The suffix holds a non-ASCII dash and must be decoded as UTF-8; the mark is plain ASCII, so
    // Latin-1 is enough.
    _name->setToolTip(entry.dirty ? entry.label + QString::fromUtf8(FILE_BAR_DIRTY_TOOLTIP_SUFFIX) : entry.label);
    _name->setCursor(Qt::PointingHandCursor);
    _name->setFocusPolicy(Qt::NoFocus);

    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("FileClose"));
    _close->setFixedSize(FILE_BAR_CLOSE_BOX, FILE_BAR_CLOSE_BOX);
    _close->setIconSize(QSize(FILE_BAR_CLOSE_ICON, FILE_BAR_CLOSE_ICON));
    _close->setToolTip(QLatin1String(FILE_BAR_CLOSE_TOOLTIP_PREFIX) + entry.label);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setFocusPolicy(Qt::NoFocus);
    reissue_icons();

    auto* layout = new QHBoxLayout(this);
    // With a padding of 10 the margins are 10 on the left and 10 / 2 = 5 beside the close button.
    layout->setContentsMargins(FILE_BAR_TAB_PAD_X, 0, FILE_BAR_TAB_PAD_X / 2, 0);
    layout->setSpacing(FILE_BAR_TAB_GAP);
    layout->addWidget(_name);
    layout->addWidget(_close);

    connect(_name, &QPushButton::clicked, this, [this] { emit name_clicked(_node_id); });
    connect(_close, &QToolButton::clicked, this, [this] { emit close_clicked(_node_id); });
}

void FilePill::reissue_icons() {
    // The colours are fixed into the icon when it is made, so FileBar calls this again after a
    // theme change.
    _close->setIcon(glyph_icon(ICON_NODE_CLOSE, _current ? COLOR_BG_DEEP : COLOR_TEXT_DIM, COLOR_ERROR));
}

void FilePill::enterEvent(QEnterEvent* event) {
    // Moving onto a child button sends the pill no leave event, so it stays lit over both buttons.
    set_hovered(true);
    QWidget::enterEvent(event);
}

void FilePill::leaveEvent(QEvent* event) {
    set_hovered(false);
    QWidget::leaveEvent(event);
}

// The current pill keeps its accent look under the pointer, so only a "FileTab" lights.
void FilePill::set_hovered(bool hovered) {
    // An unset property reads as false, so a leave without an earlier enter does no restyling.
    if (_current || property(HOVERED_PROPERTY).toBool() == hovered) return;
    setProperty(HOVERED_PROPERTY, hovered);
    // The name's rule tests the property on the button itself, so both widgets carry it and both
    // are repolished.
    _name->setProperty(HOVERED_PROPERTY, hovered);
    repolish(this);
    repolish(_name);
}

}  // namespace pellisar
