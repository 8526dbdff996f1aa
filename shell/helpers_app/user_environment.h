#pragma once
// The variables the application sets in its own environment, and the user's environment
// without them for the programs it starts. A variable is set only at the very start of
// the process, before any thread exists, and stays for the whole run: changing the
// environment while another thread may read it (Qt's X reader, GLib's workers) races
// with that read. So a program the application starts (the desktop's opener) is handed
// the user's environment explicitly instead.

#include <QProcessEnvironment>

namespace pellisar {

// Sets `name` to `value` unless the user set it (even empty), and remembers it as the
// application's own; true when it was set. Only before any thread has started.
bool set_own_variable(const char* name, const char* value);

// The process's environment without the variables set_own_variable set: the one the
// user started the application with, for the programs it starts.
QProcessEnvironment user_environment();

}  // namespace pellisar
