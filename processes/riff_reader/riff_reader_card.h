#pragma once
// The RIFF Reader card: the chunk report of one file on disk as a two-column tree, in
// the view mode its selector shows, and the overlay that presents it. The card holds
// only the path and the mode; every mode change reads the file again. GUI thread only.

#include <QWidget>

#include <filesystem>

class QComboBox;
class QTreeWidget;

namespace pellisar {

class OverlayPrompt;

inline constexpr int RIFF_CARD_W = 760;
inline constexpr int RIFF_CARD_MIN_H = 520;
inline constexpr int RIFF_CARD_MAX_H = 900;

class RiffReaderCard : public QWidget {
    Q_OBJECT

public:
    // Builds the card and reports the file once in Readable mode.
    explicit RiffReaderCard(std::filesystem::path path, QWidget* parent = nullptr);

    // Reports the file again in the selected mode and rebuilds the tree: every row
    // expanded, the root current, the first column fitted to its texts.
    void reload();

    QTreeWidget* tree() const { return _tree; }
    QComboBox* mode_selector() const { return _mode; }

private:
    std::filesystem::path _path;
    QComboBox* _mode = nullptr;
    QTreeWidget* _tree = nullptr;
};

// Shows a new card for `path` in an overlay over `parent` titled "RIFF Reader" with one
// Close button, 760 pixels wide and as high as the window allows within 520..900.
OverlayPrompt* show_riff_reader(QWidget* parent, const std::filesystem::path& path, QWidget* blur_target = nullptr);

}  // namespace pellisar
