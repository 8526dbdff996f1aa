// Opening files onto the canvas: files dropped together, as the drop path hands them over
// in one turn of the event loop, show every node in its loading state at once and build
// the file bar once for all of them; and "already open" means the file a node holds,
// whatever a link that led to it points at later.
#include <gtest/gtest.h>

#include <QChildEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

#include <string>

#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "file_bar/file_bar.h"
#include "file_bar/file_pill.h"
#include "nodes_ui/wave_node_item.h"

using namespace editor_e2e;

namespace {

// Counts the widgets made inside the object it filters.
class ChildrenMade : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) ++count;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(EditorEndToEnd, FilesDroppedTogetherShowAtOnceAndBuildTheFileBarOnce) {
    constexpr int DROPPED = 5;
    // An active node first, so no activation rebuilds the bar while the drop's files load.
    emit probe(tool).canvas()->file_dropped(QString::fromStdString((files / "kick.wav").string()), QPointF(0, 0));
    ASSERT_TRUE(wait_until([&] { return logged("INFO kick.wav: overview ready."); }));
    ASSERT_TRUE(wait_until([&] { return probe(tool).file_bar()->pills().size() == 1; }));

    QList<QUrl> urls;
    for (int i = 0; i < DROPPED; ++i) {
        const fs::path path = files / ("drop_" + std::to_string(i) + ".wav");
        write_wav(path, 4800);
        urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }
    ChildrenMade made;
    probe(tool).file_bar()->scroll_area()->widget()->installEventFilter(&made);
    ASSERT_TRUE(probe(tool).canvas()->handle_dropped_urls(urls, QPointF(200, 200)));

    ASSERT_EQ(probe(tool).registry().nodes().size(), 1u + DROPPED);
    for (const auto& [node_id, record] : probe(tool).registry().nodes()) {
        if (node_id != 1) {
            EXPECT_TRUE(record.item->is_loading()) << record.label.toStdString();
        }
    }
    EXPECT_EQ(made.count, 0) << "the file bar waits for the end of the turn";

    ASSERT_TRUE(wait_until([&] {
        for (int i = 0; i < DROPPED; ++i) {
            if (!logged("INFO drop_" + std::to_string(i) + ".wav: overview ready.")) return false;
        }
        return true;
    }));
    EXPECT_EQ(made.count, DROPPED) << "one pill per dropped file, built once; kick.wav's pill is kept";
    const std::vector<pellisar::FilePill*>& pills = probe(tool).file_bar()->pills();
    ASSERT_EQ(pills.size(), 1u + DROPPED);
    EXPECT_EQ(pills[0]->name_button()->text().toStdString(), "kick.wav");
    for (int i = 0; i < DROPPED; ++i) {
        EXPECT_EQ(pills[i + 1]->node_id(), i + 2);
        EXPECT_EQ(pills[i + 1]->name_button()->text().toStdString(), "drop_" + std::to_string(i) + ".wav");
    }
    EXPECT_EQ(probe(tool).registry().active_node_id(), 1);
}

TEST_F(EditorEndToEnd, ALinkRetargetedAfterOpeningStillNamesTheFileItsNodeHolds) {
    const fs::path link = files / "current.wav";
    fs::create_symlink(files / "kick.wav", link);
    emit probe(tool).canvas()->file_dropped(QString::fromStdString(link.string()), QPointF(0, 0));
    ASSERT_TRUE(wait_until([&] { return logged("INFO current.wav: overview ready."); }));

    fs::remove(link);
    fs::create_symlink(files / "snare.wav", link);
    emit probe(tool).canvas()->file_dropped(QString::fromStdString((files / "snare.wav").string()), QPointF(0, 0));
    ASSERT_TRUE(wait_until([&] { return logged("INFO snare.wav: overview ready."); }));
    EXPECT_FALSE(logged("INFO snare.wav is already open — activated its node."));
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);

    emit probe(tool).canvas()->file_dropped(QString::fromStdString((files / "kick.wav").string()), QPointF(0, 0));
    EXPECT_TRUE(logged("INFO kick.wav is already open — activated its node."));
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);
    EXPECT_EQ(probe(tool).registry().active_node_id(), 1);
}

}  // namespace
