#pragma once
// Constants of project files and of the unsaved-changes question.

#include <cstdint>

namespace pellisar {

// A project file holds paths and view state, never audio: anything larger is no project.
inline constexpr std::int64_t PROJECT_FILE_MAX_BYTES = 16 * 1024 * 1024;

// The unsaved-changes question: names listed before "+ {n} more", and the card's height
// grows by one line step per shown line after the first.
inline constexpr int UNSAVED_PROMPT_MAX_NAMES = 8;
inline constexpr int UNSAVED_PROMPT_LINE_PX = 18;

}  // namespace pellisar
