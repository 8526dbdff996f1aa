// The scratch cap as a user of a long file meets it: once the current audio holds more
// processed material than the cap, further edits keep every undo step back to the file
// as opened, since dropping one would free nothing.
#include <gtest/gtest.h>

#include <QPushButton>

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

}  // namespace
