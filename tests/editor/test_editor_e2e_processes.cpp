// The level, fade, trim and format processes end to end: a fixture opened through the
// dialog, the process given from the edit row or a node menu key, its card answered as
// a user would, and the samples, the log line and the single undo step checked; a preset
// saved from a card, listed and loaded back into the next card.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "canvas/node_menus.h"
#include "canvas/wave_canvas.h"
#include "commands/command_host.h"
#include "editor_e2e_support.h"
#include "helpers_dsp/decibels.h"
#include "knob/knob_field.h"
#include "main/edit_front_doors.h"
#include "main/modal_job_runner.h"
#include "main/node_flows.h"
#include "main/transport.h"
#include "nodes/plans/plan_structural.h"
#include "nodes_ui/wave_node_item.h"
#include "operations/operation_table.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/preset_bar.h"
#include "process_ui/process_form.h"
#include "process_ui/process_panel.h"
#include "toolbar/main_toolbar.h"
#include "toolbar/toolbar_constants.h"
#include "waveform/waveform_item.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

// Reads the whole document once and copies one channel out of the block into a vector of its own.
// A row taken before an edit therefore stays as it was and can be compared with a row taken after
// the edit or after its undo.
std::vector<float> processes_row_of(const pellisar::WaveDocument& doc, int channel) {
    const pellisar::Block block = doc.read(0, doc.frames());
    return std::vector<float>(block.row(channel), block.row(channel) + block.frames());
}

class ProcessesEndToEnd : public EditorEndToEnd {
protected:
    // Leaves the new node's id in `node`, which `give` relies on, so a test calls this before
    // giving a process. The reference is to the document held by the registry's record and must
    // not be used once that node has been removed. If no node was opened, `at` throws and the test
    // ends there.
    pellisar::WaveDocument& open(const QString& name) {
        node = open_through_dialog(files, name);
        return *probe(tool).registry().nodes().at(node).doc;
    }
    // Looks up the shown card again at each call, because every process given opens a new card. A
    // form pointer kept from an earlier card would not be the one on screen.
    pellisar::ProcessForm* card_form() const { return shown_card_form(tool->window()); }
    // Sets the card's knob or spin box `key` as a user typing a value would leave it.
    void set_number(const std::string& key, double value) {
        // The caller need not know which kind of widget the row uses: the casts are tried in turn.
        // A key without a widget gives null, fails all three casts and lands in the failure
        // branch.
        QWidget* widget = card_form()->widget_for(key);
        if (auto* knob = qobject_cast<pellisar::KnobField*>(widget)) {
            knob->setValue(value);
        } else if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
            box->setValue(value);
        } else if (auto* box = qobject_cast<QSpinBox*>(widget)) {
            // A whole-number box drops the fraction, so 10.9 would arrive as 10.
            box->setValue(static_cast<int>(value));
        } else {
            // This records the failure but does not stop the test; the steps after it still run on
            // the unchanged card.
            ADD_FAILURE() << "no number row " << key;
        }
    }
    // Selects by the visible text. On a combo box that is not editable, Qt leaves the selection
    // alone when no entry has this text, so the spelling has to match the card exactly.
    void set_choice(const std::string& key, const QString& text) {
        auto* combo = qobject_cast<QComboBox*>(card_form()->widget_for(key));
        ASSERT_NE(combo, nullptr) << key;
        combo->setCurrentText(text);
    }
    void set_flag(const std::string& key, bool on) {
        auto* check = qobject_cast<QCheckBox*>(card_form()->widget_for(key));
        ASSERT_NE(check, nullptr) << key;
        check->setChecked(on);
    }
    // Presses the card's button and waits for the line the process logs.
    void apply(const QString& button, const std::string& line) {
        // A failed ASSERT in a helper returns from the helper alone; the test body carries on with
        // its next statement.
        ASSERT_TRUE(press_prompt_button(tool->window(), button)) << button.toStdString();
        // The process may finish as a job after the button's click has returned, so the log line
        // is waited for. If it does not come, the last line logged shows what happened instead.
        EXPECT_TRUE(wait_until([&] { return logged(line); })) << line << "\nlast: " << harness.lines().back();
    }
    // Goes straight to the edit entry point with the node's id and the process key, without
    // passing through the toolbar or a menu.
    void give(const char* key) { probe(tool).edits()._apply_edit(node, QString::fromLatin1(key)); }
    int node = 0;
    int steps(const pellisar::WaveDocument& doc) const { return static_cast<int>(doc.edits().commands().size()); }
};

// The rows of one level of a menu, separators as "-".
QStringList rows_of(const QMenu& menu) {
    // In a Qt menu a single ampersand marks the shortcut letter and a doubled one prints one
    // ampersand. Folding "&&" to "&" gives the text as the user sees it, which is also how the
    // menu table spells its labels: "A && B" becomes "A & B".
    QStringList rows;
    for (const QAction* action : menu.actions())
        rows << (action->isSeparator() ? QStringLiteral("-") : QString(action->text()).replace("&&", "&"));
    return rows;
}

QStringList labels_of(pellisar::NodeMenu menu) {
    // Builds the expected rows in the same form as `rows_of`, with an entry that has no key
    // standing for a separator. The two lists can then be compared directly.
    QStringList labels;
    for (const pellisar::MenuEntry& entry : pellisar::node_menu_entries(menu))
        labels << (entry.key.empty() ? QStringLiteral("-") : QString::fromStdString(entry.label));
    return labels;
}

TEST_F(ProcessesEndToEnd, TheNodeMenuOffersTheTableRowsAndItsProcessRowsOpenTheirCards) {
    write_wav(files / "ramp.wav", 4800);
    open("ramp.wav");
    pellisar::WaveNodeItem* item = probe(tool).registry().nodes().at(node).item;
    // The menu is built for a point at the window's centre, but it is not shown. The test owns it,
    // so it goes when the test returns.
    const std::unique_ptr<QMenu> menu =
        pellisar::build_node_menu(*probe(tool).canvas(), *item, item->mapToScene(item->boundingRect().center()));
    QMenu* process = nullptr;
    QMenu* effects = nullptr;
    for (QAction* action : menu->actions()) {
        // The two submenus are recognised by their titles; a renamed title would leave the pointer
        // null and stop at the assertions below.
        if (action->text() == QStringLiteral("Process")) process = action->menu();
        if (action->text() == QStringLiteral("Effects")) effects = action->menu();
    }
    ASSERT_NE(process, nullptr);
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(rows_of(*process), labels_of(pellisar::NodeMenu::Process));
    EXPECT_EQ(rows_of(*effects), labels_of(pellisar::NodeMenu::Effects));
    // The Edit rows stand at the top level of the node menu rather than in a submenu. Only as many
    // leading rows as the table lists are compared; what follows them is left to the checks above.
    EXPECT_EQ(rows_of(*menu).mid(0, static_cast<int>(labels_of(pellisar::NodeMenu::Edit).size())),
              labels_of(pellisar::NodeMenu::Edit));
    for (QAction* action : process->actions()) {
        if (action->text() != QString::fromUtf8("Fade In\u2026")) continue;
        // Triggering the action runs the row's command just as a click on it would, without a
        // popup on the screen.
        action->trigger();
        ASSERT_NE(card_form(), nullptr);
        EXPECT_EQ(card_form()->values().count("length"), 1u);
        ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CANCEL")));
        // The test ends with the first matching row. Leaving the loop any other way means that the
        // row was not found, which the line after the loop reports.
        return;
    }
    ADD_FAILURE() << "no Fade In row";
}

TEST_F(ProcessesEndToEnd, GainFromTheEditRowIsOneExactLazyStep) {
    write_stereo_wav(files / "ramp.wav", 6000);
    pellisar::WaveDocument& doc = open("ramp.wav");
    const std::vector<float> left = processes_row_of(doc, 0);
    // Emits the toolbar's own signal, so the path from the edit row to the card is part of what is
    // tested, unlike `give`, which skips it.
    emit probe(tool).toolbar()->edit_action_requested(QStringLiteral("gain"));
    ASSERT_NE(card_form(), nullptr);
    set_number("gain_db", -6.0);
    apply(QStringLiteral("APPLY"), "INFO Gain -6.0 dB applied.");
    const std::vector<float> after = processes_row_of(doc, 0);
    const float gain = static_cast<float>(pellisar::db_to_lin(-6.0));
    // Checking every 97th of the 6000 samples makes 62 comparisons, the last at frame 5917, which
    // covers the file without a check per sample.
    for (size_t i = 0; i < left.size(); i += 97) EXPECT_FLOAT_EQ(after[i], left[i] * gain) << i;
    EXPECT_EQ(steps(doc), 1);
    EXPECT_TRUE(doc.dirty());
    probe(tool).edits().undo();
    // The comparison is exact. Dividing the gain out again could leave rounding errors, so the
    // undo has to bring back the original samples themselves.
    EXPECT_EQ(processes_row_of(doc, 0), left);
    // The next card opens on the value just applied.
    emit probe(tool).toolbar()->edit_action_requested(QStringLiteral("gain"));
    // The undo took back the samples but not the remembered setting: the card still opens at -6
    // dB.
    EXPECT_DOUBLE_EQ(card_form()->values()["gain_db"].get<double>(), -6.0);
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CANCEL")));
}

TEST_F(ProcessesEndToEnd, NormalizeKillDcAndConvertThroughTheirCardsAndJobs) {
    write_wav(files / "ramp.wav", 8000);
    pellisar::WaveDocument& doc = open("ramp.wav");
    // The card is open while the samples are read below. Nothing has been applied yet, so they are
    // still the original ones.
    give("normalize");
    set_number("target_db", -3.0);
    const std::vector<float> before = processes_row_of(doc, 0);
    float peak = 0.0f;
    for (float v : before) peak = std::max(peak, std::abs(v));
    // Works out the expected gain independently: the target level as a linear factor divided by
    // the loudest absolute sample. The fixture must therefore hold at least one sample that is not
    // zero.
    const double gain = pellisar::db_to_lin(-3.0) / peak;
    apply(QStringLiteral("NORMALIZE"),
          "INFO Normalized to -3.0 dBFS (Set to, linked): " +
              QString::asprintf("%+.2f dB", pellisar::lin_to_db(gain)).toStdString());
    EXPECT_FLOAT_EQ(processes_row_of(doc, 0)[10], static_cast<float>(before[10] * gain));

    // Kill DC has no card: the ramp's offset is measured and removed in one step.
    give("kill_dc");
    // The measured offset follows the text tested here, so just the start of the line is compared;
    // `rfind(text, 0) == 0` is true only for a match at position 0.
    EXPECT_TRUE(wait_until([&] { return harness.lines().back().rfind("INFO Kill DC: removed an offset of ch1 ", 0) == 0; }));
    double mean = 0.0;
    for (float v : processes_row_of(doc, 0)) mean += v;
    EXPECT_NEAR(mean / static_cast<double>(doc.frames()), 0.0, 1e-6);

    give("convert");
    set_choice("sample_rate", QStringLiteral("24000"));
    // Halving the rate halves the frames: 8000 at 48000 Hz become 4000 at 24000 Hz. The length
    // stays 4000 / 24000 = 0.167 s.
    apply(QStringLiteral("CONVERT"), "INFO Convert: 48000 → 24000 Hz — now 4000 frames (0:00:00.167).");
    EXPECT_EQ(doc.sample_rate(), 24000);
    // Normalize, Kill DC and Convert have each added one step to the history.
    EXPECT_EQ(steps(doc), 3);
}

TEST_F(ProcessesEndToEnd, FadeAndTrimCardsCutAndShapeTheFile) {
    write_wav(files / "ramp.wav", 48000);
    pellisar::WaveDocument& doc = open("ramp.wav");
    // The ramp is loud from its first frame to its last: nothing to trim at its edges.
    give("trim_silence");
    apply(QStringLiteral("TRIM"), "INFO Trim Silence: no silence to remove at either end.");
    // A trim that finds nothing to remove must not leave an empty step for the user to undo.
    EXPECT_EQ(steps(doc), 0);

    give("fade_in");
    set_choice("unit", QStringLiteral("Percent"));
    set_number("length", 10);
    // Ten percent of 48000 frames is 4800 frames, which is 0.1 s at 48 kHz.
    apply(QStringLiteral("APPLY"), "INFO Fade In: linear over 0:00:00.100 (4800 frames)");
    EXPECT_FLOAT_EQ(processes_row_of(doc, 0)[0], 0.0f);

    give("trim_exact");
    set_choice("mode", QStringLiteral("From end"));
    set_choice("unit", QStringLiteral("Samples"));
    set_number("end", 8000);
    // Taking 8000 frames (0.167 s) off the end of 48000 leaves 40000, or 0.833 s.
    apply(QStringLiteral("TRIM"), "INFO Trim (from end): removed 0:00:00.167; the file is now 0:00:00.833.");
    EXPECT_EQ(doc.frames(), 40000);

    // The fade starts in silence: Trim Silence now cuts its first, quietest frames.
    give("trim_silence");
    // The cut is so short that its length prints as zero milliseconds, so the frame count below is
    // what shows that frames were removed.
    apply(QStringLiteral("TRIM"), "INFO Trim Silence: removed 0:00:00.000 from the start below -60.0 dBFS.");
    EXPECT_LT(doc.frames(), 40000);
    // Fade In, Trim and the second Trim Silence count; the first Trim Silence changed nothing.
    EXPECT_EQ(steps(doc), 3);
}

// The readout in sample mode always shows the cursor in frames of the rate the file has
// now: after a Convert from 48 kHz to 176.4 kHz, its undo and redo, a Convert whose card
// is cancelled, and one whose job is cancelled.
TEST_F(ProcessesEndToEnd, TheReadoutFollowsTheCursorThroughConvertUndoRedoAndACancelledConvert) {
    write_wav(files / "take.wav", 96000);  // two seconds at 48 kHz
    pellisar::WaveDocument& doc = open("take.wav");
    emit probe(tool).toolbar()->time_format_toggled();
    pellisar::WaveformItem* waveform = probe(tool).registry().nodes().at(node).item->waveform();
    const QPointF at(waveform->x_at_frame(72000), waveform->draw_rect().center().y());
    send_waveform_mouse(waveform, QEvent::GraphicsSceneMousePress, at);
    send_waveform_mouse(waveform, QEvent::GraphicsSceneMouseRelease, at);
    // A pixel covers many frames, so the click need not land exactly on 72000. The frame it did
    // land on is kept as the reference for the checks that follow.
    const int64_t clicked = doc.cursor();
    ASSERT_GT(clicked, 60000);
    const auto readout = [&] { return probe(tool).toolbar()->time_btn->text().toStdString(); };
    // Compares the readout with the document's cursor at the moment of the call, and the
    // transport's rate with the document's. One that missed a rate change would differ here.
    const auto shows_the_cursor = [&](const char* step) {
        EXPECT_EQ(readout(), std::to_string(doc.cursor())) << step;
        EXPECT_EQ(probe(tool).transport().transport_sr(), doc.sample_rate()) << step;
    };
    EXPECT_EQ(readout(), std::to_string(clicked));

    give("convert");
    set_choice("sample_rate", QStringLiteral("176400"));
    // The rate grows by 176400 / 48000 = 3.675, so 96000 frames become 352800 and still last two
    // seconds.
    apply(QStringLiteral("CONVERT"), "INFO Convert: 48000 → 176400 Hz — now 352800 frames (0:00:02.000).");
    ASSERT_EQ(doc.sample_rate(), 176400);
    EXPECT_NEAR(static_cast<double>(doc.cursor()), clicked * 3.675, 4.0);
    shows_the_cursor("Convert");

    // A click at the new rate, then the undo puts back the cursor of the 48 kHz file.
    const QPointF later(waveform->x_at_frame(300000), waveform->draw_rect().center().y());
    send_waveform_mouse(waveform, QEvent::GraphicsSceneMousePress, later);
    send_waveform_mouse(waveform, QEvent::GraphicsSceneMouseRelease, later);
    // The 48 kHz file has 96000 frames, so this cursor lies past its end. The undo below cannot
    // pass by simply keeping the number.
    ASSERT_GT(doc.cursor(), 96000);
    shows_the_cursor("a click after Convert");
    emit probe(tool).toolbar()->edit_action_requested(QString::fromLatin1(pellisar::EDIT_ACTION_UNDO));
    ASSERT_EQ(doc.sample_rate(), 48000);
    EXPECT_EQ(doc.cursor(), clicked);
    shows_the_cursor("Undo");

    emit probe(tool).toolbar()->edit_action_requested(QString::fromLatin1(pellisar::EDIT_ACTION_REDO));
    ASSERT_EQ(doc.sample_rate(), 176400);
    shows_the_cursor("Redo");

    // Goes back to 48 kHz, so that both cancelled conversions start from the original rate and
    // `clicked` is again the expected cursor.
    emit probe(tool).toolbar()->edit_action_requested(QString::fromLatin1(pellisar::EDIT_ACTION_UNDO));
    give("convert");
    set_choice("sample_rate", QStringLiteral("176400"));
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CANCEL")));
    shows_the_cursor("a cancelled card");

    // The probe cancels the job's token as soon as progress is reported, which gives a cancelled
    // job without depending on timing.
    probe(tool).job_runner()->set_progress_probe([](pellisar::CancelToken& token, double) { token.cancel(); });
    give("convert");
    set_choice("sample_rate", QStringLiteral("176400"));
    apply(QStringLiteral("CONVERT"), "INFO Convert: cancelled.");
    // Without this, the probe would stay set and go on cancelling jobs run after this point.
    probe(tool).job_runner()->set_progress_probe({});
    ASSERT_EQ(doc.sample_rate(), 48000);
    EXPECT_EQ(doc.cursor(), clicked);
    shows_the_cursor("a cancelled job");
    EXPECT_EQ(readout(), std::to_string(clicked));
}

// The cards' own lines and unit switches: a length typed in one unit is carried to the
// other when the unit changes, and the Trim and Convert cards say what they act on.
TEST_F(ProcessesEndToEnd, FadeAndTrimCardsCarryTheirLengthsAcrossUnitsAndCardsSayWhatTheyActOn) {
    write_wav(files / "ramp.wav", 48000);  // one second at 48 kHz
    open("ramp.wav");
    const auto number = [&](const char* key) { return card_form()->values()[key].get<double>(); };
    // Reads the text of the card's "Msg" label. A card without one gives an empty string, so a
    // failed search below reports that instead of crashing.
    const auto message = [&] {
        auto* label = shown_prompt(tool->window())->card()->findChild<QLabel*>(QStringLiteral("Msg"));
        return label ? label->text().toStdString() : std::string();
    };

    give("fade_in");
    set_choice("unit", QStringLiteral("Time"));
    set_number("length", 250);
    set_choice("unit", QStringLiteral("Percent"));
    EXPECT_DOUBLE_EQ(number("length"), 25.0) << "250 ms of the whole second";
    set_choice("unit", QStringLiteral("Time"));
    EXPECT_DOUBLE_EQ(number("length"), 250.0);
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CANCEL")));

    give("trim_exact");
    EXPECT_NE(message().find("\nThe whole file \u2014 0:00:01.000"), std::string::npos) << message();
    set_choice("mode", QStringLiteral("From end"));
    set_choice("unit", QStringLiteral("Milliseconds"));
    set_number("end", 250);
    set_choice("unit", QStringLiteral("Samples"));
    // 250 ms at 48 kHz is 0.25 × 48000 = 12000 samples. Switching back has to give 250 again, so
    // the conversion loses nothing on the round trip.
    EXPECT_DOUBLE_EQ(number("end"), 12000.0);
    set_choice("unit", QStringLiteral("Milliseconds"));
    EXPECT_DOUBLE_EQ(number("end"), 250.0);
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CANCEL")));

    give("convert");
    EXPECT_NE(message().find("\nCurrently 48000 Hz, 16-bit, 0:00:01.000."), std::string::npos) << message();
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CANCEL")));
}

TEST_F(ProcessesEndToEnd, APresetSavedFromACardIsListedAndLoadsIntoTheNextCard) {
    write_wav(files / "ramp.wav", 4000);
    open("ramp.wav");
    emit probe(tool).toolbar()->edit_action_requested(QStringLiteral("gain"));
    set_number("gain_db", 4.5);
    pellisar::OverlayPrompt* prompt = shown_prompt(tool->window());
    QPushButton* add = nullptr;
    // The small preset buttons share one object name, so the one that adds a preset is picked by
    // its "+" text.
    for (QPushButton* b : prompt->card()->findChildren<QPushButton*>(QStringLiteral("PresetSmall")))
        if (b->text() == QStringLiteral("+")) add = b;
    ASSERT_NE(add, nullptr);
    add->click();
    auto* bar = prompt->card()->findChild<pellisar::PresetBar*>();
    ASSERT_NE(bar, nullptr);
    // The name field is looked for after the "+" click, since that click is what asks for a name.
    auto* field = bar->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // A slash would split the name into a folder and a file. It is stored as an underscore, and
    // both the log line and the file name show the changed name.
    QTest::keyClicks(field, QStringLiteral("Loud/ish"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(logged("INFO Saved preset 'Loud_ish' for Gain."));
    const fs::path preset = harness.user_folder() / "Presets" / "Process" / "Gain" / "Loud_ish.json";
    EXPECT_TRUE(fs::exists(preset)) << preset;
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CANCEL")));

    // A new card opens on the stored last values (none applied: the defaults); the
    // preset menu lists the preset and loads it.
    emit probe(tool).toolbar()->edit_action_requested(QStringLiteral("gain"));
    EXPECT_DOUBLE_EQ(card_form()->values()["gain_db"].get<double>(), 0.0);
    QPushButton* browse = shown_prompt(tool->window())->card()->findChild<QPushButton*>(QStringLiteral("PresetBrowse"));
    ASSERT_NE(browse, nullptr);
    std::vector<QString> listed;
    // The timer has to be running before the Browse click, because the menu is answered from
    // inside that click; the checks right after it already expect the preset to be loaded.
    auto* poll = new QTimer(browse);
    QObject::connect(poll, &QTimer::timeout, poll, [&listed, poll] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // No popup is up yet: this tick does nothing and the next one looks again.
        if (!menu) return;
        // Stopped before the menu is worked on, so that a later tick cannot handle it twice.
        poll->stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            listed.push_back(action->text());
            if (action->text() == QStringLiteral("Loud_ish")) chosen = action;
        }
        if (chosen) chosen->trigger();
        menu->close();
    });
    poll->start(1);
    browse->click();
    delete poll;
    EXPECT_EQ(listed, std::vector<QString>{QStringLiteral("Loud_ish")});
    EXPECT_TRUE(logged("INFO Loaded preset 'Loud_ish'."));
    EXPECT_DOUBLE_EQ(card_form()->values()["gain_db"].get<double>(), 4.5);
    apply(QStringLiteral("APPLY"), "INFO Gain +4.5 dB applied.");
}

TEST_F(ProcessesEndToEnd, ACardAppliedAfterItsNodeClosedDoesNothing) {
    write_wav(files / "ramp.wav", 4000);
    open("ramp.wav");
    emit probe(tool).toolbar()->edit_action_requested(QStringLiteral("gain"));
    set_number("gain_db", 3.0);
    // Lines up to here may mention Gain; only those logged after this count are examined.
    const size_t lines = harness.lines().size();
    probe(tool).nodes()._remove_node(node);
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("APPLY")));
    // Gain stores its values before anything else: once stored, the Apply has run.
    const auto stored = [this] {
        // Each lookup falls back to an empty object, so the poll below can run before anything has
        // been stored. The final default of 0.0 differs from the awaited 3.0.
        return probe(tool).command_host()._get_setting("process_params", nlohmann::ordered_json::object()).value(
            "gain", nlohmann::ordered_json::object());
    };
    ASSERT_TRUE(wait_until([&] { return stored().value("gain_db", 0.0) == 3.0; }));
    for (size_t i = lines; i < harness.lines().size(); ++i)
        EXPECT_EQ(harness.lines()[i].find("Gain"), std::string::npos) << harness.lines()[i];
}

}  // namespace
