#pragma once
// The one hub through which every waveform item reports what the user did to it. The
// editor makes one instance and hands it to every node window, which hands it to its
// waveform; every signal carries the node id first. Emitted on the GUI thread,
// synchronously from the item's event handlers and operations.

#include <QObject>

#include <vector>

#include "helpers_dsp/wav_codec/wav_chunks.h"

namespace pellisar {

class WaveformSignals : public QObject {
    Q_OBJECT

public:
    explicit WaveformSignals(QObject* parent = nullptr) : QObject(parent) {}

signals:
    // A selection gesture ended, or select_all / select_loop / a double-click between
    // loops selected; the document's selection afterwards.
    void selection_changed(int node_id, qint64 start, qint64 end);
    // A press started a selection and placed the cursor; the document's cursor.
    void cursor_moved(int node_id, qint64 frame);
    // A time zoom, zoom-fraction change or scroll of this item moved the view.
    void view_changed(int node_id, qint64 start, qint64 end);
    // A loop-edge drag ended with the loops changed: the whole lists from the start and
    // the end of the drag.
    void loops_changed(int node_id, const std::vector<LoopRange>& before, const std::vector<LoopRange>& after);
    // A marker drag ended with the markers changed: the whole lists from its start and end.
    void markers_changed(int node_id, const std::vector<Marker>& before, const std::vector<Marker>& after);
    // Every left press on an item that has a document, before anything else happens.
    void pressed(int node_id);
};

}  // namespace pellisar
