#pragma once
// The curve a process card draws under its form (a fade's shape): a framed box with a
// dashed cross through its centre and the curve's values, 0 at the bottom and 1 at the
// top, spread over its width. GUI thread only.

#include <QWidget>

#include <optional>
#include <vector>

namespace pellisar {

class CurvePreview : public QWidget {
    Q_OBJECT

public:
    explicit CurvePreview(QWidget* parent = nullptr);

    // Values meant to lie in 0..1 (drawn clamped); fewer than two, or none, leave only
    // the frame and the guides.
    void set_curve(std::optional<std::vector<float>> curve);
    const std::optional<std::vector<float>>& curve() const { return _curve; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::vector<float>> _curve;
};

}  // namespace pellisar
