#pragma once
// The editor's end-to-end fixture: a window of the application with the editor in its
// tool area, HOME in a temporary folder, SDL's disk audio driver writing what plays to a
// file, two mono 16-bit fixtures (kick.wav, 48,000 frames; snare.wav, 24,000), and the
// helpers a flow needs (waiting, accepting the Open dialog, reading the log, a click on a
// waveform, steps over gigabytes of scratch that are never written).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "computed_store.h"
#include "main/node_registry.h"
#include "main/pellisar_tool_probe.h"
#include "nodes/edit_commands.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/process_form.h"
#include "process_ui/process_panel.h"
#include "temp_dir.h"
#include "test_window_support.h"
#include "toolbar/main_toolbar.h"
#include "waveform/waveform_item.h"

using namespace window_test;

namespace editor_e2e {

// A 16-bit PCM file of `frames` frames whose frame i, channel c holds sample(i, c).
inline void write_pcm16_file(const fs::path& path, int64_t frames, int channels, int rate,
                             const std::function<int16_t(int64_t, int)>& sample) {
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t block = static_cast<uint32_t>(2 * channels);
    const uint32_t data_bytes = static_cast<uint32_t>(frames * block);
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * block);
    u16(static_cast<uint16_t>(block));
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) u16(static_cast<uint16_t>(sample(i, c)));
}

// A mono 16-bit file at 48 kHz whose frame i holds sample(i).
inline void write_pcm16_mono(const fs::path& path, int64_t frames, const std::function<int16_t(int64_t)>& sample) {
    write_pcm16_file(path, frames, 1, 48000, [&sample](int64_t i, int) { return sample(i); });
}

// A 16-bit PCM file of `frames` frames of a slow ramp: mono, or stereo with the right
// channel the left's negation.
inline void write_pcm16_ramp(const fs::path& path, int64_t frames, int channels, int rate) {
    write_pcm16_file(path, frames, channels, rate, [](int64_t i, int c) {
        const auto left = static_cast<int16_t>((i % 2000) * 16 - 16000);
        return c == 0 ? left : static_cast<int16_t>(-left);
    });
}

inline void write_wav(const fs::path& path, int64_t frames, int rate = 48000) {
    write_pcm16_ramp(path, frames, 1, rate);
}

inline void write_stereo_wav(const fs::path& path, int64_t frames, int rate = 48000) {
    write_pcm16_ramp(path, frames, 2, rate);
}

inline constexpr int64_t GIB = 1024LL * 1024 * 1024;

// A mono list over a computed "scratch" store of `bytes`: scratch that only the undo
// history's accounting sees, its frames computed, never written.
inline pellisar::SegmentListPtr computed_scratch(int64_t bytes) {
    return pellisar::segment_list_from_store(std::make_shared<store_test::ComputedStore>("scratch", 1, bytes / 4));
}

// A step to `after` on `doc`, pushed and then capped through the editor's host as a
// materialising process does.
inline void apply_as_process(pellisar::PellisarTool& tool, pellisar::WaveDocument& doc,
                             pellisar::SegmentListPtr after, const std::string& label) {
    pellisar::CommandHost& host = probe(tool).command_host();
    host._push_edit(doc, pellisar::_edit(doc, std::move(after), label));
    host._enforce_scratch_cap(doc);
}

inline bool wait_until(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        deliver();
    }
    return true;
}

// The prompt or card shown over `window` now, or null.
inline pellisar::OverlayPrompt* shown_prompt(QWidget* window) {
    for (auto* prompt : window->findChildren<pellisar::OverlayPrompt*>())
        if (prompt->is_shown()) return prompt;
    return nullptr;
}

// The form of the process card shown over `window` now, or null.
inline pellisar::ProcessForm* shown_card_form(QWidget* window) {
    pellisar::OverlayPrompt* prompt = shown_prompt(window);
    auto* panel = prompt ? prompt->card()->findChild<pellisar::ProcessPanel*>() : nullptr;
    return panel ? panel->form() : nullptr;
}

// Clicks the button of the shown prompt whose (upper-case) text is `text`; false when no
// prompt or no such button is shown.
inline bool press_prompt_button(QWidget* window, const QString& text) {
    pellisar::OverlayPrompt* prompt = shown_prompt(window);
    if (!prompt) return false;
    for (auto* button : prompt->card()->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

// One left-button mouse event at item point `pos` of the waveform, from the screen point
// `screen`.
inline void send_waveform_mouse(pellisar::WaveformItem* waveform, QEvent::Type type, QPointF pos, QPoint screen = {}) {
    QGraphicsSceneMouseEvent event(type);
    event.setPos(pos);
    event.setScenePos(waveform->mapToScene(pos));
    event.setScreenPos(screen);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton));
    waveform->scene()->sendEvent(waveform, &event);
}

// Whether `dialog` is Qt's own, as every file dialog of the editor must be: a platform
// dialog runs a loop in which the editor's event loop does not turn.
inline bool is_qt_file_dialog(const QFileDialog& dialog) {
    return dialog.testOption(QFileDialog::DontUseNativeDialog);
}

// Polls for the next modal dialog of type T and hands it to `act` once. A file dialog
// that is not Qt's own fails the test, whatever the flow wanted of it.
template <typename T>
void when_modal(std::function<void(T*)> act) {
    auto* poll = new QTimer();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        if (auto* file_dialog = qobject_cast<QFileDialog*>(dialog)) {
            EXPECT_TRUE(is_qt_file_dialog(*file_dialog))
                << "\"" << file_dialog->windowTitle().toStdString() << "\" is the platform's dialog";
        }
        act(dialog);
    });
    poll->start();
}

// Types `text` into the file dialog's name field in `folder`, as a user would, and
// accepts it.
inline void type_into_file_dialog(QFileDialog* dialog, const fs::path& folder, const QString& text) {
    dialog->setDirectory(QString::fromStdString(folder.string()));
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(text);
    static_cast<QDialog*>(dialog)->accept();
}

// Accepts the next Open dialog with the files `names` of `folder` chosen.
inline void accept_open_dialog_with(const fs::path& folder, const QStringList& names) {
    when_modal<QFileDialog>([folder, names](QFileDialog* dialog) {
        QStringList quoted;
        for (const QString& name : names) quoted << QLatin1Char('"') + name + QLatin1Char('"');
        type_into_file_dialog(dialog, folder, quoted.join(QLatin1Char(' ')));
    });
}

// Accepts the next Save dialog with `name` typed into its folder `folder`.
inline void accept_save_dialog_with(const fs::path& folder, const QString& name) {
    when_modal<QFileDialog>([folder, name](QFileDialog* dialog) { type_into_file_dialog(dialog, folder, name); });
}

class EditorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", (harness.dir.path() / "home").c_str(), 1);
        fs::create_directories(harness.dir.path() / "home");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (harness.dir.path() / "played.raw").c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        files = harness.dir.path() / "fixtures";
        fs::create_directories(files);
        write_wav(files / "kick.wav", 48000);
        write_wav(files / "snare.wav", 24000);
        MainAppWindow& window = harness.open_with(pellisar::make_pellisar_tool);
        tool = qobject_cast<pellisar::PellisarTool*>(window.tool());
        ASSERT_NE(tool, nullptr);
    }

    bool logged(const std::string& line) const {
        const std::vector<std::string> all = harness.lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    int node_labelled(const QString& label) const {
        for (const auto& [id, record] : probe(tool).registry().nodes()) {
            if (record.label == label) return id;
        }
        return 0;
    }
    // Opens `name` of `folder` through the Open dialog and waits up to `ms` for its
    // overview; returns the node's id, 0 when no node holds it.
    int open_through_dialog(const fs::path& folder, const QString& name, int ms = 60000) {
        accept_open_dialog_with(folder, {name});
        emit probe(tool).toolbar()->audio_open_requested();
        const std::string ready = "INFO " + name.toStdString() + ": overview ready.";
        EXPECT_TRUE(wait_until([&] { return logged(ready); }, ms)) << ready;
        return node_labelled(name);
    }
    void open_both() {
        accept_open_dialog_with(files, {"kick.wav", "snare.wav"});
        emit probe(tool).toolbar()->audio_open_requested();
        ASSERT_TRUE(wait_until([&] {
            return logged("INFO kick.wav: overview ready.") && logged("INFO snare.wav: overview ready.");
        }));
    }

    WindowHarness harness;
    fs::path files;
    pellisar::PellisarTool* tool = nullptr;
};

}  // namespace editor_e2e
