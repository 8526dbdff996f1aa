// Export Regions: the files' names and the refusals (checked before anything is
// written), the files read back against their slices, the exclusive targets, a cancel
// part-way through a batch leaving nothing, and the card over the node's regions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/atomic_file.h"
#include "common/writer_temporary.h"
#include "commands/export_regions_command.h"
#include "export_regions/export_regions_card.h"
#include "export_regions/export_regions_panel.h"
#include "export_regions/naming/region_files.h"
#include "fake_command_host.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "overlay_ui/overlay_prompt.h"
#include "temp_dir.h"

namespace {

using namespace commands_test;
namespace fs = std::filesystem;

// A mono float document of `frames` frames at 1,000 Hz whose frame f holds f, with
// these markers and, when given, a file path that names its extension.
WaveDocumentPtr marked_document(int64_t frames, const std::vector<Marker>& markers,
                                std::optional<fs::path> path = std::nullopt, int channels = 1,
                                std::optional<int64_t> root_note = std::nullopt) {
    WaveDocumentPtr source = document_of(frames, channels);
    DocumentOptions options;
    options.path = std::move(path);
    options.root_note = root_note;
    auto doc = std::make_shared<WaveDocument>(source->content(), source->sample_rate(), options);
    doc->set_markers(markers);
    return doc;
}

std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void touch(const fs::path& path, const std::string& bytes = "mine") { std::ofstream(path) << bytes; }

// `n` characters of three bytes each.
std::string wide_name(int n) {
    std::string name;
    for (int i = 0; i < n; ++i) name += "\u6728";
    return name;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportRegions : public ::testing::Test {
protected:
    void add(WaveDocumentPtr doc) {
        host.nodes[1] = CommandNode{1, std::move(doc), QStringLiteral("take.wav"), 0};
        host.active = 1;
    }
    ExportRegionsValues all_to_folder(size_t regions) const {
        ExportRegionsValues values;
        for (size_t i = 0; i < regions; ++i) values.indices.push_back(static_cast<int64_t>(i));
        values.folder = folder().string();
        return values;
    }
    fs::path folder() const { return dir.path() / "out"; }
    std::string last_line() const { return host.lines.empty() ? std::string() : host.lines.back(); }

    void SetUp() override { fs::create_directories(folder()); }

    TempDir dir;
    FakeHost host;
};

TEST_F(ExportRegions, NamesAndRefusalsBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::vector<Marker> markers;
        std::optional<fs::path> path;
        std::function<void(ExportRegionsValues&)> change;  // of every region into the folder
        std::vector<std::string> existing;                  // files already in the folder
        std::set<std::string> files;                        // the folder afterwards
        std::string line;                                   // the last log line; {dir} the folder
    };
    const auto none = [](ExportRegionsValues&) {};
    const auto prefix_kit = [](ExportRegionsValues& v) { v.prefix = " Kit "; };
    const std::vector<Case> cases = {
        {"no markers: one region, numbered", {}, std::nullopt, none, {}, {"001.wav"},
         "INFO Exported 1 region to {dir}."},
        {"prefix, a named and an unnamed region", {{0, "snare"}, {500, ""}}, std::nullopt, prefix_kit, {},
         {"Kit snare.wav", "Kit 002.wav"}, "INFO Exported 2 regions to {dir}."},
        {"unsafe characters become spaces", {{0, "kick/snare"}}, std::nullopt, none, {}, {"kick snare.wav"},
         "INFO Exported 1 region to {dir}."},
        {"control characters become spaces", {{0, "tab\x01name\x7F"}}, std::nullopt, none, {}, {"tab name.wav"},
         "INFO Exported 1 region to {dir}."},
        {"the source's extension in its own case", {{400, "b"}}, fs::path("/music/take.WAV"), none, {},
         {"001.WAV", "b.WAV"}, "INFO Exported 2 regions to {dir}."},
        {"a name of 255 bytes", {{0, "aa" + wide_name(83)}}, std::nullopt, none, {}, {"aa" + wide_name(83) + ".wav"},
         "INFO Exported 1 region to {dir}."},
        {"a killed batch's stale temporary is no clash and goes", {}, std::nullopt, none,
         {".pellisar-0123456789abcdef.tmp"}, {"001.wav"}, "INFO Exported 1 region to {dir}."},
        {"markers at the edges make no empty region", {{0, "first"}, {1000, "end"}}, std::nullopt, none, {},
         {"first.wav"}, "INFO Exported 1 region to {dir}."},
        {"only the selected rows", {{300, ""}, {600, ""}}, std::nullopt,
         [](ExportRegionsValues& v) { v.indices = {2, 0, 9}; }, {}, {"001.wav", "003.wav"},
         "INFO Exported 2 regions to {dir}."},
        {"same names collide", {{0, "Kick"}, {500, "Kick"}}, std::nullopt, none, {}, {},
         "WARN Export Regions: 1 file(s) would collide with each other (Kick.wav). Nothing was written."},
        {"names equal but for case collide", {{0, "Kick"}, {500, "kick"}}, std::nullopt, none, {}, {},
         "WARN Export Regions: 1 file(s) would collide with each other (kick.wav). Nothing was written."},
        {"one existing target refuses the batch", {{300, ""}, {600, ""}}, std::nullopt, none, {"002.wav"},
         {"002.wav"}, "WARN Export Regions: 1 file(s) already exist (002.wav). Nothing was written."},
        {"an existing name in another case clashes", {{0, "kick"}}, std::nullopt, none, {"KICK.WAV"},
         {"KICK.WAV"}, "WARN Export Regions: 1 file(s) already exist (kick.wav). Nothing was written."},
        {"clashes before duplicates, three names shown", {{100, "a"}, {200, "a"}, {300, ""}, {400, ""}, {500, ""}},
         std::nullopt, none, {"001.wav", "004.wav", "005.wav", "006.wav"},
         {"001.wav", "004.wav", "005.wav", "006.wav"},
         "WARN Export Regions: 4 file(s) already exist (001.wav, 004.wav, 005.wav\u2026). Nothing was written."},
        {"nothing selected", {}, std::nullopt, [](ExportRegionsValues& v) { v.indices.clear(); }, {}, {},
         "INFO Export Regions: nothing was selected."},
        {"no selected index is a region", {}, std::nullopt, [](ExportRegionsValues& v) { v.indices = {1, -1}; },
         {}, {}, "INFO Export Regions: nothing was selected."},
        {"an empty folder field", {}, std::nullopt, [](ExportRegionsValues& v) { v.folder.clear(); }, {}, {},
         "WARN Export Regions: '' is not a folder."},
        {"a folder that does not exist", {}, std::nullopt,
         [this](ExportRegionsValues& v) { v.folder = (folder() / "gone").string(); }, {}, {},
         "WARN Export Regions: '{dir}/gone' is not a folder."},
        {"a file is not a folder", {}, std::nullopt,
         [this](ExportRegionsValues& v) { v.folder = (folder() / "plain").string(); }, {"plain"}, {"plain"},
         "WARN Export Regions: '{dir}/plain' is not a folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::create_directories(folder());
        for (const std::string& name : c.existing) touch(folder() / name);
        FakeHost each;
        each.nodes[1] = CommandNode{1, marked_document(1000, c.markers, c.path), QStringLiteral("take.wav"), 0};
        ExportRegionsValues values = all_to_folder(regions_from_markers(*each.nodes[1].doc).size());
        c.change(values);

        _export_regions(each, 1, values);

        EXPECT_EQ(files_in(folder()), c.files);
        for (const std::string& name : c.existing) {
            if (fs::is_regular_file(folder() / name)) {
                EXPECT_EQ(contents(folder() / name), "mine") << name;
            }
        }
        const std::string line = std::regex_replace(c.line, std::regex("\\{dir\\}"), folder().string());
        EXPECT_EQ(each.lines, (std::vector<std::string>{line}));
        const bool exported = line.rfind("INFO Exported", 0) == 0;
        EXPECT_EQ(each.settings.contains("last_export_dir"), exported);
        if (exported) {
            EXPECT_EQ(each.settings["last_export_dir"], folder().string());
            EXPECT_EQ(each.job_messages, (std::vector<std::string>{"Writing " + std::to_string(c.files.size()) +
                                                                    " files\u2026"}));
        } else {
            EXPECT_TRUE(each.job_messages.empty());
        }
    }
}

TEST_F(ExportRegions, TheTimestampGoesBetweenPrefixAndName) {
    add(marked_document(1000, {{0, "snare"}}));
    ExportRegionsValues values = all_to_folder(1);
    values.prefix = "Kit";
    values.timestamp = true;
    _export_regions(host, 1, values);
    const std::set<std::string> files = files_in(folder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(*files.begin(), std::regex("Kit [0-9]{8}-[0-9]{6} snare\\.wav"))) << *files.begin();
}

TEST_F(ExportRegions, EachFileHoldsItsSliceAndNothingButTheAudio) {
    // Its loops and root note stay in the document: no exported file has an smpl chunk.
    WaveDocumentPtr doc = marked_document(3000, {{700, "a"}, {2000, "b"}}, std::nullopt, 2, 64);
    doc->set_loops({{100, 900}});
    add(doc);
    _export_regions(host, 1, all_to_folder(3));
    ASSERT_EQ(files_in(folder()), (std::set<std::string>{"001.wav", "a.wav", "b.wav"}));
    const std::vector<std::pair<std::string, FrameRange>> slices = {
        {"001.wav", {0, 700}}, {"a.wav", {700, 2000}}, {"b.wav", {2000, 3000}}};
    for (const auto& [name, range] : slices) {
        SCOPED_TRACE(name);
        const WavScan scan = scan_wav(folder() / name);
        EXPECT_TRUE(scan.cues.empty());
        EXPECT_TRUE(scan.loops.empty());
        EXPECT_FALSE(scan.root_note);
        std::vector<std::string> chunks;
        for (const WavChunk& chunk : scan.extra_chunks) chunks.push_back(chunk.id);
        EXPECT_EQ(chunks, (std::vector<std::string>{"fact"}));  // a float file's, and nothing else
        const WavData data = read_wav(folder() / name);
        EXPECT_EQ(data.fmt.channels, 2);
        EXPECT_EQ(data.fmt.sample_rate, 1000);
        EXPECT_TRUE(data.fmt.is_float);
        const Block expected = doc->read(range.start, range.end);
        ASSERT_EQ(data.samples.frames(), expected.frames());
        for (int ch = 0; ch < 2; ++ch)
            for (int64_t f = 0; f < expected.frames(); ++f)
                ASSERT_EQ(data.samples.at(ch, f), expected.at(ch, f)) << ch << " " << f;
    }
}

TEST_F(ExportRegions, ACancelDuringTheThirdOfFiveFilesOrAtTheLastReportLeavesNone) {
    add(marked_document(5000, {{1000, ""}, {2000, ""}, {3000, ""}, {4000, ""}}));
    // The third file reports its only chunk written (3/5 of the batch): Cancel then,
    // before that file replaces its target. Or at the batch's last report, once the fifth
    // file is whole (its chunk's report comes first): a Cancel made while the files go to
    // their names takes them back.
    struct Case {
        double fraction;
        int report;  // of that fraction
    };
    for (const Case c : {Case{0.6, 1}, Case{1.0, 2}}) {
        SCOPED_TRACE(c.fraction);
        std::vector<double> reports;
        host.on_progress = [&reports, c](CancelToken& token, double fraction) {
            reports.push_back(fraction);
            if (std::count(reports.begin(), reports.end(), c.fraction) == c.report) token.cancel();
        };
        _export_regions(host, 1, all_to_folder(5));
        EXPECT_EQ(reports.back(), c.fraction);
        EXPECT_EQ(std::count(reports.begin(), reports.end(), c.fraction), c.report);
        EXPECT_TRUE(files_in(folder()).empty());
        EXPECT_FALSE(host.settings.contains("last_export_dir"));
        EXPECT_TRUE(host.lines.empty());
    }
}

TEST_F(ExportRegions, TheFilesAppearTogetherAtTheEndAndNeverOverAFileThatAppeared) {
    WaveDocumentPtr doc = marked_document(3000, {{1000, ""}, {2000, ""}});
    const std::vector<ExportTarget> targets =
        export_targets(regions_from_markers(*doc), {0, 1, 2}, folder(), "", "", ".wav");
    // A file that appeared after the checks: the batch stops before writing audio.
    touch(folder() / "003.wav");
    CancelToken token;
    std::vector<fs::path> written;
    std::vector<double> reports;
    const auto report = [&reports](double f) { reports.push_back(f); };
    EXPECT_THROW(write_region_files(*doc, targets, token, report, written), std::system_error);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(files_in(folder()), (std::set<std::string>{"003.wav"}));
    EXPECT_EQ(contents(folder() / "003.wav"), "mine");
    EXPECT_TRUE(written.empty());

    // One that appears while the batch is written: the batch fails when its turn comes,
    // that file stays the user's, and no file of the batch is left.
    fs::remove(folder() / "003.wav");
    const auto appear_at_the_end = [this](double f) {
        std::set<std::string> names = files_in(folder());
        names.erase("003.wav");
        ASSERT_EQ(names.size(), 1u) << "only the batch's own staging folder while it writes";
        EXPECT_TRUE(is_writer_temporary(*names.begin())) << *names.begin();
        if (f == 1.0) touch(folder() / "003.wav");
    };
    try {
        write_region_files(*doc, targets, token, appear_at_the_end, written);
        ADD_FAILURE() << "written over a file that appeared";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("'003.wav' already exists", 0), 0u) << e.what();
    }
    EXPECT_EQ(files_in(folder()), (std::set<std::string>{"003.wav"}));
    EXPECT_EQ(contents(folder() / "003.wav"), "mine");
    EXPECT_TRUE(written.empty());

    // Written a few frames at a time, the files still come out whole.
    fs::remove(folder() / "003.wav");
    EXPECT_EQ(write_region_files(*doc, targets, token, report, written, 300), 3);
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(files_in(folder()), (std::set<std::string>{"001.wav", "002.wav", "003.wav"}));
    EXPECT_EQ(read_wav(folder() / "002.wav").samples.at(0, 999), 1999.0f);
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_GT(reports.size(), 9u);  // four chunks per file
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

// A source cut short or rewritten in place since it was opened: the batch stops with
// the store's reason and leaves no file, rather than writing silence or other audio
// into a region's file.
TEST_F(ExportRegions, ASourceChangedOnDiskSinceItOpenedStopsTheBatchAndLeavesNothing) {
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> apply;
        const char* reason;
    };
    const auto write_take = [](const fs::path& path) {
        WavFormat fmt;
        fmt.sample_rate = 1000;
        fmt.channels = 1;
        fmt.bit_depth = 16;
        write_wav_stream(
            path, [](int64_t, int64_t count) { return Block::zeros(1, count); }, 3000, fmt, {});
    };
    const std::vector<Change> changes = {
        {"cut to half its audio", [](const fs::path& path) { fs::resize_file(path, 44 + 3000); }, ""},
        {"rewritten in place, as long as before",
         [](const fs::path& path) {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(1000);
             file.write("\x7f\x7f\x7f\x7f", 4);
             file.close();
             const struct timespec later[2] = {{0, UTIME_OMIT}, {1900000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
         },
         "it was rewritten in place"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const fs::path take = dir.path() / "take.wav";
        write_take(take);
        WaveDocumentPtr doc = open_document(take);
        doc->set_markers({{1000, "a"}, {2000, "b"}});
        change.apply(take);
        const std::vector<ExportTarget> targets =
            export_targets(regions_from_markers(*doc), {0, 1, 2}, folder(), "", "", ".wav");
        CancelToken token;
        std::vector<fs::path> written;
        try {
            write_region_files(*doc, targets, token, {}, written);
            ADD_FAILURE() << "the batch went through";
        } catch (const ShortSourceError& e) {
            EXPECT_NE(std::string(e.what()).find("take.wav changed on disk: " + std::string(change.reason)),
                      std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(written.empty());
        EXPECT_TRUE(files_in(folder()).empty());
    }
}

// The file system refuses a region's bytes (a limit on a file's size, in a child that
// sends back what the batch raised): the error names the target in the user's folder,
// never the hidden staging folder the file was being written in, and nothing is left.
TEST_F(ExportRegions, AFailedWriteNamesTheTargetNotTheStagingFolder) {
    WaveDocumentPtr doc = marked_document(20000, {{10000, "kick 3"}});
    const std::vector<ExportTarget> targets =
        export_targets(regions_from_markers(*doc), {0, 1}, folder(), "", "", ".wav");
    int message_pipe[2];
    ASSERT_EQ(::pipe(message_pipe), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(message_pipe[0]);
        ignore_file_size_signal();
        const rlimit limit{16 * 1024, 16 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        CancelToken token;
        std::vector<fs::path> written;
        std::string message = "no error";
        try {
            write_region_files(*doc, targets, token, {}, written);
        } catch (const std::system_error& e) {
            message = e.what();
        }
        const bool sent = ::write(message_pipe[1], message.data(), message.size()) ==
                          static_cast<ssize_t>(message.size());
        ::_exit(sent ? 0 : 4);
    }
    ::close(message_pipe[1]);
    std::string message;
    char chunk[512];
    for (ssize_t n; (n = ::read(message_pipe[0], chunk, sizeof chunk)) > 0;) message.append(chunk, static_cast<size_t>(n));
    ::close(message_pipe[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "3: no limit, 4: nothing sent";

    // The first file, 40,000 bytes of float, is the one refused.
    const std::string target = (folder() / "001.wav").string();
    EXPECT_NE(message.find(target + ": File too large"), std::string::npos) << message;
    EXPECT_EQ(message.find(".pellisar-"), std::string::npos) << message;
    EXPECT_TRUE(files_in(folder()).empty());
}

// A batch killed outright halfway leaves no file and no placeholder under a target's
// name: the same export then goes through, and nothing of the dead one stays.
TEST_F(ExportRegions, ABatchKilledHalfwayLeavesNothingARetryTripsOn) {
    add(marked_document(5000, {{1000, ""}, {2000, ""}, {3000, ""}, {4000, ""}}));
    WaveDocumentPtr doc = host.nodes[1].doc;
    const std::vector<ExportTarget> targets =
        export_targets(regions_from_markers(*doc), {0, 1, 2, 3, 4}, folder(), "", "", ".wav");
    int ready_pipe[2];
    ASSERT_EQ(::pipe(ready_pipe), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready_pipe[0]);
        CancelToken token;
        std::vector<fs::path> written;
        const auto stop_in_the_third = [&ready_pipe](double f) {
            if (f < 0.5) return;
            if (::write(ready_pipe[1], "r", 1) != 1) ::_exit(3);
            for (;;) ::pause();
        };
        try {
            write_region_files(*doc, targets, token, stop_in_the_third, written, 100);
        } catch (...) {
        }
        ::_exit(4);
    }
    ::close(ready_pipe[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready_pipe[0], &byte, 1), 1);
    ::close(ready_pipe[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    for (const std::string& name : files_in(folder())) EXPECT_TRUE(is_writer_temporary(name)) << name;

    _export_regions(host, 1, all_to_folder(5));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Exported 5 regions to " + folder().string() + "."}));
    EXPECT_EQ(files_in(folder()), (std::set<std::string>{"001.wav", "002.wav", "003.wav", "004.wav", "005.wav"}));
}

// A job that placed every file and yet does not succeed, as the editor's runner allows:
// Cancel pressed once the job had ended, before its result was taken (a result after
// Cancel counts as a cancellation), or the editor done waiting before the job ended (the
// window closing), the job ending later. Either way the placed files go.
TEST_F(ExportRegions, FilesPlacedByAJobThatDidNotSucceedGoWhicheverEndsLast) {
    add(marked_document(3000, {{1000, ""}, {2000, ""}}));
    struct LateHost : FakeHost {
        bool job_ends_first = true;
        JobWork unfinished;  // the job still to end, when the editor stopped waiting first
        std::any ended;      // what the job gave back
        JobOutcome _run_modal_job(const QString& title, const QString&, JobWork work) override {
            calls.push_back("job " + title.toStdString());
            if (job_ends_first) {
                CancelToken token;
                ended = work(token, [](double) {});
            } else {
                unfinished = std::move(work);
            }
            return {false, {}, "cancelled"};
        }
    };
    for (const bool job_ends_first : {true, false}) {
        SCOPED_TRACE(job_ends_first ? "Cancel pressed once the job had ended" : "the job ended after the editor");
        LateHost late;
        late.job_ends_first = job_ends_first;
        late.nodes = host.nodes;
        _export_regions(late, 1, all_to_folder(3));
        if (!job_ends_first) {
            ASSERT_TRUE(late.unfinished);
            EXPECT_TRUE(files_in(folder()).empty()) << "nothing written before the job ran";
            CancelToken token;
            late.ended = late.unfinished(token, [](double) {});
        }
        EXPECT_EQ(std::any_cast<int64_t>(late.ended), 3) << "every file placed";
        EXPECT_TRUE(files_in(folder()).empty());
        EXPECT_FALSE(late.settings.contains("last_export_dir"));
        EXPECT_TRUE(late.lines.empty());
    }
}

// The card over a real window: the rows, the values, Export and the refusals it leads to.
class ExportRegionsCard : public ExportRegions {
protected:
    void SetUp() override {
        ExportRegions::SetUp();
        window.resize(900, 700);
        window.show();
        host.card_parent = &window;
        host.user_folder = dir.path();
    }
    OverlayPrompt* prompt() const {
        for (auto* candidate : window.findChildren<OverlayPrompt*>())
            if (candidate->is_shown()) return candidate;
        return nullptr;
    }
    ExportRegionsPanel* panel() const {
        OverlayPrompt* shown = prompt();
        return shown ? shown->card()->findChild<ExportRegionsPanel*>() : nullptr;
    }
    void press(const QString& label) {
        for (auto* button : prompt()->card()->findChildren<QPushButton*>())
            if (button->text() == label) return button->click();
        ADD_FAILURE() << label.toStdString();
    }

    QWidget window;
};

TEST(ExportRegionsMessage, CountsTheRegions) {
    EXPECT_EQ(export_regions_message(1), "1 region, from the file's markers. Each is written in the file's own format.");
    EXPECT_EQ(export_regions_message(12), "12 regions, from the file's markers. Each is written in the file's own format.");
}

TEST_F(ExportRegionsCard, NothingToExportFromSaysSo) {
    _export_regions_dialog(host);
    add(marked_document(0, {}));
    _export_regions_dialog(host, 1);
    EXPECT_EQ(host.lines, (std::vector<std::string>(2, "INFO Export Regions: open a file first.")));
    EXPECT_EQ(prompt(), nullptr);
}

TEST_F(ExportRegionsCard, RowsInTheNodesTimeModeAllSelectedThenExport) {
    add(marked_document(90000, {{45000, "snare"}}));
    _export_regions_dialog(host);  // the active node
    ASSERT_NE(prompt(), nullptr);
    ExportRegionsPanel* card = panel();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->region_list()->count(), 2);
    // The fake's nodes show clock time; at 1,000 Hz, 45,000 frames are 45 s.
    EXPECT_EQ(card->region_list()->item(0)->text(), QString::fromUtf8("001   0:00:00.000 \u2013 0:00:45.000"));
    EXPECT_EQ(card->region_list()->item(1)->text(),
              QString::fromUtf8("002   0:00:45.000 \u2013 0:01:30.000   snare"));
    EXPECT_EQ(card->selected_indices(), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(card->folder_field()->text().toStdString(), dir.path().string());  // no folder used yet
    EXPECT_TRUE(card->prefix_field()->text().isEmpty());
    EXPECT_FALSE(card->timestamp_box()->isChecked());

    card->folder_field()->setText(QStringLiteral("  ") + QString::fromStdString(folder().string()) + QStringLiteral(" "));
    card->prefix_field()->setText(QStringLiteral(" Kit  "));
    card->region_list()->item(0)->setSelected(false);
    EXPECT_EQ(card->values(), (ExportRegionsValues{{1}, folder().string(), "Kit", false}));
    press(QStringLiteral("EXPORT"));
    QTRY_COMPARE(host.settings.contains("last_export_dir"), true);
    EXPECT_EQ(files_in(folder()), (std::set<std::string>{"Kit snare.wav"}));
    EXPECT_EQ(last_line(), "INFO Exported 1 region to " + folder().string() + ".");

    // The next card starts in the folder used last; deselecting every row is refused.
    _export_regions_dialog(host, 1);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->folder_field()->text().toStdString(), folder().string());
    panel()->region_list()->clearSelection();
    press(QStringLiteral("EXPORT"));
    QTRY_COMPARE(last_line(), std::string("INFO Export Regions: nothing was selected."));
}

TEST_F(ExportRegionsCard, CancelExportsNothingAndSampleModeRowsShowFrames) {
    add(marked_document(1000, {{250, "x"}}));
    // A node in sample mode: a host whose nodes word times as frame counts.
    struct SampleHost : FakeHost {
        QString _time_mode(int) const override { return QStringLiteral("samples"); }
    } samples;
    samples.nodes = host.nodes;
    samples.card_parent = &window;
    _export_regions_dialog(samples, 1);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->region_list()->item(1)->text(), QString::fromUtf8("002   250 \u2013 1000   x"));
    EXPECT_EQ(prompt()->content_widget(), panel());
    press(QStringLiteral("CANCEL"));
    QApplication::processEvents();
    EXPECT_EQ(prompt(), nullptr);
    EXPECT_TRUE(samples.job_messages.empty());
    EXPECT_TRUE(samples.lines.empty());
}

}  // namespace
