/*
 * Lays out its items left to right, each shown one at its own size hint. addItem and takeAt change
 * the item list and end in invalidate(), which drops the cached total hint; sizeHint() rebuilds it
 * on the next request, and setGeometry() takes the row height from it. The layout owns the items
 * it holds: the destructor deletes those that remain, while takeAt() passes ownership to its
 * caller.
 */
#include "file_bar/pill_row_layout.h"

#include <QWidget>

#include <algorithm>

namespace pellisar {

PillRowLayout::PillRowLayout(QWidget* parent) : QLayout(parent) {}

PillRowLayout::~PillRowLayout() {
    for (QLayoutItem* item : _items) delete item;
}

// Through addWidget, whose item keeps the widget's size hints until that widget says
// they changed: a pass over the row reads them without asking every pill again.
void PillRowLayout::insert_widget(int index, QWidget* widget) {
    const int at = std::clamp(index, 0, count());
    // addWidget reaches addItem, which appends, so `at` is clamped against the count before the
    // new item and the rotation then moves that last item into place: D inserted at 1 into A B C
    // goes from A B C D to A D B C.
    addWidget(widget);
    std::rotate(_items.begin() + at, _items.end() - 1, _items.end());
}

void PillRowLayout::addItem(QLayoutItem* item) {
    _items.push_back(item);
    invalidate();
}

QLayoutItem* PillRowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? _items[size_t(index)] : nullptr;
}

QLayoutItem* PillRowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = _items[size_t(index)];
    _items.erase(_items.begin() + index);
    invalidate();
    return item;
}

int PillRowLayout::count() const { return int(_items.size()); }

QSize PillRowLayout::sizeHint() const {
    if (_hint) return *_hint;
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : _items) {
        // Empty items, such as those of hidden widgets, take neither width nor spacing. Three
        // shown pills 50 wide with spacing 4 and side margins of 2 give 150 + 8 + 4 = 162.
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    width += std::max(0, shown - 1) * spacing() + m.left() + m.right();
    _hint = QSize(width, height + m.top() + m.bottom());
    return *_hint;
}

// The widgets keep their full width: the strip scrolls instead of squeezing them.
QSize PillRowLayout::minimumSize() const { return sizeHint(); }

Qt::Orientations PillRowLayout::expandingDirections() const { return Qt::Horizontal; }

void PillRowLayout::invalidate() {
    _hint.reset();
    QLayout::invalidate();
}

void PillRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QMargins m = contentsMargins();
    const int row_height = sizeHint().height() - m.top() - m.bottom();
    // Spare height is split above and below the row; when the rectangle is too low, max() keeps
    // the row at the top margin instead of moving it above. A hint of 20 in a row of 30 then sits
    // 5 below the band's top.
    const int band_top = rect.top() + m.top() + std::max(0, (rect.height() - m.top() - m.bottom() - row_height) / 2);
    int x = rect.left() + m.left();
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        const QRect place(x, band_top + (row_height - hint.height()) / 2, hint.width(), hint.height());
        const QWidget* widget = item->widget();
        if (!widget || widget->geometry() != place) item->setGeometry(place);
        x += hint.width() + spacing();
    }
}

}  // namespace pellisar
