#include "file_bar/file_bar.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <unordered_set>

#include "file_bar/file_bar_constants.h"
#include "file_bar/file_bar_style.h"
#include "file_bar/file_pill.h"
#include "file_bar/pill_row_layout.h"
#include "waveform/selection_mime.h"

namespace pellisar {

namespace {

// The strip scrolls sideways only, so the wheel turned either way moves it along: its
// thin scroll bar is no control to depend on at hundreds of pills.
class SidewaysScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override {
        QCoreApplication::sendEvent(horizontalScrollBar(), event);
    }
};

}  // namespace

FileBar::FileBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FileBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(FILE_BAR_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAcceptDrops(true);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _scroll = new SidewaysScrollArea(this);
    _scroll->setObjectName(QStringLiteral("FileBarScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(_scroll);

    auto* content = new QWidget(_scroll);
    content->setObjectName(QStringLiteral("FileBarContent"));
    _row = new PillRowLayout(content);
    _row->setContentsMargins(FILE_BAR_PAD_X, 0, FILE_BAR_PAD_X, 0);
    _row->setSpacing(FILE_BAR_SPACING);
    _scroll->setWidget(content);

    _build_rest = new QTimer(this);
    _build_rest->setSingleShot(true);
    _build_rest->setInterval(0);
    connect(_build_rest, &QTimer::timeout, this, &FileBar::build_pills);

    _apply_theme();
}

void FileBar::_apply_theme() {
    setStyleSheet(file_bar_qss());
    for (FilePill* pill : _pills) pill->reissue_icons();
}

void FileBar::set_files(const std::vector<FileBarEntry>& entries, std::optional<int> current) {
    if (entries == _entries && current == _current) return;
    if (current != _current) _reveal_current = true;
    _entries = entries;
    _current = current;
    build_pills();
}

// A pill that would show the same file the same way stays: opening or activating one file
// among many rebuilds one or two pills, not all of them. Past the turn's budget an entry
// keeps the pill it had, or has none yet, until the next turn.
void FileBar::build_pills() {
    std::unordered_map<int, std::pair<Shown, FilePill*>> kept;
    kept.reserve(_pills.size());
    for (size_t i = 0; i < _pills.size(); ++i) kept[_shown[i].entry.node_id] = {_shown[i], _pills[i]};
    std::vector<FilePill*> pills;
    std::vector<Shown> shown;
    std::unordered_set<const FilePill*> made;
    int built = 0;
    bool rest = false;
    for (const FileBarEntry& entry : _entries) {
        const Shown wanted{entry, _current == entry.node_id};
        const auto found = kept.find(entry.node_id);
        const bool same = found != kept.end() && found->second.first.entry == entry &&
                          found->second.first.current == wanted.current;
        if (!same && built < FILE_BAR_PILLS_PER_TURN) {
            if (wanted.current) _reveal_current = true;  // it may have changed its width
            pills.push_back(make_pill(entry, wanted.current));
            made.insert(pills.back());
            shown.push_back(wanted);
            ++built;
            continue;
        }
        rest = rest || !same;
        if (found == kept.end()) continue;
        pills.push_back(found->second.second);
        shown.push_back(found->second.first);
        kept.erase(found);
    }
    for (const auto& [node_id, old] : kept) retire(old.second);
    _pills = std::move(pills);
    _shown = std::move(shown);
    lay_out_pills(made);
    if (rest) {
        _build_rest->start();
        return;
    }
    if (std::exchange(_reveal_current, false)) reveal_current();
}

// Once every pill stands in the row: the content takes the row's width now rather than
// when the scroll area next hears of it, so that the scroll range already covers every
// pill, and the current pill is scrolled into view with some of its neighbours.
void FileBar::reveal_current() {
    _row->activate();
    QWidget* content = _scroll->widget();
    const int width = std::max(_scroll->viewport()->width(), _row->minimumSize().width());
    if (content->width() != width) content->resize(width, content->height());
    for (size_t i = 0; i < _pills.size(); ++i) {
        if (_shown[i].current) return _scroll->ensureWidgetVisible(_pills[i], FILE_BAR_REVEAL_MARGIN, 0);
    }
}

// Only pills out of place move: the layout shows every widget it is given anew, which
// for a whole row rebuilt on every change would cost each refresh all the pills again.
// A pill just `made` is not in the row yet: looking it up there would walk every pill.
void FileBar::lay_out_pills(const std::unordered_set<const FilePill*>& made) {
    for (int i = 0; i < static_cast<int>(_pills.size()); ++i) {
        FilePill* pill = _pills[size_t(i)];
        QLayoutItem* item = _row->itemAt(i);
        if (item && item->widget() == pill) continue;
        if (made.count(pill)) {
            _row->insert_widget(i, pill);
            // Shown at once: the layout would show it only in a later turn, and until then
            // leave it out of the row's width, so the scroll range would miss it.
            pill->show();
            continue;
        }
        _row->removeWidget(pill);
        _row->insert_widget(i, pill);
    }
}

// Hidden now, deleted once control is back in the event loop: the clicked pill may still
// be delivering its click. It stays parented until then, so it is never left without an
// owner.
void FileBar::retire(FilePill* pill) {
    _row->removeWidget(pill);
    pill->hide();
    pill->deleteLater();
}

FilePill* FileBar::make_pill(const FileBarEntry& entry, bool current) {
    auto* pill = new FilePill(entry, current, _row->parentWidget());
    // Polished now, so that the row lays it out at its final width (the sheet sets its
    // font) rather than at the width it has before it is first shown.
    pill->ensurePolished();
    connect(pill, &FilePill::name_clicked, this, &FileBar::file_clicked);
    connect(pill, &FilePill::close_clicked, this, &FileBar::file_close_requested);
    return pill;
}

void FileBar::set_drop_lit(bool lit) {
    if (lit == _drop_lit) return;
    _drop_lit = lit;
    setProperty("dropActive", lit);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void FileBar::dragEnterEvent(QDragEnterEvent* event) {
    if (!decode_selection_mime(event->mimeData())) return event->ignore();
    event->acceptProposedAction();
    set_drop_lit(true);
}

void FileBar::dragMoveEvent(QDragMoveEvent* event) {
    if (!decode_selection_mime(event->mimeData())) {
        set_drop_lit(false);
        return event->ignore();
    }
    event->acceptProposedAction();
}

void FileBar::dragLeaveEvent(QDragLeaveEvent* event) {
    set_drop_lit(false);
    QWidget::dragLeaveEvent(event);
}

void FileBar::dropEvent(QDropEvent* event) {
    set_drop_lit(false);
    const std::optional<SelectionPayload> payload = decode_selection_mime(event->mimeData());
    if (!payload) return event->ignore();
    event->acceptProposedAction();
    emit selection_dropped(payload->node_id, payload->start, payload->end);
}

}  // namespace pellisar
