#include "file_bar/file_bar.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStyle>

#include <map>

#include "app_constants/file_bar_constants.h"
#include "file_bar/file_bar_style.h"
#include "file_bar/file_pill.h"
#include "waveform/selection_mime.h"

namespace pellisar {

FileBar::FileBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FileBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(FILE_BAR_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAcceptDrops(true);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("FileBarScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(_scroll);

    auto* content = new QWidget(_scroll);
    content->setObjectName(QStringLiteral("FileBarContent"));
    _row = new QHBoxLayout(content);
    _row->setContentsMargins(FILE_BAR_PAD_X, 0, FILE_BAR_PAD_X, 0);
    _row->setSpacing(FILE_BAR_SPACING);
    _row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _row->addStretch(1);
    _scroll->setWidget(content);

    _apply_theme();
}

void FileBar::_apply_theme() {
    setStyleSheet(file_bar_qss());
    for (FilePill* pill : _pills) pill->reissue_icons();
}

void FileBar::set_files(const std::vector<FileBarEntry>& entries, std::optional<int> current) {
    if (entries == _entries && current == _current) return;
    // A pill that would show the same file the same way stays: opening or activating one
    // file among many rebuilds one or two pills, not all of them.
    std::map<int, KeptPill> kept;
    for (size_t i = 0; i < _entries.size() && i < _pills.size(); ++i) {
        kept[_entries[i].node_id] = {_entries[i], _current == _entries[i].node_id, _pills[i]};
    }
    std::vector<FilePill*> pills;
    for (const FileBarEntry& entry : entries) {
        const bool is_current = current == entry.node_id;
        const auto found = kept.find(entry.node_id);
        if (found != kept.end() && found->second.entry == entry && found->second.current == is_current) {
            pills.push_back(found->second.pill);
            kept.erase(found);
        } else {
            pills.push_back(make_pill(entry, is_current));
        }
    }
    for (const auto& [node_id, old] : kept) retire(old.pill);
    _entries = entries;
    _current = current;
    _pills = std::move(pills);
    lay_out_pills();
}

void FileBar::lay_out_pills() {
    while (QLayoutItem* item = _row->takeAt(0)) delete item;
    for (FilePill* pill : _pills) _row->addWidget(pill);
    _row->addStretch(1);
}

// Hidden now, deleted once control is back in the event loop: the clicked pill may still
// be delivering its click. It stays parented until then, so it is never left without an
// owner.
void FileBar::retire(FilePill* pill) {
    pill->hide();
    pill->deleteLater();
}

FilePill* FileBar::make_pill(const FileBarEntry& entry, bool current) {
    auto* pill = new FilePill(entry, current, _row->parentWidget());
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
