// The file bar at the size of a sample library, offscreen: a strip of N pills (1,000 by
// default, fully built and laid out) shown in a 1600-pixel window, then timed for the
// changes the editor hands it one at a time, each up to the end of the event-loop turn
// that lays the row out again and paints the strip:
//   mark dirty     one file gains unsaved changes (its pill's name gains the mark);
//   activate       the current file moves to another pill;
//   open one more  a pill is added at the end;
//   close one      a pill in the middle goes;
// and prints the median of each at 10 pills beside N, which stay the same when a change
// costs the pills it concerns and not the whole row.
//
// Usage: bench_file_bar [pills] [runs]

#include <QApplication>
#include <QScrollArea>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/pellisar_application.h"
#include "file_bar/file_bar.h"
#include "file_bar/file_pill.h"

using namespace pellisar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int SMALL = 10;

std::vector<FileBarEntry> library(int pills) {
    std::vector<FileBarEntry> entries;
    for (int i = 0; i < pills; ++i)
        entries.push_back(FileBarEntry{i + 1, QStringLiteral("sample_%1.wav").arg(i + 1, 4, 10, QLatin1Char('0')), false});
    return entries;
}

// Everything the bar still has to do: pills built over turns, layout, paint.
void settle(const FileBar& bar, size_t pills) {
    do {
        QApplication::processEvents();
    } while (bar.pills().size() != pills);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double dirty = 0.0, activate = 0.0, open = 0.0, close = 0.0;
};

double timed(const std::function<void()>& change) {
    const Clock::time_point start = Clock::now();
    change();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Figures measure(int pills, int runs) {
    FileBar bar;
    bar.resize(1600, bar.height());
    bar.show();
    std::vector<FileBarEntry> entries = library(pills);
    bar.set_files(entries, 1);
    settle(bar, entries.size());
    std::vector<double> dirty, activate, open, close;
    int next_id = pills + 1;
    for (int run = 0; run < runs; ++run) {
        const size_t middle = entries.size() / 2;
        dirty.push_back(timed([&] {
            entries[middle].dirty = !entries[middle].dirty;
            bar.set_files(entries, 1);
            settle(bar, entries.size());
        }));
        activate.push_back(timed([&] {
            bar.set_files(entries, entries[middle].node_id);
            settle(bar, entries.size());
        }));
        open.push_back(timed([&] {
            entries.push_back(FileBarEntry{next_id, QStringLiteral("new_%1.wav").arg(next_id), false});
            ++next_id;
            bar.set_files(entries, entries.back().node_id);
            settle(bar, entries.size());
        }));
        close.push_back(timed([&] {
            entries.erase(entries.begin() + std::ptrdiff_t(middle));
            bar.set_files(entries, 1);
            settle(bar, entries.size());
        }));
    }
    return Figures{median(dirty), median(activate), median(open), median(close)};
}

}  // namespace

int main(int argc, char** argv) {
    const int pills = argc > 1 ? std::max(SMALL, std::atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    PellisarApplication app(argc, argv);
    const Figures small = measure(SMALL, runs);
    const Figures large = measure(pills, runs);
    std::printf("file bar, strip 1600 px wide, median of %d changes each, up to the end of the turn\n\n", runs);
    std::printf("%-16s %12d pills %12d pills\n", "change", SMALL, pills);
    std::printf("%-16s %15.3f ms %15.3f ms\n", "mark dirty", small.dirty, large.dirty);
    std::printf("%-16s %15.3f ms %15.3f ms\n", "activate", small.activate, large.activate);
    std::printf("%-16s %15.3f ms %15.3f ms\n", "open one more", small.open, large.open);
    std::printf("%-16s %15.3f ms %15.3f ms\n", "close one", small.close, large.close);
    return 0;
}
