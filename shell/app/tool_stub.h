#pragma once
// The window's default editor, for a window built without a ToolFactory (the shell's own
// tests): an empty tool area with nothing to load, save or ask about. The application
// hosts the real editor instead. GUI thread only.

#include "app/hosted_tool.h"

namespace pellisar {

class ToolStub : public HostedTool {
    Q_OBJECT

public:
    ToolStub(AppContext& context, QWidget* parent);

    void on_load() override {}
    UnloadEnd on_unload() override { return UnloadEnd::settled; }
    // Nothing is ever unsaved: on_ok at once.
    void confirm_unload(Callback on_ok, Callback on_cancel) override;
};

// The window's default ToolFactory.
HostedTool* make_tool_stub(AppContext& context, QWidget* parent);

}  // namespace pellisar
