#pragma once
// The node menus' and the drops' handlers that hand over to their commands: combining a
// dropped selection into another node, the marker and loop entries, the inspectors, the
// noise-profile capture, and each node's zero-crossing snap. GUI thread only.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pellisar {

class CommandHost;

class NodeMenuCommands : public QObject {
    Q_OBJECT

public:
    // `snapping` answers whether the toolbar's snap to zero crossings is on.
    NodeMenuCommands(CommandHost& host, std::function<bool()> snapping, QObject* parent = nullptr);

    void _on_selection_combined(int source_node_id, qint64 start, qint64 end, int target_node_id, qint64 frame,
                                const std::optional<std::vector<int>>& channels);
    void _on_node_marker(int node_id, const QString& action, int index);
    void _on_node_loop(int node_id, const QString& action, int index);
    void _show_riff_reader(int node_id);
    void _show_nks_tags(int node_id);
    void _capture_noise_profile(int node_id);
    // The waveform's zero-crossing snap for this node (the frame itself while snapping is off).
    std::function<int64_t(int64_t)> _make_snap_fn(int node_id);

private:
    CommandHost& _host;
    std::function<bool()> _snapping;
};

}  // namespace pellisar
