/*
 * Builds the footer's readout from a document's cursor and selection, then chooses how much of it
 * to show beside the scroll bar. The node window keeps the string from readout_text and passes it
 * to fit_readout at each footer layout. fit_readout splits it at the separator readout_text put
 * in, so both must use the same one. The functions keep no state.
 */
#include "nodes_ui/node_readout.h"

#include <QStringList>

#include <algorithm>
#include <utility>

#include "helpers_app/duration_text.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_constants.h"

namespace pellisar {

namespace {

// Indices are zero-based. Other channel counts, and an index out of range, fall through to the
// numbered name: channel 2 of 6 gives "Ch3".
QString channel_name(int channel, int channel_count) {
    if (channel_count == 2 && channel >= 0 && channel < 2) return QString::fromLatin1(CHANNEL_LABELS_STEREO[size_t(channel)]);
    if (channel_count == 4 && channel >= 0 && channel < 4) return QString::fromLatin1(CHANNEL_LABELS_QUAD[size_t(channel)]);
    return QStringLiteral("Ch%1").arg(channel + 1);
}

QString duration(int64_t frames, int64_t rate, const QString& mode) {
    return QString::fromStdString(fmt_duration(frames, rate, mode.toStdString()));
}

}  // namespace

QString readout_scope(const std::vector<int>& selected, int channel_count) {
    // Compares the number of entries only, so the list is expected to hold no duplicates.
    if (int(selected.size()) >= channel_count) return {};
    QStringList names;
    for (int c : selected) names << channel_name(c, channel_count);
    return QLatin1Char(' ') + names.join(QLatin1Char('+'));
}

QString readout_text(const WaveDocument* doc, const QString& mode) {
    if (!doc) return {};
    const int64_t rate = doc->sample_rate();
    const QString cur = QStringLiteral("Cur ") + duration(doc->cursor(), rate, mode);
    if (!doc->has_selection()) return cur;
    const FrameRange sel = doc->selection();
    const QString scope = doc->all_channels_selected() ? QString() : readout_scope(doc->selected_channels(), doc->channels());
    return QStringLiteral("Sel") + scope + QLatin1Char(' ') + duration(sel.end - sel.start, rate, mode) +
           QString::fromUtf8(NODE_READOUT_SEPARATOR) + cur;
}

ReadoutFit fit_readout(const QString& text, const QString& widest, double available, double scale,
                       const QFontMetricsF& metrics) {
    if (text.isEmpty()) return {};
    const QString sep = QString::fromUtf8(NODE_READOUT_SEPARATOR);
    std::vector<std::pair<QString, QString>> forms;  // (reserve, shown), widest first
    const qsizetype cut = text.indexOf(sep);
    if (cut >= 0) {
        forms.emplace_back(QStringLiteral("Sel ") + widest + sep + QStringLiteral("Cur ") + widest, text);
        forms.emplace_back(QStringLiteral("Sel ") + widest, text.left(cut));
    } else {
        forms.emplace_back(QStringLiteral("Cur ") + widest, text);
    }
    // What remains once the scroll bar has its comfortable minimum and the gap: 400 available at
    // scale 1 leaves 400 - 44 - 12 = 344.
    const double budget = available - NODE_SCROLL_MIN_W * scale - NODE_READOUT_GAP;
    for (const auto& [reserve, shown] : forms) {
        const double width = metrics.horizontalAdvance(reserve) + NODE_READOUT_PAD * scale;
        if (width <= budget) return {width, shown};
    }
    const double hard = available - NODE_SCROLL_HARD_MIN_W * scale - NODE_READOUT_GAP;
    // No form fits, so the scroll bar shrinks to its hard minimum. At scale 1, 200 available gives
    // 164; 80 would give 44, below the readout's minimum, so 56 is used; 60 leaves only 48 after
    // the gap.
    const double width = hard >= NODE_READOUT_MIN_W ? hard : std::max(0.0, std::min(NODE_READOUT_MIN_W, available - NODE_READOUT_GAP));
    if (width <= 0) return {};
    // The last form is the selection part when there is one, otherwise the cursor, so the cursor
    // is given up first.
    return {width, metrics.elidedText(forms.back().second, Qt::ElideRight, width)};
}

// Expects a positive value: 4 frames per pixel gives "1:4", 0.125 gives "8:1".
QString zoom_ratio_text(double frames_per_px) {
    if (frames_per_px >= 1.0) return QStringLiteral("1:") + QString::asprintf("%.3g", frames_per_px);
    return QString::asprintf("%.3g", 1.0 / frames_per_px) + QStringLiteral(":1");
}

}  // namespace pellisar
