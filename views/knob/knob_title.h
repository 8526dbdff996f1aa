#pragma once
// The title line of a knob field: a label as wide as the field that draws its text in
// the label's own font or, for a text too long for that width ("Start threshold",
// "Minimum loop"), in the largest smaller size that fits, down to KNOB_TITLE_MIN_PX and
// elided there; a fixed-width field would otherwise cut the text at both ends.

#include <QFont>
#include <QLabel>

namespace pellisar {

class KnobTitle : public QLabel {
    Q_OBJECT

public:
    static constexpr int KNOB_TITLE_MIN_PX = 7;
    static constexpr int KNOB_TITLE_SIDE_PX = 1;  // kept clear at each end

    explicit KnobTitle(const QString& text, QWidget* parent = nullptr);

    // The font the text is drawn in at the label's current width.
    QFont fitted_font() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int room() const;
};

}  // namespace pellisar
