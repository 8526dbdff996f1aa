// The marker and loop entries of the node menus and Cross Loop through a fake host: the
// steps they push, the names markers get, the refusals and the crossfade's clamps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/inline_edits.h"
#include "commands/marker_loop_commands.h"
#include "control_texts.h"
#include "fake_command_host.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"

namespace {

using namespace pellisar;
using commands_test::document_of;
using commands_test::FakeHost;

// Runs the marker and loop commands against a fake host and reads back what they leave: document
// state, undo steps, message lines and recorded actions. SetUp gives the host node 1, a document
// at 48000 Hz, so 48 frames make one millisecond in the expected messages. Tests place markers and
// loops directly on the document, which adds no undo step, and then call a command, so the step
// count reflects the commands alone. The host keeps its lines between calls, so tests that look
// for silence or an exact list clear or count them first.
class MarkerLoopCommands : public ::testing::Test {
protected:
    void SetUp() override { add_node(1, document_of(48000, 1, 48000)); }
    void add_node(int id, WaveDocumentPtr doc) {
        // Assigning replaces an existing entry, so adding the same id again gives that node a new
        // document with its own undo history. The added node also becomes the active one.
        host.nodes[id] = CommandNode{id, std::move(doc), QStringLiteral("kick.wav"), 0};
        host.active = id;
    }
    WaveDocument& doc(int id = 1) { return *host.nodes.at(id).doc; }
    std::string last_line() const { return host.lines.empty() ? std::string() : host.lines.back(); }
    std::string last_label(int id = 1) {
        const auto commands = doc(id).edits().commands();
        return commands.empty() ? std::string() : commands.back()->label();
    }
    int steps() { return static_cast<int>(doc().edits().depth()); }
    FakeHost host;
};

TEST_F(MarkerLoopCommands, AddingAtTheCursorNamesByPositionAndLeavesImportedNames) {
    doc().set_markers({{100, "Marker 1"}, {50, "Kick"}});
    doc().set_cursor(10);
    on_node_marker(host, 1, QStringLiteral("add"), -1);
    // Numbers follow position, so the new marker at 10 takes "Marker 1" and the one at 100 moves
    // up to "Marker 2". "Kick" keeps its name and uses up no number, or the last would be "Marker
    // 3".
    EXPECT_EQ(doc().markers(), (std::vector<Marker>{{10, "Marker 1"}, {50, "Kick"}, {100, "Marker 2"}}));
    EXPECT_EQ(last_line(), "INFO Marker added at 0:00:00.000.");
    EXPECT_EQ(last_label(), "Add Marker");

    on_node_marker(host, 1, QStringLiteral("add"), -1);
    EXPECT_EQ(last_line(), "INFO There is already a marker there.");
    EXPECT_EQ(steps(), 1);

    // Adding and renumbering form one step: a single undo removes the new marker and gives the one
    // at 100 its old name back.
    doc().edits().undo(doc());
    EXPECT_EQ(doc().markers(), (std::vector<Marker>{{50, "Kick"}, {100, "Marker 1"}}));
}

TEST_F(MarkerLoopCommands, AddingAtTheSelectionEdgesSkipsEdgesAlreadyMarked) {
    on_node_marker(host, 1, QStringLiteral("add_selection"), -1);
    EXPECT_EQ(last_line(), "INFO Add Markers: select a range first.");
    doc().set_selection(4800, 9600);
    // The end edge is already marked, so one marker is added at 4800 and the message counts that
    // one alone.
    doc().set_markers({{9600, "Outro"}});
    on_node_marker(host, 1, QStringLiteral("add_selection"), -1);
    EXPECT_EQ(last_line(), "INFO 1 marker added at the selection edges.");
    EXPECT_EQ(doc().markers(), (std::vector<Marker>{{4800, "Marker 1"}, {9600, "Outro"}}));
    on_node_marker(host, 1, QStringLiteral("add_selection"), -1);
    EXPECT_EQ(last_line(), "INFO There are already markers at both edges.");
    doc().set_selection(100, 200);
    on_node_marker(host, 1, QStringLiteral("add_selection"), -1);
    EXPECT_EQ(last_line(), "INFO 2 markers added at the selection edges.");
    EXPECT_EQ(doc().markers(), (std::vector<Marker>{{100, "Marker 1"}, {200, "Marker 2"}, {4800, "Marker 3"},
                                                    {9600, "Outro"}}));
    // Of the four calls two were refused and two added markers. The pair at 100 and 200 shares one
    // step.
    EXPECT_EQ(steps(), 2);
}

TEST_F(MarkerLoopCommands, DeletingRenumbersAndNamesTheMarkerWhenItHasAName) {
    // Index 1 is the marker at 2400, which is 50 ms. Deleting it turns "Marker 3" into "Marker 2",
    // while the unnamed marker stays unnamed instead of gaining a number.
    doc().set_markers({{100, "Marker 1"}, {2400, "Marker 2"}, {4800, "Marker 3"}, {9600, ""}});
    on_node_marker(host, 1, QStringLiteral("delete"), 1);
    EXPECT_EQ(last_line(), "INFO Deleted marker 'Marker 2' at 0:00:00.050.");
    EXPECT_EQ(doc().markers(), (std::vector<Marker>{{100, "Marker 1"}, {4800, "Marker 2"}, {9600, ""}}));
    EXPECT_EQ(last_label(), "Delete Marker");
    on_node_marker(host, 1, QStringLiteral("delete"), 2);
    EXPECT_EQ(last_line(), "INFO Deleted marker at 0:00:00.200.");
    // An index past the end, the "rename" action and an unknown node must each leave no message
    // and no undo step.
    const std::size_t lines = host.lines.size();
    on_node_marker(host, 1, QStringLiteral("delete"), 7);
    on_node_marker(host, 1, QStringLiteral("rename"), 0);
    on_node_marker(host, 9, QStringLiteral("add"), 0);
    EXPECT_EQ(host.lines.size(), lines);
    EXPECT_EQ(steps(), 2);
}

// A marker's name comes from the file's own labels: the line shows its control
// characters escaped.
TEST_F(MarkerLoopCommands, DeletingAMarkerShowsTheControlCharactersOfItsNameEscaped) {
    for (const ControlText& c : control_texts()) {
        doc().set_markers({{2400, c.text}});
        on_node_marker(host, 1, QStringLiteral("delete"), 0);
        EXPECT_EQ(last_line(), "INFO Deleted marker '" + c.shown + "' at 0:00:00.050.") << c.kind;
        EXPECT_TRUE(doc().markers().empty()) << c.kind;
    }
}

TEST_F(MarkerLoopCommands, LoopEntriesActivateSelectAndDeleteBehindTheBusyGuard) {
    add_node(2, document_of(1000));
    // Adding node 2 made it active. Going back to node 1 makes the "activate 2" expected below a
    // real change of node.
    host.active = 1;
    doc(2).set_loops({{10, 20}, {100, 400}});
    on_node_loop(host, 2, QStringLiteral("select"), 1);
    EXPECT_EQ(host.actions(), (std::vector<std::string>{"activate 2", "select loop 2 1"}));
    EXPECT_EQ(doc(2).selection(), (FrameRange{100, 400}));

    // While the host is busy the delete must leave both loops in place; the same call goes through
    // once the flag is cleared.
    host.busy = true;
    on_node_loop(host, 2, QStringLiteral("delete"), 0);
    EXPECT_EQ(doc(2).loops().size(), 2u);
    host.busy = false;
    on_node_loop(host, 2, QStringLiteral("delete"), 0);
    EXPECT_EQ(doc(2).loops(), (std::vector<LoopRange>{{100, 400}}));
    EXPECT_EQ(last_label(2), "Delete Loop");
    on_node_loop(host, 2, QStringLiteral("delete"), 5);  // stale index
    EXPECT_EQ(doc(2).edits().depth(), 1);
    EXPECT_TRUE(host.lines.empty());
}

TEST_F(MarkerLoopCommands, CreateLoopOfARangeThatIsAlreadyALoopAddsNoDuplicate) {
    doc().set_selection(100, 900);
    loop_create_edit(host, host.nodes.at(1));
    // The selection still covers 100 to 900, so the second call finds that loop and reports it
    // instead of pushing a step.
    loop_create_edit(host, host.nodes.at(1));
    EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{{100, 900}}));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(last_line(), "INFO Create Loop: that range is already a loop.");
}

ProcessValues cross(const char* mode, double length, const char* unit = "Time", bool nudge = false) {
    return {{"mode", mode}, {"unit", unit}, {"length", length}, {"shape", "Sine"}, {"nudge", nudge}};
}

TEST_F(MarkerLoopCommands, CrossLoopClampsToHalfTheLoopOrToTheAudioBeforeIt) {
    struct Case {
        LoopRange loop;
        ProcessValues values;
        std::string line;
        LoopRange after;
    };
    // 50 ms is 2400 frames. Wrap allows half of the 1000-frame loop, 500 frames or about 10 ms,
    // and moves the start from 2000 to 2500. Pre-roll has 100 frames before the loop, about 2 ms,
    // and leaves the loop where it is. In the last case 10 % of 1000 frames is 100, so the start
    // moves from 0 to 100.
    const std::vector<Case> cases = {
        {{2000, 3000}, cross("Wrap", 50.0),
         "INFO Cross Loop: 0:00:00.010 sine crossfade (wrap) \u2014 clamped from 0:00:00.050 by half the loop.",
         {2500, 3000}},
        {{100, 2000}, cross("Pre-roll", 50.0),
         "INFO Cross Loop: 0:00:00.002 sine crossfade (pre-roll) \u2014 clamped from 0:00:00.050 by the audio "
         "available before the loop.",
         {100, 2000}},
        {{9600, 48000}, cross("Pre-roll", 10.0), "INFO Cross Loop: 0:00:00.010 sine crossfade (pre-roll).",
         {9600, 48000}},
        {{0, 1000}, cross("Wrap", 10.0, "Percent"), "INFO Cross Loop: 0:00:00.002 sine crossfade (wrap).",
         {100, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Running SetUp again gives each case unblended audio and an empty undo history. It does
        // not empty the host's lines, which are cleared separately.
        SetUp();
        doc().set_loops({c.loop});
        host.lines.clear();
        _apply_cross_loop(host, 1, c.loop.start, c.loop.end, c.values);
        EXPECT_EQ(last_line(), c.line);
        EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{c.after}));
        EXPECT_EQ(last_label(), "Cross Loop");
        EXPECT_EQ(doc().selection(), (FrameRange{c.after.start, c.after.end}));
        // The remembered settings are those asked for, not the clamped ones: a 50 ms length stays
        // 50 even where the fade came to 10 ms.
        EXPECT_EQ(host.settings["process_params"]["cross_loop"], c.values);
    }
}

TEST_F(MarkerLoopCommands, CrossLoopRefusalsPushNothing) {
    struct Case {
        LoopRange loop;
        ProcessValues values;
        std::string line;
    };
    // The first loop starts at frame 0, so pre-roll has no audio to take. In the second, 0.1 % of
    // 100 frames is a tenth of a frame.
    const std::vector<Case> cases = {
        {{0, 1000}, cross("Pre-roll", 10.0),
         "INFO Cross Loop: this loop starts at the beginning of the file, so there is nothing before it to fade "
         "from. Switch Mode to Wrap."},
        {{500, 600}, cross("Pre-roll", 0.1, "Percent"),
         "INFO Cross Loop: the crossfade comes to less than one frame; nothing to blend."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        doc().set_loops({c.loop});
        host.lines.clear();
        host.calls.clear();
        _apply_cross_loop(host, 1, c.loop.start, c.loop.end, c.values);
        EXPECT_EQ(host.lines, (std::vector<std::string>{c.line}));
        EXPECT_EQ(steps(), 0);
        EXPECT_FALSE(doc().dirty());
    }
    // A nudge is no refusal: the loop moves to its zero crossings even when no frame
    // is left to blend.
    const WaveDocumentPtr square = [] {
        Block samples = Block::zeros(1, 4800);
        for (int64_t f = 0; f < 4800; ++f) samples.row(0)[f] = f % 100 < 50 ? 0.5f : -0.5f;  // crossings at 50·k
        return std::make_shared<WaveDocument>(
            segment_list_from_store(std::make_shared<const MemoryStore>(std::move(samples))), 48000);
    }();
    // The host and the local pointer share this document, so steps and last_label, which look at
    // node 1, report on the square wave.
    add_node(1, square);
    square->set_loops({{510, 620}});
    host.lines.clear();
    // 510 moves to the crossing at 500 and 620 to the one at 600. The fade is still about a tenth
    // of a frame, hence the zero length in the message, but the moved loop counts as an edit.
    _apply_cross_loop(host, 1, 510, 620, cross("Pre-roll", 0.1, "Percent", true));
    EXPECT_EQ(host.lines, (std::vector<std::string>{
                              "INFO Cross Loop: 0:00:00.000 sine crossfade (pre-roll); loop nudged to 500\u2013600."}));
    EXPECT_EQ(square->loops(), (std::vector<LoopRange>{{500, 600}}));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(last_label(), "Cross Loop");
    EXPECT_EQ(square->content()->frames(), 4800);
    square->edits().undo(*square);
    EXPECT_EQ(square->loops(), (std::vector<LoopRange>{{510, 620}}));

    // A loop that is gone (undone, deleted) is left alone without a word.
    doc().set_loops({});
    host.lines.clear();
    _apply_cross_loop(host, 1, 500, 600, cross("Wrap", 10.0));
    EXPECT_TRUE(host.lines.empty());
}

}  // namespace
