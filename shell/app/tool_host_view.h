#pragma once
// The main window's tool area: a status line (hidden while empty) above the content
// widget that holds the hosted editor and takes all spare height. GUI thread only.

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace pellisar {

class ToolHostView : public QWidget {
    Q_OBJECT

public:
    explicit ToolHostView(QWidget* parent = nullptr);

    // Shows the trimmed text; the status line is visible only while it is not empty.
    void set_status(const QString& text);
    QString status() const;

    QLabel* status_label() const { return _status_label; }
    // The editor's parent ("toolContent"), with a vertical layout without margins and
    // spacing.
    QWidget* tool_content() const { return _tool_content; }

private:
    QLabel* _status_label = nullptr;
    QWidget* _tool_content = nullptr;
};

}  // namespace pellisar
