// Drops on the node hosts: files cascaded in URL order, the first project file only,
// relative file URLs made absolute, dragged selections with their drop preview, and
// payloads that do not fit their source.
#include <QDir>
#include <QSignalSpy>

#include "app_constants/canvas_constants.h"
#include "nodes/wave_document.h"
#include "support/wav_fixture.h"
#include "test_canvas_support.h"
#include "waveform/selection_mime.h"
#include "waveform/waveform_item.h"


namespace canvas_test {
namespace {

using Channels = std::optional<std::vector<int>>;

TEST_F(CanvasFixture, WavFilesAreCascadedInUrlOrder) {
    QSignalSpy files(&canvas, &NodeHostMixin::file_dropped);
    // Each reported file steps 30 units right and down from the one before. The web address is
    // skipped and takes no step, so the third file lands at 160 and not at 190. The suffix is
    // matched without regard to case.
    const QList<QUrl> urls = {QUrl("file:///a/one.wav"), QUrl("file:///a/two.WAV"), QUrl("https://example.com/x.wav"),
                              QUrl("file:///a/three.wav")};
    EXPECT_TRUE(canvas.handle_dropped_urls(urls, QPointF(100, 200)));
    ASSERT_EQ(files.size(), 3);
    const std::vector<std::pair<QString, QPointF>> expected = {
        {"/a/one.wav", {100, 200}}, {"/a/two.WAV", {130, 230}}, {"/a/three.wav", {160, 260}}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(files.at(i).at(0).toString(), expected[size_t(i)].first);
        EXPECT_EQ(files.at(i).at(1).toPointF(), expected[size_t(i)].second);
    }
}

TEST_F(CanvasFixture, OnlyTheFirstProjectFileOfADropIsReported) {
    QSignalSpy projects(&canvas, &NodeHostMixin::project_dropped);
    QSignalSpy files(&canvas, &NodeHostMixin::file_dropped);
    // The project file comes first yet takes no cascade step: the one audio file still lands on
    // the drop point. The second project file is dropped silently, its upper-case suffix
    // notwithstanding.
    const auto mime = url_mime({"file:///p/first.kzwave", "file:///p/kick.wav", "file:///p/second.KZWAVE"});
    const QPoint pos(300, 200);
    // The drop is sent only after an accepted enter and move, the order in which Qt delivers a
    // real drag.
    ASSERT_TRUE(drag_enter(viewport(), mime.get(), pos));
    ASSERT_TRUE(drag_move(viewport(), mime.get(), pos));
    EXPECT_TRUE(drop(viewport(), mime.get(), pos));
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.at(0).at(0).toString(), "/p/first.kzwave");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.at(0).at(1).toPointF(), canvas.mapToScene(pos));  // the drop point itself
}

// A file URL without a folder of its own (file:kick.wav, as some drag sources write it)
// is reported as the absolute path of that file in the folder the editor runs in; an
// absolute one as it came.
TEST_F(CanvasFixture, DroppedRelativeFileUrlsAreReportedAsAbsolutePaths) {
    QSignalSpy files(&canvas, &NodeHostMixin::file_dropped);
    QSignalSpy projects(&canvas, &NodeHostMixin::project_dropped);
    // Taken at run time, because the expected paths depend on the folder the test is started in.
    const std::string here = QDir::currentPath().toStdString();
    // Covers a bare file name, names within a subfolder and an absolute path, for projects as well
    // as audio files.
    const auto mime = url_mime({"file:Sets/live.kzwave", "file:kick.wav", "file:Takes/snare.WAV", "file:///a/hat.wav"});
    const QPoint pos(300, 200);
    ASSERT_TRUE(drag_enter(viewport(), mime.get(), pos));
    ASSERT_TRUE(drag_move(viewport(), mime.get(), pos));
    EXPECT_TRUE(drop(viewport(), mime.get(), pos));
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.at(0).at(0).toString().toStdString(), here + "/Sets/live.kzwave");
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files.at(0).at(0).toString().toStdString(), here + "/kick.wav");
    EXPECT_EQ(files.at(1).at(0).toString().toStdString(), here + "/Takes/snare.WAV");
    EXPECT_EQ(files.at(2).at(0).toString().toStdString(), "/a/hat.wav");

    // Empties the spy so that the count below belongs to the direct call alone.
    files.clear();
    // The same rule must hold without a drag event, for a URL that Qt builds from a relative local
    // path.
    EXPECT_TRUE(canvas.handle_dropped_urls({QUrl::fromLocalFile("kick.wav")}, QPointF(100, 200)));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.at(0).at(0).toString().toStdString(), here + "/kick.wav");
}

TEST_F(CanvasFixture, DropsWithoutAnOpenableLocalFileAreRefused) {
    QSignalSpy files(&canvas, &NodeHostMixin::file_dropped);
    QSignalSpy projects(&canvas, &NodeHostMixin::project_dropped);
    // The first address has a fitting suffix but is not local; the second is local but has a
    // suffix that is neither audio nor project. Either reason is enough to refuse.
    for (const QStringList& urls : {QStringList{"https://example.com/loop.wav"}, QStringList{"file:///notes/readme.txt"}}) {
        const auto mime = url_mime(urls);
        EXPECT_FALSE(drag_to(viewport(), mime.get(), QPoint(50, 50))) << urls.join(",").toStdString();
        // Calls the handler directly as well, so the refusal does not rest on the drag having been
        // turned down earlier.
        EXPECT_FALSE(canvas.handle_drop(mime.get(), canvas.mapToScene(QPoint(50, 50)), QPoint(50, 50)));
        // The result is left unread here; the empty spies at the end show that even a drop sent
        // after a refused drag reports nothing.
        drop(viewport(), mime.get(), QPoint(50, 50));
    }
    // A payload with neither URLs nor a selection.
    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(canvas.handle_drop(&text, QPointF(0, 0), QPoint(50, 50)));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(projects.isEmpty());
}

// Three node windows side by side in view over real files: the source at 44.1 kHz and
// two targets at 48 kHz.
class SelectionDragTest : public CanvasFixture {
protected:
    // Members are initialised in the order of their declaration, so the files come first, then the
    // documents, then the windows that show them. The windows are 320 wide and stand 350 apart,
    // which leaves gaps of 30.
    SelectionDragTest()
        : source_doc(wavs.open("source.wav", 2, 100000, 44100)),
          target_doc(wavs.open("target.wav", 2, 96000)),
          other_doc(wavs.open("other.wav", 1, 96000)),
          source(add_real(1, {9450, 9650}, *source_doc)),
          target(add_real(2, {9800, 9650}, *target_doc)),
          other(add_real(3, {10150, 9650}, *other_doc)) {}
    ~SelectionDragTest() override { canvas.scene()->clear(); }  // windows before documents

    WaveNodeItem* add_real(int id, QPointF pos, WaveDocument& doc) {
        WaveNodeItem* node = add_window(id, pos, 320, 200);
        node->set_document(doc);
        return node;
    }
    // The viewport point over a node's plot at waveform item coordinates (x, y).
    QPoint on_waveform(const WaveNodeItem* node, double x, double y = 60) const {
        return at(node->waveform()->mapToScene(QPointF(x, y)));
    }
    // Holds the start frame and the length of the band shown on the node, or nothing when no band
    // is shown.
    static std::optional<std::pair<int64_t, int64_t>> preview_of(const WaveNodeItem* node) {
        return node->waveform()->drop_preview();
    }
    // The defaults describe a drag from node 1, the source, at its own rate. An empty channel list
    // stands for all channels.
    static std::unique_ptr<QMimeData> payload(int64_t start, int64_t end, std::vector<int> channels = {},
                                              int64_t rate = 44100, int node = 1) {
        return encode_selection_mime(node, start, end, channels, rate);
    }
    // The windows end at y = 9650 + 200 = 9850, so this point lies below all three.
    QPoint empty_space() const { return at(QPointF(10000, 10200)); }

    test::WavFixtures wavs;
    WaveDocumentPtr source_doc, target_doc, other_doc;
    WaveNodeItem* source;
    WaveNodeItem* target;
    WaveNodeItem* other;
};

TEST_F(SelectionDragTest, PreviewLengthIsConvertedToTheTargetRate) {
    struct Case {
        int64_t rate;
        int64_t expected_length;
    };
    // The selection is 45100 - 1000 = 44100 frames long, and the target runs at 48000. From 44100
    // it becomes 44100 * 48000 / 44100 = 48000 frames, and from 96000 half as many, 22050. A rate
    // of 0 leaves the length unconverted.
    for (const Case& c : {Case{44100, 48000}, Case{0, 44100}, Case{48000, 44100}, Case{96000, 22050}}) {
        const auto mime = payload(1000, 45100, {}, c.rate);
        const QPoint pos = on_waveform(target, 150);
        ASSERT_TRUE(drag_enter(viewport(), mime.get(), pos));
        ASSERT_TRUE(drag_move(viewport(), mime.get(), pos));
        const WaveformItem* wf = target->waveform();
        ASSERT_TRUE(preview_of(target).has_value()) << c.rate;
        // The band starts at the frame under the pointer, read through the same function that the
        // widget's item offers for scene positions.
        EXPECT_EQ(preview_of(target)->first, wf->frame_at_scene_pos(canvas.mapToScene(pos)));
        EXPECT_EQ(preview_of(target)->second, c.expected_length) << c.rate;
        // Leaving the view must take the band away, which also gives the next case a clean start.
        drag_leave(viewport());
        EXPECT_FALSE(preview_of(target).has_value());
    }
}

TEST_F(SelectionDragTest, PreviewMovesBetweenNodesAndClearsOverTheSourceOrEmptySpace) {
    const auto mime = payload(0, 1000);
    ASSERT_TRUE(drag_enter(viewport(), mime.get(), on_waveform(target, 100)));
    ASSERT_TRUE(drag_move(viewport(), mime.get(), on_waveform(target, 100)));
    EXPECT_TRUE(preview_of(target).has_value());
    // Only one node shows a band at a time: moving on to the next window has to clear the one left
    // behind.
    ASSERT_TRUE(drag_move(viewport(), mime.get(), on_waveform(other, 100)));
    EXPECT_FALSE(preview_of(target).has_value());  // shown, then cleared
    EXPECT_TRUE(preview_of(other).has_value());

    // Over its own source the drag is still accepted, without any band.
    EXPECT_TRUE(drag_move(viewport(), mime.get(), on_waveform(source, 100)));
    EXPECT_FALSE(preview_of(other).has_value());
    EXPECT_FALSE(preview_of(source).has_value());

    // Brings the band back first, so that the check after the move to empty space proves it was
    // cleared there.
    ASSERT_TRUE(drag_move(viewport(), mime.get(), on_waveform(target, 100)));
    EXPECT_TRUE(drag_move(viewport(), mime.get(), empty_space()));
    EXPECT_FALSE(preview_of(target).has_value());

    // A loading target shows nothing.
    target->detach_document();
    // The drag is still accepted without a document in the target; just the band is missing.
    EXPECT_TRUE(drag_move(viewport(), mime.get(), on_waveform(target, 100)));
    EXPECT_FALSE(preview_of(target).has_value());
}

TEST_F(SelectionDragTest, DroppingOnTheSourceIsRefusedAndEmitsNothing) {
    QSignalSpy combined(&canvas, &NodeHostMixin::selection_combined);
    QSignalSpy dropped(&canvas, &NodeHostMixin::selection_dropped);
    const auto mime = payload(0, 1000);
    const QPoint pos = on_waveform(source, 100);
    // Accepting the drag and taking the drop are separate answers: over the source the first is
    // yes and the second no.
    EXPECT_TRUE(drag_to(viewport(), mime.get(), pos));
    EXPECT_FALSE(drop(viewport(), mime.get(), pos));  // the source learns it was not taken
    EXPECT_FALSE(canvas.handle_drop(mime.get(), canvas.mapToScene(pos), pos));
    EXPECT_TRUE(combined.isEmpty());
    EXPECT_TRUE(dropped.isEmpty());
}

TEST_F(SelectionDragTest, DroppingOnEmptySpaceMakesANewFile) {
    QSignalSpy dropped(&canvas, &NodeHostMixin::selection_dropped);
    const auto mime = payload(200, 5200);
    EXPECT_TRUE(drag_and_drop(viewport(), mime.get(), empty_space()));
    ASSERT_EQ(dropped.size(), 1);
    // The signal carries the source node's id, the start and end frames and the scene point of the
    // drop, in that order.
    EXPECT_EQ(dropped.at(0), QVariantList({1, qint64(200), qint64(5200), canvas.mapToScene(empty_space())}));
}

TEST_F(SelectionDragTest, DroppingOnAnotherNodeCombinesAtTheFrameUnderThePointer) {
    QSignalSpy combined(&canvas, &NodeHostMixin::selection_combined);
    const QPoint pos = on_waveform(target, 150);
    // Names a single channel, so the list can be followed through the payload into the signal.
    const auto mime = payload(200, 5200, {1});
    ASSERT_TRUE(drag_to(viewport(), mime.get(), pos));
    // Without a band before the drop, the check that it is gone afterwards would prove nothing.
    ASSERT_TRUE(preview_of(target).has_value());
    EXPECT_TRUE(drop(viewport(), mime.get(), pos));
    EXPECT_FALSE(preview_of(target).has_value());  // cleared before routing
    ASSERT_EQ(combined.size(), 1);
    const QVariantList args = combined.at(0);
    // Source id, start, end and target id. The frame in the target and the channels follow as the
    // last two arguments.
    EXPECT_EQ(args.mid(0, 4), QVariantList({1, qint64(200), qint64(5200), 2}));
    EXPECT_EQ(args.at(4).toLongLong(), target->waveform()->frame_at_scene_pos(canvas.mapToScene(pos)));
    // Rules out a frame of 0, which is what a loading target reports further down, so the two
    // cases stay distinct.
    EXPECT_GT(args.at(4).toLongLong(), 0);
    EXPECT_EQ(args.at(5).value<Channels>(), Channels(std::vector<int>{1}));

    // All channels travel as none; a loading target lands at frame 0 and the editor decides.
    target->detach_document();
    // The payload is a temporary that lives until the end of this statement, long enough for the
    // whole drag and drop.
    EXPECT_TRUE(drag_and_drop(viewport(), payload(200, 5200).get(), pos));
    ASSERT_EQ(combined.size(), 2);
    EXPECT_EQ(combined.at(1).at(4).toLongLong(), 0);
    EXPECT_EQ(combined.at(1).at(5).value<Channels>(), Channels());
}

// A payload must fit the document of its source node in this view: its range within the
// source's frames and its channels within the source's channels; a payload naming no
// node here has no source to take the audio from.
TEST_F(SelectionDragTest, PayloadsThatDoNotFitTheirSourceAreNoSelectionDrag) {
    QSignalSpy combined(&canvas, &NodeHostMixin::selection_combined);
    QSignalSpy dropped(&canvas, &NodeHostMixin::selection_dropped);
    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> mime;
    };
    // The source has 100000 frames and channels 0 and 1. An end of 100001 is one frame too far,
    // channel 2 does not exist, and no window has the id 99.
    Case cases[] = {
        {"range past the source's end", payload(90000, 100001)},
        {"channel the source lacks", payload(0, 1000, {0, 2})},
        {"unknown source node", payload(0, 1000, {}, 44100, 99)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(decode_selection_mime(c.mime.get())) << c.what;  // well formed, yet unusable here
        EXPECT_FALSE(drag_to(viewport(), c.mime.get(), on_waveform(target, 100))) << c.what;
        EXPECT_FALSE(preview_of(target).has_value()) << c.what;
        // Tries both routes, combining with another node and making a new file; the payload must
        // be refused before either is chosen.
        for (const QPoint pos : {on_waveform(target, 100), empty_space()}) {
            EXPECT_FALSE(canvas.handle_drop(c.mime.get(), canvas.mapToScene(pos), pos)) << c.what;
            EXPECT_FALSE(drop(viewport(), c.mime.get(), pos)) << c.what;
        }
    }
    source->detach_document();  // a source without its document cannot be read either
    // The same payload is accepted in the other tests; only the missing source document makes the
    // difference.
    EXPECT_FALSE(drag_to(viewport(), payload(0, 1000).get(), empty_space()));
    EXPECT_FALSE(canvas.handle_drop(payload(0, 1000).get(), QPointF(10000, 10200), empty_space()));
    EXPECT_TRUE(combined.isEmpty());
    EXPECT_TRUE(dropped.isEmpty());
}

TEST_F(SelectionDragTest, ANodeClosedDuringTheDragLeavesNothingToClear) {
    const auto mime = payload(0, 1000);
    // Leaves a band on the target, so the canvas has something to clear when the window
    // disappears.
    ASSERT_TRUE(drag_to(viewport(), mime.get(), on_waveform(target, 100)));
    // Deleting the item also takes it out of its scene. The fixture's pointer dangles from here on
    // and must not be used again.
    delete target;
    // The canvas would clear the old band on this move, so it must have noticed that the node is
    // gone instead of following a stale pointer.
    EXPECT_TRUE(drag_move(viewport(), mime.get(), empty_space()));
    drag_leave(viewport());
    // A new drag over another node must still show its band after the closed one.
    EXPECT_TRUE(drag_to(viewport(), mime.get(), on_waveform(other, 100)));
    EXPECT_TRUE(preview_of(other).has_value());
}

}  // namespace
}  // namespace canvas_test
