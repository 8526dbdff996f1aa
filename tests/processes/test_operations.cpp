// The operation table and the hearts: every key once, the node menu's command tables
// built from the rows, the rows the edit row emits, the guard and range of the rows, and what the fade, normalize and filter
// hearts plan (on small documents, against the values worked out by hand).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/edit_dispatch.h"
#include "common/cancel_token.h"
#include "fake_command_host.h"
#include "operations/fade_heart.h"
#include "operations/filter_hearts.h"
#include "operations/normalize_heart.h"
#include "operations/operation_table.h"
#include "operations/catalogue.h"
#include "process_ui/declarations/process_declaration.h"
#include "toolbar/toolbar_tables.h"

namespace {

using namespace pellisar;
using commands_test::document_of;

// Takes off one trailing ellipsis, so "Trim…" gives "Trim" and "Reverse" comes back unchanged.
// Comparing the result with the input therefore tells whether a label had one.
std::string without_ellipsis(std::string label) {
    const std::string ellipsis = "\u2026";
    // The size is tested first because the subtraction is unsigned: for a label shorter than the
    // three UTF-8 bytes of the ellipsis it would wrap to a huge position and compare would throw.
    const bool ends_so = label.size() >= ellipsis.size() &&
                         label.compare(label.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    if (ends_so) label.resize(label.size() - ellipsis.size());
    return label;
}

TEST(OperationTable, EveryKeyHasOneRowAndUnknownKeysNone) {
    std::set<std::string_view> keys;
    for (const OperationRow& row : operation_table()) {
        // A set's insert reports false for a key it already holds, which is how a duplicate row
        // shows itself.
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        // Compares addresses, so the lookup has to hand out the table's own row. A copy with equal
        // fields would fail here.
        EXPECT_EQ(find_operation(row.key), &row);
        EXPECT_FALSE(row.title.empty()) << row.key;
        // A card's declaration is the row's own process, found in the catalogue by its key.
        if (row.spec) {
            EXPECT_EQ(row.spec->key, row.key);
            EXPECT_EQ(row.spec->title, row.title);
            // Pointer equality again: the row and the catalogue share one declaration, so the two
            // can't drift apart.
            EXPECT_EQ(find_process_spec(row.key), row.spec) << row.key;
        }
        // A row that opens its heart's card has what that card needs.
        if (row.heart_card) {
            EXPECT_TRUE(row.card) << row.key;
            EXPECT_NE(row.spec, nullptr) << row.key;
            EXPECT_NE(row.heart, nullptr) << row.key;
        }
    }
    EXPECT_FALSE(keys.empty());
    EXPECT_EQ(find_operation("frobnicate"), nullptr);
    EXPECT_EQ(find_operation("__undo__"), nullptr);
}

// Renders one menu as plain strings. An entry with an empty key is a separator and becomes "-", so
// a single vector comparison pins labels, order and grouping together.
std::vector<std::string> labels_of(NodeMenu menu) {
    std::vector<std::string> labels;
    for (const MenuEntry& entry : node_menu_entries(menu)) labels.push_back(entry.key.empty() ? "-" : entry.label);
    return labels;
}

// The node menu's command tables as the user sees them.
TEST(OperationTable, TheNodeMenuTablesListTheirRowsInTheirGroups) {
    using L = std::vector<std::string>;
    EXPECT_EQ(labels_of(NodeMenu::Edit),
              (L{"Cut", "Copy", "Paste", "Delete", "-", "Trim to Selection", "Trim…", "-", "Select All"}));
    EXPECT_EQ(labels_of(NodeMenu::Process),
              (L{"Gain…", "Normalize…", "-", "Quick Fade In", "Quick Fade Out", "Fade In…", "Fade Out…", "-",
                 "Kill DC", "Kill Hiss", "Invert Phase", "Symmetrize Phase", "-", "Trim Silence…", "Convert…", "-",
                 "Reverse", "Silence"}));
    EXPECT_EQ(labels_of(NodeMenu::Effects),
              (L{"EQ…", "Highpass…", "Lowpass…", "-", "Compressor…", "Limiter…", "Transient Shaper…", "Noise Gate…",
                 "-", "Pitch & Mod…", "Saturate…", "Noise Reduction…", "Convolution…"}));
    EXPECT_TRUE(node_menu_entries(NodeMenu::None).empty());
}

// Every entry of the node menu's tables is a row of the table, labelled with its title
// (an ellipsis when it asks for more), once across the tables; a row that opens a card
// asks; separators only part groups.
TEST(OperationTable, EveryNodeMenuEntryIsARowLabelledWithItsTitle) {
    std::set<std::string_view> listed;
    for (const NodeMenu menu : {NodeMenu::Edit, NodeMenu::Process, NodeMenu::Effects}) {
        const std::vector<MenuEntry> entries = node_menu_entries(menu);
        // Fatal on purpose, since front() and back() below are undefined on an empty vector.
        ASSERT_FALSE(entries.empty());
        EXPECT_FALSE(entries.front().key.empty());
        EXPECT_FALSE(entries.back().key.empty());
        for (size_t i = 0; i < entries.size(); ++i) {
            const MenuEntry& entry = entries[i];
            if (entry.key.empty()) {
                EXPECT_TRUE(entry.label.empty());
                EXPECT_FALSE(entries[i - 1].key.empty()) << "two separators in a row";
                continue;
            }
            // The set lives outside the menu loop, so a key listed in two different menus fails
            // just like one listed twice in the same menu.
            EXPECT_TRUE(listed.insert(entry.key).second) << entry.key;
            const OperationRow* row = find_operation(entry.key);
            ASSERT_NE(row, nullptr) << entry.key;
            EXPECT_EQ(row->menu.menu, menu) << entry.key;
            EXPECT_EQ(without_ellipsis(entry.label), std::string(row->title)) << entry.key;
            // Both sides are booleans and have to agree. "Gain…" changes when stripped, so its row
            // must ask; "Reverse" does not change, so its row must not.
            EXPECT_EQ(entry.label != without_ellipsis(entry.label), row->menu.asks) << entry.key;
            // This holds in one direction only: a card implies asking, but a row may ask without
            // opening a card.
            if (row->card) {
                EXPECT_TRUE(row->menu.asks) << entry.key;
            }
        }
    }
    // The reverse of the loop above: a row that names a menu must have been listed, and a row with
    // NodeMenu::None must not. Without it, a row left out of its menu would go unnoticed.
    for (const OperationRow& row : operation_table())
        EXPECT_EQ(listed.count(row.key) == 1, row.menu.menu != NodeMenu::None) << row.key;
}

// Gathers the keys from both sides and compares them as sets, so a button without a row rule fails
// as much as a rule without a button. Order and repeats play no part here.
TEST(OperationTable, TheEditRowNamesTheRowsWithAnEditRowRule) {
    std::set<std::string> on_row;
    for (const OperationRow& row : operation_table())
        if (row.edit_row != EditRowRule::Absent) on_row.insert(std::string(row.key));
    std::set<std::string> buttons;
    // Both tables are copied into vectors because a braced list needs a single element type.
    for (const auto& table : {std::vector<ToolbarButtonRow>(EDIT_BUTTONS.begin(), EDIT_BUTTONS.end()),
                              std::vector<ToolbarButtonRow>(PROCESS_BUTTONS.begin(), PROCESS_BUTTONS.end())}) {
        // A null key is tested first, since building a string_view from a null pointer is
        // undefined. Undo and redo are left out because the comparison covers only the buttons
        // that stand for table rows.
        for (const ToolbarButtonRow& button : table)
            if (button.key && std::string_view(button.key) != EDIT_ACTION_UNDO &&
                std::string_view(button.key) != EDIT_ACTION_REDO)
                buttons.insert(button.key);
    }
    EXPECT_EQ(on_row, buttons);
}

// Collects the exceptions from the table and compares complete sets. A new row that is unguarded
// or takes the whole file fails until it is added here, so neither property can be picked up by
// accident.
TEST(OperationTable, OnlySelectAllAndCopySkipTheGuardAndTheWholeFileRowsAreTheFour) {
    std::set<std::string_view> unguarded;
    std::set<std::string_view> whole_file;
    for (const OperationRow& row : operation_table()) {
        if (!row.guarded) unguarded.insert(row.key);
        if (row.range == OperationRange::WholeFile) whole_file.insert(row.key);
    }
    EXPECT_EQ(unguarded, (std::set<std::string_view>{"select_all", "copy"}));
    EXPECT_EQ(whole_file, (std::set<std::string_view>{"convert", "trim_exact", "convolution", "export_regions"}));
}

TEST(OperationTable, EveryRowIsACardOrHasItsHostWork) {
    // Looked up by key: a row without a card needs an entry here, as nothing else in the row would
    // carry out its work. A row may also have both.
    const HostOperations& operations = host_operations();
    for (const OperationRow& row : operation_table())
        EXPECT_TRUE(row.card || operations.by_key.count(row.key)) << row.key;
}

// 0 1 2 … on one channel at 1000 Hz, as the fake host's documents hold.
HeartCall operations_call_over(int64_t start, int64_t end, ProcessValues values = ProcessValues::object()) {
    HeartCall call;
    // The end is exclusive: 1 to 6 covers frames 1 to 5, as the expected values of the fades show.
    call.range = {start, end};
    call.values = std::move(values);
    call.label = "Heart";
    return call;
}

// Pushing the edit also applies it, so the read afterwards returns the edited samples of the first
// channel. The document stays changed, which is why each fade starts from a fresh one.
std::vector<float> row_after(const WaveDocumentPtr& doc, const HeartResult& result) {
    doc->edits().push(result.edit, *doc);
    const Block block = doc->read(0, doc->frames());
    return std::vector<float>(block.row(0), block.row(0) + block.frames());
}

// Five frames give the gains 0, 0.25, 0.5, 0.75 and 1. Fading in turns samples 1 to 5 into 0, 0.5,
// 1.5, 3 and 5; fading out uses the gains backwards and gives 1, 1.5, 1.5, 1 and 0. Frames 0 and 6
// lie outside the range and keep their values. Quarters are exact in binary, so plain equality
// works.
TEST(FadeHeart, RisesOrFallsOverTheRangeOnly) {
    const WaveDocumentPtr in = document_of(7);
    EXPECT_EQ(row_after(in, fade_in_heart(*in, operations_call_over(1, 6))),
              (std::vector<float>{0, 0, 0.5f, 1.5f, 3, 5, 6}));
    const WaveDocumentPtr out = document_of(7);
    EXPECT_EQ(row_after(out, fade_out_heart(*out, operations_call_over(1, 6))),
              (std::vector<float>{0, 1, 1.5f, 1.5f, 1, 0, 6}));
    // The label given in the call has to arrive on the command in the edit history.
    EXPECT_EQ(in->edits().commands().back()->label(), "Heart");
}

TEST(FadeHeart, ChunksOfALongFadeJoinIntoTheWholeCurve) {
    // Not a multiple of the chunk size: the chunks start at 0, 300, 600 and 900, and the last one
    // holds only 101 frames.
    const int64_t length = 1001;
    Block ones(1, length);
    // With every sample at 1, the output is the gain curve itself.
    std::fill(ones.row(0), ones.row(0) + length, 1.0f);
    const ConstBlockView all{ones.row(0), 1, length, length};
    for (const FadeDirection direction : {FadeDirection::In, FadeDirection::Out}) {
        for (const std::string shape : {"linear", "s_curve"}) {
            const Block whole = fade_chunk(all, 0, length, direction, shape);
            // The end points are exact for both shapes: the curve reaches 0 and 1 on the first and
            // last frame, not just beyond them.
            EXPECT_EQ(whole.at(0, 0), direction == FadeDirection::In ? 0.0f : 1.0f);
            EXPECT_EQ(whole.at(0, length - 1), direction == FadeDirection::In ? 1.0f : 0.0f);
            for (int64_t offset = 0; offset < length; offset += 300) {
                const int64_t count = std::min<int64_t>(300, length - offset);
                const Block part = fade_chunk(all.sub(offset, count), offset, length, direction, shape);
                // No tolerance: frame 0 of the second chunk must equal frame 300 of the whole run
                // bit for bit, or a long fade would depend on how it was cut up.
                for (int64_t f = 0; f < count; ++f) ASSERT_EQ(part.at(0, f), whole.at(0, offset + f)) << offset + f;
            }
        }
    }
}

TEST(NormalizeHeart, BringsThePeakOntoTheTargetAndReportsItsFigures) {
    // Peaks 7 (left) and 1007 (right) over the whole file.
    struct Case {
        const char* name;
        ProcessValues values;
        std::vector<double> gains;
    };
    const std::vector<Case> cases = {
        {"linked to 0 dBFS", ProcessValues::object(), {1.0 / 1007.0}},
        {"per channel", {{NORMALIZE_HEART_KEY_PER_CHANNEL, true}}, {1.0 / 7.0, 1.0 / 1007.0}},
        {"linked to -6 dBFS", {{NORMALIZE_HEART_KEY_TARGET_DB, -6.0}}, {std::pow(10.0, -6.0 / 20.0) / 1007.0}},
    };
    for (const Case& c : cases) {
        const WaveDocumentPtr doc = document_of(8, 2);
        // The range reaches past both ends of the 8-frame document and has to be clipped to it;
        // the peaks still come out as 7 and 1007.
        const HeartResult result = normalize_heart(*doc, operations_call_over(-5, 50, c.values));
        EXPECT_EQ(result.figures[NORMALIZE_FIGURE_PEAKS], (std::vector<float>{7.0f, 1007.0f})) << c.name;
        const std::vector<double> gains = result.figures[NORMALIZE_FIGURE_GAINS];
        // Linked cases report one gain for both channels, the per-channel case reports two. The
        // size is fatal because the loop indexes both vectors.
        ASSERT_EQ(gains.size(), c.gains.size()) << c.name;
        for (size_t i = 0; i < gains.size(); ++i) EXPECT_NEAR(gains[i], c.gains[i], 1e-12) << c.name;
        doc->edits().push(result.edit, *doc);
        const Block block = doc->read(0, 8);
        // The last right-hand sample is the peak 1007, so it lands on 1.0 for 0 dBFS and on about
        // 0.501 for -6. The last gain is the right channel's, or the shared one when linked. The
        // tolerance is wider than for the gains because samples are floats.
        EXPECT_NEAR(block.at(1, 7), 1007.0 * c.gains.back(), 1e-6) << c.name;
    }
}

TEST(NormalizeHeart, CeilingOnlyCutsAndACancelledScanRaises) {
    // The peak is 7 and +60 dB stands for 1000, so plain normalizing would multiply by about 143.
    // Ceiling mode never raises the level, which leaves a gain of exactly 1.
    const WaveDocumentPtr doc = document_of(8);
    const HeartResult result = normalize_heart(
        *doc,
        operations_call_over(0, 8, {{NORMALIZE_HEART_KEY_TARGET_DB, 60.0}, {NORMALIZE_HEART_KEY_MODE, "Ceiling"}}));
    EXPECT_EQ(result.figures[NORMALIZE_FIGURE_GAINS], (std::vector<double>{1.0}));

    CancelToken token;
    // Cancelled before the call starts, so the heart has to notice the token during its scan and
    // throw rather than return a result.
    token.cancel();
    HeartCall cancelled = operations_call_over(0, 8);
    cancelled.run.token = &token;
    EXPECT_THROW(normalize_heart(*doc, cancelled), Cancelled);
}

TEST(FilterHearts, RefuseARateTooLowForTheirFilter) {
    // At 300 Hz nothing above 150 Hz can be represented. The length matches that of the document
    // at 48000 Hz below, so the sample rate alone decides between refusal and a planned edit.
    const WaveDocumentPtr low = document_of(64, 1, 300);
    EXPECT_THROW(kill_hiss_heart(*low, operations_call_over(0, 64)), std::invalid_argument);
    EXPECT_THROW(symmetrize_heart(*low, operations_call_over(0, 64)), std::invalid_argument);
    const WaveDocumentPtr high = document_of(64, 1, 48000);
    // Checks only that an edit was planned; it is not pushed, so the samples are not looked at.
    EXPECT_TRUE(kill_hiss_heart(*high, operations_call_over(0, 64)).edit);
    EXPECT_TRUE(symmetrize_heart(*high, operations_call_over(0, 64)).edit);
}

}  // namespace
