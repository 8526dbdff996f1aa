#pragma once
// The selection drag payload: a JSON object under MIME_SELECTION written when a
// selection is dragged out of a waveform and read by every drop target. Besides the
// source node, range, channels and rate it carries an id of the running instance, so a
// drag from another running copy of the program is never taken for a selection of a
// local node that happens to share its id. Drop targets read nothing else.

#include <QMimeData>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pellisar {

class WaveDocument;

struct SelectionPayload {
    int node_id = 0;
    int64_t start = 0;  // source frames, half-open
    int64_t end = 0;
};

// A fresh payload of this instance. `channels` empty means every channel; a rate of 0
// leaves the rate out.
std::unique_ptr<QMimeData> encode_selection_mime(int node_id, int64_t start, int64_t end,
                                                 const std::vector<int>& channels, int64_t rate);

// (source node, start, end), or none when the data lacks the type, is no UTF-8 JSON
// object, lacks a whole-number "node_id", "start" or "end", comes from another
// instance, or breaks 0 ≤ start < end, a rate above 0 (when present) or channel
// indices that are non-negative whole numbers.
std::optional<SelectionPayload> decode_selection_mime(const QMimeData* mime);

// The source's rate from "rate", or 0 when absent or anything is unreadable.
int64_t selection_mime_rate(const QMimeData* mime);

// The source channels from "channels", or none (every channel) when absent, empty or
// unreadable.
std::optional<std::vector<int>> selection_mime_channels(const QMimeData* mime);

// Whether a decoded payload fits a source of `frames` frames and `channels` channels:
// end ≤ frames and every listed channel below the count.
bool selection_payload_fits(const QMimeData* mime, int64_t frames, int channels);

// The payload of `doc`'s current selection from node `node_id`, checked against the
// document as a drop target checks it: null without a document (a node still
// loading), without a selection, or when the range or the channel mask does not fit the
// content. Channels are left out when every channel is selected, the rate when it is
// not positive.
std::unique_ptr<QMimeData> encode_document_selection(int node_id, const WaveDocument* doc);

}  // namespace pellisar
