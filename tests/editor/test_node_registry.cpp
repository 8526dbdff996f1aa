// The node registry on its own: ids handed out once, activation raising one window, a
// removed record taking its window out of its scene, lookups by file (links resolved)
// and the untitled names.
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <vector>

#include "main/node_registry.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "temp_dir.h"

namespace pellisar {
namespace {

// The tests drive a real registry with real window items in a real scene, but no record gets a
// document, so every node looks as if it were still loading. `add_node` is the common way in;
// signal spies and the scene's contents show what each call did.
class NodeRegistryTest : public ::testing::Test {
protected:
    // A record with a window in `scene`, under the registry's next id.
    int add_node(const QString& label, const QString& path = QString()) {
        // The id is taken first because the window, the record and the returned value all have to
        // carry the same one.
        const int node_id = registry.next_node_id();
        auto* item = new WaveNodeItem(node_id, label, hub, nullptr);
        // The scene owns the item from here on; the record only points to it.
        scene.addItem(item);
        NodeRecord record;
        record.node_id = node_id;
        // Set before the record is handed over, so the registry can find it by file from the
        // start. An empty path makes an untitled node. Once the record is in, a test changes its
        // file through `registry.hold_file`.
        record.hold_file(path);
        record.label = label;
        record.item = item;
        registry.add(std::move(record));
        return node_id;
    }

    int windows_in_scene() const {
        int windows = 0;
        // `scene.items()` lists child items too. The cast gives null for anything but a node
        // window, and each comparison adds 0 or 1.
        for (QGraphicsItem* item : scene.items()) windows += qgraphicsitem_cast<WaveNodeItem*>(item) != nullptr;
        return windows;
    }

    QGraphicsScene scene;
    NodeSignals hub;
    // Declared last, so it is destroyed before the scene and the hub that its records' windows
    // use.
    NodeRegistry registry;
};

// Ids 1 and 2 are handed out and 2 is removed; the next is 3, not 2 again. An id kept from a
// closed node can therefore never reach a newer one.
TEST_F(NodeRegistryTest, IdsStartAtOneAndAreNeverReused) {
    QSignalSpy added(&registry, &NodeRegistry::added);
    const int first = add_node(QStringLiteral("a.wav"));
    const int second = add_node(QStringLiteral("b.wav"));
    registry.remove(second);
    const int third = add_node(QStringLiteral("c.wav"));

    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 3);
    ASSERT_EQ(added.count(), 3);
    // The third signal's first argument is the new node's id.
    EXPECT_EQ(added.at(2).at(0).toInt(), 3);
    std::vector<int> order;
    for (const NodeRecord* record : registry._nodes_in_open_order()) order.push_back(record->node_id);
    // The open order closes up over the removed node: 1, then 3.
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST_F(NodeRegistryTest, ActivationRaisesOneWindowAndSaysSo) {
    const int a = add_node(QStringLiteral("a.wav"));
    const int b = add_node(QStringLiteral("b.wav"));
    QSignalSpy activated(&registry, &NodeRegistry::activated);

    registry._activate_node(a);
    registry._activate_node(b);
    registry._activate_node(99);  // unknown: nothing changes, nothing is said

    EXPECT_EQ(registry.active_node_id(), b);
    // Activating b has to lower a again, or both windows would sit at the active height.
    EXPECT_EQ(registry.item_of(a)->zValue(), Z_NODE);
    EXPECT_EQ(registry.item_of(b)->zValue(), Z_NODE_ACTIVE);
    // Three calls but two signals, as the unknown id 99 emits none.
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(1).at(0).toInt(), b);
    EXPECT_EQ(registry.active_document(), nullptr) << "a node still loading has no document";
}

TEST_F(NodeRegistryTest, RemovingTheActiveNodeTakesItsWindowAndTheActivation) {
    const int a = add_node(QStringLiteral("a.wav"));
    const int b = add_node(QStringLiteral("b.wav"));
    registry._activate_node(a);
    // Attached after the activation and before the first removal, so its count covers removals
    // only.
    QSignalSpy removed(&registry, &NodeRegistry::removed);

    registry.remove(a);
    registry.remove(a);  // gone already: no second signal

    EXPECT_FALSE(registry.contains(a));
    // The activation is cleared and does not pass to b, although b is still open.
    EXPECT_EQ(registry.active_node_id(), std::nullopt);
    EXPECT_EQ(windows_in_scene(), 1) << "only b's window is left in the scene";
    EXPECT_EQ(registry.item_of(b)->scene(), &scene);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), a);

    registry.clear();
    EXPECT_TRUE(registry.empty());
    EXPECT_EQ(windows_in_scene(), 0);
    // `clear` announces each node it drops, just as `remove` does: one signal for a earlier, now
    // one for b.
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.at(1).at(0).toInt(), b);
}

TEST_F(NodeRegistryTest, AFileIsFoundThroughAnyLinkToIt) {
    TempDir dir;
    const std::filesystem::path file = dir.path() / "kick.wav";
    std::ofstream(file) << "x";
    const std::filesystem::path link = dir.path() / "link.wav";
    std::filesystem::create_symlink(file, link);
    const int held = add_node(QStringLiteral("kick.wav"), QString::fromStdString(file.string()));
    // Gives the empty-path lookup at the end something it could wrongly match: this node's own
    // path is empty.
    add_node(QStringLiteral("Untitled 1"));

    const NodeRecord* through_link = registry._node_for_path(QString::fromStdString(link.string()));
    ASSERT_NE(through_link, nullptr);
    EXPECT_EQ(through_link->node_id, held);
    // No such file exists on disk; the lookup has to answer null for it and not fail.
    EXPECT_EQ(registry._node_for_path(QString::fromStdString((dir.path() / "other.wav").string())), nullptr);
    EXPECT_EQ(registry._node_for_path(QString()), nullptr) << "an untitled node holds no file";
}

// The lookup follows every change of who holds a file: two nodes on one file (a project
// may place it twice), one of them closed, one saved elsewhere, all cleared.
TEST_F(NodeRegistryTest, TheFileLookupFollowsRemovalsSavesAndClear) {
    TempDir dir;
    const std::filesystem::path kick = dir.path() / "kick.wav";
    const std::filesystem::path snare = dir.path() / "snare.wav";
    std::ofstream(kick) << "x";
    std::ofstream(snare) << "x";
    const QString kick_path = QString::fromStdString(kick.string());
    const QString snare_path = QString::fromStdString(snare.string());
    // Returns 0 for "nobody", which cannot be mistaken for a node because ids start at 1.
    auto holder = [&](const QString& path) {
        const NodeRecord* record = registry._node_for_path(path);
        return record ? record->node_id : 0;
    };
    const int first = add_node(QStringLiteral("kick.wav"), kick_path);
    const int second = add_node(QStringLiteral("kick.wav"), kick_path);
    EXPECT_EQ(holder(kick_path), first) << "the first opened of two";

    registry.remove(first);
    // The second node was hidden behind the first in the lookup, and has to come forward when the
    // first goes.
    EXPECT_EQ(holder(kick_path), second);

    // Goes through the registry and not the record, so the old path is released and the new one
    // found in a single step.
    registry.hold_file(second, snare_path);
    EXPECT_EQ(holder(kick_path), 0) << "saved elsewhere, the node no longer holds its old file";
    EXPECT_EQ(holder(snare_path), second);
    // The record's own path has to agree with what the lookup answers.
    EXPECT_EQ(registry.find(second)->path, snare_path);

    registry.remove(second);
    EXPECT_EQ(holder(snare_path), 0);

    add_node(QStringLiteral("kick.wav"), kick_path);
    registry.clear();
    // A lookup entry that outlived `clear` would lead to a record that no longer exists.
    EXPECT_EQ(holder(kick_path), 0);
    const int after_clear = add_node(QStringLiteral("snare.wav"), snare_path);
    EXPECT_EQ(holder(snare_path), after_clear);
}

// The number is the smallest gap, not the highest plus one: with 1 and 3 taken it is 2, and with
// only 2 taken it is 1. The last case holds four near misses: a suffix, a double space, a letter,
// and a number too large for a 32-bit int.
TEST_F(NodeRegistryTest, TheNextUntitledNameTakesTheSmallestFreeNumber) {
    struct Case {
        std::vector<QString> labels;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{}, QStringLiteral("Untitled 1")},
        {{QStringLiteral("Untitled 1"), QStringLiteral("Untitled 3")}, QStringLiteral("Untitled 2")},
        {{QStringLiteral("Untitled 2")}, QStringLiteral("Untitled 1")},
        // Labels that only look like ours take no number.
        {{QStringLiteral("Untitled 1.wav"), QStringLiteral("Untitled  1"), QStringLiteral("Untitled x"),
          QStringLiteral("Untitled 12345678901")},
         QStringLiteral("Untitled 1")},
    };
    for (const Case& c : cases) {
        // The registry is shared by all cases, so labels from the one before would otherwise still
        // take numbers.
        registry.clear();
        for (const QString& label : c.labels) add_node(label);
        EXPECT_EQ(registry._next_untitled_name(), c.expected) << c.labels.size() << " labels";
    }
}

}  // namespace
}  // namespace pellisar
