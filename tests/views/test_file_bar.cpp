/*
 * Puts one FileBar widget through its public calls and hand-sent Qt events, then reads back its
 * pills, signals, scroll bar and grabbed pixels. Nearly every test starts with set_files, which
 * takes the whole list of entries plus an optional current id, and the checks compare the
 * resulting pills with that list. Pills may be built over several event loop turns and replaced
 * ones are destroyed late, so tests run the event loop or flush deletions before they look. The
 * palette is shared by the whole process, so the fixture saves it, resets it to defaults and
 * restores it around each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QImage>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <filesystem>
#include <memory>

#include "app_constants/icon_constants.h"
#include "app_constants/palette.h"
#include "file_bar/file_bar.h"
#include "file_bar/file_bar_constants.h"
#include "file_bar/file_pill.h"
#include "icons/icon_font.h"
#include "waveform/selection_mime.h"
#include "waveform/waveform_constants.h"

namespace pellisar {
namespace {

// Ids run from 1 while pills() is indexed from 0, so a current id of 2 means pills()[1]. The
// middle entry is the dirty one, which lets one list cover a pill that is both current and
// unsaved.
const std::vector<FileBarEntry> THREE_FILES = {{1, "kick.wav", false}, {2, "snare.wav", true}, {3, "hat.wav", false}};

// Googletest builds a fresh fixture for each test, so no pills or drag state carry over. The bar
// is constructed before SetUp runs, hence before the palette reset and the font load; tests fill
// it with set_files only afterwards.
class FileBarTest : public ::testing::Test {
protected:
    // The reset makes pixel checks against the palette independent of what was live before. The
    // font is needed for the close glyphs. If the assertion fails here, googletest skips the test
    // body but still runs TearDown.
    void SetUp() override {
        reset_themable_to_defaults();
        const auto font = std::filesystem::path(PELLISAR_SOURCE_DIR) / ASSET_ICON_FONT;
        ASSERT_TRUE(load_icon_font(QString::fromStdString(font.string())));
        bar.resize(600, FILE_BAR_HEIGHT);
    }
    // Runs before the members are destroyed, so the bar is still alive when the palette changes
    // back. Without it, colours set with set_themable would leak into later tests.
    void TearDown() override { restore_themable(_saved); }

    // Widgets dropped with deleteLater stay alive until their DeferredDelete event is delivered,
    // and a plain processEvents call does not deliver it. Checks that a QPointer has gone null
    // need this first.
    static void flush_deletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Grabs the whole bar rather than the one widget, so the result includes whatever the bar
    // paints behind and over it. The point is in the inside widget's own coordinates, and that
    // widget must be a descendant of the bar for mapTo to work.
    QColor bar_pixel(QWidget* inside, QPoint at) {
        return QColor(bar.grab().toImage().pixel(inside->mapTo(&bar, at)));
    }

    // Sends a drag enter, then a move, then either a drop or a leave; returns whether
    // the enter was accepted and whether the strip lit.
    struct DragResult {
        bool entered = false;
        bool lit = false;
        bool moved = false;
    };
    // Stops after the move, so an accepted drag is still in progress on return and the caller ends
    // it with drop() or a leave event. The lit flag is read between the two events and so shows
    // the effect of the enter alone. The events keep only the raw mime pointer, so the caller's
    // payload must outlive them.
    DragResult drag_over(const QMimeData* mime) {
        DragResult r;
        QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &enter);
        r.entered = enter.isAccepted();
        r.lit = bar.drop_lit();
        QDragMoveEvent move(QPoint(30, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &move);
        r.moved = move.isAccepted();
        return r;
    }
    // Meant to follow drag_over with the same payload, as a real drop follows an enter and a move.
    // Returns whether the bar accepted the drop.
    bool drop(const QMimeData* mime) {
        QDropEvent event(QPointF(30, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &event);
        return event.isAccepted();
    }

    // Members are initialised in declaration order, so the snapshot is taken before the bar is
    // built and before SetUp resets the palette.
    ThemableValues _saved = themable_values();
    FileBar bar;
};

TEST_F(FileBarTest, StartsEmptyAndKeepsItsHeight) {
    bar.show();
    EXPECT_EQ(bar.objectName(), "FileBar");
    EXPECT_EQ(bar.scroll_area()->objectName(), "FileBarScroll");
    EXPECT_TRUE(bar.acceptDrops());
    EXPECT_TRUE(bar.pills().empty());
    EXPECT_FALSE(bar.drop_lit());
    // Setting an empty list on an already empty bar must not collapse it: the height is checked
    // after this call.
    bar.set_files({}, std::nullopt);
    EXPECT_EQ(bar.height(), FILE_BAR_HEIGHT);
    EXPECT_EQ(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST_F(FileBarTest, BuildsOnePillPerEntryInOrder) {
    bar.set_files(THREE_FILES, 2);
    struct Expected {
        const char* object_name;
        const char* text;
        const char* tooltip;
        const char* close_tooltip;
    };
    // Being current decides the object name, and being dirty decides the asterisk and the longer
    // tooltip. The close tooltip uses the bare label either way: entry 2 shows snare.wav* but
    // closes as snare.wav. The texts go through fromUtf8 because one holds a dash outside ASCII.
    const Expected expected[] = {
        {"FileTab", "kick.wav", "kick.wav", "Close kick.wav"},
        {"CurrentFile", "snare.wav*", "snare.wav — unsaved changes", "Close snare.wav"},
        {"FileTab", "hat.wav", "hat.wav", "Close hat.wav"},
    };
    ASSERT_EQ(bar.pills().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const FilePill* pill = bar.pills()[i];
        EXPECT_EQ(pill->node_id(), THREE_FILES[i].node_id);
        EXPECT_EQ(pill->objectName(), expected[i].object_name);
        EXPECT_EQ(pill->name_button()->objectName(), "FileName");
        EXPECT_EQ(pill->name_button()->text(), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(pill->name_button()->toolTip(), QString::fromUtf8(expected[i].tooltip));
        EXPECT_EQ(pill->close_button()->objectName(), "FileClose");
        EXPECT_EQ(pill->close_button()->toolTip(), QString::fromUtf8(expected[i].close_tooltip));
        EXPECT_EQ(pill->close_button()->size(), QSize(FILE_BAR_CLOSE_BOX, FILE_BAR_CLOSE_BOX));
        EXPECT_EQ(pill->close_button()->iconSize(), QSize(FILE_BAR_CLOSE_ICON, FILE_BAR_CLOSE_ICON));
        EXPECT_EQ(pill->name_button()->cursor().shape(), Qt::PointingHandCursor);
    }
    // The right padding is half the left one, by integer division, on the side where the close
    // button sits.
    const QMargins margins = bar.pills()[0]->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(FILE_BAR_TAB_PAD_X, 0, FILE_BAR_TAB_PAD_X / 2, 0));
}

TEST_F(FileBarTest, ManyNewPillsAreBuiltOverSeveralTurnsInOrder) {
    // Two full batches and a short one of three, so the build cannot finish in the first call and
    // the last batch is not a round one.
    const int count = FILE_BAR_PILLS_PER_TURN * 2 + 3;
    std::vector<FileBarEntry> many;
    for (int id = 1; id <= count; ++id) many.push_back({id, QStringLiteral("drop_%1.wav").arg(id), false});
    bar.show();
    bar.set_files(many, 1);
    // The first batch is built inside set_files itself; the rest needs the event loop, which has
    // not run yet at this point.
    EXPECT_EQ(bar.pills().size(), size_t(FILE_BAR_PILLS_PER_TURN));

    // Renaming one of the built pills while the rest are pending keeps its place.
    many[1].label = QStringLiteral("renamed.wav");
    // This second call lands in the middle of the build. Entry 2 already has a pill, which must
    // take the new label in place, while the pending pills must be neither lost nor built twice.
    bar.set_files(many, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.pills().size() == size_t(count); }, 60000));
    QApplication::processEvents();
    auto* row = bar.scroll_area()->widget()->layout();
    for (int i = 0; i < count; ++i) {
        const FilePill* pill = bar.pills()[size_t(i)];
        EXPECT_EQ(pill->node_id(), i + 1);
        EXPECT_EQ(pill->name_button()->text(), many[size_t(i)].label);
        EXPECT_EQ(row->itemAt(i)->widget(), pill) << "the layout follows the pills' order";
        EXPECT_TRUE(pill->isVisible());
    }
    EXPECT_EQ(bar.pills()[0]->objectName(), "CurrentFile");
}

// An id that is not in the list is accepted and simply leaves no pill marked as current.
TEST_F(FileBarTest, CurrentIdMatchingNoEntryFillsNoPill) {
    bar.set_files(THREE_FILES, 42);
    for (const FilePill* pill : bar.pills()) EXPECT_EQ(pill->objectName(), "FileTab");
}

TEST_F(FileBarTest, EqualInputRebuildsNothingAndAChangeRebuildsOnlyThePillsItConcerns) {
    bar.set_files(THREE_FILES, 2);
    const std::vector<FilePill*> first = bar.pills();
    bar.set_files(THREE_FILES, 2);
    EXPECT_EQ(bar.pills(), first);

    struct Change {
        const char* what;
        std::vector<FileBarEntry> entries;
        std::optional<int> current;
        // True where the old pill must be destroyed and replaced, false where the very same object
        // must survive.
        std::vector<bool> rebuilt;  // per pill, in order
    };
    std::vector<FileBarEntry> kick_dirty = THREE_FILES;
    kick_dirty[0].dirty = true;
    std::vector<FileBarEntry> renamed = kick_dirty;
    renamed[2].label = "ride.wav";
    // Each row starts from the state the row before it left. Moving the current id from 2 to 3
    // changes the look of pills 2 and 3, giving false, true, true; going from 3 to no current
    // touches only pill 3.
    const Change changes[] = {
        {"dirty flag", kick_dirty, 2, {true, false, false}},
        {"label", renamed, 2, {false, false, true}},
        {"current id", renamed, 3, {false, true, true}},
        {"no current", renamed, std::nullopt, {false, false, true}},
    };
    for (const Change& c : changes) {
        // QPointer turns null when its pill is destroyed. Raw pointers would not do, since a new
        // pill could be allocated at a freed pill's address and look like the old one.
        std::vector<QPointer<FilePill>> old(bar.pills().begin(), bar.pills().end());
        bar.set_files(c.entries, c.current);
        flush_deletions();
        ASSERT_EQ(bar.pills().size(), 3u) << c.what;
        QLayout* row = bar.pills()[0]->parentWidget()->layout();
        // A replaced pill left behind in the layout would raise this count above three.
        EXPECT_EQ(row->count(), 3) << c.what << ": each pill once in the row";
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(old[i].isNull(), c.rebuilt[i]) << c.what << " pill " << i;
            EXPECT_EQ(bar.pills()[i] != old[i].data(), c.rebuilt[i]) << c.what << " pill " << i;
            EXPECT_EQ(row->indexOf(bar.pills()[i]), int(i)) << c.what << " pill " << i;
        }
    }
    EXPECT_EQ(bar.pills()[0]->name_button()->text(), "kick.wav*");
    EXPECT_EQ(bar.pills()[0]->name_button()->toolTip(), QString::fromUtf8("kick.wav — unsaved changes"));
    EXPECT_EQ(bar.pills()[2]->name_button()->text(), "ride.wav");
}

TEST_F(FileBarTest, KeptPillsFollowTheNewOrderAndAClosedFileLosesItsPill) {
    bar.set_files(THREE_FILES, 2);
    const std::vector<FilePill*> first = bar.pills();
    // Drops the current file and swaps the other two. Neither of those was current before or is
    // now, and their labels and dirty flags are unchanged, so both must be kept and only moved.
    const std::vector<FileBarEntry> without_snare = {THREE_FILES[2], THREE_FILES[0]};
    QPointer<FilePill> snare = first[1];
    bar.set_files(without_snare, std::nullopt);
    flush_deletions();
    EXPECT_TRUE(snare.isNull()) << "the current pill lost its file and went";
    // After the flush first[1] dangles, so only first[2] and first[0] may be used from here on.
    EXPECT_EQ(bar.pills(), (std::vector<FilePill*>{first[2], first[0]}));
    auto* row = bar.pills()[0]->parentWidget()->layout();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->indexOf(first[2]), 0);
    EXPECT_EQ(row->indexOf(first[0]), 1);
}

TEST_F(FileBarTest, ClicksReportTheNodeId) {
    bar.set_files(THREE_FILES, 2);
    bar.show();
    QSignalSpy clicked(&bar, &FileBar::file_clicked);
    QSignalSpy closed(&bar, &FileBar::file_close_requested);
    // Clicks index 2 and then index 0, where the ids are 3 and 1, so a bar that reported positions
    // instead of ids would fail. The counts of one also show that the close click does not count
    // as a click on the name.
    QTest::mouseClick(bar.pills()[2]->name_button(), Qt::LeftButton);
    QTest::mouseClick(bar.pills()[0]->close_button(), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 3);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toInt(), 1);
}

TEST_F(FileBarTest, AClickMayRebuildTheStripWhileItIsDelivered) {
    bar.set_files(THREE_FILES, 2);
    bar.show();
    // The slot runs directly inside the close button's click, so set_files removes the very pill
    // whose button is still handling the mouse event. Its destruction therefore has to be
    // deferred: pills() shrinks at once, but the button is only required to be gone after the
    // flush.
    QObject::connect(&bar, &FileBar::file_close_requested, &bar, [this](int id) {
        std::vector<FileBarEntry> rest;
        for (const FileBarEntry& e : THREE_FILES)
            if (e.node_id != id) rest.push_back(e);
        bar.set_files(rest, 2);
    });
    QPointer<QToolButton> close = bar.pills()[0]->close_button();
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_EQ(bar.pills().size(), 2u);
    EXPECT_EQ(bar.pills()[0]->node_id(), 2);
    flush_deletions();
    EXPECT_TRUE(close.isNull());
}

TEST_F(FileBarTest, TooManyPillsScrollSideways) {
    std::vector<FileBarEntry> many;
    for (int id = 1; id <= 12; ++id) many.push_back({id, QStringLiteral("a-long-sample-name-%1.wav").arg(id), false});
    bar.resize(600, FILE_BAR_HEIGHT);
    bar.set_files(many, 1);
    bar.show();
    QApplication::processEvents();
    EXPECT_TRUE(bar.scroll_area()->horizontalScrollBar()->isVisible());
    EXPECT_GT(bar.scroll_area()->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(bar.scroll_area()->verticalScrollBar()->isVisible());
    EXPECT_EQ(bar.height(), FILE_BAR_HEIGHT);
    for (const FilePill* pill : bar.pills()) {  // no name squeezed or clipped to fit
        EXPECT_GE(pill->name_button()->width(), pill->name_button()->sizeHint().width());
        EXPECT_GE(pill->height(), pill->sizeHint().height());
        EXPECT_GE(pill->y(), 0);
    }

    // Going back to one short name must shrink the scroll range again, not leave the bar showing
    // for pills that are gone.
    bar.set_files({THREE_FILES[0]}, 1);
    QApplication::processEvents();
    EXPECT_FALSE(bar.scroll_area()->horizontalScrollBar()->isVisible());
}

// Hundreds of pills: the wheel is a way to move along the strip besides its thin scroll
// bar, the active pill is scrolled into view whatever was scrolled before, and the scroll
// range reaches every pill, the rebuilt ones too.
class ManyPillsTest : public FileBarTest {
protected:
    // Ids run from 1 to COUNT in list order, so the pill for an id stands at index id - 1.
    static constexpr int COUNT = 400;
    void SetUp() override {
        FileBarTest::SetUp();
        for (int id = 1; id <= COUNT; ++id) files.push_back({id, QStringLiteral("take_%1.wav").arg(id), false});
        bar.show();
        show_current(1);
    }
    // Waits until every pill is built, then runs the event loop once more so that layout and
    // scrolling can settle before positions are read.
    void show_current(int current) {
        bar.set_files(files, current);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar.pills().size() == size_t(COUNT); }, 60000));
        QApplication::processEvents();
    }
    QScrollBar* hbar() const { return bar.scroll_area()->horizontalScrollBar(); }
    // The pill's span in viewport pixels at the current scroll.
    std::pair<int, int> span_in_view(const FilePill* pill) const {
        const int left = pill->mapTo(bar.scroll_area()->viewport(), QPoint(0, 0)).x();
        return {left, left + pill->width()};
    }
    // The span's right end is one past the last pixel, so equality still counts as visible: in a
    // viewport 600 wide, a pill from 500 to 600 is in view and one from 501 to 601 is not.
    bool wholly_in_view(const FilePill* pill) const {
        const auto [left, right] = span_in_view(pill);
        return left >= 0 && right <= bar.scroll_area()->viewport()->width();
    }
    // A wheel turn over the strip, as the viewport receives it once the pill under the
    // pointer has let it pass (a sent wheel event is not handed on to parents).
    void wheel(int angle_y) {
        QWidget* viewport = bar.scroll_area()->viewport();
        const QPointF at(20, viewport->height() / 2);
        // Only the vertical angle is set and the pixel delta is null, as with an ordinary mouse
        // wheel, so the strip itself has to turn vertical motion into sideways scrolling. One
        // notch is 120.
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle_y), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    std::vector<FileBarEntry> files;
};

TEST_F(ManyPillsTest, TheWheelScrollsTheStrip) {
    ASSERT_GT(hbar()->maximum(), 0);
    EXPECT_EQ(hbar()->value(), 0);
    wheel(-120);  // away from the user: towards the later pills
    const int moved = hbar()->value();
    EXPECT_GT(moved, 0);
    wheel(120);
    EXPECT_EQ(hbar()->value(), 0);
}

TEST_F(ManyPillsTest, TheActivePillIsScrolledIntoView) {
    // Visits 400, 200, 1 and 399, so each target lies far from where the previous one left the
    // scroll position, in both directions.
    for (const int current : {COUNT, COUNT / 2, 1, COUNT - 1}) {
        show_current(current);
        const FilePill* pill = bar.pills()[size_t(current - 1)];
        ASSERT_EQ(pill->objectName(), "CurrentFile");
        EXPECT_TRUE(wholly_in_view(pill)) << "pill " << current << " at " << span_in_view(pill).first << " of "
                                          << bar.scroll_area()->viewport()->width();
    }
}

TEST_F(ManyPillsTest, TheScrollRangeReachesEveryPill) {
    // Moving the current id from 400 to 399 changes the last two pills, right where a stale scroll
    // range would cut off the end.
    for (const int current : {COUNT, COUNT - 1}) {
        show_current(current);
        hbar()->setValue(hbar()->maximum());
        QApplication::processEvents();
        const FilePill* last = bar.pills().back();
        EXPECT_TRUE(wholly_in_view(last)) << "the last pill ends at " << span_in_view(last).second ;
        // Pills stand side by side, each at its full width, none over another.
        for (size_t i = 1; i < bar.pills().size(); ++i) {
            const FilePill* left = bar.pills()[i - 1];
            const FilePill* right = bar.pills()[i];
            // For example, a pill at x 100 that is 80 wide puts its neighbour at 180 plus
            // FILE_BAR_SPACING. An assertion stops at the first misplaced pill, since every later
            // one would probably be off too.
            ASSERT_EQ(right->x(), left->x() + left->width() + FILE_BAR_SPACING) << "pill " << i + 1;
            ASSERT_GE(right->width(), right->sizeHint().width()) << "pill " << i + 1;
        }
    }
}

TEST_F(FileBarTest, CurrentPillIsFilledWithTheAccentAndOthersLightOnHover) {
    bar.set_files(THREE_FILES, 2);
    bar.show();
    QApplication::processEvents();
    FilePill* current = bar.pills()[1];
    FilePill* other = bar.pills()[0];
    // Inside the pill's left padding, clear of its rounded corners and its text.
    const QPoint pad(4, current->height() / 2);
    EXPECT_EQ(bar_pixel(current, pad), COLOR_SELECTION.color());
    EXPECT_EQ(bar_pixel(other, pad), COLOR_BG_DARK.color());

    const QPointF local(pad);
    // Hover is simulated by sending the enter event straight to the pill; the real pointer is
    // never moved.
    QEnterEvent enter{local, local, QPointF(other->mapToGlobal(pad))};
    QApplication::sendEvent(other, &enter);
    EXPECT_EQ(bar_pixel(other, pad), COLOR_BG_HOVER.color());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(other, &leave);
    EXPECT_EQ(bar_pixel(other, pad), COLOR_BG_DARK.color());

    // The current pill keeps its fill under the pointer.
    QApplication::sendEvent(current, &enter);
    EXPECT_EQ(bar_pixel(current, pad), COLOR_SELECTION.color());
}

// Whether any pixel of the widget's area on the bar has exactly that colour.
bool shows_colour(FileBar& bar, QWidget* inside, const QColor& colour) {
    const QImage image = bar.grab().toImage();
    const QRect area(inside->mapTo(&bar, QPoint(0, 0)), inside->size());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)) == colour) return true;
    return false;
}

TEST_F(FileBarTest, NameTextIsDimUntilItsPillIsHovered) {
    ASSERT_FALSE(set_themable(COLOR_TEXT_DIM.id(), {QStringLiteral("#808080"), 0.0}));
    ASSERT_FALSE(set_themable(COLOR_TEXT_DEFAULT.id(), {QStringLiteral("#ffff00"), 0.0}));
    // Applied before set_files, so the pills are built with the two test colours already in force.
    bar._apply_theme();
    bar.set_files(THREE_FILES, 2);
    bar.show();
    QApplication::processEvents();
    FilePill* other = bar.pills()[0];
    QPushButton* name = other->name_button();
    EXPECT_TRUE(shows_colour(bar, name, QColor("#808080")));
    // Shows that the hover colour is absent beforehand, so finding it after the enter event can
    // only come from the hover.
    EXPECT_FALSE(shows_colour(bar, name, QColor("#ffff00")));
    const QPointF local(4, 4);
    QEnterEvent enter{local, local, QPointF(other->mapToGlobal(QPoint(4, 4)))};
    QApplication::sendEvent(other, &enter);
    EXPECT_TRUE(shows_colour(bar, name, QColor("#ffff00")));
    // The current pill's name stays in the deep background colour over the accent.
    EXPECT_TRUE(shows_colour(bar, bar.pills()[1]->name_button(), COLOR_BG_DEEP.color()));
}

// The colour of the most opaque pixel of an icon drawn in that mode.
QColor icon_tint(const QIcon& icon, QIcon::Mode mode) {
    // Rendered at four times the shown size, so that thin strokes have pixels the glyph covers
    // fully.
    const QImage image = icon.pixmap(QSize(FILE_BAR_CLOSE_ICON, FILE_BAR_CLOSE_ICON) * 4, mode).toImage();
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha()) best = c;
        }
    // Makes the result comparable with opaque palette colours, because QColor equality includes
    // alpha. An icon with nothing drawn would come back as opaque black.
    best.setAlpha(255);
    return best;
}

TEST_F(FileBarTest, CloseGlyphIsTintedByPillAndRedUnderThePointer) {
    bar.set_files(THREE_FILES, 2);
    const QIcon current = bar.pills()[1]->close_button()->icon();
    const QIcon other = bar.pills()[0]->close_button()->icon();
    ASSERT_FALSE(current.isNull());
    EXPECT_EQ(icon_tint(current, QIcon::Normal), COLOR_BG_DEEP.color());
    EXPECT_EQ(icon_tint(other, QIcon::Normal), COLOR_TEXT_DIM.color());
    // Active is the icon mode Qt uses for a button under the pointer, so the hover tint can be
    // checked without sending any event.
    EXPECT_EQ(icon_tint(other, QIcon::Active), COLOR_ERROR.color());
}

TEST_F(FileBarTest, ReThemeFollowsTheLivePalette) {
    bar.set_files(THREE_FILES, 2);
    bar.show();
    ASSERT_FALSE(set_themable(COLOR_SELECTION.id(), {QStringLiteral("#3366ff"), 0.0}));
    ASSERT_FALSE(set_themable(COLOR_TEXT_DIM.id(), {QStringLiteral("#aabbcc"), 0.0}));
    // There is no second set_files call: re-theming alone must recolour the pills already shown.
    // They are fetched from pills() again afterwards in case they were replaced.
    bar._rebuild_theme();
    FilePill* current = bar.pills()[1];
    EXPECT_EQ(bar_pixel(current, QPoint(4, current->height() / 2)), QColor("#3366ff"));
    EXPECT_EQ(icon_tint(bar.pills()[0]->close_button()->icon(), QIcon::Normal), QColor("#aabbcc"));
}

TEST_F(FileBarTest, SelectionDropLightsTheStripAndReportsTheRange) {
    bar.set_files(THREE_FILES, 2);
    bar.show();
    QApplication::processEvents();
    const QPoint spare(bar.width() - 5, 5);  // right of the last pill
    const auto payload = encode_selection_mime(2, 4800, 9600, {0}, 48000);
    const DragResult r = drag_over(payload.get());
    EXPECT_TRUE(r.entered);
    EXPECT_TRUE(r.moved);
    EXPECT_TRUE(r.lit);
    const QImage lit = bar.grab().toImage();
    EXPECT_EQ(QColor(lit.pixel(spare)), COLOR_BG_HOVER.color());
    // The bottom pixel row is the strip's border line, which changes colour separately from the
    // fill while a drop is possible.
    EXPECT_EQ(QColor(lit.pixel(spare.x(), bar.height() - 1)), COLOR_SELECTION.color());

    QSignalSpy dropped(&bar, &FileBar::selection_dropped);
    EXPECT_TRUE(drop(payload.get()));
    EXPECT_FALSE(bar.drop_lit());
    ASSERT_EQ(dropped.count(), 1);  // the current file's own selection counts too
    EXPECT_EQ(dropped.at(0).at(0).toInt(), 2);
    EXPECT_EQ(dropped.at(0).at(1).toLongLong(), 4800);
    EXPECT_EQ(dropped.at(0).at(2).toLongLong(), 9600);
    const QImage unlit = bar.grab().toImage();
    EXPECT_EQ(QColor(unlit.pixel(spare)), COLOR_BG_DARK.color());
    EXPECT_EQ(QColor(unlit.pixel(spare.x(), bar.height() - 1)), COLOR_BORDER_IDLE.color());
}

TEST_F(FileBarTest, LeavingUnlightsWithoutAReport) {
    // No files have been set, so this also shows that a strip without pills lights up for a valid
    // selection.
    const auto payload = encode_selection_mime(1, 0, 10, {}, 0);
    QSignalSpy dropped(&bar, &FileBar::selection_dropped);
    ASSERT_TRUE(drag_over(payload.get()).lit);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&bar, &leave);
    EXPECT_FALSE(bar.drop_lit());
    EXPECT_EQ(dropped.count(), 0);
}

// Our own instance member, to forge payloads that differ only elsewhere.
QByteArray own_instance_member() {
    const QByteArray data = encode_selection_mime(1, 0, 1, {}, 0)->data(MIME_SELECTION);
    const int at = data.indexOf("\"instance\":");
    return data.mid(at, data.lastIndexOf('}') - at);
}

TEST_F(FileBarTest, RefusedPayloadsNeitherLightNorReport) {
    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> mime;
    };
    auto forged = [](const QByteArray& json) {
        auto m = std::make_unique<QMimeData>();
        m->setData(MIME_SELECTION, json);
        return m;
    };
    auto wav_files = std::make_unique<QMimeData>();
    wav_files->setUrls({QUrl::fromLocalFile("/tmp/a.wav"), QUrl::fromLocalFile("/tmp/b.wav")});
    const QByteArray inst = own_instance_member();
    // The forged cases from malformed JSON onward carry our own instance member, so the refusal
    // must come from the one thing named: a missing closing brace, a start of 10 with an end of 0,
    // a rate of 0 or a channel of -1.
    Case cases[] = {
        {"dragged WAV files", std::move(wav_files)},
        {"another running instance", forged(R"({"node_id":1,"start":0,"end":10,"instance":"0b7e-other"})")},
        {"no instance", forged(R"({"node_id":1,"start":0,"end":10})")},
        {"malformed JSON", forged(R"({"node_id":1,"start":0,)" + inst)},
        {"inverted range", forged(R"({"node_id":1,"start":10,"end":0,)" + inst + "}")},
        {"rate of 0", forged(R"({"node_id":1,"start":0,"end":10,"rate":0,)" + inst + "}")},
        {"negative channel", forged(R"({"node_id":1,"start":0,"end":10,"channels":[-1],)" + inst + "}")},
    };
    bar.set_files(THREE_FILES, 1);
    QSignalSpy dropped(&bar, &FileBar::selection_dropped);
    for (Case& c : cases) {
        const DragResult r = drag_over(c.mime.get());
        EXPECT_FALSE(r.entered) << c.what;
        EXPECT_FALSE(r.moved) << c.what;
        EXPECT_FALSE(r.lit) << c.what;
        // The drop is sent even though the enter was refused, so a refused payload must have no
        // effect at this stage either.
        EXPECT_FALSE(drop(c.mime.get())) << c.what;
        EXPECT_FALSE(bar.drop_lit()) << c.what;
    }
    EXPECT_EQ(dropped.count(), 0);
    // The same forgery with our own instance member is taken.
    const auto own = forged(R"({"node_id":1,"start":0,"end":10,)" + inst + "}");
    EXPECT_TRUE(drag_over(own.get()).entered);
    EXPECT_TRUE(drop(own.get()));
    EXPECT_EQ(dropped.count(), 1);
}

}  // namespace
}  // namespace pellisar
