// The file bar's row layout: the places a box layout with a trailing stretch would give,
// and only the widgets whose place changed move.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include <memory>
#include <vector>

#include "file_bar/pill_row_layout.h"

namespace pellisar {
namespace {

// Compares the pill row layout with Qt's own box layout and then watches which widgets it moves.
// One test builds the same buttons into both layouts, at several sizes, and expects equal geometry
// and size hints. Another counts move events while a pill is added, grows or is removed, and the
// last covers insertion indexes. Layout changes take effect through posted events, so geometry is
// read only after the event loop has run.
constexpr int PAD = 10;
constexpr int SPACING = 2;

// A fixed-size button standing in for a pill.
QPushButton* pill(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Fixed in both directions, so a pill keeps its size hint and spare room goes to the stretch.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Counts the moves of the widget it is installed on. It returns false so that the event still
// reaches the widget.
struct MoveCounter : QObject {
    int moves = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move) ++moves;
        return false;
    }
};

const QString LABELS[] = {QStringLiteral("kick.wav"), QStringLiteral("a-much-longer-snare.wav"), QStringLiteral("h"),
                          QStringLiteral("ride_02.wav")};

TEST(PillRowLayout, PlacesWidgetsAsABoxLayoutWithATrailingStretch) {
    // Heights 26 and 25 cover even and odd centring. Width 120 leaves only 94 for four pills after
    // 20 of margins and 6 of gaps.
    for (const QSize strip : {QSize(900, 26), QSize(900, 25), QSize(120, 40)}) {
        QWidget reference_row;
        auto* box = new QHBoxLayout(&reference_row);
        box->setContentsMargins(PAD, 0, PAD, 0);
        box->setSpacing(SPACING);
        box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        box->addStretch(1);
        QWidget row;
        auto* layout = new PillRowLayout(&row);
        layout->setContentsMargins(PAD, 0, PAD, 0);
        layout->setSpacing(SPACING);
        std::vector<QWidget*> expected, placed;
        for (const QString& label : LABELS) {
            expected.push_back(pill(label, &reference_row));
            // The stretch was added first, so count() - 1 places each pill just before it and
            // keeps it last.
            box->insertWidget(box->count() - 1, expected.back());
            placed.push_back(pill(label, &row));
            layout->insert_widget(layout->count(), placed.back());
        }
        reference_row.resize(strip);
        row.resize(strip);
        reference_row.show();
        row.show();
        QApplication::processEvents();
        EXPECT_EQ(layout->sizeHint(), box->sizeHint()) << strip.width() << "x" << strip.height();
        EXPECT_EQ(layout->minimumSize(), box->minimumSize()) << strip.width() << "x" << strip.height();
        for (size_t i = 0; i < placed.size(); ++i)
            EXPECT_EQ(placed[i]->geometry(), expected[i]->geometry()) << strip.width() << "x" << strip.height() << " pill " << i;
    }
}

TEST(PillRowLayout, OnlyTheWidgetsWhosePlaceChangedMove) {
    QWidget row;
    auto* layout = new PillRowLayout(&row);
    layout->setContentsMargins(PAD, 0, PAD, 0);
    layout->setSpacing(SPACING);
    std::vector<QPushButton*> pills;
    for (const QString& label : LABELS) {
        pills.push_back(pill(label, &row));
        layout->insert_widget(layout->count(), pills.back());
    }
    row.resize(900, 26);
    row.show();
    QApplication::processEvents();
    std::vector<std::unique_ptr<MoveCounter>> counters;
    // Installed after the first layout pass, so the initial placing is not counted.
    for (QPushButton* p : pills) {
        counters.push_back(std::make_unique<MoveCounter>());
        p->installEventFilter(counters.back().get());
    }

    // One more at the end: nothing before it moves.
    QPushButton* added = pill(QStringLiteral("new.wav"), &row);
    layout->insert_widget(layout->count(), added);
    QApplication::processEvents();
    for (size_t i = 0; i < pills.size(); ++i) EXPECT_EQ(counters[i]->moves, 0) << "pill " << i;
    // QRect::right() is the last pixel inside, one less than x plus width. A pill at 10 that is 80
    // wide ends at 89, so the next starts at 89 + 1 + 2 = 92.
    EXPECT_EQ(added->x(), pills.back()->geometry().right() + 1 + SPACING);

    // The second pill grows: the ones after it move, the first stays.
    const int added_x = added->x();
    // A longer text changes the button's size hint, which makes the layout place the row again.
    pills[1]->setText(LABELS[1] + QStringLiteral("*"));
    QApplication::processEvents();
    EXPECT_EQ(counters[0]->moves, 0);
    // Exactly one move: the pill goes straight to its new place in a single pass.
    EXPECT_EQ(counters[2]->moves, 1);
    EXPECT_GT(added->x(), added_x);
    EXPECT_EQ(pills[2]->x(), pills[1]->geometry().right() + 1 + SPACING);

    // One taken out of the middle: the ones after it close up.
    layout->removeWidget(pills[1]);
    // Removing a widget from a layout neither hides nor deletes it; it is still a child of the
    // row.
    pills[1]->hide();
    QApplication::processEvents();
    EXPECT_EQ(pills[2]->x(), pills[0]->geometry().right() + 1 + SPACING);
    EXPECT_EQ(layout->count(), 4);
    // The added pill was at index 4 of five and drops to 3.
    EXPECT_EQ(layout->indexOf(added), 3);
}

TEST(PillRowLayout, InsertsAtTheIndexGivenAndClampsItToTheRow) {
    QWidget row;
    auto* layout = new PillRowLayout(&row);
    QWidget* a = pill(QStringLiteral("a"), &row);
    QWidget* b = pill(QStringLiteral("b"), &row);
    QWidget* c = pill(QStringLiteral("c"), &row);
    layout->insert_widget(0, a);
    // 99 is past the end of a row of one, so c is appended. Inserting b at 1 then has to push c
    // back.
    layout->insert_widget(99, c);
    layout->insert_widget(1, b);
    ASSERT_EQ(layout->count(), 3);
    EXPECT_EQ(layout->itemAt(0)->widget(), a);
    EXPECT_EQ(layout->itemAt(1)->widget(), b);
    EXPECT_EQ(layout->itemAt(2)->widget(), c);
    // Indexes outside the row give null at both ends. Qt relies on this, as it walks a layout
    // until itemAt returns null.
    EXPECT_EQ(layout->itemAt(3), nullptr);
    EXPECT_EQ(layout->itemAt(-1), nullptr);
    EXPECT_EQ(layout->takeAt(5), nullptr);
    EXPECT_EQ(b->parentWidget(), &row);
}

}  // namespace
}  // namespace pellisar
