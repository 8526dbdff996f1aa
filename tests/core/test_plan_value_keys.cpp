// The value keys each planner's header names are the keys it reads: a value of the
// wrong type under any of them is refused with a message naming that key. And a
// planner handed a kind it does not run refuses it instead of running another.

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "nodes/plans/plan_dynamics.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/plans/plan_saturate.h"
#include "nodes/plans/plan_transients.h"
#include "test_chunked_plan_support.h"

namespace pellisar {
namespace {

using test::recorded_document;

using test::RATE;

using Planner = std::function<void(const WaveDocument&, const ProcessValues&)>;

// One planner with the list of keys it should read. The span only points at that list, so the list
// must outlive the case.
struct KeyCase {
    std::string name;
    std::span<const char* const> keys;
    Planner plan;
};

// Returns the text of the refusal, or an empty string when nothing was thrown. Only
// std::invalid_argument is caught: another exception type escapes and fails the test instead of
// passing for a refusal.
std::string value_keys_error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// Binds a kind to the common Planner shape. The lambda keeps the pointer, not a copy of the text,
// so the string must outlive it.
Planner dynamics(const char* kind) {
    return [kind](const WaveDocument& doc, const ProcessValues& v) { plan_dynamics(doc, 0, 2000, kind, v, "Dyn"); };
}

TEST(PlanValueKeys, EveryNamedKeyIsReadByItsPlanner) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(2, 4000, 0.5), RATE);
    const std::vector<KeyCase> cases = {
        {"compressor", COMPRESSOR_KEYS, dynamics(DYNAMICS_COMPRESSOR)},
        {"limiter", LIMITER_KEYS, dynamics(DYNAMICS_LIMITER)},
        {"noise gate", NOISE_GATE_KEYS, dynamics(DYNAMICS_NOISE_GATE)},
        {"transient shaper", TRANSIENT_KEYS, dynamics(DYNAMICS_TRANSIENT)},
        {"highpass", FILTER_PASS_KEYS,
         [](const WaveDocument& d, const ProcessValues& v) {
             plan_filter_pass(d, 0, 2000, FILTER_PASS_HIGHPASS, v, "Dyn");
         }},
        {"lowpass", FILTER_PASS_KEYS,
         [](const WaveDocument& d, const ProcessValues& v) {
             plan_filter_pass(d, 0, 2000, FILTER_PASS_LOWPASS, v, "Dyn");
         }},
        {"saturate", SATURATE_KEYS,
         [](const WaveDocument& d, const ProcessValues& v) { plan_saturate(d, 0, 2000, v, "Dyn"); }},
        {"transients", TRANSIENTS_KEYS,
         [](const WaveDocument& d, const ProcessValues& v) { detect_transient_frames(d, 0, 2000, v); }},
    };
    for (const KeyCase& k : cases) {
        for (const char* key : k.keys) {
            SCOPED_TRACE(k.name + " / " + key);
            // A fresh object for each key holds that key alone, so no other value can be the cause
            // of the refusal.
            ProcessValues values = ProcessValues::object();
            values[key] = ProcessValues::array({1, 2});  // no key takes a list
            const std::string message = value_keys_error_of([&] { k.plan(*doc, values); });
            // A planner that ignored the key would throw nothing, and the empty message would fail
            // here. The quotes in the searched text stop a longer key that ends the same way from
            // matching.
            EXPECT_NE(message.find(std::string("\"") + key + "\" must be"), std::string::npos) << message;
        }
    }
    // Planning pushes nothing on the document's edit history, even when it is refused.
    EXPECT_EQ(doc->edits().depth(), 0);
}

TEST(PlanValueKeys, AnUnknownKindIsRefusedNotRunAsAnother) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 3000, 0.5), RATE);
    // The second range is empty: an unknown kind must be refused even when there are no frames to
    // process.
    for (const auto& [start, end] : {std::pair<int64_t, int64_t>{0, 3000}, {100, 100}}) {
        SCOPED_TRACE(end - start);
        EXPECT_EQ(value_keys_error_of([&] { plan_dynamics(*doc, start, end, "expander", {}, "Expander"); }),
                  "Expander: unknown process kind \"expander\"");
        // An empty kind is refused like any other unknown one; it does not select a default.
        EXPECT_EQ(value_keys_error_of([&] { plan_dynamics(*doc, start, end, "", {}, "Dynamics"); }),
                  "Dynamics: unknown process kind \"\"");
        EXPECT_EQ(value_keys_error_of([&] { plan_filter_pass(*doc, start, end, "bandpass", {}, "Bandpass"); }),
                  "Bandpass: unknown process kind \"bandpass\"");
        EXPECT_EQ(value_keys_error_of([&] { plan_filter_pass(*doc, start, end, "Highpass", {}, "Highpass"); }),
                  "Highpass: unknown process kind \"Highpass\"");
    }
    // The known kinds run with an empty value set, so the plan_dynamics refusals above come from
    // the kind and not from missing values.
    for (const char* kind : {DYNAMICS_COMPRESSOR, DYNAMICS_LIMITER, DYNAMICS_NOISE_GATE, DYNAMICS_TRANSIENT})
        EXPECT_NO_THROW(plan_dynamics(*doc, 0, 3000, kind, {}, "Dynamics")) << kind;
    EXPECT_EQ(doc->edits().depth(), 0);
}

}  // namespace
}  // namespace pellisar
