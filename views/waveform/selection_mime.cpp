/*
 * Writes a selected frame range, with optional channels and sample rate, as JSON in a mime object,
 * and reads it back. decode_selection_mime checks the whole payload, and the rate, channel and fit
 * readers call it before they look at their own part. Payloads carry an id that must match the
 * running process. A missing channel list means no restriction to certain channels, so the
 * encoding side must not let an empty selection turn into a missing list.
 */
#include "waveform/selection_mime.h"

#include <QByteArray>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "nodes/wave_document.h"
#include "waveform/waveform_constants.h"

namespace pellisar {
namespace {

using nlohmann::ordered_json;

// Payloads above this size are not ours (ours are a few dozen bytes plus channels).
constexpr qsizetype MAX_PAYLOAD_BYTES = 64 * 1024;

// Made on first use and kept until the process ends, so a payload from another process or an
// earlier run does not match.
const std::string& instance_id() {
    static const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    return id;
}

// Accepts floats that hold a whole number: 48000.0 gives 48000, while 0.5 gives none.
std::optional<int64_t> whole_number(const ordered_json& v) {
    if (v.is_number_integer()) {
        // is_number_integer is also true for unsigned values, which can exceed the int64_t range
        // and would change value in the conversion.
        if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return v.get<int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound lies just below 2^53, up to which a double holds every whole number exactly.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

std::optional<ordered_json> payload_object(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(MIME_SELECTION)) return std::nullopt;
    const QByteArray bytes = mime->data(MIME_SELECTION);
    if (bytes.size() > MAX_PAYLOAD_BYTES) return std::nullopt;
    // The last argument turns parse exceptions off; malformed text gives a discarded value, which
    // fails the is_object test.
    ordered_json j = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto inst = j.find("instance");
    if (inst == j.end() || !inst->is_string() || inst->get<std::string>() != instance_id()) return std::nullopt;
    return j;
}

std::optional<int64_t> member_number(const ordered_json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    return whole_number(*it);
}

// The "channels" member: none when absent; an empty list when present but unreadable.
std::optional<std::vector<int>> member_channels(const ordered_json& j, bool& readable) {
    readable = true;
    const auto it = j.find("channels");
    if (it == j.end()) return std::nullopt;
    if (!it->is_array()) {
        readable = false;
        return std::vector<int>{};
    }
    std::vector<int> out;
    std::set<int> seen;
    for (const auto& c : *it) {
        const auto n = whole_number(c);
        // One bad entry rejects the whole list: a negative, a number beyond int, or a repeat, as
        // in [0, 0].
        if (!n || *n < 0 || *n > std::numeric_limits<int>::max() || !seen.insert(int(*n)).second) {
            readable = false;
            return std::vector<int>{};
        }
        out.push_back(int(*n));
    }
    return out;
}

}  // namespace

// Checks nothing itself: a negative start or an empty range is written as given and then refused
// by decode_selection_mime.
std::unique_ptr<QMimeData> encode_selection_mime(int node_id, int64_t start, int64_t end,
                                                 const std::vector<int>& channels, int64_t rate) {
    ordered_json j;
    j["node_id"] = node_id;
    j["start"] = start;
    j["end"] = end;
    // An empty list and a zero rate are left out, because the reader takes absence as "not stated"
    // and refuses a rate member of 0.
    if (!channels.empty()) j["channels"] = channels;
    if (rate != 0) j["rate"] = rate;
    j["instance"] = instance_id();
    auto mime = std::make_unique<QMimeData>();
    const std::string text = j.dump();
    mime->setData(MIME_SELECTION, QByteArray(text.data(), qsizetype(text.size())));
    return mime;
}

std::optional<SelectionPayload> decode_selection_mime(const QMimeData* mime) {
    const auto j = payload_object(mime);
    if (!j) return std::nullopt;
    const auto id = member_number(*j, "node_id");
    const auto start = member_number(*j, "start");
    const auto end = member_number(*j, "end");
    if (!id || !start || !end) return std::nullopt;
    // Checked before the narrowing to int below, which could otherwise turn a large id into a
    // different node's.
    if (*id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max()) return std::nullopt;
    if (*start < 0 || *end <= *start) return std::nullopt;
    if (j->contains("rate")) {
        const auto rate = member_number(*j, "rate");
        if (!rate || *rate <= 0) return std::nullopt;
    }
    bool channels_ok = true;
    // Only readability matters here; the list itself is fetched by selection_mime_channels.
    member_channels(*j, channels_ok);
    if (!channels_ok) return std::nullopt;
    return SelectionPayload{int(*id), *start, *end};
}

int64_t selection_mime_rate(const QMimeData* mime) {
    if (!decode_selection_mime(mime)) return 0;
    // The payload is parsed a second time; the dereference holds because decoding the same data
    // has just succeeded. 0 stands for no rate.
    const auto rate = member_number(*payload_object(mime), "rate");
    return rate && *rate > 0 ? *rate : 0;
}

std::optional<std::vector<int>> selection_mime_channels(const QMimeData* mime) {
    if (!decode_selection_mime(mime)) return std::nullopt;
    bool ok = true;
    auto channels = member_channels(*payload_object(mime), ok);
    // An empty list in the payload is reported like an absent one.
    if (!ok || !channels || channels->empty()) return std::nullopt;
    return channels;
}

// An end equal to frames still fits, since the end is exclusive. With 2 channels, a list of [0, 2]
// fails because 2 is not below 2; without a list the channel count is not consulted.
bool selection_payload_fits(const QMimeData* mime, int64_t frames, int channels) {
    const auto payload = decode_selection_mime(mime);
    if (!payload || payload->end > frames) return false;
    if (const auto list = selection_mime_channels(mime))
        for (int c : *list)
            if (c >= channels) return false;
    return true;
}

std::unique_ptr<QMimeData> encode_document_selection(int node_id, const WaveDocument* doc) {
    if (!doc) return nullptr;
    const FrameRange sel = doc->selection();
    const int64_t frames = doc->frames();
    const int channels = doc->channels();
    // Refuses the ranges the decoder would refuse, and also one that runs past the document's end.
    if (sel.start < 0 || sel.end <= sel.start || sel.end > frames) return nullptr;
    std::vector<int> listed;
    if (!doc->all_channels_selected()) {
        listed = doc->selected_channels();
        // Going on with an empty list would omit the member, and no channels selected would read
        // back as no restriction.
        if (listed.empty()) return nullptr;
        for (int c : listed)
            if (c < 0 || c >= channels) return nullptr;
    }
    // A negative rate becomes 0 and is therefore omitted; written out, it would make the decoder
    // refuse the whole payload.
    const int64_t rate = std::max<int64_t>(0, doc->sample_rate());
    return encode_selection_mime(node_id, sel.start, sel.end, listed, rate);
}

}  // namespace pellisar
