// The log model: delivery on the GUI thread, the line format, the file (only a regular
// one, never waited on, also through a link), filters, colours, the record cap, export,
// clear and shutdown; and the console view.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include "app_constants/palette.h"
#include "logger/log_manager.h"
#include "logger/log_view.h"
#include "file_bytes.h"
#include "log_test_support.h"
#include "non_regular_files.h"
#include "temp_dir.h"
#include "watched_fifo.h"

namespace fs = std::filesystem;
using pellisar::LogManager;
using pellisar::LogView;

namespace {

// Drives a LogManager that renders into a bare QPlainTextEdit and appends to a file in a temporary
// folder. A typical test queues lines with log(), runs the event loop by hand, then compares the
// places where a line ends up: records(), the text of the view and the file. The clock is pinned
// to this one instant, so whole lines can be compared as literal text. Tests that need another
// path or a second run swap the model through make_model. The LogViewTest cases leave the model
// aside and check the widget itself: closing, the pin button and the docked size.
const QDateTime FIXED_TIME(QDate(2026, 3, 1), QTime(14, 5, 9));

// While it lives, a write that would grow a file past `bytes` fails (EFBIG) as on a full
// disk, and the signal such a write raises is ignored. It holds for the whole process:
// only around the log's own writes.
class LogFileSizeCap {
public:
    explicit LogFileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        // The default action of SIGXFSZ ends the process, so the signal is ignored before the
        // limit drops. With it ignored, the write call returns an error the log can handle.
        _saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the saved limits keeps the hard limit as it was. Only the soft one is
        // lowered, and a process without privileges may raise that again up to the hard one, which
        // the destructor relies on.
        rlimit capped = _saved;
        capped.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    // Undoes the constructor in reverse: the limit goes back first, so there is no moment in which
    // the cap is on and the signal has its default action again.
    ~LogFileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _saved_handler);
    }
    // A copy would restore the limit at its own end and so lift the cap while the first object
    // still counts on it.
    LogFileSizeCap(const LogFileSizeCap&) = delete;
    LogFileSizeCap& operator=(const LogFileSizeCap&) = delete;

private:
    rlimit _saved{};
    void (*_saved_handler)(int) = SIG_DFL;
};

// The start of the line that reports a log file refused at `path`.
QString log_refusal_start(const fs::path& path) {
    // Ends at the opening bracket on purpose: the reason differs per case, and the callers append
    // it together with the closing bracket.
    return QStringLiteral("Log file could not be opened; lines of this run are not saved to it: ") +
           QString::fromStdString(path.string()) + QStringLiteral(" (");
}

class LogTest : public ::testing::Test {
protected:
    // Nothing here creates the "logs" folder. The model has to make it, or the tests that expect
    // has_file() on the default path would fail.
    LogTest() { make_model(dir.path() / "logs" / "Talvenmark - Pellisar.log"); }

    // The new model is built before the assignment destroys the old one, so for a moment both
    // exist on the same view. That is also why a caller may pass the old model's own file_path().
    // A test that reopens the same file calls shutdown() first.
    void make_model(const fs::path& file) {
        model = std::make_unique<LogManager>(&view, file);
        model->set_clock([] { return FIXED_TIME; });
    }
    QStringList view_lines() const {
        // Splitting an empty string gives a list with one empty entry, so an empty view is turned
        // into an empty list to make size() count real lines.
        return view.toPlainText().isEmpty() ? QStringList() : view.toPlainText().split(QLatin1Char('\n'));
    }
    // Asks the model for the path, so it follows make_model to another file and still works after
    // shutdown(), when has_file() is false.
    std::string file_text() const { return read_all(model->file_path()); }

    TempDir dir;
    QPlainTextEdit view;
    // Declared last so that it is destroyed first, while the view it writes to and the folder that
    // holds its file still exist.
    std::unique_ptr<LogManager> model;
};

TEST_F(LogTest, ALineIsDeliveredOnlyWhenTheEventLoopRuns) {
    model->log(QStringLiteral("Opened kick.wav"));
    // log() only queues the line. Records and file stay empty until queued calls are dispatched,
    // which is what lets other threads call it.
    EXPECT_TRUE(model->records().empty());
    EXPECT_EQ(file_text(), "");
    log_test::deliver_log_lines();
    ASSERT_EQ(model->records().size(), 1u);
    EXPECT_EQ(view_lines(), QStringList{"[2026-03-01 14:05:09] [INFO] Opened kick.wav"});
}

TEST_F(LogTest, ABurstOfLinesReachesTheViewTogetherInTheNextTurn) {
    for (int i = 0; i < 3; ++i) model->log(QStringLiteral("Loading drop_%1.wav\u2026").arg(i));
    // One call stands for one turn of the event loop: it dispatches the calls queued so far, and
    // what they post in turn waits for the next call. Delivery fills records and file here, and
    // the view is refreshed by a second posted call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(model->records().size(), 3u);
    const std::string on_disk = file_text();
    EXPECT_EQ(std::count(on_disk.begin(), on_disk.end(), '\n'), 3) << "the file has every line at delivery";
    // Reads the widget directly, because displayed_text() would bring the view up to date and hide
    // the delay under test.
    EXPECT_TRUE(view.toPlainText().isEmpty());

    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_EQ(view_lines().size(), 3);
    EXPECT_EQ(view_lines().back(), QString::fromUtf8("[2026-03-01 14:05:09] [INFO] Loading drop_2.wav\u2026"));

    model->log(QStringLiteral("Loaded drop_0.wav"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_TRUE(model->displayed_text().endsWith("[INFO] Loaded drop_0.wav")) << "reading the view brings it up to date";
    // Three lines from the burst plus this one give 4 blocks, so the early refresh added the
    // waiting line to the document without repeating the others.
    EXPECT_EQ(view.document()->blockCount(), 4);
}

TEST_F(LogTest, EachDeliveredLineIsOnDiskInTheLineFormat) {
    model->log(std::string("Saved kick.wav"), std::string("WARN"));
    // A message with a line break is stored unchanged: only its first row carries time and level,
    // so one record can take several rows in the file.
    model->log(QStringLiteral("Traceback:\n  frame 1"), QStringLiteral("ERROR"));
    log_test::deliver_log_lines();
    EXPECT_EQ(file_text(),
              "[2026-03-01 14:05:09] [WARN] Saved kick.wav\n"
              "[2026-03-01 14:05:09] [ERROR] Traceback:\n  frame 1\n");
}

TEST_F(LogTest, UnknownLevelsAreRecordedAsInfo) {
    // Levels are matched exactly, with their case: "warn" and "Error" are not WARN and ERROR, so
    // they fall back to INFO like a level that does not exist.
    for (const char* level : {"warn", "Error", "DEBUG", ""}) model->log(QStringLiteral("x"), QString::fromLatin1(level));
    log_test::deliver_log_lines();
    for (const auto& record : model->records()) EXPECT_EQ(record.level, "INFO");
    EXPECT_EQ(file_text().find("[warn]"), std::string::npos);
}

TEST_F(LogTest, TheRealClockStampsLocalTimeAtDelivery) {
    model->set_clock([] { return QDateTime::currentDateTime(); });
    model->log(QStringLiteral("now"));
    log_test::deliver_log_lines();
    // fromString gives an invalid date when the text does not fit the pattern. Only the format can
    // be checked here, as the real time differs on each run.
    const QDateTime stamped =
        QDateTime::fromString(model->records().front().timestamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(stamped.isValid()) << model->records().front().timestamp.toStdString();
}

TEST_F(LogTest, LinesFromOtherThreadsKeepTheirOrder) {
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) model->log(std::string("line ") + std::to_string(i));
    });
    // The GUI thread waits here and dispatches nothing, so all 200 lines are queued before the
    // first is delivered. The check below is then about queue order alone, not timing.
    worker.join();
    log_test::deliver_log_lines();
    ASSERT_EQ(model->records().size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(model->records()[i].message, QStringLiteral("line %1").arg(i));
}

TEST_F(LogTest, TheCapDropsTheOldestRecordsAndTheExportStartsAfterThem) {
    // One line more than the cap of 10000: "record 1" is dropped, and "record 2" becomes the
    // oldest in the records, the view and the export.
    for (int i = 1; i <= 10001; ++i) model->log(QStringLiteral("record %1").arg(i));
    log_test::deliver_log_lines();
    ASSERT_EQ(model->records().size(), 10000u);
    EXPECT_EQ(model->records().front().message, "record 2");
    EXPECT_EQ(view.document()->blockCount(), 10000);

    const fs::path target = dir.path() / "export.txt";
    model->export_current_ui_log(target);
    // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
    // test that does not compare all 10000 lines.
    EXPECT_EQ(read_all(target).rfind("[2026-03-01 14:05:09] [INFO] record 2\n", 0), 0u);
}

TEST_F(LogTest, AHiddenLevelIsStillRecordedWrittenAndExported) {
    // The arguments stand for INFO, WARN and ERROR in that order. Here only WARN is hidden, so two
    // of the three lines reach the view.
    model->set_filters(true, false, true);
    model->log(QStringLiteral("first"));
    model->log(QStringLiteral("careful"), QStringLiteral("WARN"));
    model->log(QStringLiteral("last"));
    log_test::deliver_log_lines();
    EXPECT_EQ(view_lines().size(), 2);
    EXPECT_NE(file_text().find("[WARN] careful"), std::string::npos);

    // Changing the filters rebuilds the view from the records, so the line that was hidden returns
    // to its place between the other two instead of being added at the end.
    model->set_filters(true, true, true);
    EXPECT_EQ(view_lines(), (QStringList{"[2026-03-01 14:05:09] [INFO] first", "[2026-03-01 14:05:09] [WARN] careful",
                                         "[2026-03-01 14:05:09] [INFO] last"}));

    model->set_filters(false, false, false);
    EXPECT_TRUE(view.toPlainText().isEmpty());
    const fs::path target = dir.path() / "all.txt";
    model->export_current_ui_log(target);
    // The export ignores the filters, even with every level hidden. It puts line breaks between
    // records but none after the last one, unlike the log file, where each line ends with one.
    EXPECT_EQ(read_all(target),
              "[2026-03-01 14:05:09] [INFO] first\n[2026-03-01 14:05:09] [WARN] careful\n"
              "[2026-03-01 14:05:09] [INFO] last");
}

TEST_F(LogTest, AnExportWithoutRecordsIsEmptyAndAFailedOneRaises) {
    const fs::path target = dir.path() / "empty.txt";
    model->export_current_ui_log(target);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(read_all(target), "");
    // The export does not create missing folders. It throws, and the caller has to turn that into
    // a message.
    EXPECT_ANY_THROW(model->export_current_ui_log(dir.path() / "missing" / "folder" / "log.txt"));
}

TEST_F(LogTest, ColoursFollowTheLevelOnlyWhileSwitchedOn) {
    model->log(QStringLiteral("a"), QStringLiteral("INFO"));
    model->log(QStringLiteral("b"), QStringLiteral("WARN"));
    model->log(QStringLiteral("c"), QStringLiteral("ERROR"));
    log_test::deliver_log_lines();
    // Looks at the first run of text in a block. Each message here is a single row, so the block
    // number equals the record's index.
    auto colour_of = [&](int block) {
        return view.document()->findBlockByNumber(block).begin().fragment().charFormat();
    };
    // While colours are off, the text carries no foreground property at all, so it is drawn in the
    // view's ordinary text colour.
    EXPECT_FALSE(colour_of(1).hasProperty(QTextFormat::ForegroundBrush));

    // Switching on recolours the lines already in the view. The line added afterwards checks that
    // the append path uses the colours too.
    model->set_color_enabled(true);
    EXPECT_EQ(colour_of(0).foreground().color(), pellisar::COLOR_CONTROL.color());
    EXPECT_EQ(colour_of(1).foreground().color(), pellisar::COLOR_WARNING.color());
    EXPECT_EQ(colour_of(2).foreground().color(), pellisar::COLOR_ERROR.color());
    model->log(QStringLiteral("d"), QStringLiteral("WARN"));
    log_test::deliver_log_lines();
    EXPECT_EQ(colour_of(3).foreground().color(), pellisar::COLOR_WARNING.color());
}

TEST_F(LogTest, ClearEmptiesRecordsViewAndFile) {
    model->log(QStringLiteral("before"));
    log_test::deliver_log_lines();
    model->clear();
    EXPECT_TRUE(model->records().empty());
    EXPECT_TRUE(view.toPlainText().isEmpty());
    // A line after the clear shows that the file is still in use and that writing resumes at its
    // start: the comparison covers the whole file, so leftovers or a gap would fail it.
    model->log(QStringLiteral("after"));
    log_test::deliver_log_lines();
    EXPECT_EQ(file_text(), "[2026-03-01 14:05:09] [INFO] after\n");
}

TEST_F(LogTest, TheFileGrowsFromRunToRun) {
    model->log(QStringLiteral("run one"));
    model->shutdown();
    // The second model takes the first one's path after that one has shut down. It must open the
    // file for appending, or "run one" would be lost.
    make_model(model->file_path());
    model->log(QStringLiteral("run two"));
    model->shutdown();
    EXPECT_EQ(file_text(), "[2026-03-01 14:05:09] [INFO] run one\n[2026-03-01 14:05:09] [INFO] run two\n");
}

TEST_F(LogTest, ShutdownDeliversWaitingLinesBeforeClosingTheFile) {
    std::thread worker([&] { model->log(std::string("from a worker")); });
    // Joining first puts the worker's line in the queue ahead of the next one, which fixes the
    // order expected in the file.
    worker.join();
    model->log(QStringLiteral("during shutdown"));
    // No event loop turn comes before this, so shutdown() has to deliver the waiting lines itself
    // while the file is still open.
    model->shutdown();
    EXPECT_EQ(file_text(),
              "[2026-03-01 14:05:09] [INFO] from a worker\n[2026-03-01 14:05:09] [INFO] during shutdown\n");
    EXPECT_FALSE(model->has_file());

    // After shutdown the model keeps working as a console: the line reaches the records but not
    // the file, and the second shutdown() must not write it there either.
    model->log(QStringLiteral("after shutdown"));
    log_test::deliver_log_lines();
    model->shutdown();
    EXPECT_EQ(model->records().back().message, "after shutdown");
    EXPECT_EQ(file_text().find("after shutdown"), std::string::npos);
}

TEST_F(LogTest, ALogFileThatCannotBeWrittenIsReportedOnceInTheConsole) {
    ASSERT_TRUE(model->has_file());
    {
        // With a cap of 0 bytes the first write already fails. The block ends before the checks so
        // that the test's own output is not subject to the limit.
        const LogFileSizeCap full_disk(0);
        for (int i = 0; i < 3; ++i) model->log(QStringLiteral("line %1").arg(i));
        log_test::deliver_log_lines();
    }
    EXPECT_FALSE(model->has_file());
    ASSERT_EQ(model->records().size(), 4u);
    EXPECT_EQ(model->records()[0].message, "line 0");
    EXPECT_EQ(model->records()[1].level, "WARN");
    EXPECT_TRUE(model->records()[1].message.startsWith("Log file could not be written"));
    EXPECT_EQ(model->records()[3].message, "line 2");
}

TEST_F(LogTest, ALogFileThatCannotBeOpenedIsReportedAndTheConsoleWorks) {
    // A regular file stands where the path needs a folder, so the open fails for any user. Missing
    // permissions would not stop a test run as root.
    std::ofstream(dir.path() / "blocker") << "x";
    make_model(dir.path() / "blocker" / "app.log");
    EXPECT_FALSE(model->has_file());
    model->log(QStringLiteral("still shown"));
    log_test::deliver_log_lines();
    // The refusal found while the model was built comes first in the records, ahead of the first
    // line logged afterwards.
    ASSERT_EQ(model->records().size(), 2u);
    EXPECT_TRUE(model->records()[0].message.startsWith("Log file could not be opened"));
    EXPECT_EQ(view_lines().last(), "[2026-03-01 14:05:09] [INFO] still shown");
}

// Only a regular file is the log, and opening it never waits: a FIFO at its path, with a
// reader or without one, a link to a FIFO or a device, and a folder are each refused at
// once with the line, are left as they were, and the console works without a file.
TEST_F(LogTest, ALogPathThatIsNotARegularFileIsRefusedAtOnceWithItsLine) {
    const fifo_test::WatchedFifo fifo(dir.path() / "fifo.log", std::chrono::seconds(5));
    // The link holds only the file name, which is resolved against the link's own folder, so it
    // leads to the FIFO beside it.
    fs::create_symlink(fifo.path().filename(), dir.path() / "link-to-fifo.log");
    fs::create_directory(dir.path() / "folder.log");
    struct Row {
        const char* kind;
        fs::path path;
        bool reader_waiting;  // a reader holds the FIFO open, so a plain open would not wait
        std::string named;    // the name the refusal gives
    };
    std::vector<Row> rows = {
        {"FIFO", fifo.path(), false, "fifo.log"},
        {"FIFO with a reader", fifo.path(), true, "fifo.log"},
        {"link to a FIFO", dir.path() / "link-to-fifo.log", false, "link-to-fifo.log"},
        {"folder", dir.path() / "folder.log", false, "folder.log"},
    };
    // A null device of the test's own, in a folder of its own.
    fs::create_directory(dir.path() / "devices");
    // Creating a device node usually needs privileges, so the row is added only when the helper
    // reports success. The other rows run in either case.
    if (non_regular_files::make_device_node(dir.path() / "devices" / "null", non_regular_files::NULL_DEVICE,
                                            "the link to a device")) {
        fs::create_symlink(dir.path() / "devices" / "null", dir.path() / "link-to-device.log");
        rows.push_back({"link to a device", dir.path() / "link-to-device.log", false, "link-to-device.log"});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const std::string before = non_regular_files::identity(row.path);
        // O_NONBLOCK lets a reader open a FIFO with no writer; without it this call would wait.
        // Once the reader is there, an open for writing succeeds, so the model can refuse the path
        // only by looking at the kind of file.
        const int reader = row.reader_waiting ? ::open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        make_model(row.path);
        EXPECT_FALSE(model->has_file());
        model->log(QStringLiteral("still shown"));
        log_test::deliver_log_lines();
        ASSERT_EQ(model->records().size(), 2u);
        EXPECT_EQ(model->records()[0].level, "WARN");
        // The quoted name is that of the path given to the model. For a link this is the link's
        // own name, not the name of what it leads to.
        EXPECT_EQ(model->records()[0].message,
                  log_refusal_start(row.path) + QString::fromStdString("'" + row.named + "' is not a regular file)"));
        EXPECT_EQ(view_lines().last(), "[2026-03-01 14:05:09] [INFO] still shown");
        model.reset();  // before the reader goes: a writer left on the FIFO would get SIGPIPE
        if (reader >= 0) ::close(reader);
        EXPECT_EQ(non_regular_files::identity(row.path), before);
    }
    EXPECT_FALSE(fifo.blocked_someone()) << "an open waited on the FIFO";
}

// A log kept elsewhere through a link: appended to and emptied where the link leads, and
// the link stays.
TEST_F(LogTest, ALogReachedThroughALinkIsAppendedToAndEmptiedWhereItLeads) {
    const fs::path target = dir.path() / "elsewhere.log";
    // Text from an earlier run shows that opening through the link appends and does not empty the
    // target.
    write_all(target, "[2026-02-28 10:00:00] [INFO] an earlier run\n");
    const fs::path link = dir.path() / "Talvenmark - Pellisar.log";
    fs::create_symlink(target.filename(), link);
    make_model(link);
    ASSERT_TRUE(model->has_file());
    model->log(QStringLiteral("appended"));
    log_test::deliver_log_lines();
    EXPECT_EQ(read_all(target), "[2026-02-28 10:00:00] [INFO] an earlier run\n[2026-03-01 14:05:09] [INFO] appended\n");

    model->clear();
    EXPECT_TRUE(model->has_file());
    model->log(QStringLiteral("after"));
    log_test::deliver_log_lines();
    // The exact match proves that the clear emptied the target itself. The checks below rule out
    // the other way to get there, replacing the link with a new regular file.
    EXPECT_EQ(read_all(target), "[2026-03-01 14:05:09] [INFO] after\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target.filename());
}

// A link that leads to a FIFO or a device by the time the console is cleared: the clear
// neither waits nor cuts what it leads to; the file is given up with the line.
TEST_F(LogTest, ClearingALogWhoseLinkNowLeadsToANodeThatIsNotARegularFileIsRefused) {
    const fifo_test::WatchedFifo fifo(dir.path() / "fifo.log", std::chrono::seconds(5));
    const fs::path target = dir.path() / "elsewhere.log";
    const fs::path link = dir.path() / "Talvenmark - Pellisar.log";
    std::vector<fs::path> nodes = {fifo.path()};
    // A null device of the test's own, in a folder of its own.
    fs::create_directory(dir.path() / "devices");
    if (non_regular_files::make_device_node(dir.path() / "devices" / "null", non_regular_files::NULL_DEVICE,
                                            "the link to a device"))
        nodes.push_back(dir.path() / "devices" / "null");
    for (const fs::path& node : nodes) {
        SCOPED_TRACE(node.string());
        // Removes the link, not what it leads to, and a missing link is no error, so the first
        // round passes as well.
        fs::remove(link);
        fs::create_symlink(target, link);
        // The target does not exist at this point, in any round, because it is removed at the end
        // of the loop. The model creates it by opening through the link.
        make_model(link);
        model->log(QStringLiteral("kept"));
        log_test::deliver_log_lines();
        ASSERT_TRUE(model->has_file());
        // The link is swapped while the model has the first file in use. The clear must therefore
        // check the path again and not rely on the check made at opening.
        fs::remove(link);
        fs::create_symlink(node, link);
        const std::string before = non_regular_files::identity(link);

        model->clear();
        EXPECT_FALSE(model->has_file());
        // The clear drops "kept" first and reports afterwards, so the refusal is the only record
        // left. It is there without a turn of the event loop.
        ASSERT_EQ(model->records().size(), 1u);
        EXPECT_EQ(model->records()[0].level, "WARN");
        EXPECT_EQ(model->records()[0].message,
                  log_refusal_start(link) + QStringLiteral("'Talvenmark - Pellisar.log' is not a regular file)"));
        model.reset();
        EXPECT_EQ(non_regular_files::identity(link), before);
        EXPECT_EQ(read_all(target), "[2026-03-01 14:05:09] [INFO] kept\n") << "the file the link led to is untouched";
        fs::remove(target);
    }
    EXPECT_FALSE(fifo.blocked_someone()) << "the clear waited on the FIFO";
}

TEST_F(LogTest, AViewScrolledUpStaysAndFollowsAgainAtTheBottom) {
    // Small enough for 100 lines to overflow it. Without a scroll range, top and bottom would be
    // the same position and the checks below would prove nothing, hence the assertion on
    // maximum().
    view.resize(400, 120);
    view.show();
    for (int i = 0; i < 100; ++i) model->log(QStringLiteral("line %1").arg(i));
    log_test::deliver_log_lines();
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Away from the bottom, a new line must not move the view. Whether it follows depends on the
    // position just before the line is added, so going back to the end is enough to resume.
    bar->setValue(10);
    model->log(QStringLiteral("while reading"));
    log_test::deliver_log_lines();
    EXPECT_EQ(bar->value(), 10);

    bar->setValue(bar->maximum());
    model->log(QStringLiteral("following again"));
    log_test::deliver_log_lines();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LogTest, ANewRenderTargetShowsTheSameShownLinesEndingWithTheNewest) {
    model->set_filters(true, false, true);
    model->log(QStringLiteral("one"));
    model->log(QStringLiteral("hidden"), QStringLiteral("WARN"));
    model->log(QStringLiteral("two"));
    log_test::deliver_log_lines();
    QPlainTextEdit other;
    // The new view is filled from the records under the current filters, so "hidden" is missing
    // there too. It also receives the 10000 block cap, and from now on the old view gets no more
    // lines.
    model->set_text_view(&other);
    EXPECT_EQ(other.toPlainText(), view.toPlainText());
    EXPECT_EQ(other.maximumBlockCount(), 10000);
    model->log(QStringLiteral("three"));
    log_test::deliver_log_lines();
    EXPECT_TRUE(other.toPlainText().endsWith("[INFO] three"));
    EXPECT_FALSE(view.toPlainText().contains("three"));
    EXPECT_EQ(model->displayed_text(), other.toPlainText());
    model->copy_to_clipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), other.toPlainText());
}

TEST(LogViewTest, TheDetachedViewHidesInsteadOfClosing) {
    QWidget main_window;
    // Owned by its parent, which deletes it at the end of the test. It is still a window of its
    // own, as isWindow() confirms.
    auto* detached = new LogView(false, 150, &main_window);
    QSignalSpy closed(detached, &LogView::window_closed);
    detached->text->setPlainText(QStringLiteral("kept"));
    detached->show();
    EXPECT_TRUE(detached->isWindow());
    EXPECT_EQ(detached->windowTitle(), "Talvenmark Log Console");

    // close() returns false because the view refuses the close event and hides itself. The widget
    // and its text survive, and the signal tells the owner that the user closed it.
    EXPECT_FALSE(detached->close());
    EXPECT_TRUE(detached->isHidden());
    EXPECT_EQ(closed.count(), 1);
    detached->show();
    EXPECT_TRUE(detached->isVisible());
    EXPECT_EQ(detached->text->toPlainText(), "kept");
}

TEST(LogViewTest, ThePinButtonAsksForTheOtherMode) {
    for (bool pinned : {true, false}) {
        QWidget main_window;
        auto* view = new LogView(pinned, 150, &main_window);
        QSignalSpy toggled(view, &LogView::pin_toggled);
        view->pin_btn->click();
        ASSERT_EQ(toggled.count(), 1);
        // The signal carries the mode that is wanted, not the present one. The view does not
        // change itself; its owner has to switch, so is_pinned() stays the same.
        EXPECT_EQ(toggled.at(0).at(0).toBool(), !pinned);
        EXPECT_EQ(view->is_pinned(), pinned);
    }
}

TEST(LogViewTest, ThePinnedViewIsAFixedHeightChildWithUncheckedFilters) {
    QWidget main_window;
    auto* view = new LogView(true, 150, &main_window);
    EXPECT_FALSE(view->isWindow());
    EXPECT_EQ(view->minimumHeight(), 150);
    EXPECT_EQ(view->maximumHeight(), 150);
    // The boxes start unchecked whatever the stored settings are. Whoever wires the view has to
    // set them.
    for (QCheckBox* check : {view->info_chk, view->warn_chk, view->error_chk, view->color_chk}) {
        EXPECT_FALSE(check->isChecked());
    }
    EXPECT_TRUE(view->text->isReadOnly());
    EXPECT_EQ(view->pin_btn->toolTip(), "Detach log to its own window");
    EXPECT_TRUE(view->close());
}

}  // namespace
