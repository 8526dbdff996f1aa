#pragma once
// One pill of the file bar: the container that carries the fill ("CurrentFile" for the
// active document, "FileTab" for the others), a name button ("FileName") and a close
// button ("FileClose"). The bar's sheet styles it; a "FileTab" marks itself hovered
// (the dynamic property `hovered`) while the pointer is over it.

#include <QWidget>

#include "file_bar/file_bar_entry.h"

class QPushButton;
class QToolButton;

namespace pellisar {

class FilePill : public QWidget {
    Q_OBJECT

public:
    FilePill(const FileBarEntry& entry, bool current, QWidget* parent);

    int node_id() const { return _node_id; }
    bool is_current() const { return _current; }
    QPushButton* name_button() const { return _name; }
    QToolButton* close_button() const { return _close; }

    // Issues the close glyph again from the live palette (the re-theme path).
    void reissue_icons();

signals:
    void name_clicked(int node_id);
    void close_clicked(int node_id);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void set_hovered(bool hovered);

    int _node_id;
    bool _current;
    QPushButton* _name;
    QToolButton* _close;
};

}  // namespace pellisar
