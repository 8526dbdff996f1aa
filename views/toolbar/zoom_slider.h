#pragma once
// The toolbar's canvas zoom slider: a left double-click returns it to level 0, the
// canvas's unscaled level, as any other value change would. GUI thread only.

#include <QSlider>

namespace pellisar {

class ZoomSlider : public QSlider {
    Q_OBJECT

public:
    explicit ZoomSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace pellisar
