#pragma once
// Helpers of the transport and recording flows: the disk driver's output and input
// files, a fixture opened and ready, a new blank document, and the frames a playback
// wrote.
#include <gtest/gtest.h>

#include <QPointF>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "editor_e2e_support.h"
#include "engine_test_support.h"
#include "main/node_flows.h"
#include "main/recorder.h"
#include "main/transport.h"
#include "nodes/derived_documents.h"
#include "nodes/wave_document.h"

namespace transport_test {

using editor_e2e::wait_until;

// An input sample that is never zero and exact in float.
inline float input_sample(int64_t i) { return static_cast<float>(i % 3000 + 1) / 4096.0f - 0.25f; }

inline std::vector<float> input_samples(int64_t count) {
    std::vector<float> out(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) out[static_cast<size_t>(i)] = input_sample(i);
    return out;
}

// The left and right channels of an interleaved stereo float file.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};
inline Stereo stereo_of(const std::vector<float>& interleaved) {
    Stereo out;
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        out.left.push_back(interleaved[i]);
        out.right.push_back(interleaved[i + 1]);
    }
    return out;
}

// The index of the first frame that is not silent on both channels, if any.
inline std::optional<size_t> first_sound(const Stereo& s) {
    for (size_t i = 0; i < s.left.size(); ++i)
        if (s.left[i] != 0.0f || s.right[i] != 0.0f) return i;
    return std::nullopt;
}

class TransportFlow : public editor_e2e::EditorEndToEnd {
protected:
    void SetUp() override {
        EditorEndToEnd::SetUp();
        engine_fixture::write_floats(input_path(), {});
        setenv("SDL_DISKAUDIOFILEIN", input_path().c_str(), 1);
    }
    void TearDown() override { setenv("SDL_DISKAUDIODELAY", "0", 1); }

    fs::path output_path() const { return harness.dir.path() / "played.raw"; }
    fs::path input_path() const { return harness.dir.path() / "captured.raw"; }

    // Opens one fixture through the dialog and waits for its overview.
    int open_one(const QString& name) {
        editor_e2e::accept_open_dialog_with(files, {name});
        emit probe(tool).toolbar()->audio_open_requested();
        EXPECT_TRUE(wait_until([&] { return logged("INFO " + name.toStdString() + ": overview ready."); }));
        return node_labelled(name);
    }
    pellisar::WaveDocumentPtr doc_of(int node_id) const {
        const auto found = probe(tool).registry().nodes().find(node_id);
        return found == probe(tool).registry().nodes().end() ? nullptr : found->second.doc;
    }
    // A new untitled zero-frame 32-bit float document, made active, through the operation
    // the New Audio File card's Create button calls; `label` is the untitled name expected.
    int new_blank(int64_t rate, int channels, const QString& label = QStringLiteral("Untitled 1")) {
        const pellisar::ProcessValues values = {{"sample_rate", std::to_string(rate)},
                                                {"bit_depth", "32-bit float"},
                                                {"channels", channels == 1 ? "Mono" : "Stereo"}};
        probe(tool).nodes()._create_blank_node(values, QPointF(40, 40));
        const int id = node_labelled(label);
        EXPECT_NE(id, 0) << label.toStdString();
        EXPECT_TRUE(wait_until([&] { return doc_of(id) != nullptr && probe(tool).registry().active_node_id() == id; }));
        return id;
    }
    // The same for a format the New Audio File card does not offer (more channels, other
    // rates), spawned as the card's operation spawns its node.
    int spawn_blank(int64_t rate, int channels, const QString& label) {
        const std::string name = label.toStdString();
        const int id = probe(tool).nodes()._spawn_node_with(
            [rate, channels, name] { return pellisar::blank_document(rate, channels, 32, true, name); }, label,
            QString(), QPointF(40, 40), true);
        EXPECT_TRUE(wait_until([&] { return doc_of(id) != nullptr && probe(tool).registry().active_node_id() == id; }));
        return id;
    }
    // Ends what the output device is doing and closes it, so its file is complete.
    Stereo played() {
        probe(tool).transport().engine().close();
        return stereo_of(engine_fixture::read_floats(output_path()));
    }
    bool playing() const { return probe(tool).transport().playing_node_id().has_value(); }
};

}  // namespace transport_test
