// The NKS Tags card: the taxonomy it offers, the tags of a file shown in its three tabs,
// what it collects (sanitised texts, ticked types and characters, the carried fields),
// its overlay, and the node commands that open it and write the tags back, with their
// refusals when the card opens and again when the user writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fake_command_host.h"
#include "nks_tags/nks_tag_card.h"
#include "nks_tags/nks_tags_command.h"
#include "nks_tags/nks_taxonomy.h"
#include "nks_tags/payload/id3_chunk.h"
#include "nks_tags/payload/nks_file.h"
#include "nodes/edit_commands.h"
#include "overlay_ui/overlay_prompt.h"
#include "riff_fixtures.h"
#include "riff_reader/tree_stylesheet.h"
#include "temp_dir.h"

namespace {

using namespace pellisar;
using namespace riff_fixtures;
namespace fs = std::filesystem;
using Entries = std::vector<std::vector<std::string>>;

// Searches by exact, case-sensitive text in column 0 and, without Qt::MatchRecursive, only among
// the top-level items, so a sub-type is never found here. An unknown name gives null, which
// sub_item and ticked accept; a caller that uses the result directly needs a name the tree holds.
QTreeWidgetItem* top_item(QTreeWidget* tree, const char* name) {
    const QList<QTreeWidgetItem*> found = tree->findItems(QString::fromUtf8(name), Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// Looks only under the named type, so the same sub-type text under another type cannot be picked
// up. An unknown type leaves parent null, the loop condition fails at once and the result is null.
QTreeWidgetItem* sub_item(QTreeWidget* tree, const char* type, const char* sub_type) {
    QTreeWidgetItem* parent = top_item(tree, type);
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == QString::fromUtf8(sub_type)) return parent->child(i);
    }
    return nullptr;
}

// A null item counts as unticked, so a true result proves that the item exists and is checked,
// while a false one also covers an item the tree does not have.
bool ticked(const QTreeWidgetItem* item) { return item && item->checkState(0) == Qt::Checked; }

// Mixes entries the card can show with ones it cannot. Of the types, "Invented" is not in the
// taxonomy and the Guitar entry has three texts; of the characters, "Unlisted" has no item. The
// card tests rely on this mix to see what is ticked and what collect() leaves out.
NksTags sample_tags() {
    NksTags tags;
    tags.vendor = "Talvenmark";
    tags.author = "A. Writer";
    tags.comment = "first line\nsecond line";
    // The three places are Product, Bank and Sub-Bank in that order; the empty middle one must
    // show as an empty Bank field without moving "Sub" up.
    tags.bankchain = {"Product", "", "Sub"};
    tags.device_type = "Sampler";
    // Bass is held both alone and with Synth, so the type and its sub-type are ticked by separate
    // entries. Drums is held only through Kick, so the type itself stays unticked.
    tags.types = {{"Drums", "Kick"}, {"Bass"}, {"Invented"}, {"Guitar", "Slide", "Extra"}, {"Bass", "Synth"}};
    tags.characters = {"Dark", "Unlisted", "Wet"};
    // The card has no widget for this, the tempo or the name; they are set here so that a
    // collect() that lost them would be noticed.
    tags.ni_internal = {{MsgpackValue{std::string("source")}, MsgpackValue{std::string("library")}}};
    tags.tempo = 120.5;
    tags.name = "kick";
    tags.present = true;
    return tags;
}

// The order matters beyond looks: collect() gives types and characters in the order of the trees,
// whatever order the file or the user's ticks had, and the expectations further down are written
// in that sorted order.
TEST(NksTaxonomy, HoldsEveryNameInCodePointOrder) {
    EXPECT_EQ(NKS_TAXONOMY.characters.size(), 46u);
    EXPECT_TRUE(std::is_sorted(NKS_TAXONOMY.characters.begin(), NKS_TAXONOMY.characters.end()));
    // An assertion that ends the test, because front(), types[3] and back() below need the entries
    // to be there.
    ASSERT_EQ(NKS_TAXONOMY.types.size(), 18u);
    // The sum over the types catches a sub-type lost or added, which the sort checks would let
    // through.
    size_t sub_types = 0;
    for (const NksType& type : NKS_TAXONOMY.types) {
        EXPECT_TRUE(std::is_sorted(type.sub_types.begin(), type.sub_types.end())) << type.name;
        sub_types += type.sub_types.size();
    }
    EXPECT_EQ(sub_types, 180u);
    EXPECT_TRUE(std::is_sorted(NKS_TAXONOMY.types.begin(), NKS_TAXONOMY.types.end(),
                               [](const NksType& a, const NksType& b) { return a.name < b.name; }));
    EXPECT_EQ(NKS_TAXONOMY.types.front().name, "Bass");
    EXPECT_EQ(NKS_TAXONOMY.types[3].sub_types.size(), 23u);  // Drums
    EXPECT_EQ(NKS_TAXONOMY.types.back().sub_types.back(), "Synth Choir");
}

// Gives each test a temporary folder of its own. file() only names a path in it: the plain card
// tests never create the file, since the card is handed its tags, while NksTagFlowTest writes a
// real WAV there.
class NksTagCardTest : public ::testing::Test {
protected:
    // processEvents() called outside a running event loop leaves deferred deletions waiting, so
    // they are delivered here by name. The destructor body runs before dir is destroyed, so
    // widgets waiting for deletion go before the folder does.
    ~NksTagCardTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    fs::path file() const { return dir.path() / "kick.wav"; }
    TempDir dir;
};

TEST_F(NksTagCardTest, ShowsTheTagsInItsThreeTabs) {
    NksTagCard card(file(), sample_tags());
    ASSERT_EQ(card.tabs()->count(), 3);
    EXPECT_EQ(card.tabs()->tabText(0), QStringLiteral("TYPES"));
    EXPECT_EQ(card.tabs()->tabText(1), QStringLiteral("CHARACTERS"));
    EXPECT_EQ(card.tabs()->tabText(2), QStringLiteral("PROPERTIES"));
    // This wording belongs to tags whose present flag is set; the next test sees the other wording
    // although its tags have a vendor, so the texts do not decide it.
    EXPECT_EQ(card.note()->text(),
              QStringLiteral("Editing the tags already in this file. Changes are written to the file on disk."));

    QTreeWidget* types = card.types_tree();
    EXPECT_EQ(types->topLevelItemCount(), 18);
    EXPECT_TRUE(types->isHeaderHidden());
    EXPECT_EQ(types->styleSheet(), tree_stylesheet());
    EXPECT_TRUE(ticked(sub_item(types, "Drums", "Kick")));
    EXPECT_FALSE(ticked(top_item(types, "Drums")));  // only [Drums, Kick] is held
    EXPECT_TRUE(ticked(top_item(types, "Bass")));
    EXPECT_TRUE(ticked(sub_item(types, "Bass", "Synth")));
    EXPECT_FALSE(ticked(sub_item(types, "Guitar", "Slide")));  // a three-text entry has no item
    EXPECT_FALSE(ticked(sub_item(types, "Drums", "Snare")));
    // A type opens when any entry begins with it, whatever the entry's length.
    for (const char* open : {"Drums", "Bass", "Guitar"})
        EXPECT_TRUE(top_item(types, open)->isExpanded()) << open;
    // No entry in sample_tags begins with Brass, so the type stays closed.
    EXPECT_FALSE(top_item(types, "Brass")->isExpanded());
    // An item can be ticked but not selected. Without auto-tristate Qt does not carry a tick
    // between a type and its sub-types; with it, ticking Kick would change the state of Drums, and
    // a type could no longer be held apart from its sub-types.
    const Qt::ItemFlags flags = sub_item(types, "Drums", "Kick")->flags();
    EXPECT_TRUE(flags & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(flags & Qt::ItemIsEnabled);
    EXPECT_FALSE(flags & Qt::ItemIsSelectable);
    EXPECT_FALSE(flags & Qt::ItemIsAutoTristate);

    QTreeWidget* characters = card.characters_tree();
    // Still the taxonomy's 46: "Unlisted" from the file adds no item.
    EXPECT_EQ(characters->topLevelItemCount(), 46);
    EXPECT_TRUE(ticked(top_item(characters, "Dark")));
    EXPECT_TRUE(ticked(top_item(characters, "Wet")));
    EXPECT_FALSE(ticked(top_item(characters, "Airy")));

    // The last three captions show the places of bankchain in order, the empty Bank among them.
    const std::vector<std::pair<const char*, const char*>> fields = {{"Vendor", "Talvenmark"},
                                                                     {"Author", "A. Writer"},
                                                                     {"Device Type", "Sampler"},
                                                                     {"Product", "Product"},
                                                                     {"Bank", ""},
                                                                     {"Sub-Bank", "Sub"}};
    for (const auto& [caption, text] : fields) {
        QLineEdit* field = card.field(QString::fromLatin1(caption));
        ASSERT_NE(field, nullptr) << caption;
        EXPECT_EQ(field->text(), QString::fromLatin1(text)) << caption;
        // The limit is on the widget itself, so QLineEdit cuts a longer text both when it is set
        // and when it is typed.
        EXPECT_EQ(field->maxLength(), 50) << caption;
    }
    EXPECT_EQ(card.comment_box()->toPlainText(), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(card.comment_box()->height(), NKS_COMMENT_H);
}

TEST_F(NksTagCardTest, AFileWithoutTagsSaysSoAndALongTextShowsItsFirst50Characters) {
    NksTags tags;
    // Ten characters over the limit of the field, which keeps the first 50. The type and character
    // lists stay empty, so no item may be ticked below.
    tags.vendor = std::string(60, 'v');
    NksTagCard card(file(), tags);
    EXPECT_EQ(card.note()->text(), QString::fromUtf8("This file has no NKS data yet — applying will create it. "
                                                     "Changes are written to the file on disk."));
    EXPECT_EQ(card.field(QStringLiteral("Vendor"))->text(), QString(50, QLatin1Char('v')));
    for (QTreeWidget* tree : {card.types_tree(), card.characters_tree()}) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            EXPECT_FALSE(ticked(tree->topLevelItem(i)));
    }
}

TEST_F(NksTagCardTest, CollectSanitisesEveryTextAndCarriesTheRest) {
    const NksTags original = sample_tags();
    NksTagCard card(file(), original);
    // Untouched texts from the file are sanitised too.
    NksTags collected = card.collect();
    EXPECT_EQ(collected.author, "A. Writer");
    // The field loses the ö, the slash and the comma but keeps brackets, plus, apostrophes and the
    // ampersand. Spaces are not joined, so "Jörg / Smith," becomes "Jrg  Smith" with two spaces
    // where the slash stood.
    card.field(QStringLiteral("Author"))->setText(QString::fromUtf8("Jörg / Smith, (c) [x] +1 'a' & co"));
    card.field(QStringLiteral("Vendor"))->setText(QString(60, QLatin1Char('w')));
    // The tab is removed and not turned into a space, giving "SamplerOne"; in the next two fields
    // the colon goes, while underscore, hyphen and dot stay.
    card.field(QStringLiteral("Device Type"))->setText(QStringLiteral("Sampler\tOne"));
    card.field(QStringLiteral("Product"))->setText(QStringLiteral("Kit: One"));
    card.field(QStringLiteral("Bank"))->setText(QStringLiteral("Bank_2-b.c"));
    // The comment follows other rules than the single-line fields: here the ampersand and the
    // parentheses go and the slash stays. Of the six lines four come back, the blank one counted
    // among them; the 50 z's of the fourth are cut to 45, and "five" and "six" are gone.
    card.comment_box()->setPlainText(QStringLiteral("a & b (c)\nx/y\n\n") + QString(50, QLatin1Char('z')) +
                                     QStringLiteral("\nfive\nsix"));
    collected = card.collect();
    EXPECT_EQ(collected.author, "Jrg  Smith (c) [x] +1 'a' & co");
    EXPECT_EQ(collected.vendor, std::string(50, 'w'));
    EXPECT_EQ(collected.device_type, "SamplerOne");
    // "Sub" was not touched in this test, so it comes from the file's tags through its field,
    // beside the two edited places.
    EXPECT_EQ(collected.bankchain, (std::array<std::string, 3>{"Kit One", "Bank_2-b.c", "Sub"}));
    EXPECT_EQ(collected.comment, "a  b c\nx/y\n\n" + std::string(45, 'z'));
    // These have no field on the card, so collect() must take them over from the tags the card was
    // built with; otherwise writing would erase them from the file.
    EXPECT_EQ(collected.ni_internal, original.ni_internal);
    EXPECT_EQ(collected.tempo, original.tempo);
    EXPECT_EQ(collected.name, original.name);
    EXPECT_TRUE(collected.present);
    // What the taxonomy does not list (or lists at another length) is dropped.
    EXPECT_EQ(collected.types, (Entries{{"Bass", "Synth"}, {"Drums", "Kick"}}));
    EXPECT_EQ(collected.characters, (std::vector<std::string>{"Dark", "Wet"}));
}

TEST_F(NksTagCardTest, ATickedTypeGivesItsEntryOnlyWhileNoneOfItsSubTypesIsTicked) {
    NksTagCard card(file(), NksTags{});
    QTreeWidget* types = card.types_tree();
    // Ticked in the reverse of taxonomy order, so the sorted result shows that collect() walks the
    // tree and does not remember the order of the ticks.
    top_item(types, "Vocal")->setCheckState(0, Qt::Checked);
    top_item(types, "Organ")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(card.collect().types, (Entries{{"Organ"}, {"Vocal"}}));
    sub_item(types, "Vocal", "Phoneme")->setCheckState(0, Qt::Checked);
    sub_item(types, "Vocal", "Creature")->setCheckState(0, Qt::Checked);
    sub_item(types, "Bass", "Line")->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(ticked(top_item(types, "Vocal")));  // ticking a sub-type leaves its type alone
    EXPECT_FALSE(ticked(top_item(types, "Bass")));
    // Vocal is still ticked, but its two sub-types now stand in place of its plain entry. Bass
    // gives an entry through Line although the type is unticked, and Organ, with no sub-type
    // ticked, keeps its one-text entry.
    EXPECT_EQ(card.collect().types,
              (Entries{{"Bass", "Line"}, {"Organ"}, {"Vocal", "Creature"}, {"Vocal", "Phoneme"}}));
    top_item(card.characters_tree(), "Wet")->setCheckState(0, Qt::Checked);
    top_item(card.characters_tree(), "Acoustic")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(card.collect().characters, (std::vector<std::string>{"Acoustic", "Wet"}));
}

// The overlay and the node commands, over a window, on a small WAV file.
class NksTagFlowTest : public NksTagCardTest {
protected:
    // The file has no id3 chunk, so a card opened on it starts without tags. The commands put
    // their overlay on host.card_parent; it must be this window, because shown_prompt searches
    // only the window's children.
    NksTagFlowTest() {
        write_bytes(file(), riff_bytes({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"data", std::string(64, '\x10')}}));
        window.resize(1200, 900);
        window.show();
        host.card_parent = &window;
    }
    // Puts a new document under node 1, replacing the one of an earlier case; an empty path makes
    // it untitled. The node's label is always kick.wav, which is why messages name kick.wav even
    // when the path is gone.wav or a folder.
    WaveDocumentPtr node_for(std::optional<fs::path> path) {
        WaveDocumentPtr doc = commands_test::document_of(100);
        doc->set_path(std::move(path));
        host.nodes[1] = CommandNode{1, doc, QStringLiteral("kick.wav"), 0};
        return doc;
    }
    // Pushes a marker change onto the document's edit stack, so the document has an unsaved edit
    // while the file on disk stays the same.
    static void edit(WaveDocument& doc) {
        doc.edits().push(std::make_shared<SetMarkers>(doc.markers(), std::vector<Marker>{{10, "Hit"}}, "Marker"), doc);
    }
    // A dismissed overlay can remain a child of the window until its deferred deletion is
    // delivered, so being found is not enough and is_shown() decides.
    OverlayPrompt* shown_prompt() const {
        for (OverlayPrompt* prompt : window.findChildren<OverlayPrompt*>()) {
            if (prompt->is_shown()) return prompt;
        }
        return nullptr;
    }
    // Null both when no overlay is up and when the one shown holds some other widget, so tests
    // assert on it before they use it.
    NksTagCard* shown_card() const {
        OverlayPrompt* prompt = shown_prompt();
        return prompt ? qobject_cast<NksTagCard*>(prompt->content_widget()) : nullptr;
    }
    // Presses the button with a real mouse event, found by its exact label. A failed assertion in
    // here leaves only this helper, not the test that called it. It returns right after the click,
    // since the click can dismiss the overlay whose buttons the loop is walking.
    void click(const char* label) {
        OverlayPrompt* prompt = shown_prompt();
        ASSERT_NE(prompt, nullptr);
        for (QPushButton* b : prompt->card()->findChildren<QPushButton*>()) {
            if (b->text() == QString::fromLatin1(label)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << label;
    }
    // Runs the turns of the event loop a deferred Write to File needs.
    static void settle() {
        // More than one pass, because an event handled in one pass may post another that runs in
        // the next.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Calls come first, then lines, each in its own order. The joined list therefore does not show
    // whether a line was said before or after a call.
    std::vector<std::string> calls_and_lines() const {
        std::vector<std::string> out = host.calls;
        out.insert(out.end(), host.lines.begin(), host.lines.end());
        return out;
    }

    // Members are destroyed in reverse order, so host goes first and then the window with the
    // overlays still under it; the base class then delivers the remaining deferred deletions and
    // removes the folder.
    QWidget window;
    commands_test::FakeHost host;
};

TEST_F(NksTagFlowTest, TheOverlayWritesOnlyOnWriteToFileAndAfterItIsGone) {
    std::vector<NksTags> applied;
    // Starts as true so that the last check passes only if on_apply ran and found the overlay
    // gone.
    bool shown_at_apply = true;
    // A QPointer turns null when the overlay is deleted, so the checks after a dismissal hold
    // whether the overlay is only hidden or already destroyed.
    QPointer<OverlayPrompt> prompt;
    const auto on_apply = [&](const NksTags& tags) {
        applied.push_back(tags);
        shown_at_apply = prompt && prompt->is_shown();
    };
    prompt = show_nks_tags(&window, file(), on_apply);
    EXPECT_EQ(prompt->card()->findChild<QLabel*>(QStringLiteral("Title"))->text().toUpper(),
              QStringLiteral("NKS TAGS"));
    EXPECT_EQ(prompt->card()->width(), NKS_CARD_W);
    EXPECT_EQ(prompt->card()->height(), 820);
    click("CANCEL");
    EXPECT_FALSE(prompt && prompt->is_shown());
    prompt = show_nks_tags(&window, file(), on_apply);
    QTest::keyClick(prompt.data(), Qt::Key_Escape);
    EXPECT_FALSE(prompt && prompt->is_shown());
    // Gives a write that was deferred by mistake its turn before the check that nothing was
    // applied.
    settle();
    EXPECT_TRUE(applied.empty());

    window.resize(1200, 600);
    prompt = show_nks_tags(&window, file(), on_apply);
    // 48 less than the window's 600. With the same margin the earlier height of 900 would leave
    // 852, so the 820 seen there is the card's full height and not the window's limit.
    EXPECT_EQ(prompt->card()->height(), 552);
    shown_card()->field(QStringLiteral("Vendor"))->setText(QStringLiteral("Talvenmark"));
    click("WRITE TO FILE");
    EXPECT_TRUE(applied.empty());  // deferred to a later turn
    QTRY_COMPARE(applied.size(), size_t(1));
    EXPECT_EQ(applied[0].vendor, "Talvenmark");
    // The file holds no tags that could supply a name, so "kick" comes from the file name without
    // its extension. The present flag stays false, as the tags were not in the file when the card
    // opened.
    EXPECT_EQ(applied[0].name, "kick");
    EXPECT_FALSE(applied[0].present);
    EXPECT_FALSE(shown_at_apply);
}

TEST_F(NksTagFlowTest, TheCardRefusesWithoutASavedUneditedIdleFile) {
    // host.nodes is still empty, so the command must return without asking the host anything or
    // saying a line.
    _show_nks_tags(host, 1);  // no such node
    EXPECT_TRUE(calls_and_lines().empty());
    struct Case {
        const char* what;
        std::optional<fs::path> path;
        bool edited;
        bool busy;
        std::vector<std::string> said;
    };
    const std::string save_first = "INFO kick.wav: save the file first — NKS tags are written to what is on disk.";
    const std::string edits_first =
        "INFO kick.wav: save your edits first — tags are written to the file, and it would no longer match what you "
        "see.";
    // The expected output also fixes the order of the checks: a missing file and unsaved edits are
    // refused before the host is asked whether it is busy, so "busy?" appears only in the last
    // case. The folder case needs more than a path that exists.
    const std::vector<Case> cases = {
        {"untitled", std::nullopt, false, false, {save_first}},
        {"gone", dir.path() / "gone.wav", false, false, {save_first}},
        {"a folder", dir.path(), false, false, {save_first}},
        {"edited", file(), true, false, {edits_first}},
        {"busy", file(), false, true, {"busy? NKS Tags"}},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        host.lines.clear();
        WaveDocumentPtr doc = node_for(c.path);
        if (c.edited) edit(*doc);
        host.busy = c.busy;
        _show_nks_tags(host, 1);
        EXPECT_EQ(shown_prompt(), nullptr) << c.what;
        EXPECT_EQ(calls_and_lines(), c.said) << c.what;
    }
}

TEST_F(NksTagFlowTest, WriteToFileWritesTheTagsAndReopensTheFile) {
    node_for(file());
    _show_nks_tags(host, 1);
    NksTagCard* card = shown_card();
    ASSERT_NE(card, nullptr);
    card->field(QStringLiteral("Vendor"))->setText(QStringLiteral("Talvenmark, Ltd"));
    sub_item(card->types_tree(), "Drums", "Kick")->setCheckState(0, Qt::Checked);
    top_item(card->types_tree(), "Bass")->setCheckState(0, Qt::Checked);
    top_item(card->characters_tree(), "Dark")->setCheckState(0, Qt::Checked);
    // Taken before the click, because the card goes away with its overlay.
    const NksTags expected = card->collect();
    // Opening the card already asked the host whether it was busy; clearing leaves only what the
    // write does.
    host.calls.clear();
    click("WRITE TO FILE");
    QTRY_VERIFY(!host.lines.empty());
    // Playback is stopped before the node is reopened. The two types counted are Drums/Kick and
    // plain Bass, the one character is Dark.
    EXPECT_EQ(calls_and_lines(),
              (std::vector<std::string>{"busy? NKS Tags", "stop playback", "reopen 1",
                                        "INFO NKS tags written to kick.wav: 2 type(s), 1 character(s)."}));
    NksTags reread = read_nks(file());
    EXPECT_TRUE(reread.present);
    EXPECT_EQ(reread.vendor, "Talvenmark Ltd");
    // The card was opened on a file without tags, so expected.present is false, while the tags
    // read back are present. Making the flags equal lets the comparison cover the remaining
    // fields.
    reread.present = expected.present;
    EXPECT_EQ(reread, expected);
    // The write must leave no temporary file beside the WAV.
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"kick.wav"}));

    // The card opened again shows the tags now in the file.
    _show_nks_tags(host, 1);
    ASSERT_NE(shown_card(), nullptr);
    EXPECT_EQ(shown_card()->field(QStringLiteral("Vendor"))->text(), QStringLiteral("Talvenmark Ltd"));
    EXPECT_TRUE(ticked(sub_item(shown_card()->types_tree(), "Drums", "Kick")));
    shown_prompt()->dismiss();
}

// What happened while the card was up is checked again when the user writes: an edit
// (also a take that ending playback pushes), or a job or scan, stops the write, so the
// re-open never throws away what the document holds.
TEST_F(NksTagFlowTest, WriteToFileChecksTheDocumentAgain) {
    // Stands for a recording that ends when playback is stopped: the base class notes the call,
    // then the take arrives as an edit. The document was created non-const, so casting const away
    // to push onto it is well defined.
    struct TakeEndingHost : commands_test::FakeHost {
        bool take_running = false;
        void _stop_if_playing_doc(const WaveDocument& doc) override {
            FakeHost::_stop_if_playing_doc(doc);
            if (!take_running) return;
            auto& running = const_cast<WaveDocument&>(doc);
            running.edits().push(
                std::make_shared<SetMarkers>(doc.markers(), std::vector<Marker>{{5, "Take"}}, "Record"), running);
        }
    };
    const std::string untouched = slurp(file());
    const std::string edits_first =
        "INFO kick.wav: save your edits first — tags are written to the file, and it would no longer match what you "
        "see.";
    struct Case {
        const char* what;
        std::function<void(TakeEndingHost&, WaveDocument&)> meanwhile;
        std::vector<std::string> said;
    };
    // A take's edit exists only once playback has been stopped, so the check for edits has to come
    // after the stop; the other way round the reopen would discard the take. A running job ends
    // the attempt earlier, before playback is touched.
    const std::vector<Case> cases = {
        {"an edit",
         [](TakeEndingHost&, WaveDocument& doc) { edit(doc); },
         {"busy? NKS Tags", "stop playback", edits_first}},
        {"a take",
         [](TakeEndingHost& h, WaveDocument&) { h.take_running = true; },
         {"busy? NKS Tags", "stop playback", edits_first}},
        {"a job", [](TakeEndingHost& h, WaveDocument&) { h.busy = true; }, {"busy? NKS Tags"}},
    };
    for (const Case& c : cases) {
        TakeEndingHost guarded;
        guarded.card_parent = &window;
        WaveDocumentPtr doc = commands_test::document_of(100);
        doc->set_path(file());
        guarded.nodes[1] = CommandNode{1, doc, QStringLiteral("kick.wav"), 0};
        _show_nks_tags(guarded, 1);
        ASSERT_NE(shown_card(), nullptr) << c.what;
        shown_card()->field(QStringLiteral("Vendor"))->setText(QStringLiteral("Talvenmark"));
        c.meanwhile(guarded, *doc);
        guarded.calls.clear();
        click("WRITE TO FILE");
        // Waits for a call and not for a line, because the busy case says none. The settle() after
        // it lets a late write or message show itself before the comparison.
        QTRY_VERIFY_WITH_TIMEOUT(guarded.calls.size() >= 1, 2000);
        settle();
        std::vector<std::string> seen = guarded.calls;
        seen.insert(seen.end(), guarded.lines.begin(), guarded.lines.end());
        EXPECT_EQ(seen, c.said) << c.what;
        EXPECT_EQ(slurp(file()), untouched) << c.what;
        // Done inside the loop, while this case's host still exists, so that dismissed overlays of
        // this case do not stay under the shared window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(NksTagFlowTest, AFailedWriteLeavesTheFileAndReopensItWithoutASuccessLine) {
    node_for(file());
    _show_nks_tags(host, 1);
    ASSERT_NE(shown_card(), nullptr);
    // The card has read the file already, so the failure comes only at the write. The node is
    // reopened all the same, and the error takes the place of the success line.
    write_bytes(file(), "not a wave file at all");  // changed on disk while the card was up
    host.calls.clear();
    click("WRITE TO FILE");
    QTRY_VERIFY(!host.lines.empty());
    settle();
    EXPECT_EQ(calls_and_lines(), (std::vector<std::string>{"busy? NKS Tags", "stop playback", "reopen 1",
                                                           "ERROR Could not write NKS tags: kick.wav is not a "
                                                           "RIFF/WAVE file"}));
    EXPECT_EQ(slurp(file()), "not a wave file at all");
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"kick.wav"}));
}

// Tags larger than the reader takes in show as absent; writing the card's defaults
// over them would lose them, so the write is refused and the file stays as it is.
TEST_F(NksTagFlowTest, TagsTooLargeToReadAreNotWrittenOver) {
    NksTags big;
    big.vendor = "Big";
    // The comment alone is 100 bytes over the reader's cap, so the tag is too large whatever else
    // it holds.
    big.comment = std::string(static_cast<size_t>(NKS_READ_CAP_BYTES) + 100, 'c');
    // Built directly as chunk bytes, so the file starts out with the large tag without passing
    // through the write under test.
    const std::vector<uint8_t> tag = build_id3_chunk(big);
    write_bytes(file(), riff_bytes({{"fmt ", fmt_body(1, 1, 48000, 16)},
                                    {"data", std::string(64, '\x10')},
                                    {"id3 ", std::string(tag.begin(), tag.end())}}));
    const std::string untouched = slurp(file());
    node_for(file());
    _show_nks_tags(host, 1);
    ASSERT_NE(shown_card(), nullptr);
    shown_card()->field(QStringLiteral("Vendor"))->setText(QStringLiteral("Talvenmark"));
    host.calls.clear();
    click("WRITE TO FILE");
    QTRY_VERIFY(!host.lines.empty());
    settle();
    EXPECT_EQ(calls_and_lines(),
              (std::vector<std::string>{"busy? NKS Tags", "stop playback", "reopen 1",
                                        "ERROR Could not write NKS tags: kick.wav holds NKS tags larger than this "
                                        "editor reads; writing would replace them, so the file was left as it is."}));
    // Compared inside EXPECT_TRUE, so a mismatch does not print two files that are each larger
    // than the cap.
    EXPECT_TRUE(slurp(file()) == untouched);
    EXPECT_FALSE(fs::exists(dir.path() / "kick.wav.nkstmp"));
}

// The frames of the file's own ID3 tag that the new tag leaves out are named after the
// success line, grouped by why; a write that leaves none out says no more.
TEST_F(NksTagFlowTest, AWriteNamesTheId3FramesItDropped) {
    // An ID3 text frame starts with an encoding byte, and zero means ISO-8859-1. It is added as a
    // counted character, since a zero inside a plain C string would end it.
    const auto latin1 = [](const std::string& text) { return std::string(1, '\0') + text; };
    const std::string title = id3v23_frame("TIT2", latin1("Take 3"));
    // The length is given because the body contains a zero: 13 characters of owner name, the zero
    // that ends them and one data byte make 15. The top bit of the first flag byte asks for the
    // frame to be discarded when the tag is altered.
    const std::string owner = id3v23_frame("PRIV", std::string("owner.example\0\x01", 15), {'\x80', 0});
    const std::string written = "INFO NKS tags written to kick.wav: 0 type(s), 0 character(s).";
    struct Case {
        const char* what;
        std::string frames;
        std::vector<std::string> lines;
    };
    // A lone year has a successor in ID3v2.4 and is not reported, while a lone day and month, TDAT
    // without TYER, is. Names keep their order in the file within a reason, and the reasons are
    // joined by a semicolon in one line.
    const std::vector<Case> cases = {
        {"a title and a year", title + id3v23_frame("TYER", latin1("1987")), {written}},
        {"frames without a successor",
         title + id3v23_frame("TSIZ", latin1("64")) + id3v23_frame("RVAD", std::string("\x03\x10\0\0\0\0", 6)),
         {written, "INFO NKS Tags dropped ID3 frames of kick.wav: TSIZ, RVAD (not defined in ID3v2.4)."}},
        {"a frame to be discarded", owner + title,
         {written, "INFO NKS Tags dropped ID3 frames of kick.wav: PRIV (marked to be discarded when the tag changes)."}},
        {"both",
         id3v23_frame("TDAT", latin1("0503")) + owner + title,
         {written, "INFO NKS Tags dropped ID3 frames of kick.wav: TDAT (not defined in ID3v2.4); PRIV (marked to be "
                   "discarded when the tag changes)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(file(), riff_bytes({{"fmt ", fmt_body(1, 1, 48000, 16)},
                                        {"data", std::string(64, '\x10')},
                                        {"id3 ", id3_tag(c.frames, 3)}}));
        node_for(file());
        host.calls.clear();
        host.lines.clear();
        // Calls the write directly with the tags just read, without a card, so nothing is deferred
        // and the lines can be compared at once. The tags hold no types or characters, hence the
        // zeros in the success line.
        _write_nks_tags(host, 1, file(), read_nks(file()));
        EXPECT_EQ(host.lines, c.lines);
        EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"kick.wav"}));
    }
}

TEST_F(NksTagFlowTest, ANodeClosedWhileTheCardWasUpIsLeftAlone) {
    node_for(file());
    _show_nks_tags(host, 1);
    const std::string untouched = slurp(file());
    // The write must look node 1 up again when the user clicks. With the node gone it does nothing
    // at all: no busy question, no message and no change to the file.
    host.nodes.clear();
    host.calls.clear();
    click("WRITE TO FILE");
    // There is no call or line to wait for, so the event loop is simply given its turns.
    settle();
    EXPECT_TRUE(calls_and_lines().empty());
    EXPECT_EQ(slurp(file()), untouched);
}

}  // namespace

namespace {

// The largest difference of one colour channel between the box of an item's tick
// indicator and the tree's background colour, as the tree is drawn.
int indicator_contrast(QTreeWidget& tree, QTreeWidgetItem* item) {
    // The viewport is grabbed and not the whole tree, because visualItemRect gives its rectangle
    // in viewport coordinates.
    const QImage image = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = tree.visualItemRect(item);
    // Sampled near the right edge at the middle of the row, far from the indicator; this needs a
    // row whose text does not reach that far.
    const QColor background = image.pixelColor(image.width() - 3, row.center().y());
    int contrast = 0;
    // The indicator sits at the row's start, before the text.
    for (int x = row.left(); x < row.left() + 24 && x < image.width(); ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // One channel is enough: against a background of 30, 30, 30 a pixel of 30, 95, 40
            // counts as 65.
            contrast = std::max({contrast, std::abs(c.red() - background.red()),
                                 std::abs(c.green() - background.green()), std::abs(c.blue() - background.blue())});
        }
    }
    return contrast;
}

// On the dark card the tick boxes of the type and character trees stand out from the
// tree's background, ticked or not, and a ticked box differs from an unticked one.
TEST(NksTagTrees, TickBoxesStandOutFromTheDarkTreeTickedOrNot) {
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.setStyleSheet(tree_stylesheet());
    tree.resize(240, 120);
    // The label is empty so that no text pixels fall within the 24 columns scanned and pass for
    // the indicator.
    auto* off = new QTreeWidgetItem(QStringList{QString()});
    off->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    off->setCheckState(0, Qt::Unchecked);
    auto* on = new QTreeWidgetItem(QStringList{QString()});
    on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    on->setCheckState(0, Qt::Checked);
    // The tree takes ownership of both items and deletes them with itself.
    tree.addTopLevelItems({off, on});
    // The tree is shown and its events handled first, so that style and layout are applied before
    // the item rectangles and pixels are read.
    tree.show();
    QApplication::processEvents();
    // When the variable is set, the drawn tree is saved to the path it gives, for looking at by
    // eye; the checks do not depend on it.
    if (const char* shot = std::getenv("PELLISAR_SHOT")) tree.grab().save(QString::fromUtf8(shot));
    EXPECT_GE(indicator_contrast(tree, off), 60);
    EXPECT_GE(indicator_contrast(tree, on), 60);
}

}  // namespace
