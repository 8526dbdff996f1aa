#pragma once
// The response plots of the EQ and filter cards: the equalizer chain's magnitude in dB
// over 20 Hz to 20 kHz on a log axis, for the card's current values. The cards always
// plot at 48 kHz, whatever the document's rate. GUI thread only.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

inline constexpr double EQ_CURVE_RATE_DEFAULT = 48000.0;

class EqCurve : public QWidget {
    Q_OBJECT

public:
    explicit EqCurve(double sample_rate = EQ_CURVE_RATE_DEFAULT, QWidget* parent = nullptr);

    // Keeps a copy of the values and recomputes the response; a failed computation shows
    // no curve.
    virtual void set_values(const ProcessValues& values);

    const std::vector<double>& frequencies() const { return _freqs; }
    // The response in dB at each frequency, or nothing.
    const std::optional<std::vector<double>>& response() const { return _response; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The response of the Bracket chain alone, or of the band type the values name.
    void _compute(int type_code, const std::vector<double>& gains, double hp_hz, int hp_poles, double lp_hz,
                  int lp_poles);

private:
    double _x_of(double freq, double left, double width) const;

    double _rate;
    ProcessValues _values = ProcessValues::object();
    std::vector<double> _freqs;
    std::optional<std::vector<double>> _response;
};

// A high-pass or low-pass alone: the Bracket chain with the other side switched off.
class FilterCurve : public EqCurve {
    Q_OBJECT

public:
    explicit FilterCurve(std::string kind, double sample_rate = EQ_CURVE_RATE_DEFAULT, QWidget* parent = nullptr);

    void set_values(const ProcessValues& values) override;
    const std::string& kind() const { return _kind; }

private:
    std::string _kind;
};

EqCurve* make_eq_curve();
FilterCurve* make_highpass_curve();
FilterCurve* make_lowpass_curve();

// The plot a process's `visual` names, or null for a name no plot has.
EqCurve* make_process_visual(const std::string& name);

}  // namespace pellisar
