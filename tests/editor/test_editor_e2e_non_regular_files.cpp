// A FIFO chosen in Open Project, dropped as a project or opened as audio: the editor says
// it is not a regular file and goes on, instead of waiting for a writer that never comes.
// (A FIFO chosen as a Convolution's impulse response is among the filter flows.)
#include <chrono>

#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "main/project_flows.h"
#include "main/project_session.h"
#include "toolbar/main_toolbar.h"
#include "watched_fifo.h"

using namespace editor_e2e;

namespace {

using fifo_test::WatchedFifo;

class NonRegularFilesEndToEnd : public EditorEndToEnd {
protected:
    std::vector<std::string> lines_since(size_t before) const {
        const std::vector<std::string> all = harness.lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
};

}  // namespace

TEST_F(NonRegularFilesEndToEnd, AFifoChosenOrDroppedAsAProjectIsRefusedNamingItAndTheEditorGoesOn) {
    const WatchedFifo fifo(files / "x.kzwave", std::chrono::seconds(5));
    const std::string refusal = "ERROR Project load failed: 'x.kzwave' is not a regular file";

    size_t before = harness.lines().size();
    accept_open_dialog_with(files, {"x.kzwave"});
    emit probe(tool).toolbar()->project_open_requested();
    EXPECT_FALSE(fifo.blocked_someone()) << "Open Project waited on the FIFO";
    EXPECT_EQ(lines_since(before), (std::vector<std::string>{refusal}));

    before = harness.lines().size();
    emit probe(tool).canvas()->project_dropped(fifo.text());
    EXPECT_FALSE(fifo.blocked_someone()) << "the drop waited on the FIFO";
    EXPECT_EQ(lines_since(before), (std::vector<std::string>{refusal}));
    EXPECT_FALSE(probe(tool).session().current_project_path().has_value());

    // The editor still opens what the user picks next.
    EXPECT_NE(open_through_dialog(files, QStringLiteral("kick.wav")), 0);
}

TEST_F(NonRegularFilesEndToEnd, AFifoOpenedAsAudioEndsItsNodeWithALineInsteadOfLoadingForEver) {
    const WatchedFifo fifo(files / "take.wav", std::chrono::seconds(5));
    accept_open_dialog_with(files, {"take.wav"});
    emit probe(tool).toolbar()->audio_open_requested();
    const std::string refusal = "ERROR Could not load take.wav: 'take.wav' is not a regular file";
    EXPECT_TRUE(wait_until([&] { return logged(refusal) || fifo.blocked_someone(); }, 20000)) << refusal;
    EXPECT_FALSE(fifo.blocked_someone()) << "the load waited on the FIFO";
    EXPECT_TRUE(logged(refusal));
    EXPECT_TRUE(wait_until([&] { return probe(tool).registry().nodes().empty(); }));
}
