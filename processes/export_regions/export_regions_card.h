#pragma once
// The Export Regions card: an overlay prompt around an ExportRegionsPanel with Cancel
// and Export. GUI thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "export_regions/export_regions_panel.h"

class QObject;
class QWidget;

namespace pellisar {

class OverlayPrompt;

using ExportFn = std::function<void(const ExportRegionsValues& values)>;

// Shows the card over `parent`, blurring `blur_target`. Export reads the panel's values
// at once and hands them to `on_export` one turn of the event loop after the card is
// gone (so it may start a modal job), unless `lifetime` (the owner of `on_export`;
// absent: the window `parent`) is gone by then; Cancel and Escape call nothing.
OverlayPrompt* show_export_regions(QWidget* parent, const std::vector<Region>& regions, int64_t sample_rate,
                                   FrameText time_text, const QString& start_folder, ExportFn on_export,
                                   QWidget* blur_target = nullptr, QObject* lifetime = nullptr);

// "{n} region{s}, from the file's markers. Each is written in the file's own format."
QString export_regions_message(size_t regions);

}  // namespace pellisar
