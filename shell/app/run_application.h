#pragma once
// The application's start-up and event loop: the Qt application with the tooltip-delay
// style, the main window hosting the editor that `make_tool` builds, the application-wide
// tooltip filter bound to `tooltips_enabled`, the loop, and the final cleanup when the
// loop ended without the window's close. The executable's main() calls it with the
// editor's factory, so the shell never names the editor. GUI thread only.

#include "app/hosted_tool.h"

namespace pellisar {

// Returns the event loop's exit code, or 1 (with the reason and trace on stderr) when the
// window could not be built.
int run_application(int argc, char** argv, ToolFactory make_tool);

}  // namespace pellisar
