#pragma once
// Constants of the settings store, the app helpers and the log.

namespace pellisar {
}  // namespace pellisar
