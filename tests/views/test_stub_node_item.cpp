#include <gtest/gtest.h>

#include <QGraphicsScene>

#include "support/stub_node_item.h"

namespace pellisar {
namespace {

// The stand-in must look like a node window to the hosts: found by type, framed by its
// face, its waveform reachable through the public field.
TEST(StubNodeItem, IsFoundByTypeAndFramedByItsFace) {
    QGraphicsScene scene;
    auto* node = new test::StubNodeItem(7, QPointF(100, 200));
    scene.addItem(node);
    scene.addRect(0, 0, 10, 10);
    int found = 0;
    for (QGraphicsItem* item : scene.items())
        if (auto* n = qgraphicsitem_cast<WaveNodeItem*>(item)) {
            ++found;
            EXPECT_EQ(n->node_id, 7);
            EXPECT_EQ(n->waveform(), node->stub_waveform);
        }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(node->visible_face_scene_rect(), QRectF(100, 200, 720, 260));
    EXPECT_EQ(node->waveform()->frame_at_scene_pos(node->waveform()->mapToScene(QPointF(6, 30))), 0);
}

}  // namespace
}  // namespace pellisar
