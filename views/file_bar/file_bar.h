#pragma once
// The open-file switcher: a strip between the toolbar and the views with one pill per
// open document, the active one filled with the accent colour. It scrolls sideways when
// the pills do not fit. It holds none of the editor's state: the editor hands it the
// whole list with set_files whenever something changes and connects its signals.
// A selection dragged out of a waveform and dropped anywhere on the strip is reported
// with selection_dropped; only payloads that decode_selection_mime accepts count, so a
// drag from another running instance or a malformed payload is refused. GUI thread only.

#include <QWidget>

#include <optional>
#include <unordered_set>
#include <vector>

#include "file_bar/file_bar_entry.h"
#include "theme/theme_hooks.h"

class QTimer;
class QScrollArea;

namespace pellisar {

class FilePill;
class PillRowLayout;

class FileBar : public QWidget, public ThemeHook {
    Q_OBJECT

public:
    // Builds the strip without pills and applies the sheet.
    explicit FileBar(QWidget* parent = nullptr);

    // Rebuilds the pills for `entries`, in order, filling the one of `current`; does
    // nothing when both equal the last applied ones. Old pills are deleted later, since
    // a click on one of them may be what led here. At most FILE_BAR_PILLS_PER_TURN new
    // pills are built at once; the rest follow in the next turns of the event loop, so
    // that a hundred files opened together do not stall it. Once all are built, a new
    // current pill (or the current one rebuilt) is scrolled into view.
    void set_files(const std::vector<FileBarEntry>& entries, std::optional<int> current);

    // Re-theme hook: the sheet and the pills' icons again from the live palette.
    void _apply_theme() override;
    void _rebuild_theme() { _apply_theme(); }

    // The pills built so far in order, and whether the strip is lit for a drop.
    const std::vector<FilePill*>& pills() const { return _pills; }
    bool drop_lit() const { return _drop_lit; }
    QScrollArea* scroll_area() const { return _scroll; }

signals:
    void file_clicked(int node_id);
    void file_close_requested(int node_id);
    void selection_dropped(int source_node_id, qint64 start, qint64 end);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What a built pill shows.
    struct Shown {
        FileBarEntry entry;
        bool current = false;
    };

    void build_pills();
    FilePill* make_pill(const FileBarEntry& entry, bool current);
    void retire(FilePill* pill);
    void lay_out_pills(const std::unordered_set<const FilePill*>& made);
    void set_drop_lit(bool lit);
    void reveal_current();

    QScrollArea* _scroll;
    PillRowLayout* _row;
    std::vector<FilePill*> _pills;
    std::vector<Shown> _shown;  // one per pill
    QTimer* _build_rest = nullptr;  // pills still to build, next turn
    std::vector<FileBarEntry> _entries;
    std::optional<int> _current;
    bool _drop_lit = false;
    bool _reveal_current = false;  // once every pill is built
};

}  // namespace pellisar
