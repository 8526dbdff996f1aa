// The inspectors end to end, from the node menu of a file opened through the dialog: the
// RIFF Reader lists the file's chunks, and NKS Tags writes the tags into the file and
// opens it again where its node stood.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "canvas/node_menus.h"
#include "canvas/wave_canvas.h"
#include "common/writer_temporary.h"
#include "editor_e2e_support.h"
#include "nks_tags/nks_tag_card.h"
#include "nks_tags/payload/nks_file.h"
#include "nodes/edit_commands.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "riff_reader/riff_reader_card.h"
#include "toolbar/main_toolbar.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

class InspectorsEndToEnd : public EditorEndToEnd {
protected:
    void open_kick() {
        accept_open_dialog_with(files, {"kick.wav"});
        emit tool->toolbar()->audio_open_requested();
        ASSERT_TRUE(wait_until([&] { return logged("INFO kick.wav: overview ready."); }));
        node = node_labelled(QStringLiteral("kick.wav"));
        ASSERT_NE(node, 0);
    }
    // Triggers the row labelled `label` of the node's right-click menu.
    void choose_from_node_menu(const QString& label) {
        pellisar::WaveNodeItem* item = tool->registry().nodes().at(node).item;
        const std::unique_ptr<QMenu> menu =
            pellisar::build_node_menu(*tool->canvas(), *item, item->mapToScene(item->boundingRect().center()));
        for (QAction* action : menu->actions()) {
            if (action->text() == label) {
                ASSERT_TRUE(action->isEnabled()) << label.toStdString();
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no row " << label.toStdString();
    }
    pellisar::OverlayPrompt* shown_prompt() const {
        for (auto* prompt : tool->window()->findChildren<pellisar::OverlayPrompt*>()) {
            if (prompt->is_shown()) return prompt;
        }
        return nullptr;
    }
    void click(pellisar::OverlayPrompt* prompt, const char* label) {
        for (QPushButton* b : prompt->card()->findChildren<QPushButton*>()) {
            if (b->text() == QString::fromLatin1(label)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << label;
    }

    int node = 0;
};

TEST_F(InspectorsEndToEnd, TheRiffReaderListsTheChunksOfTheFileOnDisk) {
    open_kick();
    choose_from_node_menu(QString::fromUtf8("RIFF Reader…"));
    pellisar::OverlayPrompt* prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    auto* card = qobject_cast<pellisar::RiffReaderCard*>(prompt->content_widget());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(logged("INFO RIFF Reader: kick.wav"));
    const QTreeWidgetItem* root = card->tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(1), QStringLiteral("96044 bytes on disk"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("<fmt>"));
    EXPECT_EQ(root->child(0)->text(1), QStringLiteral("(PCM)"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("<data>"));
    EXPECT_EQ(root->child(1)->text(1), QString::fromUtf8("(waveform data — 96000 bytes)"));
    click(prompt, "CLOSE");
    EXPECT_EQ(shown_prompt(), nullptr);
    EXPECT_EQ(tool->registry().nodes().size(), 1u);
}

TEST_F(InspectorsEndToEnd, NksTagsAreWrittenAndTheFileReopensWhereItsNodeStood) {
    open_kick();
    pellisar::WaveDocument& doc = *tool->registry().nodes().at(node).doc;
    // Unsaved edits refuse the card: the tags go to the file on disk.
    doc.edits().push(
        std::make_shared<pellisar::SetMarkers>(doc.markers(), std::vector<pellisar::Marker>{{100, "Hit"}}, "Marker"),
        doc);
    choose_from_node_menu(QString::fromUtf8("NKS Tags…"));
    EXPECT_EQ(shown_prompt(), nullptr);
    EXPECT_TRUE(
        logged("INFO kick.wav: save your edits first — tags are written to the file, and it would no "
               "longer match what you see."));
    doc.edits().undo(doc);
    ASSERT_FALSE(doc.dirty());

    const QPointF stood = tool->registry().nodes().at(node).item->pos();
    choose_from_node_menu(QString::fromUtf8("NKS Tags…"));
    pellisar::OverlayPrompt* prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    auto* card = qobject_cast<pellisar::NksTagCard*>(prompt->content_widget());
    ASSERT_NE(card, nullptr);
    card->field(QStringLiteral("Vendor"))->setText(QStringLiteral("Talvenmark"));
    card->types_tree()
        ->findItems(QStringLiteral("Drums"), Qt::MatchExactly)
        .front()
        ->child(10)
        ->setCheckState(0, Qt::Checked);  // Kick
    click(prompt, "WRITE TO FILE");
    ASSERT_TRUE(wait_until([&] { return logged("INFO NKS tags written to kick.wav: 1 type(s), 0 character(s)."); }));

    const pellisar::NksTags written = pellisar::read_nks(files / "kick.wav");
    EXPECT_TRUE(written.present);
    EXPECT_EQ(written.vendor, "Talvenmark");
    EXPECT_EQ(written.types, (std::vector<std::vector<std::string>>{{"Drums", "Kick"}}));
    for (const std::string& name : folder_entries(files)) EXPECT_FALSE(pellisar::is_writer_temporary(name)) << name;

    ASSERT_TRUE(wait_until([&] {
        const int reopened = node_labelled(QStringLiteral("kick.wav"));
        return reopened != 0 && tool->registry().nodes().at(reopened).doc;
    }));
    ASSERT_EQ(tool->registry().nodes().size(), 1u);
    const pellisar::NodeRecord& record = tool->registry().nodes().begin()->second;
    EXPECT_EQ(record.item->pos(), stood);
    EXPECT_EQ(record.doc->frames(), 48000);
    EXPECT_FALSE(record.doc->dirty());
    // The document now carries the tag chunk it was re-read with.
    ASSERT_FALSE(record.doc->extra_chunks().empty());
    EXPECT_EQ(record.doc->extra_chunks().back().id, "id3 ");
}

}  // namespace
