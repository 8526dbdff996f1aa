/*
 * Stacks a status line over the editor's content area, with set_status deciding whether the upper
 * part takes any room.
 */
#include "app/tool_host_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app_constants/window_constants.h"

namespace pellisar {

ToolHostView::ToolHostView(QWidget* parent) : QWidget(parent) {
    _status_label = new QLabel(this);
    _status_label->setObjectName(QStringLiteral("statusLabel"));
    _status_label->setWordWrap(true);
    _status_label->hide();

    _tool_content = new QWidget(this);
    _tool_content->setObjectName(QStringLiteral("toolContent"));
    auto* content_layout = new QVBoxLayout(_tool_content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(TOOL_HOST_SPACING);
    layout->addWidget(_status_label);
    // Stretch 1 against the label's 0 gives the content the spare height; a hidden label takes up
    // neither height nor spacing.
    layout->addWidget(_tool_content, 1);
}

void ToolHostView::set_status(const QString& text) {
    // Text of nothing but whitespace becomes empty here and so hides the line.
    const QString trimmed = text.trimmed();
    _status_label->setText(trimmed);
    _status_label->setVisible(!trimmed.isEmpty());
}

QString ToolHostView::status() const { return _status_label->text(); }

}  // namespace pellisar
