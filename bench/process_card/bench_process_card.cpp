// How long a process card takes to open and its response plot to redraw, in-process with
// the window offscreen. Prints one JSON line per case.
//
//   open        show_process_dialog for each catalogue card (and the EQ card, with its
//               plot) until the card has been painted, the card taken down between runs
//   set_values  EqCurve::set_values with new band gains and a synchronous repaint
//   type_change the EQ card's type choice changed through the form: the rows re-tuned,
//               the plot recomputed and everything painted
//
// Usage: QT_QPA_PLATFORM=offscreen bench_process_card [runs]   (default 50 runs a case)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "nodes/plans/plan_eq.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/eq_curve.h"
#include "process_ui/process_card_constants.h"
#include "process_ui/process_dialog.h"
#include "process_ui/process_form.h"
#include "process_ui/process_panel.h"
#include "operations/catalogue.h"

namespace {

using namespace pellisar;

// Notes that a watched widget received a paint event.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

ParamSpec eq_knob(std::string key, std::string label) {
    ParamSpec p;
    p.key = std::move(key);
    p.label = std::move(label);
    p.kind = std::string(KIND_FLOAT);
    p.default_value = 0.0;
    p.minimum = -24.0;
    p.maximum = 24.0;
    p.step = 0.1;
    p.suffix = " dB";
    p.as_knob = true;
    return p;
}

ParamSpec eq_choice(std::string key, std::string label, std::vector<std::string> choices) {
    ParamSpec p;
    p.key = std::move(key);
    p.label = std::move(label);
    p.kind = std::string(KIND_CHOICE);
    p.default_value = choices.front();
    p.choices = std::move(choices);
    return p;
}

// The equalizer card's shape when the catalogue has no "eq" yet: the type choice, eight
// gain knobs shown per type, the Bracket's two frequency knobs and two pole choices, and
// the response plot.
ProcessSpec eq_shaped_spec() {
    ProcessSpec spec;
    spec.key = "eq";
    spec.title = "EQ";
    spec.description = "Boosts or cuts bands of the range.";
    spec.visual = VISUAL_EQ_CURVE;
    spec.visual_height = EQ_CURVE_H;
    std::vector<std::string> types(EQ_TYPE_LABELS.begin(), EQ_TYPE_LABELS.end());
    spec.params.push_back(eq_choice(EQ_KEY_TYPE, "Type", types));
    const std::vector<std::vector<std::string>> shown = {
        {"3-Band", "5-Band", "8-Band"}, {"3-Band", "5-Band", "8-Band"}, {"3-Band", "5-Band", "8-Band"},
        {"5-Band", "8-Band"},           {"5-Band", "8-Band"},           {"8-Band"},
        {"8-Band"},                     {"8-Band"}};
    for (int slot = 0; slot < EQ_GAIN_SLOTS; ++slot) {
        ParamSpec gain = eq_knob(eq_gain_key(slot), "Band " + std::to_string(slot + 1));
        gain.depends_on = EQ_KEY_TYPE;
        gain.show_for = shown[static_cast<size_t>(slot)];
        spec.params.push_back(gain);
    }
    for (const char* side : {EQ_KEY_HP_FREQ, EQ_KEY_LP_FREQ}) {
        ParamSpec freq = eq_knob(side, side);
        freq.minimum = 20.0;
        freq.maximum = 20000.0;
        freq.default_value = std::string(side) == EQ_KEY_HP_FREQ ? 20.0 : 20000.0;
        freq.is_log = true;
        freq.visible_on = EQ_KEY_TYPE;
        freq.show_for = {"Bracket"};
        spec.params.push_back(freq);
    }
    for (const char* side : {EQ_KEY_HP_POLES, EQ_KEY_LP_POLES}) {
        ParamSpec poles = eq_choice(side, side, {"1", "2", "3", "4"});
        poles.visible_on = EQ_KEY_TYPE;
        poles.show_for = {"Bracket"};
        spec.params.push_back(poles);
    }
    return spec;
}

struct Stats {
    double median_ms = 0.0;
    double p90_ms = 0.0;
    double max_ms = 0.0;
};

Stats stats_of(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)], ms.back()};
}

void print(const std::string& bench, const std::string& card, const Stats& s, size_t runs) {
    std::printf("{\"bench\": \"%s\", \"card\": \"%s\", \"runs\": %zu, \"median_ms\": %.3f, \"p90_ms\": %.3f, "
                "\"max_ms\": %.3f}\n",
                bench.c_str(), card.c_str(), runs, s.median_ms, s.p90_ms, s.max_ms);
}

// Events until `done` or 2 s; the time of the processEvents call that made it true is
// included, so a paint counts once it has finished.
template <class Done>
void process_until(Done done) {
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents);
}

bool exposed(QWidget& widget) { return widget.windowHandle() && widget.windowHandle()->isExposed(); }

// Milliseconds from show_process_dialog until the card has been painted.
double time_open(QWidget& window, const ProcessSpec& spec, const std::filesystem::path& presets) {
    QElapsedTimer clock;
    clock.start();
    QPointer<OverlayPrompt> prompt =
        show_process_dialog(&window, spec, ProcessValues::object(), [](const ProcessValues&) {},
                            QStringLiteral("Scope"), nullptr, presets);
    // The card, and its response plot when it has one.
    PaintWatch card_watch;
    PaintWatch plot_watch;
    prompt->card()->installEventFilter(&card_watch);
    EqCurve* plot = prompt->card()->findChild<EqCurve*>();
    if (plot) plot->installEventFilter(&plot_watch);
    process_until([&] { return card_watch.painted && (!plot || plot_watch.painted); });
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (plot) plot->removeEventFilter(&plot_watch);
    prompt->card()->removeEventFilter(&card_watch);
    prompt->dismiss();
    process_until([&] { return prompt.isNull() || !prompt->isVisible(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

std::vector<double> repeat(size_t runs, const std::function<double()>& once) {
    std::vector<double> ms;
    for (size_t i = 0; i < runs; ++i) ms.push_back(once());
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const size_t runs = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 50;
    const std::filesystem::path presets = std::filesystem::temp_directory_path() / "pellisar_bench_card_presets";
    std::filesystem::create_directories(presets);

    QWidget window;
    window.resize(1280, 800);
    window.show();
    process_until([&] { return exposed(window); });

    const ProcessSpec* catalogue_eq = find_process_spec("eq");
    const ProcessSpec eq = catalogue_eq ? *catalogue_eq : eq_shaped_spec();
    std::vector<const ProcessSpec*> cards = {&eq};
    for (const char* key : {"gain", "normalize", "fade_in", "fade_out", "trim_silence", "convert", "new_audio"})
        if (const ProcessSpec* spec = find_process_spec(key)) cards.push_back(spec);

    // The first card of the process loads fonts and styles: timed on its own.
    print("open_first", eq.key, stats_of({time_open(window, eq, presets)}), 1);
    for (const ProcessSpec* spec : cards)
        print("open", spec->key + (spec == &eq && !catalogue_eq ? " (shaped)" : ""),
              stats_of(repeat(runs, [&] { return time_open(window, *spec, presets); })), runs);

    // The plot alone, on the card's own widget: new gains, recomputed and repainted.
    ProcessPanel panel(eq, ProcessValues::object());
    panel.resize(470, 592);
    panel.show();
    process_until([&] { return exposed(panel); });
    QApplication::processEvents();
    EqCurve* plot = panel.visual();
    int turn = 0;
    int unpainted = 0;
    print("set_values", "eq_curve", stats_of(repeat(runs, [&] {
              ProcessValues values = eq.defaults();
              values[EQ_KEY_TYPE] = "8-Band";
              for (int slot = 0; slot < EQ_GAIN_SLOTS; ++slot)
                  values[eq_gain_key(slot)] = ((turn + slot) % 9 - 4) * 3.0;
              ++turn;
              PaintWatch watch;
              plot->installEventFilter(&watch);
              QElapsedTimer clock;
              clock.start();
              plot->set_values(values);
              plot->repaint();
              const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
              plot->removeEventFilter(&watch);
              unpainted += watch.painted ? 0 : 1;
              return ms;
          })),
          runs);

    if (unpainted) std::fprintf(stderr, "set_values: %d runs did not paint the plot\n", unpainted);

    // Through the form: the type choice changes, the panel refreshes the plot, all painted.
    auto* type = qobject_cast<QComboBox*>(panel.form()->widget_for(EQ_KEY_TYPE));
    if (type) {
        print("type_change", "eq", stats_of(repeat(runs, [&] {
                  PaintWatch watch;
                  plot->installEventFilter(&watch);
                  QElapsedTimer clock;
                  clock.start();
                  type->setCurrentIndex((type->currentIndex() + 1) % type->count());
                  process_until([&] { return watch.painted; });
                  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                  plot->removeEventFilter(&watch);
                  return ms;
              })),
              runs);
    }
    std::filesystem::remove_all(presets);
    return 0;
}
