#pragma once
// What the editor's tests and benchmarks reach inside the editor widget: the objects it
// owns, its views, its shortcuts and the unload's wait. The application never includes
// it. `probe(tool)` makes one; it holds only a reference to the tool.

#include <QTimer>

#include <vector>

#include "main/editor_command_host.h"
#include "main/pellisar_tool.h"
#include "main/scratch_cap.h"
#include "toolbar/main_toolbar.h"

namespace pellisar {

class PellisarToolProbe {
public:
    explicit PellisarToolProbe(PellisarTool& tool) : _tool(tool) {}

    NodeRegistry& registry() const { return *_tool._registry; }
    ScanScheduler& scans() const { return *_tool._scans; }
    Transport& transport() const { return *_tool._transport; }
    ProjectSession& session() const { return *_tool._session; }
    FocusMode& focus() const { return *_tool._focus; }
    AudioSaving& saving() const { return *_tool._saving; }
    NodeFlows& nodes() const { return *_tool._nodes; }
    ProjectFlows& projects() const { return *_tool._projects; }
    FileActions& file_actions() const { return *_tool._file_actions; }
    TurnPacer& node_work() const { return *_tool._node_work; }
    ViewPreferences& view_prefs() const { return *_tool._prefs; }
    EditorOverlays& overlays() const { return *_tool._overlays; }
    EditFrontDoors& edits() const { return *_tool._edits; }
    CommandHost& command_host() const { return *_tool._command_host; }
    ModalJobRunner* job_runner() const { return _tool._jobs; }
    ScratchCap& scratch_cap() const { return *_tool._scratch_cap; }

    MainMenu* main_menu() const { return _tool._menu; }
    MainToolbar* toolbar() const { return _tool._toolbar; }
    WaveCanvas* canvas() const { return _tool._canvas; }
    FocusView* focus_view() const { return _tool._focus_view; }
    FileBar* file_bar() const { return _tool._file_bar; }
    QStackedWidget* view_stack() const { return _tool._view_stack; }
    QPushButton* log_button() const { return _tool._toolbar->log_btn; }

    const std::vector<QShortcut*>& shortcuts() const { return _tool._shortcuts; }
    // The undo, redo and editing keys, which stand down while a text field has the focus.
    const std::vector<QShortcut*>& gated_shortcuts() const { return _tool._gated_shortcuts; }

    bool launch_check_scheduled() const { return _tool._launch_check_timer->isActive(); }
    bool shutting_down() const { return _tool._shutting_down; }
    // Shortens the longest wait on each pool at unload (LOAD_WAIT_ON_QUIT_MS).
    void set_unload_wait_ms(int ms) const { _tool._unload_wait_ms = ms; }

private:
    PellisarTool& _tool;
};

inline PellisarToolProbe probe(PellisarTool& tool) { return PellisarToolProbe(tool); }
inline PellisarToolProbe probe(PellisarTool* tool) { return PellisarToolProbe(*tool); }

}  // namespace pellisar
