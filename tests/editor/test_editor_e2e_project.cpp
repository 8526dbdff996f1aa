// Project files end to end: Save Project As through its dialog and the file on disk, New
// Project, Open Project by dialog, recent list and drop with every node's view state
// restored, refused and partly missing projects (values nested past the reader's bound
// and numbers beyond a double included), a moved project folder, a file dropped by a
// relative URL, the recent lists, the layout's dirty flag with its triggers, and the
// unsaved-changes question with its answers, quitting included, one question at a time
// however often the window is asked to close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "canvas/wave_canvas.h"
#include "common/writer_temporary.h"
#include "bad_json_files.h"
#include "control_texts.h"
#include "editor_e2e_support.h"
#include "json_nesting.h"
#include "nested_folders.h"
#include "main/focus_mode.h"
#include "menus/main_menu.h"
#include "main/node_flows.h"
#include "main/pellisar_tool_probe.h"
#include "main/project_flows.h"
#include "nodes/edit_commands.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "settings/settings_manager.h"
#include "toolbar/zoom_slider.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

// Pushes an edit built from the content the document already has. It becomes unsaved and has a
// step to undo, without a process card or a job being needed.
void make_dirty(pellisar::WaveDocument& doc) { doc.edits().push(pellisar::_edit(doc, doc.content(), "Gain"), doc); }

// Parsing throws on text that is not JSON, so a damaged project file ends the test here rather
// than in a later comparison.
Json read_json(const fs::path& path) { return Json::parse(read_text(path)); }

// Returns the keys in the order the object holds them. The tests compare the result with an
// ordered list, so the order in which a project file lists its keys is checked as well.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

class ProjectEndToEnd : public EditorEndToEnd {
protected:
    // The harness's temporary folder. Projects are saved here while the audio fixtures lie in its
    // "fixtures" subfolder, which is why stored paths begin with "fixtures/".
    fs::path root() const { return harness.dir.path(); }

    // A dismissed prompt can remain a child of the window until its deferred deletion runs, so the
    // search asks whether a prompt is shown and not merely whether it exists. Gives null when no
    // question is up.
    pellisar::OverlayPrompt* shown_prompt() const {
        for (auto* prompt : harness.window->findChildren<pellisar::OverlayPrompt*>()) {
            if (prompt->is_shown()) return prompt;
        }
        return nullptr;
    }
    // `shown_prompt` stops at the first match and cannot tell one question from two stacked ones;
    // the tests about repeated closes need the number.
    int shown_prompts() const {
        const auto prompts = harness.window->findChildren<pellisar::OverlayPrompt*>();
        return static_cast<int>(std::count_if(prompts.begin(), prompts.end(),
                                              [](const pellisar::OverlayPrompt* prompt) { return prompt->is_shown(); }));
    }
    // The key press is sent straight to the prompt and handled before this returns, so it works
    // whichever widget has the focus.
    static void escape(pellisar::OverlayPrompt* prompt) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(prompt, &key);
    }
    static QString message_of(pellisar::OverlayPrompt* prompt) {
        auto* label = prompt->findChild<QLabel*>(QStringLiteral("Msg"));
        return label ? label->text() : QString();
    }
    // Buttons show their labels in capitals, so "Discard All" is compared as "DISCARD ALL". The
    // match is on the whole text, which keeps "Discard" from pressing "Discard All".
    static void press(pellisar::OverlayPrompt* prompt, const QString& label) {
        for (auto* button : prompt->findChildren<QPushButton*>()) {
            if (button->text() == label.toUpper()) {
                button->click();
                // Leaves at once, because the click may have closed the prompt and the remaining
                // buttons must not be looked at.
                return;
            }
        }
        ADD_FAILURE() << "no button " << label.toStdString();
    }

    // A node counts as loaded once it has its document and its stored view state is no longer
    // waiting to be applied. With no nodes the answer is true at once, so the nodes have to be
    // registered before this is asked.
    bool all_loaded() const {
        for (const auto& [id, record] : probe(tool).registry().nodes()) {
            if (!record.doc || probe(tool).session().has_pending_restore(id)) return false;
        }
        return true;
    }
    // Loads finish through the event loop, which `wait_until` keeps running. Reading `doc(id)`
    // before this has succeeded could dereference a null document.
    void wait_loaded() { ASSERT_TRUE(wait_until([&] { return all_loaded(); })); }

    // Looks the node up by id at each call. New Project closes the nodes and reopened ones get new
    // ids, so a test must not carry an id or a pointer across a reopening.
    pellisar::WaveNodeItem* item(int id) const { return probe(tool).registry().nodes().at(id).item; }
    pellisar::WaveDocument& doc(int id) const { return *probe(tool).registry().nodes().at(id).doc; }

    // Both fixtures open, arranged and viewed as a user left them.
    void arrange_both() {
        // Opens kick.wav as node 1 and snare.wav as node 2; the tests that use literal ids depend
        // on this order.
        open_both();
        item(1)->setPos(QPointF(10100, 10200));
        item(2)->setPos(QPointF(9000, 9500));
        // Only the snare is resized. The kick keeps the default 720 × 260, so the tests see both a
        // default and a changed size.
        item(2)->set_size(900, 300);
        doc(1).set_view(1000, 20000);
        doc(1).set_selection(2000, 3000);
        doc(1).set_cursor(2500);
        // The snare is given no selection, so the restore is also checked for leaving a node
        // without one.
        doc(2).set_view(0, 12000);
        doc(2).set_cursor(7);
        probe(tool).nodes()._set_node_time_mode(2, "samples");
        probe(tool).canvas()->set_zoom(2);
        probe(tool).canvas()->centerOn(QPointF(10150, 10250));
    }
    // Takes the ids as arguments because the same layout is checked on the original nodes and on
    // reopened ones, whose ids differ. The values are those set by `arrange_both`. The canvas
    // centre is not among them, so a test that cares about it checks it separately.
    void expect_arranged(int kick, int snare) {
        EXPECT_EQ(item(kick)->pos(), QPointF(10100, 10200));
        EXPECT_EQ(item(snare)->pos(), QPointF(9000, 9500));
        EXPECT_EQ(item(snare)->width(), 900);
        EXPECT_EQ(item(snare)->height(), 300);
        EXPECT_EQ(doc(kick).view(), (pellisar::FrameRange{1000, 20000}));
        EXPECT_EQ(doc(kick).selection(), (pellisar::FrameRange{2000, 3000}));
        EXPECT_EQ(doc(kick).cursor(), 2500);
        EXPECT_EQ(doc(snare).view(), (pellisar::FrameRange{0, 12000}));
        EXPECT_FALSE(doc(snare).has_selection());
        EXPECT_EQ(doc(snare).cursor(), 7);
        EXPECT_EQ(item(kick)->time_mode(), "hms");
        EXPECT_EQ(item(snare)->time_mode(), "samples");
        EXPECT_EQ(probe(tool).canvas()->zoom_level, 2);
    }

    fs::path save_as(const QString& name) {
        // The answer to the dialog has to be arranged first, because the call below does not
        // return until its modal dialog is closed.
        accept_save_dialog_with(root(), name);
        EXPECT_TRUE(probe(tool).projects()._save_as_project());
        // Returns the path the session now holds, not the one asked for, so a test sees an added
        // extension. It is empty if no project was saved.
        return fs::path(probe(tool).session().current_project_path().value_or(QString()).toStdString());
    }

    // Writes a project by hand, so that a test can store entries the editor itself would not
    // write. There is no "canvas" object, so these files also show that a project opens without
    // one.
    void write_project(const fs::path& path, const Json& nodes) {
        Json project = Json::object();
        project["app_version"] = "1.0.0";
        // This value marks the file as a project; a file with another value or none is refused.
        project["patch_type"] = "kzwave";
        project["project_name"] = path.stem().string();
        project["nodes"] = nodes;
        write_text(path, project.dump(4));
    }

    std::string title() const { return harness.window->project_title().toStdString(); }
};

TEST_F(ProjectEndToEnd, SaveAsWritesTheLayoutNewEmptiesItAndOpenRestoresEveryNode) {
    arrange_both();
    EXPECT_TRUE(probe(tool).session().layout_dirty());
    EXPECT_TRUE(harness.window->project_dirty());

    const fs::path project = save_as("session");
    EXPECT_EQ(project, root() / "session.kzwave");
    ASSERT_TRUE(fs::exists(project));
    // The finished file has to be the only trace of the save: no temporary file of the writer may
    // remain beside it.
    for (const std::string& name : folder_entries(root())) EXPECT_FALSE(pellisar::is_writer_temporary(name)) << name;
    EXPECT_TRUE(logged("INFO Project saved: session.kzwave"));
    EXPECT_FALSE(probe(tool).session().layout_dirty());
    EXPECT_EQ(title(), "session");
    EXPECT_FALSE(harness.window->project_dirty());
    EXPECT_EQ(harness.window->settings().get("last_save_dir"), root().string());
    EXPECT_EQ(harness.window->settings().get("recent_projects"), Json::array({project.string()}));

    // The raw text is checked before parsing, since the four-space indentation is lost once the
    // file has been read as JSON.
    const std::string text = read_text(project);
    EXPECT_NE(text.find("{\n    \"app_version\": "), std::string::npos) << text;
    const Json stored = Json::parse(text);
    EXPECT_EQ(keys_of(stored),
              (std::vector<std::string>{"app_version", "patch_type", "project_name", "nodes", "canvas"}));
    EXPECT_EQ(stored["patch_type"], "kzwave");
    EXPECT_EQ(stored["project_name"], "session");
    ASSERT_EQ(stored["nodes"].size(), 2u);
    const Json& kick = stored["nodes"][0];
    EXPECT_EQ(keys_of(kick), (std::vector<std::string>{"uid", "path", "pos", "size", "view", "selection", "cursor",
                                                       "time_mode"}));
    const std::string uid = kick["uid"].get<std::string>();
    EXPECT_EQ(uid.size(), 32u);
    // `isxdigit` accepts both cases, so the second test rules out capitals: the uid is 32
    // lower-case hexadecimal digits.
    EXPECT_TRUE(std::all_of(uid.begin(), uid.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
    // The file lies under the project's folder, so its path is stored relative to that folder and
    // with forward slashes.
    EXPECT_EQ(kick["path"], "fixtures/kick.wav");
    // Positions and sizes are stored as decimal numbers, while views, selections and cursors are
    // whole frames.
    EXPECT_EQ(kick["pos"], Json::array({10100.0, 10200.0}));
    EXPECT_EQ(kick["view"], Json::array({1000, 20000}));
    EXPECT_EQ(kick["selection"], Json::array({2000, 3000}));
    EXPECT_EQ(kick["cursor"], 2500);
    EXPECT_EQ(kick["time_mode"], "hms");
    const Json& snare = stored["nodes"][1];
    EXPECT_EQ(snare["path"], "fixtures/snare.wav");
    EXPECT_EQ(snare["size"], Json::array({900.0, 300.0}));
    EXPECT_EQ(snare["time_mode"], "samples");
    EXPECT_EQ(keys_of(stored["canvas"]), (std::vector<std::string>{"zoom_level", "center"}));
    EXPECT_EQ(stored["canvas"]["zoom_level"], 2);

    // The save just made leaves nothing unsaved, so the nodes go without a question being asked.
    probe(tool).projects()._new_project();
    EXPECT_TRUE(probe(tool).registry().nodes().empty());
    EXPECT_FALSE(probe(tool).session().layout_dirty());
    EXPECT_FALSE(probe(tool).session().current_project_path().has_value());
    EXPECT_EQ(title(), "Untitled");
    EXPECT_TRUE(logged("INFO New project."));

    // Moves the zoom away from the stored level 2, so that finding 2 after the opening proves that
    // it was read from the file.
    probe(tool).canvas()->set_zoom(-3);
    accept_open_dialog_with(root(), {"session.kzwave"});
    probe(tool).projects()._open_project_dialog();
    EXPECT_TRUE(logged("INFO Project loaded: session.kzwave"));
    EXPECT_EQ(title(), "session");
    // Clean while the nodes load, and their restore marks nothing either.
    EXPECT_FALSE(probe(tool).session().layout_dirty());
    wait_loaded();
    ASSERT_EQ(probe(tool).registry().nodes().size(), 2u);
    // The reopened nodes have new ids, so they are found by their file names.
    expect_arranged(node_labelled("kick.wav"), node_labelled("snare.wav"));
    EXPECT_EQ(probe(tool).toolbar()->zoom_slider->value(), 2);
    EXPECT_FALSE(probe(tool).session().layout_dirty());
    EXPECT_FALSE(harness.window->project_dirty());
    EXPECT_EQ(harness.window->settings().get("last_open_dir"), root().string());
}

TEST_F(ProjectEndToEnd, TheRecentListAndADropOpenTheProjectToo) {
    arrange_both();
    const fs::path project = save_as("drop");
    // Emptying the editor before each way of opening makes sure that the layout checked afterwards
    // came from that opening and not from the one before.
    probe(tool).projects()._new_project();
    probe(tool).projects()._open_recent_project(QString::fromStdString(project.string()));
    wait_loaded();
    expect_arranged(node_labelled("kick.wav"), node_labelled("snare.wav"));

    probe(tool).projects()._new_project();
    emit probe(tool).canvas()->project_dropped(QString::fromStdString(project.string()));
    wait_loaded();
    expect_arranged(node_labelled("kick.wav"), node_labelled("snare.wav"));
    EXPECT_FALSE(probe(tool).session().layout_dirty());
}

TEST_F(ProjectEndToEnd, SaveAsKeepsACapitalExtensionAndAsksBeforeReplacingAFile) {
    open_both();
    // The extension is recognised whatever its case: the name is kept as typed, without a second
    // ".kzwave" behind it.
    EXPECT_EQ(save_as("Loud.KZWAVE"), root() / "Loud.KZWAVE");

    // "take.one" has a dot of its own: the extension still comes before the question.
    write_text(root() / "take.one.kzwave", "keep me");
    bool asked = false;
    // The three dialogs are answered from inside one another. The outer handler fills in the name
    // and arms the next one, and accepting then raises the question. Its No leads back to the file
    // dialog, which the innermost handler rejects so that the call can return.
    when_modal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(QString::fromStdString(root().string()));
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("take.one");
        when_modal<QMessageBox>([&](QMessageBox* question) {
            asked = true;
            question->button(QMessageBox::No)->click();
            when_modal<QFileDialog>([](QFileDialog* still_open) { still_open->reject(); });
        });
        // `accept` is protected in QFileDialog but public in QDialog. Calling it through the base
        // class is allowed, and as a virtual function it still runs the file dialog's version,
        // which raises the question.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_FALSE(probe(tool).projects()._save_as_project());
    EXPECT_TRUE(asked);
    EXPECT_EQ(read_text(root() / "take.one.kzwave"), "keep me");
    // The refused save leaves the earlier project as the current one.
    EXPECT_EQ(probe(tool).session().current_project_path(), QString::fromStdString((root() / "Loud.KZWAVE").string()));
}

TEST_F(ProjectEndToEnd, ARefusedOrUnreadableProjectChangesNothing) {
    open_both();
    const fs::path good = save_as("good");
    struct Case {
        const char* file;
        std::string text;
        std::string line;
    };
    // Files that parse but do not carry the project mark get a WARN. Text that breaks off, or a
    // project whose "nodes" or "canvas" has the wrong type, gets an ERROR that gives the reason.
    const std::vector<Case> cases = {
        {"preset.kzwave", R"({"patch_type": "process_preset", "nodes": []})",
         "WARN Invalid project file: 'preset.kzwave'."},
        {"list.kzwave", R"([1, 2])", "WARN Invalid project file: 'list.kzwave'."},
        {"untyped.kzwave", R"({"nodes": []})", "WARN Invalid project file: 'untyped.kzwave'."},
        {"broken.kzwave", R"({"patch_type": "kzwave", )", "ERROR Project load failed: 'broken.kzwave' ends too early"},
        {"nodes.kzwave", R"({"patch_type": "kzwave", "nodes": 5})", "ERROR Project load failed: \"nodes\" is not a list"},
        {"canvas.kzwave", R"({"patch_type": "kzwave", "nodes": [], "canvas": {"zoom_level": "far"}})",
         "ERROR Project load failed: \"zoom_level\" is not a number"},
    };
    // The cases run one after another in the same session, so a refusal that changed something
    // would also show in the cases after it.
    for (const Case& c : cases) {
        write_text(root() / c.file, c.text);
        probe(tool).projects()._open_project(QString::fromStdString((root() / c.file).string()));
        const std::vector<std::string> all = harness.lines();
        // Compares the beginning of a line only, which leaves room for further detail after the
        // expected text, such as the place where the broken file ends.
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(c.line, 0) == 0; }))
            << c.file;
        EXPECT_EQ(probe(tool).registry().nodes().size(), 2u) << c.file;
        EXPECT_EQ(probe(tool).session().current_project_path(), QString::fromStdString(good.string())) << c.file;
        EXPECT_EQ(title(), "good") << c.file;
    }
    // A file that cannot be read at all keeps the reader's own words.
    const fs::path absent = root() / "absent.kzwave";
    probe(tool).projects()._open_project(QString::fromStdString(absent.string()));
    EXPECT_TRUE(logged("ERROR Project load failed: Cannot open '" + absent.string() + "': No such file or directory"));
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);
    EXPECT_EQ(probe(tool).session().current_project_path(), QString::fromStdString(good.string()));
}

// Where a project holds a value: in a node object (copied as the nodes are read) or in
// the canvas object.
TEST_F(ProjectEndToEnd, AValueNestedPastTheBoundOrANumberBeyondADoubleIsRefusedAndChangesNothing) {
    open_both();
    save_as("good");
    // The text before and after the value to be inserted. The last number matches the containers
    // already open at that place: project, list and node make 3, project and canvas make 2. A
    // value put there starts that much nearer to the bound.
    const std::vector<DeepValuePlace> places = {
        {"node", R"({"patch_type": "kzwave", "nodes": [{"path": "fixtures/kick.wav", "notes": )", "}]}", 3},
        {"canvas", R"({"patch_type": "kzwave", "nodes": [{"path": "fixtures/kick.wav"}], "canvas": {"zoom_level": 1, "notes": )",
         "}}", 2},
    };
    for (const DeepValuePlace& place : places) {
        for (const DeepValue kind : ALL_DEEP_VALUES) {
            const std::string file = std::string(place.name) + "-" + deep_value_name(kind) + ".kzwave";
            write_text(root() / file, with_deep_value(place, kind));
            // Taken anew for each file and not once for the test, because the file at the bound
            // does open and becomes the current project; the refusals after it have to leave that
            // one in place.
            const std::optional<QString> path_before = probe(tool).session().current_project_path();
            const size_t nodes_before = probe(tool).registry().nodes().size();
            const std::string title_before = title();
            const size_t lines_before = harness.lines().size();

            probe(tool).projects()._open_project(QString::fromStdString((root() / file).string()));

            const std::vector<std::string> all = harness.lines();
            const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end());
            // The deepest value still allowed must open like an ordinary project, replace the two
            // nodes with its one, and be able to be saved again. This pins the bound from both
            // sides.
            if (kind == DeepValue::at_the_bound) {
                EXPECT_TRUE(logged("INFO Project loaded: " + file)) << file;
                EXPECT_EQ(probe(tool).session().current_project_path(), QString::fromStdString((root() / file).string()));
                wait_loaded();
                EXPECT_EQ(probe(tool).registry().nodes().size(), 1u) << file;
                EXPECT_TRUE(probe(tool).projects()._save_project()) << file;
                continue;
            }
            const std::string reason = kind == DeepValue::number_1e999 ? NUMBER_1E999_REASON : too_deep_reason();
            // Comparing the whole list of added lines shows that the refusal is reported once and
            // that no other line comes with it.
            EXPECT_EQ(added, (std::vector<std::string>{"ERROR Project load failed: '" + file + "' " + reason})) << file;
            EXPECT_EQ(probe(tool).registry().nodes().size(), nodes_before) << file;
            EXPECT_EQ(probe(tool).session().current_project_path(), path_before) << file;
            EXPECT_EQ(title(), title_before) << file;
        }
    }
}

TEST_F(ProjectEndToEnd, AWavChosenInOpenProjectIsRefusedAsNoProjectFile) {
    open_both();
    const fs::path good = save_as("good");
    const size_t lines_before = harness.lines().size();

    // The dialog accepts a file that is no project, so the refusal has to come from the loading
    // itself.
    accept_open_dialog_with(files, {"kick.wav"});
    emit probe(tool).toolbar()->project_open_requested();

    const std::vector<std::string> all = harness.lines();
    const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end());
    EXPECT_EQ(added, (std::vector<std::string>{"ERROR Project load failed: 'kick.wav' is not a project file."}));
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);
    EXPECT_EQ(probe(tool).session().current_project_path(), QString::fromStdString(good.string()));
    EXPECT_EQ(title(), "good");
    EXPECT_FALSE(probe(tool).session().layout_dirty());
    // A refused file must not enter the recent list, where it would be offered again.
    EXPECT_EQ(harness.window->settings().get("recent_projects"), Json::array({good.string()}));
}

TEST_F(ProjectEndToEnd, AProjectFileThatIsNoJsonIsToldInPlainWordsNamingIt) {
    open_both();
    const fs::path good = save_as("good");
    for (const BadJsonFile& bad : bad_json_files()) {
        // The same file is overwritten for each sample, so the expected name stays the same while
        // the content varies.
        write_text(root() / "bad.kzwave", bad.text);
        const size_t lines_before = harness.lines().size();

        accept_open_dialog_with(root(), {"bad.kzwave"});
        emit probe(tool).toolbar()->project_open_requested();

        const std::vector<std::string> all = harness.lines();
        const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end());
        // Text that starts out as JSON gets its particular problem named. Anything else is simply
        // called no project file, since details about its syntax would not help the user.
        const std::string line = bad.begins_as_json ? "ERROR Project load failed: 'bad.kzwave' " + bad.problem
                                                    : "ERROR Project load failed: 'bad.kzwave' is not a project file.";
        EXPECT_EQ(added, (std::vector<std::string>{line})) << bad.name;
        // Looks for the JSON parser's own vocabulary in the line; an empty result means none was
        // found. The guard covers the case that no line was added, because the EXPECT above does
        // not stop the test.
        EXPECT_EQ(parser_words_in(added.empty() ? "" : added[0]), "") << bad.name;
        EXPECT_EQ(probe(tool).registry().nodes().size(), 2u) << bad.name;
        EXPECT_EQ(probe(tool).session().current_project_path(), QString::fromStdString(good.string())) << bad.name;
        EXPECT_FALSE(probe(tool).session().layout_dirty()) << bad.name;
    }
}

// A stored path longer than any path of this system (100 KB) is missing as it stands,
// although its last component names a file in the project's folder: no tail of it is
// tried. One of as many folders as a path can hold is an ordinary path: a real file
// 1,100 folders deep opens, and a tail of a 1,600-folder path is recovered.
TEST_F(ProjectEndToEnd, AMissingAudioFileSkipsItsNodeAndTheRestOpen) {
    const fs::path project = root() / "partial.kzwave";
    write_wav(root() / "x.wav", 2400);
    std::string hundred_kb;
    std::string thousands_deep;
    std::string real_deep;
    // Each round adds two bytes: 50,000 rounds make the 100 KB path, 1,600 make about 3.2 KB and
    // 1,100 about 2.2 KB.
    for (int i = 0; i < 50000; ++i) hundred_kb += "a/";
    for (int i = 0; i < 1600; ++i) thousands_deep += "b/";
    for (int i = 0; i < 1100; ++i) real_deep += "d/";
    hundred_kb += "x.wav";
    thousands_deep += "x.wav";
    real_deep += "deep.wav";
    make_nested_folders(root(), "d", 1100);
    write_wav(root() / real_deep, 2400);
    // Of the six entries three can open: the kick, the recovered x.wav and the deep file. The
    // empty path and the other two missing files give a warning each.
    write_project(project, Json::array({Json{{"path", "gone/missing.wav"}, {"pos", {100, 100}}},
                                        Json{{"path", "fixtures/kick.wav"}, {"view", Json::array()}},
                                        Json{{"path", ""}},
                                        Json{{"path", hundred_kb}},
                                        Json{{"path", thousands_deep}},
                                        Json{{"path", real_deep}}}));
    probe(tool).projects()._open_project(QString::fromStdString(project.string()));
    EXPECT_TRUE(logged("WARN Missing audio file for project node: gone/missing.wav"));
    EXPECT_TRUE(logged("WARN Missing audio file for project node: "));
    EXPECT_TRUE(logged("WARN Missing audio file for project node: " + hundred_kb.substr(0, 60) + "..."));
    EXPECT_TRUE(logged("INFO Project node " + thousands_deep.substr(0, 60) + "...: using " +
                       (root() / "x.wav").string() + ", found under the project's folder."));
    wait_loaded();
    const auto& nodes = probe(tool).registry().nodes();
    // The skipped entries use up no id, so the three nodes are numbered 1 to 3 in the order of the
    // list.
    ASSERT_EQ(nodes.size(), 3u);
    // No "pos": the scene's centre.
    EXPECT_EQ(nodes.begin()->second.item->pos(), QPointF(10000, 10000));
    // The stored view is an empty list, and the node then shows its whole 48000 frames.
    EXPECT_EQ(nodes.begin()->second.doc->view(), (pellisar::FrameRange{0, 48000}));
    EXPECT_EQ(nodes.at(2).path, QString::fromStdString((root() / "x.wav").string()));
    EXPECT_EQ(nodes.at(3).path, QString::fromStdString((root() / real_deep).string()));
    EXPECT_TRUE(logged("INFO Loaded deep.wav: 1 ch, 48000 Hz, 16-bit, 2400 frames (0.050 s)"));
    // The recovered node takes the place of its stored path: the project is as it was.
    EXPECT_FALSE(probe(tool).session().layout_dirty());
}

// However long a stored path, a line about its node quotes only its first 60 bytes, and
// they name the node.
TEST_F(ProjectEndToEnd, ALineAboutAStoredPathQuotesOnlyItsStart) {
    // The path comes to 11 + 900 × 12 + 8 = 10,819 bytes, yet its first 60 bytes begin with a
    // folder name the user can recognise.
    std::string missing = "Session 12/";
    for (int i = 0; i < 900; ++i) missing += "Take folder/";
    missing += "kick.wav";
    ASSERT_GT(missing.size(), 10000u);
    // "./" stays in the same folder, so this path of about 3,000 bytes still leads to
    // fixtures/kick.wav and the node opens.
    std::string padded = "fixtures/";
    for (int i = 0; i < 1500; ++i) padded += "./";
    padded += "kick.wav";
    // The folders in front do not exist. The tail "Hats/hat.wav" does exist under the project's
    // folder, so the node is recovered from it.
    std::string moved = "/old/Studio/";
    for (int i = 0; i < 200; ++i) moved += "Long folder name/";
    moved += "Hats/hat.wav";
    fs::create_directories(root() / "Hats");
    write_wav(root() / "Hats" / "hat.wav", 2400);
    const std::string hat = (root() / "Hats" / "hat.wav").string();
    const fs::path project = root() / "long.kzwave";
    // One entry for each kind of line that quotes a stored path: missing file, malformed entry,
    // position off the canvas, and recovered file.
    write_project(project, Json::array({Json{{"path", missing}},
                                        Json{{"path", missing}, {"pos", "abc"}},
                                        Json{{"path", padded}, {"pos", {1e9, 0}}},
                                        Json{{"path", moved}}}));
    probe(tool).projects()._open_project(QString::fromStdString(project.string()));
    wait_loaded();
    const auto start = [](const std::string& text) { return text.substr(0, 60) + "..."; };
    EXPECT_TRUE(logged("WARN Missing audio file for project node: " + start(missing)));
    EXPECT_TRUE(logged("WARN Skipped project node " + start(missing) + ": \"pos\" is not a pair of numbers."));
    // The canvas is 20000 wide and the default window 720, so the farthest place at which the
    // whole window fits is 20000 - 720 = 19280.
    EXPECT_TRUE(logged("WARN Project node " + start(padded) +
                       ": its position (1e+09, 0) lies outside the canvas — placed at (19280, 0)."));
    EXPECT_TRUE(logged("INFO Project node " + start(moved) + ": using " + hat + ", found under the project's folder."));
    const std::vector<std::string> all = harness.lines();
    // The recovery line also gives the path of the file found, in full. The limit therefore allows
    // for that path besides 200 bytes for the quoted start and the wording.
    for (const std::string& line : all) EXPECT_LT(line.size(), 200u + hat.size()) << line.substr(0, 100);
    // The padded and the moved path open; the two entries for the missing file do not.
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);
}

// Stored paths come from the project file and recent paths from the settings file: every
// line that quotes one, or the file a stored path led to, shows its control characters
// escaped, the plain neighbour as it is. A line feed forges no record in the log file and
// a NUL leaves it a text file. The project is opened through the Open Project dialog and
// the editor quit, as a user would, before the file is read.
TEST_F(ProjectEndToEnd, LinesQuotingAStoredPathShowItsControlCharactersEscaped) {
    const fs::path folder = root() / "Forged";
    fs::create_directories(folder / "Moved");
    Json nodes = Json::array();
    std::vector<std::string> expected;
    for (const ControlText& c : control_texts()) {
        // Each text goes through the lines that need no file, a missing one and a malformed entry,
        // before those that need a real file with that name.
        nodes.push_back({{"path", "gone/lost " + c.text}});
        expected.push_back("WARN Missing audio file for project node: gone/lost " + c.shown);
        nodes.push_back({{"path", "gone/lost " + c.text}, {"pos", "abc"}});
        expected.push_back("WARN Skipped project node gone/lost " + c.shown + ": \"pos\" is not a pair of numbers.");
        if (c.text.find('\0') != std::string::npos) continue;  // no file's name holds one
        // Here the file itself carries the control characters in its name. The stored path finds
        // it, and the off-canvas position provokes a line that quotes it.
        write_wav(folder / c.text, 2400);
        nodes.push_back({{"path", c.text}, {"pos", {1e9, 0}}});
        expected.push_back("WARN Project node " + c.shown +
                           ": its position (1e+09, 0) lies outside the canvas — placed at (19280, 0).");
        // The same name once more in "Moved", so that the tail of "/old/Moved/..." is found there.
        // That line quotes both the stored path and the file it led to, and both have to be
        // escaped.
        write_wav(folder / "Moved" / c.text, 2400);
        nodes.push_back({{"path", "/old/Moved/" + c.text}});
        expected.push_back("INFO Project node /old/Moved/" + c.shown + ": using " + (folder / "Moved").string() +
                           "/" + c.shown + ", found under the project's folder.");
    }
    write_project(folder / "forged.kzwave", nodes);

    accept_open_dialog_with(folder, {"forged.kzwave"});
    emit probe(tool).toolbar()->project_open_requested();
    wait_loaded();
    // A text that can be a file name gives two nodes, the one off the canvas and the recovered
    // one, so eight nodes stand for four such texts.
    EXPECT_EQ(probe(tool).registry().nodes().size(), 8u);
    EXPECT_TRUE(logged("INFO Project loaded: forged.kzwave"));
    for (const ControlText& c : control_texts()) {
        const std::string gone = (root() / ("gone " + c.text)).string();
        probe(tool).projects()._open_recent_project(QString::fromStdString(gone + ".kzwave"));
        // Just the part with the control text is expected in escaped form; the folder and the
        // plain part of the name appear unchanged.
        expected.push_back("WARN Removed missing recent project: " + (root() / "gone ").string() + c.shown + ".kzwave");
        probe(tool).projects()._open_recent_audio(QString::fromStdString(gone + ".wav"), QPointF());
        expected.push_back("WARN Removed missing recent audio file: " + (root() / "gone ").string() + c.shown + ".wav");
    }
    for (const std::string& line : expected) EXPECT_TRUE(logged(line)) << line;
    // Goes over every message and not just the expected ones, so a line that was not thought of
    // cannot let a control byte through.
    for (const std::string& message : harness.messages()) EXPECT_FALSE(holds_control_byte(message)) << message;

    // The skipped nodes left the project changed: quitting asks first.
    harness.window->close();
    pellisar::OverlayPrompt* prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    press(prompt, "Discard All");
    ASSERT_TRUE(wait_until([&] { return !harness.window->isVisible(); }));
    // Run before the log file is read, so that the file is examined as the ended session leaves
    // it.
    harness.window->run_final_cleanup();
    const std::string log = read_text(harness.log_file());
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find('\r'), std::string::npos);
    // The line feed is there as a backslash and an "n", so the text made to look like a record of
    // its own stays inside the record that quotes it.
    EXPECT_NE(log.find("[WARN] Missing audio file for project node: gone/lost x\\n[2026-12-18 00:00:00] [ERROR] forged"),
              std::string::npos);
    size_t records = 0;
    // Walks the log line by line. When the last line has no line feed, `find` gives npos and the
    // minimum with the size takes the rest of the text. A log that ends with a line feed adds no
    // empty line at the end.
    for (size_t start = 0; start < log.size();) {
        const size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        // A physical line starting with the forged text would mean that a line feed had got
        // through. The next check has the same purpose: a line that is not the start of a record
        // would lack the opening bracket.
        EXPECT_NE(line.rfind(FORGED_RECORD, 0), 0u) << line;
        EXPECT_EQ(line.rfind('[', 0), 0u) << line;
        ++records;
        start = end + 1;
    }
    EXPECT_GT(records, expected.size());
}

// One node object that does not read loses that node only: the others open, a WARN names
// the file it stood for, and the project is marked changed, so the bad entry leaves the
// file only when the user saves.
TEST_F(ProjectEndToEnd, AMalformedNodeIsSkippedWithAWarningAndTheRestOpen) {
    const fs::path project = root() / "mixed.kzwave";
    // Five entries of which only the second reads: a position that is text, a bare number, a path
    // that is a number, and a height that is text make up the rest.
    write_project(project, Json::array({Json{{"path", "fixtures/kick.wav"}, {"pos", "abc"}},
                                        Json{{"path", "fixtures/snare.wav"}, {"pos", {9000, 9500}}, {"cursor", 7}},
                                        5,
                                        Json{{"path", 12}},
                                        Json{{"path", "fixtures/kick.wav"}, {"size", {400, "tall"}}}}));
    const std::string written = read_text(project);
    probe(tool).projects()._open_project(QString::fromStdString(project.string()));
    wait_loaded();
    EXPECT_TRUE(logged("WARN Skipped project node fixtures/kick.wav: \"pos\" is not a pair of numbers."));
    // With no path to quote, the entry is named by its place in the list, counted from 1: the bare
    // 5 is the third entry.
    EXPECT_TRUE(logged("WARN Skipped project node #3 of the list: a node entry is not an object."));
    EXPECT_TRUE(logged("WARN Skipped project node #4 of the list: \"path\" of a node is not a text."));
    EXPECT_TRUE(logged("WARN Skipped project node fixtures/kick.wav: \"size\" is not a number."));
    EXPECT_TRUE(logged("INFO Project loaded: mixed.kzwave"));
    ASSERT_EQ(probe(tool).registry().nodes().size(), 1u);
    const int snare = probe(tool).registry().nodes().begin()->first;
    EXPECT_EQ(probe(tool).registry().nodes().at(snare).label, QStringLiteral("snare.wav"));
    EXPECT_EQ(item(snare)->pos(), QPointF(9000, 9500));
    EXPECT_EQ(doc(snare).cursor(), 7);
    EXPECT_EQ(probe(tool).session().current_project_path(), QString::fromStdString(project.string()));
    EXPECT_TRUE(probe(tool).session().layout_dirty());
    EXPECT_TRUE(harness.window->project_dirty());
    EXPECT_EQ(read_text(project), written) << "nothing is dropped from the file until a save";

    // The user's save is what removes the four bad entries; the file then holds the snare alone
    // and the project is unchanged again.
    ASSERT_TRUE(probe(tool).projects()._save_project());
    const Json saved = Json::parse(read_text(project));
    ASSERT_EQ(saved["nodes"].size(), 1u);
    EXPECT_EQ(saved["nodes"][0]["path"], "fixtures/snare.wav");
    EXPECT_FALSE(probe(tool).session().layout_dirty());
}

// A window stored off the canvas, where neither the view nor Fit to Content could reach
// it, comes back wholly onto the canvas with a WARN; the project stays as it was read.
TEST_F(ProjectEndToEnd, AStoredPositionOffTheCanvasIsBroughtOntoItWithAWarning) {
    const fs::path project = root() / "far.kzwave";
    // The first window has the default width of 720, so its x comes back to 20000 - 720 = 19280.
    // The second is 900 wide: 19000 + 900 still fits, so its x stays and only y moves to 0. The
    // third begins on the canvas, although most of it extends past the right edge.
    write_project(project, Json::array({Json{{"path", "fixtures/kick.wav"}, {"pos", {1e9, -1e9}}},
                                        Json{{"path", "fixtures/snare.wav"},
                                             {"pos", {19000, -30000}},
                                             {"size", {900, 300}}},
                                        Json{{"path", "fixtures/kick.wav"}, {"pos", {19990, 10}}}}));
    probe(tool).projects()._open_project(QString::fromStdString(project.string()));
    wait_loaded();
    EXPECT_TRUE(logged("WARN Project node fixtures/kick.wav: its position (1e+09, -1e+09) lies outside the canvas — "
                       "placed at (19280, 0)."));
    EXPECT_TRUE(logged("WARN Project node fixtures/snare.wav: its position (19000, -30000) lies outside the canvas — "
                       "placed at (19000, 0)."));
    ASSERT_EQ(probe(tool).registry().nodes().size(), 3u);
    EXPECT_EQ(item(1)->pos(), QPointF(19280, 0));
    EXPECT_EQ(item(2)->pos(), QPointF(19000, 0));
    EXPECT_EQ(item(3)->pos(), QPointF(19990, 10)) << "a corner on the canvas is left where it was";
    const std::vector<std::string> all = harness.lines();
    const auto placed = [](const std::string& l) { return l.rfind("WARN Project node ", 0) == 0; };
    // One warning for each window that was moved; the third gives none.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), placed), 2);
    EXPECT_FALSE(probe(tool).session().layout_dirty());

    emit probe(tool).canvas()->fit_requested();  // "Fit to Content" of the canvas menu
    // Maps the visible area back to scene coordinates, which is what the windows' positions are
    // given in.
    const QRectF shown = probe(tool).canvas()->mapToScene(probe(tool).canvas()->viewport()->rect()).boundingRect();
    // The windows brought back must be reachable with Fit to Content, which is the purpose of
    // moving them.
    for (int id : {1, 2}) EXPECT_TRUE(shown.intersects(item(id)->sceneBoundingRect())) << "node " << id;
}

TEST_F(ProjectEndToEnd, TheSameFileListedTwiceOpensTwiceAndABadViewOnlyWarns) {
    const fs::path project = root() / "twice.kzwave";
    write_project(project, Json::array({Json{{"path", "fixtures/kick.wav"}, {"cursor", 100}},
                                        Json{{"path", "fixtures/kick.wav"}, {"view", "wide"}, {"cursor", 5}},
                                        Json{{"path", "fixtures/snare.wav"}, {"time_mode", "frames"}}}));
    probe(tool).projects()._open_project(QString::fromStdString(project.string()));
    wait_loaded();
    // Opening a project makes one node per entry. The second kick.wav is not taken for a file that
    // is already open, as it would be when dropped.
    ASSERT_EQ(probe(tool).registry().nodes().size(), 3u);
    EXPECT_EQ(doc(1).cursor(), 100);
    // A bad "view" costs the node its view state but not its place in the project, unlike a bad
    // "pos" or "size", which skips the whole entry.
    EXPECT_TRUE(logged("WARN Could not restore view state for kick.wav: \"view\" is not a pair of frames"));
    // The failing step stops the rest of that node's restore.
    EXPECT_EQ(doc(2).cursor(), 0);
    // An unknown time unit falls back to "hms", the unit a node has by default.
    EXPECT_EQ(item(3)->time_mode(), "hms");
    EXPECT_FALSE(probe(tool).session().layout_dirty());
}

TEST_F(ProjectEndToEnd, AMovedProjectFolderFindsItsFiles) {
    const fs::path first = root() / "Studio";
    fs::create_directories(first / "Drums");
    write_wav(first / "Drums" / "kick.wav", 4800);
    // One file inside the future project folder and one outside it, to show both ways of storing a
    // path.
    probe(tool).nodes()._spawn_node(QString::fromStdString((first / "Drums" / "kick.wav").string()),
                                    QPointF(10000, 10000));
    probe(tool).nodes()._spawn_node(QString::fromStdString((files / "snare.wav").string()), QPointF(10000, 10400));
    wait_loaded();
    ASSERT_TRUE(probe(tool).session()._write_project(QString::fromStdString((first / "beat.kzwave").string())));
    const Json stored = read_json(first / "beat.kzwave");
    EXPECT_EQ(stored["nodes"][0]["path"], "Drums/kick.wav");
    // Outside the project's folder: the path as the document holds it.
    EXPECT_EQ(stored["nodes"][1]["path"], (files / "snare.wav").string());

    const fs::path moved = root() / "Elsewhere" / "Studio";
    fs::create_directories(moved.parent_path());
    // Moves the folder with the project and the kick in it, so the kick's old absolute path no
    // longer exists. The stored relative path is resolved against the project's new folder.
    fs::rename(first, moved);
    probe(tool).projects()._new_project();
    probe(tool).projects()._open_project(QString::fromStdString((moved / "beat.kzwave").string()));
    wait_loaded();
    ASSERT_EQ(probe(tool).registry().nodes().size(), 2u);
    // Ids are not used again after New Project: the first two nodes were 1 and 2, so the reopened
    // kick is 3.
    EXPECT_EQ(probe(tool).registry().nodes().at(3).path,
              QString::fromStdString((moved / "Drums" / "kick.wav").string()));
}

// The editor's current folder while it lives: the folder it was started from.
class ProjectStartFolder {
public:
    // The initialiser stores the old folder before the body changes it; the other way round, the
    // new folder would be "restored" at the end.
    explicit ProjectStartFolder(const fs::path& folder) : _saved(fs::current_path()) { fs::current_path(folder); }
    // Uses the overload that reports through an error code, because an exception leaving a
    // destructor would end the program. If the old folder has gone, the current one simply stays.
    ~ProjectStartFolder() {
        std::error_code ignored;
        fs::current_path(_saved, ignored);
    }
    // A copy would put the old folder back when it is destroyed, while the original still counts
    // on the new one.
    ProjectStartFolder(const ProjectStartFolder&) = delete;
    ProjectStartFolder& operator=(const ProjectStartFolder&) = delete;

private:
    fs::path _saved;
};

// A file dropped by a relative URL (file:kick.wav) while the editor runs in the file's
// folder: the node, the recent list and the last folder hold its absolute path, and a
// project saved in another folder stores it so that opening the project finds it.
TEST_F(ProjectEndToEnd, AFileDroppedByARelativeUrlIsStoredSoTheProjectFindsItAgain) {
    // Stays alive until the end of the test, since the current folder belongs to the whole process
    // and the relative URL is resolved against it.
    const ProjectStartFolder started_in(files);
    const fs::path folder = fs::current_path();  // as the system names it
    // Built from the folder as the system reports it, which can be spelled differently from
    // `files` when a symbolic link is part of the path.
    const std::string kick = (folder / "kick.wav").string();
    ASSERT_TRUE(probe(tool).canvas()->handle_dropped_urls({QUrl(QStringLiteral("file:kick.wav"))}, QPointF(10000, 10000)));
    wait_loaded();
    ASSERT_EQ(probe(tool).registry().nodes().size(), 1u);
    EXPECT_EQ(probe(tool).registry().nodes().at(1).path.toStdString(), kick);
    EXPECT_EQ(probe(tool).session().recent_audio().front(), kick);
    EXPECT_EQ(harness.window->settings().get("last_open_dir"), Json(folder.string()));

    // The project goes to a folder other than the file's. Had "kick.wav" been stored as dropped,
    // it would be looked for under "Sets" and not be found.
    const fs::path project = root() / "Sets" / "dropped.kzwave";
    fs::create_directories(project.parent_path());
    ASSERT_TRUE(probe(tool).session()._write_project(QString::fromStdString(project.string())));
    const Json stored = read_json(project)["nodes"];
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["path"], Json(kick));  // outside the project's folder: absolute

    probe(tool).projects()._new_project();
    probe(tool).projects()._open_project(QString::fromStdString(project.string()));
    wait_loaded();
    EXPECT_FALSE(logged("WARN Missing audio file for project node: kick.wav"));
    ASSERT_EQ(probe(tool).registry().nodes().size(), 1u);
    EXPECT_EQ(probe(tool).registry().nodes().begin()->second.path.toStdString(), kick);
}

// A moved project's file is the longest tail of its stored path that names a file under
// the project's folder; the node then holds that file, so opening it again only
// activates the node, while a shorter tail's file is another file.
TEST_F(ProjectEndToEnd, TailRecoveryTakesTheLongestExistingTailAndSaysWhichFile) {
    const fs::path folder = root() / "Recovered";
    fs::create_directories(folder / "Loops");
    write_wav(folder / "Loops" / "take.wav", 2400);
    fs::create_directories(folder / "Hats");
    // Two files share the name hat.wav. The tail "Hats/hat.wav" is longer than "hat.wav", so the
    // one in the subfolder has to win.
    write_wav(folder / "Hats" / "hat.wav", 2400);
    write_wav(folder / "hat.wav", 2400);
    const fs::path project = folder / "set.kzwave";
    // The first path is written with backslashes and a drive letter. Its tail "Loops\take.wav"
    // still has to be matched with the file in the "Loops" folder.
    write_project(project, Json::array({Json{{"path", "C:\\Users\\ann\\Loops\\take.wav"}},
                                        Json{{"path", "/old/place/Hats/hat.wav"}}}));
    probe(tool).projects()._open_project(QString::fromStdString(project.string()));
    const std::string take = (folder / "Loops" / "take.wav").string();
    const std::string hat = (folder / "Hats" / "hat.wav").string();
    // A backslash is doubled, as in every quoted text: "\\n" is no line feed.
    EXPECT_TRUE(logged("INFO Project node C:\\\\Users\\\\ann\\\\Loops\\\\take.wav: using " + take +
                       ", found under the project's folder."));
    EXPECT_TRUE(logged("INFO Project node /old/place/Hats/hat.wav: using " + hat +
                       ", found under the project's folder."));
    EXPECT_FALSE(logged("WARN Missing audio file for project node: /old/place/Hats/hat.wav"));
    wait_loaded();
    ASSERT_EQ(probe(tool).registry().nodes().size(), 2u);
    EXPECT_EQ(probe(tool).registry().nodes().at(1).path, QString::fromStdString(take));
    EXPECT_EQ(probe(tool).registry().nodes().at(2).path, QString::fromStdString(hat));

    // The node holds the file that was found and not the stored path, so dropping that same file
    // is recognised as a repeat and makes node 2 active.
    emit probe(tool).canvas()->file_dropped(QString::fromStdString(hat), QPointF(0, 0));
    EXPECT_TRUE(logged("INFO hat.wav is already open — activated its node."));
    EXPECT_EQ(probe(tool).registry().active_node_id(), 2);
    emit probe(tool).canvas()->file_dropped(QString::fromStdString((folder / "hat.wav").string()), QPointF(0, 0));
    wait_loaded();
    // The hat.wav directly in the folder is a different file and gets a node of its own, the
    // third.
    EXPECT_EQ(probe(tool).registry().nodes().size(), 3u);
}

TEST_F(ProjectEndToEnd, RecentProjectsKeepTheLastTenNewestFirst) {
    std::vector<std::string> written;
    for (int i = 1; i <= 11; ++i) {
        const fs::path path = root() / ("p" + std::to_string(i) + ".kzwave");
        ASSERT_TRUE(probe(tool).session()._write_project(QString::fromStdString(path.string())));
        written.push_back(path.string());
    }
    // Eleven projects were written, and reading backwards for ten entries gives p11 down to p2:
    // the oldest, p1, has dropped out.
    const std::vector<std::string> expected(written.rbegin(), written.rbegin() + 10);
    EXPECT_EQ(probe(tool).session().recent_projects(), expected);
    EXPECT_EQ(harness.window->settings().get("recent_projects"), Json(expected));

    probe(tool).projects()._open_recent_project(QString::fromStdString(written[4]));
    // Opening p5 moves its entry to the front instead of adding another, so the list keeps its ten
    // entries.
    EXPECT_EQ(probe(tool).session().recent_projects().front(), written[4]);
    EXPECT_EQ(probe(tool).session().recent_projects().size(), 10u);

    fs::remove(written[6]);
    probe(tool).projects()._open_recent_project(QString::fromStdString(written[6]));
    EXPECT_TRUE(logged("WARN Removed missing recent project: " + written[6]));
    // Besides the warning, the entry has to disappear from the session's list, and the settings
    // have to hold the same list.
    EXPECT_EQ(std::count(probe(tool).session().recent_projects().begin(), probe(tool).session().recent_projects().end(),
                         written[6]),
              0);
    EXPECT_EQ(harness.window->settings().get("recent_projects"), Json(probe(tool).session().recent_projects()));
}

TEST_F(ProjectEndToEnd, RecentAudioOpensWhereAskedAndForgetsAFileThatIsGone) {
    const QString kick = QString::fromStdString((files / "kick.wav").string());
    probe(tool).projects()._open_recent_audio(kick, QPointF(9500, 9600));
    wait_loaded();
    ASSERT_EQ(probe(tool).registry().nodes().size(), 1u);
    EXPECT_EQ(item(1)->pos(), QPointF(9500, 9600));
    EXPECT_EQ(probe(tool).session().recent_audio().front(), kick.toStdString());

    const QString gone = QString::fromStdString((root() / "gone.wav").string());
    write_wav(root() / "gone.wav", 100);
    probe(tool).projects()._open_recent_audio_at_last_click(gone);
    wait_loaded();
    // The file is deleted only after it has loaded, so its entry stands in the recent list with
    // nothing behind it.
    fs::remove(root() / "gone.wav");
    ASSERT_EQ(probe(tool).session().recent_audio().front(), gone.toStdString());
    // Opening the missing file takes out its entry alone; the kick's stays.
    probe(tool).projects()._open_recent_audio(gone, QPointF());
    EXPECT_TRUE(logged("WARN Removed missing recent audio file: " + gone.toStdString()));
    EXPECT_EQ(probe(tool).session().recent_audio(), (std::vector<std::string>{kick.toStdString()}));
    EXPECT_EQ(harness.window->settings().get("recent_audio"), Json::array({kick.toStdString()}));
}

TEST_F(ProjectEndToEnd, EveryLayoutChangeMarksTheProjectAndOpeningOrRestoringDoesNot) {
    open_both();
    const fs::path project = save_as("marks");
    const QString path = QString::fromStdString(project.string());
    // Writing the project clears the flag before each trigger, so a mark seen afterwards comes
    // from that trigger and not from an earlier one.
    const auto clean_again = [&] { ASSERT_TRUE(probe(tool).session()._write_project(path)); };
    struct Trigger {
        const char* name;
        std::function<void()> act;
        bool marks;
    };
    // Leaving Focus mode only puts every window back where the project written during the
    // mode stored it.
    const std::vector<Trigger> triggers = {
        {"move", [&] { item(1)->setPos(item(1)->pos() + QPointF(5, 0)); }, true},
        {"resize end", [&] { emit item(1)->node_signals.resized(1, 800, 300); }, true},
        {"time unit", [&] { probe(tool).nodes()._set_node_time_mode(2, "samples"); }, true},
        {"focus mode", [&] { probe(tool).focus().set_focus_mode(true); }, true},
        {"leaving focus mode", [&] { probe(tool).focus().set_focus_mode(false); }, false},
        {"close", [&] { probe(tool).nodes()._close_node(2); }, true},
        {"load", [&] {
             probe(tool).nodes()._on_file_dropped(QString::fromStdString((files / "snare.wav").string()),
                                            QPointF(9000, 9000));
             wait_loaded();
         }, true},
    };
    for (const Trigger& trigger : triggers) {
        clean_again();
        ASSERT_FALSE(probe(tool).session().layout_dirty()) << trigger.name;
        trigger.act();
        EXPECT_EQ(probe(tool).session().layout_dirty(), trigger.marks) << trigger.name;
        // The window keeps a flag of its own for its title; it has to agree with the session's.
        EXPECT_EQ(harness.window->project_dirty(), trigger.marks) << trigger.name;
    }

    // Opening the project and the restore of its nodes leave it clean.
    probe(tool).projects()._open_project(path);
    wait_loaded();
    EXPECT_FALSE(probe(tool).session().layout_dirty());
}

TEST_F(ProjectEndToEnd, AProjectWrittenInFocusModeStoresTheCanvasPlaces) {
    arrange_both();
    probe(tool).focus().set_focus_mode(true);
    // Without a focused node the test would prove nothing, since no window would be away from its
    // canvas place.
    ASSERT_TRUE(probe(tool).focus().focused_node_id().has_value());
    ASSERT_TRUE(probe(tool).session()._write_project(QString::fromStdString((root() / "focus.kzwave").string())));
    const Json nodes = read_json(root() / "focus.kzwave")["nodes"];
    ASSERT_EQ(nodes.size(), 2u);
    // These are the places set by `arrange_both`, not those on the screen: the mode has moved and
    // resized the focused window, but the file must hold where the windows belong.
    EXPECT_EQ(nodes[0]["pos"], Json::array({10100.0, 10200.0}));
    EXPECT_EQ(nodes[0]["size"], Json::array({720.0, 260.0}));
    EXPECT_EQ(nodes[1]["pos"], Json::array({9000.0, 9500.0}));
    EXPECT_EQ(nodes[1]["size"], Json::array({900.0, 300.0}));

    // Opened in Focus mode, the nodes keep their stored places for the canvas, and the
    // canvas shows the project's centre when the mode ends.
    Json project = read_json(root() / "focus.kzwave");
    // Replaces the stored centre with one that differs from the present centre, so that finding it
    // later proves that it came from the file.
    project["canvas"]["center"] = Json::array({9500.0, 9800.0});
    write_text(root() / "focus.kzwave", project.dump(4));
    probe(tool).projects()._open_project(QString::fromStdString((root() / "focus.kzwave").string()));
    wait_loaded();
    // Opening a project does not end the mode, so the stored places have to wait until it is left.
    ASSERT_TRUE(probe(tool).focus().focus_mode());
    probe(tool).focus().set_focus_mode(false);
    expect_arranged(node_labelled("kick.wav"), node_labelled("snare.wav"));
    pellisar::WaveCanvas* canvas = probe(tool).canvas();
    // Finds the scene point shown in the middle of the viewport by applying the inverse of the
    // scene-to-viewport transform to the viewport's centre.
    const QPointF centre = canvas->viewportTransform().inverted().map(QRectF(canvas->viewport()->rect()).center());
    // `m11` is the horizontal scale, so its inverse is the number of scene units per pixel.
    // Scrolling goes by whole pixels, so the centre cannot be expected to match more closely than
    // that.
    const double one_pixel = 1.0 / canvas->transform().m11();
    EXPECT_NEAR(centre.x(), 9500.0, one_pixel);
    EXPECT_NEAR(centre.y(), 9800.0, one_pixel);
}

// Save All in Focus mode writes the places the windows take back when the mode ends: the
// project stays saved until a window really moves.
TEST_F(ProjectEndToEnd, LeavingFocusModeAfterSaveAllLeavesTheProjectSavedUntilAWindowMoves) {
    arrange_both();
    const fs::path project = save_as("focus");
    QPushButton* focus = probe(tool).toolbar()->focus_btn;
    focus->click();
    ASSERT_TRUE(probe(tool).focus().focus_mode());
    EXPECT_TRUE(harness.window->project_dirty()) << "entering Focus mode moves the focused window";

    const size_t lines_before = harness.lines().size();
    probe(tool).toolbar()->save_all_btn->click();
    const std::vector<std::string> all = harness.lines();
    // Counts only the lines added by the click, so the message of the earlier Save As does not
    // satisfy the check.
    ASSERT_EQ(std::count(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end(),
                         "INFO Project saved: focus.kzwave"),
              1);
    EXPECT_FALSE(harness.window->project_dirty());
    const std::string saved = read_text(project);

    focus->click();
    ASSERT_FALSE(probe(tool).focus().focus_mode());
    // Nothing was reopened, so the kick and the snare still have the ids 1 and 2.
    expect_arranged(1, 2);
    EXPECT_FALSE(probe(tool).session().layout_dirty());
    EXPECT_FALSE(harness.window->project_dirty());
    EXPECT_EQ(title(), "focus");
    const Json stored = read_json(project);
    for (const Json& node : stored["nodes"]) {
        const int id = node["path"] == "fixtures/kick.wav" ? 1 : 2;
        // Compares the file with the windows as they now stand on the canvas, which is why the
        // project may rightly count as saved.
        EXPECT_EQ(node["pos"], Json::array({item(id)->pos().x(), item(id)->pos().y()})) << node["path"];
        EXPECT_EQ(node["size"], Json::array({item(id)->width(), item(id)->height()})) << node["path"];
    }

    // Nothing to ask about when the editor closes; then a real move marks the project.
    EXPECT_FALSE(probe(tool).session()._anything_dirty(true));
    item(2)->setPos(item(2)->pos() + QPointF(40, 0));
    EXPECT_TRUE(probe(tool).session().layout_dirty());
    EXPECT_TRUE(harness.window->project_dirty());
    // The move marks the project but writes nothing; the file changes with the next save.
    EXPECT_EQ(read_text(project), saved);
}

TEST_F(ProjectEndToEnd, NodesStillLoadingAreSavedFromTheirStoredState) {
    arrange_both();
    const fs::path first = save_as("first");
    probe(tool).projects()._new_project();
    probe(tool).projects()._open_project(QString::fromStdString(first.string()));
    // Written before any load result is delivered.
    ASSERT_TRUE(probe(tool).session().has_pending_restore(3));
    ASSERT_TRUE(probe(tool).session()._write_project(QString::fromStdString((root() / "second.kzwave").string())));
    const Json a = read_json(first)["nodes"];
    const Json b = read_json(root() / "second.kzwave")["nodes"];
    // Both files lie in the same folder, so even the relative paths match. The entries have to be
    // equal in every field, uid included.
    EXPECT_EQ(a, b);
    wait_loaded();
}

TEST_F(ProjectEndToEnd, UntitledAudioIsLeftOutOrStopsTheProjectSave) {
    open_both();
    // Dropping frames 0 to 1000 of the kick on the canvas makes a third node whose audio has no
    // file yet.
    ASSERT_TRUE(probe(tool).nodes()._on_selection_dropped(1, 0, 1000, QPointF(9000, 9000)).has_value());
    wait_loaded();
    const QString name = probe(tool).registry().nodes().at(3).label;
    ASSERT_TRUE(probe(tool).session()._write_project(QString::fromStdString((root() / "two.kzwave").string())));
    EXPECT_TRUE(logged("WARN " + name.toStdString() + ": untitled audio is not stored in the project — save it first."));
    // The direct write goes ahead without the untitled node and warns about it, whereas Save
    // Project, tested next, asks for it to be saved first.
    EXPECT_EQ(read_json(root() / "two.kzwave")["nodes"].size(), 2u);

    // Save Project asks for the untitled file first; declined, nothing is written.
    probe(tool).registry().nodes().at(1).item->setPos(QPointF(1, 1));
    const auto before = fs::last_write_time(root() / "two.kzwave");
    when_modal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(probe(tool).projects()._save_project());
    EXPECT_TRUE(logged("INFO Project save cancelled: an untitled audio file was not saved."));
    // An unchanged modification time shows that the project file was not even rewritten with the
    // same content.
    EXPECT_EQ(fs::last_write_time(root() / "two.kzwave"), before);
    EXPECT_TRUE(probe(tool).session().layout_dirty());
}

TEST_F(ProjectEndToEnd, AFailedWriteKeepsThePathTheFlagAndTheOldFile) {
    open_both();
    const fs::path good = save_as("kept");
    // Gives the failed write a change to keep: if it cleared the flag, the user would not be asked
    // about this move.
    item(1)->setPos(QPointF(3, 3));
    // The folders "no/such" do not exist, and the write does not create them.
    EXPECT_FALSE(
        probe(tool).session()._write_project(QString::fromStdString((root() / "no" / "such" / "x.kzwave").string())));
    const std::vector<std::string> all = harness.lines();
    // The reason after this prefix comes from the failed write, so only the start is fixed.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const std::string& l) { return l.rfind("ERROR Project save failed: ", 0) == 0; }));
    EXPECT_EQ(probe(tool).session().current_project_path(), QString::fromStdString(good.string()));
    EXPECT_TRUE(probe(tool).session().layout_dirty());
    EXPECT_EQ(title(), "kept");
}

// Quitting asks through the host's hook with the window's two continuations. Cancel and
// Escape run the one that keeps the window open and let go of both, so the close can
// never come later; Discard All closes the window.
TEST_F(ProjectEndToEnd, QuittingWithUnsavedEditsAsksAndCancelKeepsTheEditorOpen) {
    open_both();
    make_dirty(doc(1));
    struct Decline {
        const char* name;
        std::function<void(pellisar::OverlayPrompt*)> give;
    };
    const std::vector<Decline> declines = {
        {"Cancel", [](pellisar::OverlayPrompt* prompt) { press(prompt, "Cancel"); }},
        {"Escape",
         [](pellisar::OverlayPrompt* prompt) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(prompt, &escape);
         }},
    };
    for (const Decline& decline : declines) {
        SCOPED_TRACE(decline.name);
        int closes = 0;
        int stays = 0;
        // A probe for the lifetime of the two callbacks. Both capture a copy of this pointer, and
        // the test gives up its own below, so the weak pointer expires only when both callbacks
        // have been destroyed.
        auto continuations = std::make_shared<int>(0);
        const std::weak_ptr<int> held = continuations;
        tool->confirm_unload([&closes, continuations] { ++closes; }, [&stays, continuations] { ++stays; });
        continuations.reset();
        pellisar::OverlayPrompt* prompt = shown_prompt();
        ASSERT_NE(prompt, nullptr);
        // The project comes first, then the unsaved documents. The snare has no edits and is not
        // listed.
        EXPECT_EQ(message_of(prompt), "Project \"Untitled\" (layout)\nkick.wav");
        // The card is 220 high for one line and grows by 18 with each further one, so two lines
        // make 238.
        EXPECT_EQ(prompt->card()->size(), QSize(450, 238));
        decline.give(prompt);
        EXPECT_EQ(stays, 1);
        EXPECT_EQ(closes, 0);
        EXPECT_TRUE(held.expired()) << "a continuation kept somewhere could still close the window";
        EXPECT_EQ(shown_prompt(), nullptr);
        EXPECT_FALSE(probe(tool).shutting_down());
        // Declining leaves everything as it was, and the next round can ask the same question
        // again.
        EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);
    }

    harness.window->close();
    pellisar::OverlayPrompt* prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(harness.window->isVisible());
    press(prompt, "Discard All");
    // The window closes some time after the button was pressed, so the event loop has to run until
    // it is gone.
    ASSERT_TRUE(wait_until([&] { return !harness.window->isVisible(); }));
    EXPECT_EQ(harness.window->tool(), nullptr);
}

// The window asked to close again while the question is up, as a title bar's close button
// clicked twice or a desktop's repeated close sends it: still one question, brought back
// over whatever came over it, with the focus; one Escape answers it and leaves nothing.
TEST_F(ProjectEndToEnd, TwoClosesWhileTheQuestionIsUpLeaveOneQuestionBroughtForward) {
    open_both();
    make_dirty(doc(1));
    MainAppWindow& window = *harness.window;
    QApplication::setActiveWindow(&window);
    // Keyboard focus is only given to widgets of an active window, so the focus check further down
    // needs this first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    window.close();
    pellisar::OverlayPrompt* question = shown_prompt();
    ASSERT_NE(question, nullptr);
    auto* cover = new QWidget(&window);  // shown over the question meanwhile
    cover->setGeometry(window.rect());
    cover->show();
    cover->raise();
    probe(tool).canvas()->setFocus();
    // Makes sure that the question is really covered at this point, or the same test after the
    // second close would prove nothing.
    ASSERT_EQ(window.childAt(5, 5), cover);

    window.close();
    EXPECT_EQ(shown_prompts(), 1);
    // The very same prompt, not a new one that replaced it: its callbacks are still those of the
    // first close.
    EXPECT_EQ(shown_prompt(), question);
    EXPECT_EQ(message_of(question), "Project \"Untitled\" (layout)\nkick.wav");
    EXPECT_EQ(window.childAt(5, 5), question);
    // The focus was moved to the canvas above, so it can only be inside the question if the second
    // close put it there.
    EXPECT_TRUE(question->isAncestorOf(QApplication::focusWidget()));
    delete cover;

    escape(question);
    EXPECT_EQ(shown_prompts(), 0);
    EXPECT_TRUE(window.isVisible());
    // An Escape must not leave a confirmation behind that would let a later close go through
    // without a question.
    EXPECT_FALSE(window.quit_confirmed());
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);

    window.close();  // answered: the next close asks again
    ASSERT_EQ(shown_prompts(), 1);
    press(shown_prompt(), "Discard All");
    ASSERT_TRUE(wait_until([&] { return !window.isVisible(); }));
}

// A close while Close All asks: the question about quitting takes its place (Close All is
// called off, as by its Cancel), so one answer settles it.
TEST_F(ProjectEndToEnd, ACloseWhileCloseAllAsksTakesTheQuestionsPlace) {
    open_both();
    make_dirty(doc(1));
    emit probe(tool).main_menu()->file_action("close_all", "");
    pellisar::OverlayPrompt* close_all = shown_prompt();
    ASSERT_NE(close_all, nullptr);
    // The question of Close All lists documents only. The line about the project is missing, which
    // tells the two questions apart in this test.
    EXPECT_EQ(message_of(close_all), "kick.wav");

    harness.window->close();
    EXPECT_EQ(shown_prompts(), 1);
    pellisar::OverlayPrompt* quit = shown_prompt();
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(message_of(quit), "Project \"Untitled\" (layout)\nkick.wav");
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);

    escape(quit);
    // One Escape clears the screen: the question of Close All was given up and does not reappear
    // from underneath.
    EXPECT_EQ(shown_prompts(), 0);
    EXPECT_TRUE(harness.window->isVisible());
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);
}

TEST_F(ProjectEndToEnd, ThePromptListsEightLinesAndHowManyMore) {
    for (int i = 0; i < 10; ++i) {
        const fs::path path = files / ("tone" + std::to_string(i) + ".wav");
        write_wav(path, 480);
        probe(tool).nodes()._spawn_node(QString::fromStdString(path.string()), QPointF(9000 + 10 * i, 9000));
    }
    wait_loaded();
    // No document but these ten has been edited; the untitled one dropped next makes the eleventh
    // that is unsaved.
    for (const auto& [id, record] : probe(tool).registry().nodes()) make_dirty(*record.doc);
    ASSERT_TRUE(probe(tool).nodes()._on_selection_dropped(1, 0, 100, QPointF(8000, 8000)).has_value());
    wait_loaded();
    ASSERT_EQ(probe(tool).registry()._unsaved_documents().size(), 11u);

    int ok = 0;
    int cancelled = 0;
    probe(tool).projects()._confirm_unsaved_then([&] { ++ok; }, [&] { ++cancelled; });
    pellisar::OverlayPrompt* prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    const QStringList lines = message_of(prompt).split('\n');
    // The project and eleven documents make twelve entries. Eight are listed, the project and
    // tone0 to tone6, and the ninth line counts the remaining four.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], "Project \"Untitled\" (layout)");
    EXPECT_EQ(lines[1], "tone0.wav");
    EXPECT_EQ(lines[7], "tone6.wav");
    EXPECT_EQ(lines[8], "+ 4 more");
    // Nine lines are eight more than the first, so the card is 220 + 18 × 8 = 364 high.
    EXPECT_EQ(prompt->card()->size(), QSize(450, 220 + 18 * 8));
    press(prompt, "Cancel");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(cancelled, 1);

    // Close All leaves the project out; the untitled document says so.
    probe(tool).nodes()._close_node(1);  // a question of its own: answered below
    if (pellisar::OverlayPrompt* own = shown_prompt()) press(own, "Discard");
    // With the project left out and tone0 closed, ten documents remain. Eight are listed and the
    // last line says two more.
    probe(tool).projects()._confirm_unsaved_then([&] { ++ok; }, [&] { ++cancelled; }, false);
    prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    const QStringList docs_only = message_of(prompt).split('\n');
    ASSERT_EQ(docs_only.size(), 9);
    EXPECT_EQ(docs_only[0], "tone1.wav");
    EXPECT_EQ(docs_only[8], "+ 2 more");
    // Takes the question down without pressing an answer, so that it is not left open when the
    // test ends.
    prompt->dismiss();
}

// Discard All runs the action once, in its own answer, and keeps neither answer to run
// again; the documents of the nodes it closed are freed, so nothing can reach them later.
TEST_F(ProjectEndToEnd, DiscardAllRunsTheActionOnceAndNothingReachesTheClosedNodes) {
    open_both();
    make_dirty(doc(1));
    make_dirty(doc(2));
    // Weak pointers, because a shared one held by the test would itself keep the documents alive
    // and hide a forgotten owner elsewhere.
    const std::weak_ptr<pellisar::WaveDocument> kick = probe(tool).registry().nodes().at(1).doc;
    const std::weak_ptr<pellisar::WaveDocument> snare = probe(tool).registry().nodes().at(2).doc;
    int ok = 0;
    int cancelled = 0;
    // The same lifetime probe as in the quitting test: both answers hold a copy, so it expires
    // only once neither is kept.
    auto answers = std::make_shared<int>(0);
    const std::weak_ptr<int> held = answers;
    probe(tool).projects()._confirm_unsaved_then(
        [this, &ok, answers] {
            ++ok;
            // The action closes the nodes while the prompt is still handling its button, which is
            // the situation the lifetime checks are about.
            probe(tool).nodes()._close_all_nodes();
        },
        [&cancelled, answers] { ++cancelled; }, false);
    answers.reset();
    pellisar::OverlayPrompt* prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(message_of(prompt), "kick.wav\nsnare.wav");
    press(prompt, "Discard All");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(held.expired()) << "an answer kept somewhere could still run";
    EXPECT_TRUE(probe(tool).registry().nodes().empty());
    EXPECT_EQ(shown_prompt(), nullptr);
    deliver();  // the closed windows' and the prompt's deferred deletions
    EXPECT_TRUE(kick.expired());
    EXPECT_TRUE(snare.expired());
    // Nothing left to ask about: the next question runs its action at once.
    probe(tool).projects()._confirm_unsaved_then([&] { ++ok; }, [&] { ++cancelled; }, false);
    // The count is already 2 when the call returns, so with nothing unsaved the action runs
    // directly and no prompt comes first.
    EXPECT_EQ(ok, 2);
}

TEST_F(ProjectEndToEnd, SaveAllWritesTheProjectAndThenRunsTheAction) {
    open_both();  // the loads changed the layout; no document is unsaved
    int ok = 0;
    int cancelled = 0;
    probe(tool).projects()._confirm_unsaved_then([&] { ++ok; }, [&] { ++cancelled; });
    pellisar::OverlayPrompt* prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(message_of(prompt), "Project \"Untitled\" (layout)");
    EXPECT_EQ(prompt->card()->size(), QSize(450, 220));
    // Arranged before the button is pressed: the project has no path yet, so Save All opens the
    // Save As dialog and waits in it.
    accept_save_dialog_with(root(), "asked");
    press(prompt, "Save All");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(fs::exists(root() / "asked.kzwave"));
    EXPECT_FALSE(probe(tool).session().layout_dirty());

    // The project's Save As dialog cancelled: the cancel callback runs instead.
    item(1)->setPos(QPointF(2, 2));
    probe(tool).projects()._new_project();
    prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    press(prompt, "Discard All");
    // Discard All lets New Project go on. The editor is then without a path again, which the
    // second half needs for the Save As dialog to appear.
    EXPECT_TRUE(probe(tool).registry().nodes().empty());
    EXPECT_FALSE(probe(tool).session().current_project_path().has_value());
    probe(tool).nodes()._on_file_dropped(QString::fromStdString((files / "kick.wav").string()), QPointF(9000, 9000));
    wait_loaded();
    probe(tool).projects()._confirm_unsaved_then([&] { ++ok; }, [&] { ++cancelled; });
    prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    // Rejects the Save As dialog that Save All is about to open.
    when_modal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    press(prompt, "Save All");
    // The action has not run a second time: a save that was called off counts as a cancel and must
    // not let the unsaved work be dropped.
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(probe(tool).session().layout_dirty());
}

}  // namespace
