/*
 * An editor without state of its own: it ignores its context, never calls on_cancel and tolerates
 * an empty on_ok.
 */
#include "app/tool_stub.h"

namespace pellisar {

ToolStub::ToolStub(AppContext& /*context*/, QWidget* parent) : HostedTool(parent) {}

void ToolStub::confirm_unload(Callback on_ok, Callback /*on_cancel*/) {
    if (on_ok) on_ok();
}

HostedTool* make_tool_stub(AppContext& context, QWidget* parent) { return new ToolStub(context, parent); }

}  // namespace pellisar
