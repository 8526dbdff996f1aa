#pragma once
// The file bar's row: its widgets left to right at their size hints, vertically centred,
// inside the layout's margins and spacing, the rest of the width left empty. A change
// moves only the widgets whose place it changed: a box layout sets the geometry of
// every widget on every pass, which at a thousand pills made each opened or edited file
// cost the whole row. GUI thread only.

#include <QLayout>

#include <optional>
#include <vector>

namespace pellisar {

class PillRowLayout : public QLayout {
public:
    explicit PillRowLayout(QWidget* parent);
    ~PillRowLayout() override;
    PillRowLayout(const PillRowLayout&) = delete;
    PillRowLayout& operator=(const PillRowLayout&) = delete;

    // Places `widget` at `index` (clamped to the row), reparenting it to the row's widget.
    void insert_widget(int index, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    std::vector<QLayoutItem*> _items;
    mutable std::optional<QSize> _hint;  // until the next invalidate
};

}  // namespace pellisar
