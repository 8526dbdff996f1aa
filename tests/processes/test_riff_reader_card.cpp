// The RIFF Reader card: the report of a small crafted file as a tree in each view mode,
// warn and error rows in their colours, a mode change reading the file again, the
// overlay around the card, and the node command that opens it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "app_constants/app_constants.h"
#include "fake_command_host.h"
#include "nodes/edit_commands.h"
#include "overlay_ui/overlay_prompt.h"
#include "riff_fixtures.h"
#include "riff_reader/report/parse_riff.h"
#include "riff_reader/riff_reader_card.h"
#include "riff_reader/riff_reader_command.h"
#include "riff_reader/tree_stylesheet.h"
#include "temp_dir.h"

namespace {

using namespace pellisar;
using namespace riff_fixtures;
namespace fs = std::filesystem;

// A row and its descendants as "label | value" lines, indented two spaces a level; rows
// drawn in the warning colour are marked (W), in the error colour (E).
void reader_card_dump_into(const QTreeWidgetItem& item, int depth, std::string& out) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + item.text(0).toStdString();
    // A row without a value gets no separator, which is why the expected format lines such as "1
    // channel" stand alone.
    if (!item.text(1).isEmpty()) out += " | " + item.text(1).toStdString();
    const QColor colour = item.foreground(0).color();
    // An item with no colour of its own returns an empty brush whose colour still reads as black,
    // so the style is tested before a mark is given.
    if (item.foreground(0).style() != Qt::NoBrush) {
        // Both columns must carry the colour; a row coloured in the first column alone gets no
        // mark and fails the comparison.
        if (colour == COLOR_WARNING.color() && item.foreground(1).color() == colour) out += " (W)";
        if (colour == COLOR_ERROR.color() && item.foreground(1).color() == colour) out += " (E)";
    }
    out += "\n";
    // Children are written straight after their parent, so the text keeps the order of the tree
    // from top to bottom.
    for (int i = 0; i < item.childCount(); ++i)
        reader_card_dump_into(*item.child(i), depth + 1, out);
}

std::string reader_card_dump(const QTreeWidget& tree) {
    std::string out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        reader_card_dump_into(*tree.topLevelItem(i), 0, out);
    return out;
}

bool all_expanded(const QTreeWidgetItem& item) {
    // A row without children counts as expanded, since it has nothing to open and its own flag
    // says nothing useful.
    if (item.childCount() > 0 && !item.isExpanded()) return false;
    for (int i = 0; i < item.childCount(); ++i) {
        if (!all_expanded(*item.child(i))) return false;
    }
    return true;
}

// fmt, a 33-byte unknown chunk, 8 bytes of audio and a chunk running past the end,
// under a RIFF size that is 4 too large.
std::string crafted_file() {
    // 16 readable characters and 17 bytes of value 1 make 33, one more than the 32 bytes the raw
    // views print before their ellipsis. The length is also odd, and RIFF aligns chunks to even
    // positions, so data is found only if the padding is stepped over.
    const std::string junk = "Tagged by a tool" + std::string(17, '\x01');
    std::string bytes =
        riff_bytes({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"junk", junk}, {"data", std::string(8, '\x7F')}});
    // The header announces 100 bytes but only 4 follow, which gives the row about the remaining 4
    // bytes.
    bytes += "over" + u32le(100) + "abcd";
    // A RIFF size leaves out the first 8 bytes, the id and the size field itself. It is computed
    // after the last chunk is appended, so the mismatch is exactly 4.
    const uint32_t wrong = static_cast<uint32_t>(bytes.size() - 8 + 4);
    // Keeps the id in bytes 0 to 3, replaces the size in bytes 4 to 7 and copies the rest
    // unchanged.
    return bytes.substr(0, 4) + u32le(wrong) + bytes.substr(8);
}

class RiffReaderCardTest : public ::testing::Test {
protected:
    RiffReaderCardTest() { write_bytes(file(), crafted_file()); }
    // deleteLater() normally waits for an event loop, and none runs between tests, so pending
    // deletions are carried out here, before the temporary directory goes.
    ~RiffReaderCardTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    fs::path file() const { return dir.path() / "take.wav"; }
    // Reads the size from disk at the time of the call, so it has to be called while the crafted
    // file is still in place.
    std::string size_text() const { return std::to_string(fs::file_size(file())); }
    TempDir dir;
};

TEST_F(RiffReaderCardTest, EachModeShowsTheReportWithItsWarnRowsColoured) {
    RiffReaderCard card(file());
    // The first two rows are the same in each mode. The size on disk counts the whole file, while
    // the two sizes in the warning leave out the 8 leading bytes.
    const std::string head = "RIFF 'WAVE' | " + size_text() + " bytes on disk\n" + "  ⚠ Declared size | header says " +
                             std::to_string(fs::file_size(file()) - 8 + 4) + ", file implies " +
                             std::to_string(fs::file_size(file()) - 8) +
                             " — the field is often wrong; parsing uses the real length (W)\n";
    // The audio and the truncated chunk also read the same in each mode; only the fmt and junk
    // rows between head and tail vary.
    const std::string tail =
        "  <data> | (waveform data — 8 bytes)\n"
        "  <over> | 100 bytes\n"
        "    ⚠ Malformed | size exceeds the remaining 4 bytes — parsing stopped (W)\n";
    struct Case {
        const char* mode;
        std::string chunks;
    };
    // The three modes show the same bytes. In the hex row 80 BB 00 00 is little-endian 48000 and
    // 00 77 01 00 is 96000, which is 48000 frames of 2 bytes. In the ASCII row 77 is the letter w,
    // the only printable byte of the format chunk, so it stands after nine dots.
    const std::vector<Case> cases = {
        {"Readable",
         "  <fmt> | (PCM)\n"
         "    PCM (tag 1)\n"
         "    1 channel\n"
         "    48000 frames per sec\n"
         "    96000 bytes per sec\n"
         "    2 bytes per frame\n"
         "    16 bits per sample\n"
         "  <junk> | 33 bytes\n"
         "    String | Tagged by a tool\n"},
        {"HEX Raw",
         "  <fmt> | 16 bytes\n"
         "    Raw Hex | 01 00 01 00 80 BB 00 00 00 77 01 00 02 00 10 00\n"
         "  <junk> | 33 bytes\n"
         "    Raw Hex | 54 61 67 67 65 64 20 62 79 20 61 20 74 6F 6F 6C 01 01 01 01 01 01 01 01 01 01 01 01 01 01 "
         "01 01…\n"},
        {"ASCII Raw",
         "  <fmt> | 16 bytes\n"
         "    Raw ASCII | .........w......\n"
         "  <junk> | 33 bytes\n"
         "    Raw ASCII | Tagged by a tool................…\n"},
    };
    for (const Case& c : cases) {
        // Readable is already selected when the card opens, so the first round checks the initial
        // load and the later ones a change of mode.
        card.mode_selector()->setCurrentText(QString::fromLatin1(c.mode));
        EXPECT_EQ(reader_card_dump(*card.tree()), head + c.chunks + tail) << c.mode;
        // Ends the test unless there is exactly one root, as the next lines use the first item
        // without a null check.
        ASSERT_EQ(card.tree()->topLevelItemCount(), 1) << c.mode;
        EXPECT_TRUE(all_expanded(*card.tree()->topLevelItem(0))) << c.mode;
        // The tree is filled again on a mode change, and the root must be the current row each
        // time.
        EXPECT_EQ(card.tree()->currentItem(), card.tree()->topLevelItem(0)) << c.mode;
    }
}

TEST_F(RiffReaderCardTest, TheCardListsTheModesAndStylesItsTree) {
    RiffReaderCard card(file());
    QStringList modes;
    for (int i = 0; i < card.mode_selector()->count(); ++i)
        modes << card.mode_selector()->itemText(i);
    EXPECT_EQ(modes, (QStringList{"Readable", "HEX Raw", "ASCII Raw"}));
    EXPECT_EQ(card.mode_selector()->currentText(), QStringLiteral("Readable"));
    EXPECT_EQ(card.tree()->headerItem()->text(0), QStringLiteral("Chunk"));
    EXPECT_EQ(card.tree()->headerItem()->text(1), QStringLiteral("Value"));
    EXPECT_EQ(card.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    const QList<QLabel*> labels = card.findChildren<QLabel*>();
    // Looks for a label with exactly this text, so the file name passes only when it is shown
    // without its directory.
    const auto shows = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
    };
    EXPECT_TRUE(shows(QStringLiteral("take.wav")));
    EXPECT_TRUE(shows(QString::fromUtf8("Showing the file as it is saved on disk — unsaved edits are not included.")));
}

// The tree as drawn, in colours of its own so that none is taken for another: its body,
// its frame, its header and its current row.
TEST_F(RiffReaderCardTest, TheTreeIsDrawnInTheHouseColours) {
    // Saves the palette when constructed and puts it back when the test is left, including when an
    // ASSERT returns early, so later tests do not inherit these colours.
    struct Restore {
        ThemableValues saved = themable_values();
        ~Restore() { restore_themable(saved); }
    } restore;
    const QColor body("#102030"), frame("#a0b0c0"), header("#405060"), current("#70a0d0");
    ASSERT_FALSE(set_themable(COLOR_BG_DARK.id(), {body.name(), 0.0}));
    ASSERT_FALSE(set_themable(COLOR_BORDER_IDLE.id(), {frame.name(), 0.0}));
    ASSERT_FALSE(set_themable(COLOR_BG_MID.id(), {header.name(), 0.0}));
    ASSERT_FALSE(set_themable(COLOR_AUDIO.id(), {current.name(), 0.0}));
    {
        // Built after the palette change, so that the tree is styled from the test colours, and
        // destroyed at the end of this block, before the palette is restored.
        RiffReaderCard card(file());
        card.resize(520, 420);
        card.show();
        // Lets the pending layout and style work run, so that the row positions read below are the
        // ones drawn.
        QApplication::processEvents();
        QTreeWidget* tree = card.tree();
        QTreeWidgetItem* top = tree->topLevelItem(0);
        tree->setCurrentItem(top);
        ASSERT_TRUE(top->isSelected());
        // The grab covers the whole tree widget with its frame and header, so sample points must
        // be in the tree's coordinates.
        const QImage image = tree->grab().toImage();
        const auto at = [&](QPoint p) { return QColor(image.pixel(p)); };
        QWidget* viewport = tree->viewport();
        // Right ends of rows, clear of their text: the current row, and another.
        const QRect first = tree->visualItemRect(top);
        ASSERT_GT(top->childCount(), 0);
        const QRect other = tree->visualItemRect(top->child(0));
        // Row rectangles are relative to the viewport, which sits inside the frame and below the
        // header, hence the mapping. Three pixels in from the right edge avoids the text.
        EXPECT_EQ(at(viewport->mapTo(tree, QPoint(viewport->width() - 3, first.center().y()))), current);
        EXPECT_EQ(at(viewport->mapTo(tree, QPoint(viewport->width() - 3, other.center().y()))), body);
        // The leftmost pixel column at half height belongs to the frame.
        EXPECT_EQ(at(QPoint(0, tree->height() / 2)), frame);
        const QRect bar = tree->header()->geometry();
        EXPECT_EQ(at(QPoint(bar.right() - 3, bar.top() + 3)), header);
    }
}

TEST_F(RiffReaderCardTest, AModeChangeReadsTheFileAgainAndErrorRowsShowInTheirColour) {
    RiffReaderCard card(file());
    // Replaces the file behind the open card. The id differs from RIFF in its last letter only,
    // enough to stop the parser before any chunk is read.
    write_bytes(file(), "RIFX" + std::string(20, '\0'));
    // No reload() is called here, so the error row can appear only if the change of mode itself
    // reads the file.
    card.mode_selector()->setCurrentText(QStringLiteral("HEX Raw"));
    EXPECT_EQ(reader_card_dump(*card.tree()), "RIFF 'WAVE'\n  ✖ Not RIFF | the file does not start with 'RIFF' (E)\n");
    write_bytes(file(), riff_bytes({{"fmt ", fmt_body()}}));
    // The mode stays as it was: the repaired file is shown in hex. Its 36 bytes are 12 of file
    // header, 8 of chunk header and 16 of format.
    card.reload();
    EXPECT_EQ(reader_card_dump(*card.tree()),
              "RIFF 'WAVE' | 36 bytes on disk\n  <fmt> | 16 bytes\n"
              "    Raw Hex | 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00\n");
}

TEST_F(RiffReaderCardTest, TheStyleSheetFollowsTheLivePalette) {
    const ThemableValues saved = themable_values();
    const QString before = tree_stylesheet();
    EXPECT_TRUE(before.contains(COLOR_BG_DARK.text()));
    EXPECT_TRUE(before.contains(QStringLiteral("QHeaderView::section")));
    ThemableValues changed = saved;
    // The palette entries are indexed by the number of their ThemableId.
    changed[static_cast<size_t>(ThemableId::COLOR_BG_DARK)].text = QStringLiteral("#010203");
    restore_themable(changed);
    EXPECT_TRUE(tree_stylesheet().contains(QStringLiteral("#010203")));
    // The checks above do not end the test when they fail, so this line is still reached and the
    // palette is put back.
    restore_themable(saved);
    EXPECT_EQ(tree_stylesheet(), before);
}

// Adds a visible window to the crafted file, for the tests that open the card in an overlay.
// Prompts are looked up as descendants of that window.
class RiffReaderPromptTest : public RiffReaderCardTest {
protected:
    RiffReaderPromptTest() {
        window.resize(1200, 900);
        window.show();
    }
    OverlayPrompt* shown_prompt() const {
        for (OverlayPrompt* prompt : window.findChildren<OverlayPrompt*>()) {
            // A prompt that has been dismissed may still be a child of the window, so being found
            // is not enough.
            if (prompt->is_shown()) return prompt;
        }
        return nullptr;
    }
    static QPushButton* button(OverlayPrompt* prompt, const QString& text) {
        for (QPushButton* b : prompt->card()->findChildren<QPushButton*>()) {
            if (b->text() == text) return b;
        }
        return nullptr;
    }
    // Destroyed before the base fixture's destructor runs, so deletions still pending are flushed
    // after the window has gone.
    QWidget window;
};

TEST_F(RiffReaderPromptTest, TheOverlayHoldsTheCardAtItsSizeWithOneCloseButton) {
    struct Case {
        int window_h;
        int card_h;
    };
    // The window heights cover the three outcomes: 1200 is capped at 900, 800 gives 752 in
    // between, and 500 asks for the minimum of 520, which the available height then cuts down.
    for (const Case c : {Case{1200, 900}, Case{800, 752}, Case{500, 520}}) {
        window.resize(1200, c.window_h);
        // A QPointer turns null when the prompt is deleted, so it can still be tested after the
        // click on the close button.
        QPointer<OverlayPrompt> prompt = show_riff_reader(&window, file());
        EXPECT_EQ(prompt->card()->findChild<QLabel*>(QStringLiteral("Title"))->text().toUpper(),
                  QStringLiteral("RIFF READER"));
        EXPECT_NE(qobject_cast<RiffReaderCard*>(prompt->content_widget()), nullptr);
        const QList<QPushButton*> buttons = prompt->card()->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.front()->text(), QStringLiteral("CLOSE"));
        // The card is 760 wide; its height is the window's room within 520..900, and a
        // window too low for 520 shortens it and scrolls the content instead.
        EXPECT_EQ(prompt->card()->width(), RIFF_CARD_W) << c.window_h;
        EXPECT_EQ(prompt->card()->height(), std::min(c.card_h, OverlayPrompt::available_card_height(&window)))
            << c.window_h;
        QTest::mouseClick(buttons.front(), Qt::LeftButton);
        EXPECT_FALSE(prompt && prompt->is_shown());
        // Deletes the closed prompt now, so that the next window size starts without it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(RiffReaderPromptTest, TheNodeCommandOpensTheCardOnlyForAFileOnDisk) {
    using commands_test::FakeHost;
    FakeHost host;
    // Makes the command open its card in the test's window, where shown_prompt() looks for it.
    host.card_parent = &window;
    // Replaces node 1 with a new document at the given path, or with none, and returns the
    // document so that a test can edit it.
    const auto node_for = [&](std::optional<fs::path> path) {
        WaveDocumentPtr doc = commands_test::document_of(100);
        doc->set_path(std::move(path));
        host.nodes[1] = CommandNode{1, doc, QStringLiteral("take.wav"), 0};
        return doc;
    };

    _show_riff_reader(host, 1);  // no such node
    // An unknown node is passed over silently, unlike a node without a usable file, which gets a
    // message.
    EXPECT_TRUE(host.lines.empty());

    // No path, a path with nothing behind it, and a directory. The directory does exist, so
    // testing for existence alone would let it through.
    for (const std::optional<fs::path>& missing :
         {std::optional<fs::path>{}, std::optional(dir.path() / "gone.wav"), std::optional(dir.path())}) {
        node_for(missing);
        _show_riff_reader(host, 1);
        EXPECT_EQ(shown_prompt(), nullptr);
    }
    const std::string refusal = "INFO take.wav: save the file first — the RIFF Reader inspects what is on disk.";
    EXPECT_EQ(host.lines, std::vector<std::string>(3, refusal));

    // Unsaved edits do not stop it: the card shows the file as saved.
    WaveDocumentPtr doc = node_for(file());
    // Adds one marker through the edit history, which makes the document differ from what is
    // saved.
    doc->edits().push(std::make_shared<SetMarkers>(std::vector<Marker>{}, std::vector<Marker>{{10, "Hit"}}, "Marker"),
                      *doc);
    ASSERT_TRUE(doc->dirty());
    // Drops the three refusals, so that the comparison below sees only what the successful call
    // writes.
    host.lines.clear();
    _show_riff_reader(host, 1);
    OverlayPrompt* prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    auto* card = qobject_cast<RiffReaderCard*>(prompt->content_widget());
    ASSERT_NE(card, nullptr);
    // The declared size warning and the four chunks fmt, junk, data and over; the malformed row
    // lies one level deeper, under over.
    EXPECT_EQ(card->tree()->topLevelItem(0)->childCount(), 5);
    EXPECT_EQ(host.lines, std::vector<std::string>{"INFO RIFF Reader: take.wav"});
    EXPECT_TRUE(host.calls.empty());  // no busy guard, no playback stop, no edit
    prompt->dismiss();
}

}  // namespace
