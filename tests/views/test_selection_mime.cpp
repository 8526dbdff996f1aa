/*
 * Sends selection payloads through the encoder and reads them back with the decoder, the rate and
 * channel readers and the fit check. The payload is a JSON object stored under MIME_SELECTION,
 * holding a node id, a frame range, optional channels and rate, and an instance member that ties
 * it to the running program. Forged payloads borrow that member from a real one, so that each is
 * refused for its own defect and not for a foreign instance.
 */
#include <gtest/gtest.h>

#include <QMimeData>

#include "waveform/selection_mime.h"
#include "waveform/waveform_constants.h"

namespace pellisar {
namespace {

// Stores the bytes as they are, without the encoder, so that JSON it would not write can reach the
// decoder.
std::unique_ptr<QMimeData> raw(const QByteArray& json) {
    auto m = std::make_unique<QMimeData>();
    m->setData(MIME_SELECTION, json);
    return m;
}

// The instance member our own payloads carry, to forge payloads that differ elsewhere.
QByteArray own_instance() {
    auto m = encode_selection_mime(1, 0, 1, {}, 0);
    const QByteArray data = m->data(MIME_SELECTION);
    // Cuts from the instance key up to, but not including, the closing brace, so the piece can be
    // pasted after other members and closed again by the caller.
    const int at = data.indexOf("\"instance\":");
    return data.mid(at, data.lastIndexOf('}') - at);
}

TEST(SelectionMime, RoundTripsRangeChannelsAndRate) {
    auto m = encode_selection_mime(2, 48000, 96000, {1}, 48000);
    const auto p = decode_selection_mime(m.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->node_id, 2);
    EXPECT_EQ(p->start, 48000);
    EXPECT_EQ(p->end, 96000);
    EXPECT_EQ(selection_mime_rate(m.get()), 48000);
    EXPECT_EQ(selection_mime_channels(m.get()), std::vector<int>{1});
    // Pins the member order and the compact spacing too; the text stops before the instance, whose
    // value is not fixed here.
    EXPECT_TRUE(m->data(MIME_SELECTION).startsWith(R"({"node_id":2,"start":48000,"end":96000,"channels":[1],"rate":48000,)"));
}

// An empty channel list and a rate of 0 stand for "not given". The payload still decodes, the rate
// reads as 0 and the channels come back as no list at all.
TEST(SelectionMime, AllChannelsAndNoRateWhenLeftOut) {
    auto m = encode_selection_mime(3, 0, 10, {}, 0);
    EXPECT_TRUE(decode_selection_mime(m.get()));
    EXPECT_EQ(selection_mime_rate(m.get()), 0);
    EXPECT_FALSE(selection_mime_channels(m.get()));
}

TEST(SelectionMime, RefusesForeignOrMalformedPayloads) {
    const QByteArray inst = own_instance();
    const std::vector<QByteArray> bad = {
        "",
        "not json",
        "[1,2,3]",
        R"({"node_id":2,"start":0,"end":10})",                                   // no instance
        R"({"node_id":2,"start":0,"end":10,"instance":"someone-else"})",         // another instance
        R"({"node_id":2,"start":0,"end":10,)" + inst + "x}",  // broken JSON
        R"({"node_id":"2","start":0,"end":10,)" + inst + "}",                    // id as text
        R"({"node_id":2,"start":0.5,"end":10,)" + inst + "}",                    // fractional start
        R"({"node_id":2,"start":-1,"end":10,)" + inst + "}",                     // negative start
        R"({"node_id":2,"start":10,"end":10,)" + inst + "}",                     // empty range
        R"({"node_id":2,"start":20,"end":10,)" + inst + "}",                     // inverted range
        R"({"node_id":2,"start":0,"end":10,"rate":0,)" + inst + "}",            // rate 0
        R"({"node_id":2,"start":0,"end":10,"rate":-48000,)" + inst + "}",       // negative rate
        R"({"node_id":2,"start":0,"end":10,"channels":[-1],)" + inst + "}",     // bad channel
        R"({"node_id":2,"start":0,"end":10,"channels":[0,0],)" + inst + "}",    // repeated channel
        R"({"node_id":2,"start":0,"end":10,"channels":"0",)" + inst + "}",      // not a list
        R"({"node_id":99999999999,"start":0,"end":10,)" + inst + "}",            // id beyond int
    };
    for (const auto& json : bad) EXPECT_FALSE(decode_selection_mime(raw(json).get())) << json.toStdString();
    // The control for the list above: the same borrowed instance with sound members decodes, and
    // neither channels nor rate is required.
    EXPECT_TRUE(decode_selection_mime(raw(R"({"node_id":2,"start":0,"end":10,)" + inst + "}").get()));
    QMimeData other;
    other.setText("{\"node_id\":2}");
    // JSON offered as plain text does not count, since only the selection format is read.
    EXPECT_FALSE(decode_selection_mime(&other));
    EXPECT_FALSE(decode_selection_mime(nullptr));
}

// The end is exclusive, so 100 to 200 fits a source of exactly 200 frames, and channel index 1
// needs at least two channels.
TEST(SelectionMime, FitsOnlyInsideTheSource) {
    auto m = encode_selection_mime(2, 100, 200, {1}, 48000);
    EXPECT_TRUE(selection_payload_fits(m.get(), 200, 2));
    EXPECT_FALSE(selection_payload_fits(m.get(), 199, 2));  // end past the source
    EXPECT_FALSE(selection_payload_fits(m.get(), 200, 1));  // channel 1 of a mono source
}

}  // namespace
}  // namespace pellisar
