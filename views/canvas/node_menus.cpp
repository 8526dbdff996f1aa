/*
 * Builds the popup menus of a node window and of the empty canvas out of small row helpers. Rows
 * that do something go through add_row, which ties the action to a functor, in most cases a lambda
 * emitting a signal on the host. Those lambdas hold the host by reference but copy the node id,
 * keys, paths and positions, so a triggered row never reaches back into the node item. Selection,
 * markers, loops, time mode and recent paths are read once, while the menu is being built.
 */
#include "canvas/node_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>

#include <optional>
#include <utility>
#include <vector>

#include "app_constants/canvas_constants.h"
#include "app_constants/prompt_menu_constants.h"
#include "canvas/node_host.h"
#include "canvas/node_menu_rows.h"
#include "navigation/house_styles.h"
#include "nodes_ui/wave_node_item.h"
#include "nodes/wave_document.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

constexpr char CAPTURE_NOISE_TIP[] = "Select a stretch of pure noise first \u2014 250 ms is enough.";
constexpr char ON_DISK_ONLY_TIP[] = "Save the file first \u2014 these act on what is on disk.";

// Labels contain characters such as the ellipsis, which takes three bytes in UTF-8; the Latin-1
// conversion used for the plain ASCII command keys would show it as three wrong characters.
QString menu_text(const char* utf8) { return QString::fromUtf8(utf8); }

// The menu has no parent, so the returned pointer is its sole owner. QMenu hides the tooltips of
// its actions unless told otherwise, and the rows below rely on them.
std::unique_ptr<QMenu> house_menu() {
    auto menu = std::make_unique<QMenu>();
    menu->setStyleSheet(menu_stylesheet());
    menu->setToolTipsVisible(true);
    return menu;
}

// QMenu::addMenu does not take ownership of a submenu, so the parent passed to the constructor is
// what deletes it along with `into`. Tooltip visibility is set again because it belongs to each
// menu separately.
QMenu* add_house_submenu(QMenu& into, const QString& title) {
    auto* submenu = new QMenu(title, &into);
    submenu->setStyleSheet(menu_stylesheet());
    submenu->setToolTipsVisible(true);
    into.addMenu(submenu);
    return submenu;
}

// A row that emits its host's signal through `emit_fn` when triggered.
// The label is shown as written: a '&' is no mnemonic ("Pitch & Mod…").
template <class Fn>
QAction* add_row(QMenu& menu, NodeHostMixin& host, const QString& label, Fn emit_fn) {
    QAction* action = menu.addAction(QString(label).replace(QLatin1Char('&'), QLatin1String("&&")));
    // Passing the host as context object makes Qt drop the connection when the host is destroyed,
    // so the reference held by the lambda is not used after that.
    QObject::connect(action, &QAction::triggered, &host, emit_fn);
    return action;
}

void add_edit_row(QMenu& menu, NodeHostMixin& host, int nid, const QString& label, const QString& command) {
    add_row(menu, host, label, [&host, nid, command] { emit host.node_edit_requested(nid, command); });
}

void add_edit_row(QMenu& menu, NodeHostMixin& host, int nid, const char* label, const char* key) {
    add_edit_row(menu, host, nid, menu_text(label), QString::fromLatin1(key));
}

// An empty key decides for a separator whatever the label says; a row with a key but no label
// would still become a command.
void add_command_table(QMenu& menu, NodeHostMixin& host, int nid, const std::vector<NodeMenuRow>& rows) {
    for (const NodeMenuRow& row : rows) {
        if (row.key.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        add_edit_row(menu, host, nid, row.label, row.key);
    }
}

// `index` matters to "delete", where it is the marker found at the click; the two add actions pass
// 0.
void add_marker_row(QMenu& menu, NodeHostMixin& host, int nid, const char* label, const char* action, int index) {
    const QString what = QString::fromLatin1(action);
    add_row(menu, host, menu_text(label), [&host, nid, what, index] { emit host.node_marker_requested(nid, what, index); });
}

void add_loop_rows(QMenu& menu, NodeHostMixin& host, int nid, int loop_index) {
    const std::pair<const char*, const char*> rows[] = {
        {"Select Loop", "select"}, {"Delete Loop", "delete"}, {"Cross Loop\u2026", "cross"}};
    for (const auto& [label, action] : rows) {
        const QString what = QString::fromLatin1(action);
        add_row(menu, host, menu_text(label),
                [&host, nid, what, loop_index] { emit host.node_loop_requested(nid, what, loop_index); });
    }
}

void add_display_menu(QMenu& menu, NodeHostMixin& host, const WaveNodeItem& node) {
    QMenu* display = add_house_submenu(menu, QStringLiteral("Display"));
    // The group is a child of the submenu and goes with it; being exclusive, it keeps at most one
    // time mode ticked.
    auto* group = new QActionGroup(display);
    group->setExclusive(true);
    const int nid = node.node_id;
    for (const TimeModeLabel& entry : TIME_MODE_LABELS) {
        const QString mode = QString::fromLatin1(entry.mode);
        QAction* action = add_row(*display, host, menu_text(entry.label),
                                  [&host, nid, mode] { emit host.node_time_mode_requested(nid, mode); });
        action->setCheckable(true);
        // setChecked emits toggled but not triggered, so ticking the current mode here sends no
        // request to the host.
        action->setChecked(node.time_mode() == mode);
        group->addAction(action);
    }
}

}  // namespace

std::unique_ptr<QMenu> build_node_menu(NodeHostMixin& host, const WaveNodeItem& node, QPointF scene_pos) {
    std::unique_ptr<QMenu> menu = house_menu();
    const int nid = node.node_id;

    // Labels and keys are copied into the actions, so handing in new rows later leaves a menu
    // already built as it is.
    const NodeMenuRows& commands = node_menu_rows();
    add_command_table(*menu, host, nid, commands.edit);
    // QMenu collapses neighbouring separators and hides leading ones by default, so an empty edit
    // block or submenu list leaves no stray lines.
    menu->addSeparator();
    for (const NodeMenuTable& submenu : commands.submenus)
        add_command_table(*add_house_submenu(*menu, submenu.title), host, nid, submenu.rows);

    menu->addSeparator();
    add_edit_row(*menu, host, nid, "Create Loop from Selection", "loop_create");
    add_edit_row(*menu, host, nid, "Find Loop\u2026", "find_loop");
    add_marker_row(*menu, host, nid, "Add Marker at Cursor", "add", 0);
    if (node.doc() && node.doc()->has_selection())
        add_marker_row(*menu, host, nid, "Add Markers at Selection", "add_selection", 0);
    add_edit_row(*menu, host, nid, "Detect Transients\u2026", "detect_transients");
    add_edit_row(*menu, host, nid, "Export Regions\u2026", "export_regions");

    if (const WaveformItem* waveform = node.waveform()) {
        // Only the horizontal distance counts, so a click on the header above a marker finds it.
        if (std::optional<int> marker = waveform->marker_at_x(waveform->mapFromScene(scene_pos).x()))
            add_marker_row(*menu, host, nid, "Delete Marker", "delete", *marker);
        if (std::optional<int> loop = waveform->loop_at_scene_pos(scene_pos)) add_loop_rows(*menu, host, nid, *loop);
    }

    menu->addSeparator();
    add_row(*menu, host, QStringLiteral("Fit Width to View"), [&host, nid] { emit host.node_fit_requested(nid); });
    add_display_menu(*menu, host, node);

    menu->addSeparator();
    add_row(*menu, host, QStringLiteral("Save"), [&host, nid] { emit host.node_save_requested(nid); });
    add_row(*menu, host, menu_text("Save As\u2026"), [&host, nid] { emit host.node_save_as_requested(nid); });
    add_row(*menu, host, QStringLiteral("Capture Noise Profile"), [&host, nid] {
        emit host.node_capture_noise_requested(nid);
    })->setToolTip(menu_text(CAPTURE_NOISE_TIP));

    menu->addSeparator();
    // Being on disk is judged by the node having a path to show; the file system is not asked
    // here.
    const bool on_disk = !node.tooltip_path().isEmpty();
    QAction* riff =
        add_row(*menu, host, menu_text("RIFF Reader\u2026"), [&host, nid] { emit host.node_riff_requested(nid); });
    QAction* nks = add_row(*menu, host, menu_text("NKS Tags\u2026"), [&host, nid] { emit host.node_nks_requested(nid); });
    for (QAction* inspector : {riff, nks}) {
        inspector->setEnabled(on_disk);
        if (!on_disk) inspector->setToolTip(menu_text(ON_DISK_ONLY_TIP));
    }

    menu->addSeparator();
    add_row(*menu, host, QStringLiteral("Close"), [&host, nid] { emit host.node_close_requested(nid); });
    return menu;
}

// `reset_zoom` is connected directly as the row's slot, since the host type has no signal for it;
// it must hold a callable, as invoking an empty std::function throws.
std::unique_ptr<QMenu> build_canvas_menu(NodeHostMixin& canvas, std::function<void()> reset_zoom) {
    std::unique_ptr<QMenu> menu = house_menu();
    // Copied now, so a later press that moves the last click position does not change where the
    // chosen file opens.
    const QPointF at = canvas.last_click_pos();
    add_row(*menu, canvas, menu_text("New Audio File\u2026"), [&canvas, at] { emit canvas.new_file_requested(at); });
    add_row(*menu, canvas, menu_text("Open Audio File\u2026"), [&canvas, at] { emit canvas.open_file_requested(at); });

    QMenu* recent = add_house_submenu(*menu, QStringLiteral("Open Recent Audio"));
    const std::vector<std::string> paths = canvas.recent_audio_paths();
    recent->setEnabled(!paths.empty());
    for (const std::string& utf8_path : paths) {
        const QString path = QString::fromStdString(utf8_path);
        const QFileInfo info(path);
        // A path that is gone or is a directory keeps its row, still enabled, with the suffix
        // after its name; the signal carries the full path either way.
        const QString label = info.isFile() ? info.fileName() : info.fileName() + menu_text(RECENT_MISSING_SUFFIX);
        add_row(*recent, canvas, label, [&canvas, path, at] { emit canvas.open_recent_audio_requested(path, at); })
            ->setToolTip(path);
    }

    menu->addSeparator();
    add_row(*menu, canvas, QStringLiteral("Fit to Content"), [&canvas] { emit canvas.fit_requested(); });
    add_row(*menu, canvas, QStringLiteral("Reset Zoom"), std::move(reset_zoom));

    menu->addSeparator();
    menu->addAction(QStringLiteral("Paste"))->setEnabled(false);
    return menu;
}

}  // namespace pellisar
