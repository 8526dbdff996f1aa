// The scratch cap as a user of a long file meets it: once the current audio holds more
// processed material than the cap, further edits keep every undo step back to the file
// as opened when dropping one would free nothing; processing it again and again keeps
// the step back to the version before and lets the older ones go; and audio copied to
// the clipboard holds its scratch, so no step goes for it.
#include <gtest/gtest.h>

#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "editor_e2e_support.h"
#include "toolbar/main_toolbar.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

class ScratchCapEndToEnd : public EditorEndToEnd {};

TEST_F(ScratchCapEndToEnd, EditsOnAudioThatAloneFillsTheCapKeepTheWayBackToTheFile) {
    const int node = open_through_dialog(files, "kick.wav");
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    const pellisar::SegmentListPtr file_audio = doc.content();

    // 2.5 GiB of processed audio, then two small edits on it: the content keeps it all.
    apply_as_process(*tool, doc, computed_scratch(5 * GIB / 2), "Big");
    apply_as_process(*tool, doc, doc.content()->with_gain(0, 1000, 0.5), "Gain");
    apply_as_process(*tool, doc, doc.content()->with_gain(2000, 3000, 2.0), "Gain 2");
    EXPECT_EQ(doc.edits().undo_count(), 3);
    for (const std::string& line : harness.lines()) EXPECT_EQ(line.find("Undo:"), std::string::npos) << line;

    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__undo__"));
    for (const char* label : {"Gain 2", "Gain", "Big"}) {
        ASSERT_TRUE(undo->isEnabled()) << label;
        undo->click();
        EXPECT_TRUE(logged(std::string("INFO Undo: ") + label));
    }
    EXPECT_EQ(doc.content(), file_audio);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(doc.dirty());
}

// Each process of a recording whose output alone is over the cap: what the content and
// the newest undo step need stays, every older step goes with a WARN line.
TEST_F(ScratchCapEndToEnd, ProcessingAudioOverTheCapAgainAndAgainKeepsTwoVersions) {
    const int node = open_through_dialog(files, "kick.wav");
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    for (int i = 1; i <= 10; ++i)
        apply_as_process(*tool, doc, computed_scratch(5 * GIB / 2), "Process " + std::to_string(i));

    EXPECT_EQ(doc.edits().undo_count(), 1);
    EXPECT_EQ(doc.scratch_usage().live, 5 * GIB);
    std::vector<std::string> drops;
    for (const std::string& line : harness.lines())
        if (line.find("Undo:") != std::string::npos) drops.push_back(line);
    std::vector<std::string> expected{"WARN Undo: the 2 oldest steps were dropped to keep scratch under 2 GiB."};
    expected.resize(8, "WARN Undo: the oldest step was dropped to keep scratch under 2 GiB.");
    EXPECT_EQ(drops, expected);
    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__undo__"));
    ASSERT_TRUE(undo->isEnabled());
    undo->click();
    EXPECT_TRUE(logged("INFO Undo: Process 10"));
    EXPECT_FALSE(undo->isEnabled());
}

// Three processes whose outputs land one after the other in one scratch file, a frame of
// the first copied in between: dropping the two oldest steps would bring the live part
// under the cap, but the file stays whole while the clipboard holds it, so nothing is
// dropped.
TEST_F(ScratchCapEndToEnd, AFrameOnTheClipboardKeepsTheStepsOfItsScratchFile) {
    const int node = open_through_dialog(files, "kick.wav");
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    constexpr int64_t OUTPUT_FRAMES = GIB / 4;  // 1 GiB each
    // Only the document's lists hold the file, as they hold a document's own scratch file.
    std::weak_ptr<store_test::ComputedStore> file;
    const auto appended = [&file](int64_t i) {
        std::shared_ptr<store_test::ComputedStore> store = file.lock();
        if (!store) file = store = std::make_shared<store_test::ComputedStore>("scratch", 1, 0);
        store->grow_to((i + 1) * OUTPUT_FRAMES);
        return std::make_shared<const pellisar::SegmentList>(
            std::vector<pellisar::Segment>{{store, i * OUTPUT_FRAMES, OUTPUT_FRAMES}}, 1);
    };
    apply_as_process(*tool, doc, appended(0), "Process 1");
    doc.set_selection(0, 1);
    probe(tool).toolbar()->edit_btns.at(QStringLiteral("copy"))->click();
    ASSERT_TRUE(logged("INFO Copied 1 frames."));
    apply_as_process(*tool, doc, appended(1), "Process 2");
    apply_as_process(*tool, doc, appended(2), "Process 3");

    EXPECT_EQ(doc.edits().undo_count(), 3);
    for (const std::string& line : harness.lines()) EXPECT_EQ(line.find("Undo:"), std::string::npos) << line;
    EXPECT_EQ(doc.scratch_usage().total, 3 * GIB);
}

}  // namespace
