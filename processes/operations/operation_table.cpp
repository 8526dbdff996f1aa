/*
 * Builds the list of editing commands once and answers key lookups and menu layouts from it. Small
 * builders stack up: a base builder fills a row, immediate_of ties it to a process declaration,
 * card_of marks it as opening a card, and in or asking_in gives it a menu place. operation_table
 * keeps the finished rows for the rest of the program, so the pointers find_operation hands out
 * stay valid. node_menu_entries filters those rows by menu, sorts them by group and rank and puts
 * an empty entry between groups.
 */
#include "operations/operation_table.h"

#include <algorithm>
#include <utility>

#include "operations/fade_heart.h"
#include "operations/filter_hearts.h"
#include "operations/filter_process_hearts.h"
#include "operations/level_hearts.h"
#include "operations/loop_hearts.h"
#include "operations/normalize_heart.h"
#include "process_ui/declarations/filter_catalogue.h"
#include "process_ui/declarations/level_catalogue.h"
#include "process_ui/declarations/loop_catalogue.h"

namespace pellisar {
namespace {

using R = OperationRange;
using E = EditRowRule;
using M = NodeMenu;

// A guarded row without card or declaration. The values are positional, so their order must follow
// the members of OperationRow; a member added in the middle there shifts the meaning of this list
// and of the one in unguarded.
OperationRow immediate(std::string_view key, std::string_view title, R range, E edit_row = E::Absent,
                       Heart heart = nullptr, std::string_view log_line = {}) {
    return {key, title, range, true, false, nullptr, heart, log_line, edit_row, false, {}};
}

// A row that runs even while the busy guard would hold others back. Its range is None, so the
// command finds its own selection, and it carries no heart.
OperationRow unguarded(std::string_view key, std::string_view title, E edit_row, std::string_view log_line = {}) {
    return {key, title, R::None, false, false, nullptr, nullptr, log_line, edit_row, false, {}};
}

// A row of the process `spec` declares: its key and title are the declaration's.
OperationRow immediate_of(const ProcessSpec& spec, R range, E edit_row = E::Absent, Heart heart = nullptr) {
    OperationRow row = immediate(spec.key, spec.title, range, edit_row, heart);
    // The row keeps a pointer to the declaration, not a copy, so `spec` must outlive the table;
    // passing a temporary would leave it dangling.
    row.spec = &spec;
    return row;
}

// A row whose command opens the card `spec` declares over the edit range.
OperationRow card_of(const ProcessSpec& spec, Heart heart = nullptr) {
    // The edit row rule is fixed to Absent here, so a process that needs a button on the edit row
    // has to be built with immediate_of instead.
    OperationRow row = immediate_of(spec, R::Edit, E::Absent, heart);
    row.card = true;
    return row;
}

// A card row whose card needs nothing of its family: its Apply runs `heart` over the range
// and logs `log_line`. (No row of the table is one yet.)
[[maybe_unused]] OperationRow heart_card_of(const ProcessSpec& spec, Heart heart, std::string_view log_line) {
    // Starting from card_of sets the card flag, the declaration and the edit range; the log line
    // is added afterwards because card_of leaves it empty.
    OperationRow row = card_of(spec, heart);
    row.heart_card = true;
    row.log_line = log_line;
    return row;
}

// Placed in the node menu's table `menu`, in `group` at `rank`, its label plain.
OperationRow in(OperationRow row, M menu, int group, int rank) {
    row.menu = {menu, group, rank, false};
    return row;
}
// The same with an ellipsis: the command asks for more before it acts.
OperationRow asking_in(OperationRow row, M menu, int group, int rank) {
    // The last value only adds the ellipsis to the label. It is independent of `card`: Normalize
    // asks here but is built by immediate_of, so its card flag stays false.
    row.menu = {menu, group, rank, true};
    return row;
}

}  // namespace

const std::vector<OperationRow>& operation_table() {
    // Built on the first call, which reads keys and titles out of the declarations, so those must
    // be initialised by then. Rows wrapped in neither in nor asking_in, such as loop_create, keep
    // NodeMenu::None and appear in no menu.
    static const std::vector<OperationRow> rows = {
        in(unguarded("select_all", "Select All", E::HasFrames), M::Edit, 2, 0),
        in(unguarded("copy", "Copy", E::Selection, "Copied {frames} frames."), M::Edit, 0, 1),
        in(immediate("cut", "Cut", R::None, E::LiveSelection), M::Edit, 0, 0),
        in(immediate("delete", "Delete", R::None, E::LiveSelection), M::Edit, 0, 3),
        in(immediate("trim", "Trim to Selection", R::None, E::LiveSelection), M::Edit, 1, 0),
        in(immediate("paste", "Paste", R::None, E::LiveClipboard), M::Edit, 0, 2),
        immediate("loop_create", "Create Loop", R::None),
        in(immediate("silence", "Silence", R::Edit, E::Live), M::Process, 4, 1),
        in(immediate("reverse", "Reverse", R::Edit, E::Live), M::Process, 4, 0),
        in(immediate("invert_phase", "Invert Phase", R::Edit, E::Absent, nullptr, "Phase inverted."), M::Process, 2,
           2),
        asking_in(immediate_of(GAIN_SPEC, R::Edit, E::Live, gain_heart), M::Process, 0, 0),
        asking_in(immediate_of(NORMALIZE_SPEC, R::Edit, E::Live, normalize_heart), M::Process, 0, 1),
        in(immediate("quick_fade_in", "Quick Fade In", R::Edit, E::Live, fade_in_heart), M::Process, 1, 0),
        in(immediate("quick_fade_out", "Quick Fade Out", R::Edit, E::Live, fade_out_heart), M::Process, 1, 1),
        asking_in(card_of(FADE_IN_SPEC, fade_in_heart), M::Process, 1, 2),
        asking_in(card_of(FADE_OUT_SPEC, fade_out_heart), M::Process, 1, 3),
        in(immediate("kill_dc", "Kill DC", R::Edit, E::Live, kill_dc_heart), M::Process, 2, 0),
        asking_in(card_of(TRIM_SILENCE_SPEC, trim_silence_heart), M::Process, 3, 0),
        asking_in(immediate_of(CONVERT_SPEC, R::WholeFile, E::Absent, convert_heart), M::Process, 3, 1),
        asking_in(immediate("trim_exact", "Trim", R::WholeFile), M::Edit, 1, 1),
        in(immediate("kill_hiss", "Kill Hiss", R::Edit, E::Absent, kill_hiss_heart), M::Process, 2, 1),
        in(immediate("symmetrize", "Symmetrize Phase", R::Edit, E::Absent, symmetrize_heart), M::Process, 2, 3),
        asking_in(card_of(EQ_SPEC, eq_heart), M::Effects, 0, 0),
        asking_in(card_of(HIGHPASS_SPEC, highpass_heart), M::Effects, 0, 1),
        asking_in(card_of(LOWPASS_SPEC, lowpass_heart), M::Effects, 0, 2),
        asking_in(card_of(COMPRESSOR_SPEC, compressor_heart), M::Effects, 1, 0),
        asking_in(card_of(LIMITER_SPEC, limiter_heart), M::Effects, 1, 1),
        asking_in(card_of(TRANSIENT_SPEC, transient_heart), M::Effects, 1, 2),
        asking_in(card_of(NOISE_GATE_SPEC, noise_gate_heart), M::Effects, 1, 3),
        asking_in(card_of(PITCH_MOD_SPEC, pitch_mod_heart), M::Effects, 2, 0),
        asking_in(card_of(SATURATE_SPEC, saturate_heart), M::Effects, 2, 1),
        asking_in(card_of(NOISE_REDUCTION_SPEC), M::Effects, 2, 2),
        asking_in(immediate("convolution", "Convolution", R::WholeFile), M::Effects, 2, 3),
        immediate_of(FIND_LOOP_SPEC, R::Edit, E::Absent, find_loop_heart),
        card_of(DETECT_TRANSIENTS_SPEC, detect_transients_heart),
        immediate("export_regions", "Export Regions", R::WholeFile),
    };
    return rows;
}

const OperationRow* find_operation(std::string_view key) {
    const std::vector<OperationRow>& rows = operation_table();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [key](const OperationRow& row) { return row.key == key; });
    // Turns the iterator into a pointer into the static table, which the caller must not free. If
    // two rows shared a key, the first would win.
    return found == rows.end() ? nullptr : &*found;
}

std::string menu_label(const OperationRow& row) {
    return std::string(row.title) + (row.menu.asks ? "\u2026" : "");
}

std::vector<MenuEntry> node_menu_entries(NodeMenu menu) {
    std::vector<const OperationRow*> placed;
    // Asking for None gives an empty list; without that test the unplaced rows would match it.
    for (const OperationRow& row : operation_table())
        if (menu != NodeMenu::None && row.menu.menu == menu) placed.push_back(&row);
    // Menu order comes from group and rank, not from the table: Select All is the first row but
    // closes the Edit block, which runs Cut, Copy, Paste, Delete, separator, Trim to Selection,
    // Trim…, separator, Select All. Rows with equal group and rank keep their table order.
    std::stable_sort(placed.begin(), placed.end(), [](const OperationRow* x, const OperationRow* y) {
        return std::pair(x->menu.group, x->menu.rank) < std::pair(y->menu.group, y->menu.rank);
    });
    std::vector<MenuEntry> entries;
    for (size_t i = 0; i < placed.size(); ++i) {
        // Compares neighbours after sorting, so there is no separator at the start or end, and a
        // gap in the group numbers still gives just one.
        if (i > 0 && placed[i]->menu.group != placed[i - 1]->menu.group) entries.push_back({});
        entries.push_back({menu_label(*placed[i]), placed[i]->key});
    }
    return entries;
}

}  // namespace pellisar
