// The update check: the verdict on a version document, the download address rules, the
// document parser, and the whole check against a loopback HTTP server (newer, same,
// malformed, 404, no answer, too large, twice at once, quit and destruction mid-flight).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <string>

#include "loopback_http_server.h"
#include "menus/main_menu.h"
#include "menus/update_checker.h"
#include "menus/update_verdict.h"
#include "test_menu_support.h"

using namespace pellisar;
using json = nlohmann::ordered_json;

namespace {

// Tests the update check from its pure parts up to the whole. Tables drive judge_update,
// download_address and parse_version_document directly, without a network. The fixture tests then
// send documents from a loopback server through MainMenu, whose outcome comes back as the
// update_result signal and as log lines in the fake shell. Network results need the event loop, so
// those tests start a check and then wait on a spy or a condition. The last test drives the worker
// alone. The address below is the fallback offered when a document has no usable url.
const QString WEBSITE = QStringLiteral("https://example.org/");

// The parts are compared as numbers, the major one first. Against 1.2.9, micro 10 is newer
// although the text "10" sorts before "9", and 1.10.0 beats 1.9.99 because the minor part decides
// before micro is reached.
TEST(UpdateVerdict, ComparesNumberByNumber) {
    struct Case {
        std::string local;
        json remote;
        QString title;
    };
    // A braced list of pairs that start with a string becomes a JSON object here, while {1, 2} is
    // an array. A missing part counts as 0, so an empty document reads as 0.0.0 and is not newer.
    // Digits in a string are taken ("2" gives 2.0.0), but other text, null, an array, a number as
    // large as 2^64 - 1 or a local version without numbers ends in Data Error.
    const Case cases[] = {
        {"1.2.9", {{"major", 1}, {"minor", 3}, {"micro", 0}}, "Update Available"},
        {"1.2.9", {{"major", 1}, {"minor", 2}, {"micro", 9}}, "System Up To Date"},
        {"1.2.9", {{"major", 1}, {"minor", 2}, {"micro", 10}}, "Update Available"},
        {"1.10.0", {{"major", 1}, {"minor", 9}, {"micro", 99}}, "System Up To Date"},
        {"1.2", {{"major", 1}, {"minor", 2}}, "System Up To Date"},
        {"1.2.9", {{"major", "2"}}, "Update Available"},
        {"1.2.9", json::object(), "System Up To Date"},
        {"1.2.9", {{"major", "x"}}, "Data Error"},
        {"1.2.9", {{"major", nullptr}}, "Data Error"},
        {"1.2.9", {{"minor", {1, 2}}}, "Data Error"},
        {"1.2.9", {{"micro", 18446744073709551615ULL}}, "Data Error"},
        {"dev", {{"major", 1}}, "Data Error"},
    };
    for (const Case& c : cases) {
        // The empty second argument means that the fetch reported no error, so the document itself
        // is judged.
        const UpdateVerdict verdict = judge_update(c.remote, QString(), c.local, WEBSITE);
        EXPECT_EQ(verdict.result.title, c.title) << c.local << " vs " << c.remote.dump();
    }
}

TEST(UpdateVerdict, MessagesAndLogLinesOfEachOutcome) {
    const UpdateVerdict newer = judge_update({{"major", 1}, {"minor", 3}, {"micro", 0}, {"url", "https://example.org/get"}},
                                             QString(), "1.2.9", WEBSITE);
    EXPECT_EQ(newer.result.message, QStringLiteral("A newer version (v1.3.0) is available!\n\nWould you like to download it now?"));
    EXPECT_EQ(newer.result.url, QStringLiteral("https://example.org/get"));
    ASSERT_EQ(newer.log_lines.size(), 2u);
    EXPECT_EQ(newer.log_lines[0].message, "Version Check: Local is v1.2.9. Remote is v1.3.0.");
    EXPECT_EQ(newer.log_lines[1].message, "A newer version of Pellisar is available! Download it here: https://example.org/get");

    const UpdateVerdict same = judge_update({{"major", 1}, {"minor", 2}, {"micro", 9}}, QString(), "1.2.9", WEBSITE);
    EXPECT_EQ(same.result.message, QStringLiteral("You are currently running the latest version (v1.2.9)."));
    // Without a newer version there is nothing to download, so the address stays empty even though
    // a website was passed in.
    EXPECT_TRUE(same.result.url.isEmpty());
    EXPECT_EQ(same.log_lines.back().message, "You are currently running the latest version.");

    // The error text outranks the document. Judged by itself, the empty object would count as
    // 0.0.0 and report an up-to-date system instead of a failed connection. The text "Host
    // unreachable" appears neither in the message nor in the log line.
    const UpdateVerdict failed = judge_update(json::object(), QStringLiteral("Host unreachable"), "1.2.9", WEBSITE);
    EXPECT_EQ(failed.result.message, QStringLiteral("Could not connect to the update server.\nPlease check your connection."));
    ASSERT_EQ(failed.log_lines.size(), 1u);
    EXPECT_EQ(failed.log_lines[0].level, "WARN");
    EXPECT_EQ(failed.log_lines[0].message, "Update check failed. Could not connect to server.");

    const UpdateVerdict bad = judge_update({{"major", "x"}}, QString(), "1.2.9", WEBSITE);
    ASSERT_EQ(bad.log_lines.size(), 1u);
    EXPECT_EQ(bad.log_lines[0].level, "ERROR");
    // A match at position 0 makes this a prefix test, which leaves the detail after the colon free
    // to change.
    EXPECT_EQ(bad.log_lines[0].message.rfind("Failed to parse remote version data: ", 0), 0u);
    EXPECT_TRUE(bad.result.message.startsWith(QStringLiteral("Failed to parse version data:\n")));
    EXPECT_TRUE(bad.result.url.isEmpty());
}

// A url is taken only as an https address with a host, without user data or stray white space, and
// of limited length. Everything else falls back to the website as a whole; nothing is repaired.
TEST(UpdateVerdict, DownloadAddressIsAnHttpsUrlOrTheWebsite) {
    struct Case {
        json document;
        QString website;
        QString url;
    };
    const Case cases[] = {
        {{{"url", "https://example.org/download"}}, WEBSITE, "https://example.org/download"},
        {json::object(), WEBSITE, WEBSITE},
        {{{"url", ""}}, WEBSITE, WEBSITE},
        {{{"url", ""}}, QString(), QString()},
        {{{"url", "file:///usr/bin/xterm"}}, WEBSITE, WEBSITE},
        {{{"url", "http://example.org/plain"}}, WEBSITE, WEBSITE},
        {{{"url", "javascript:alert(1)"}}, WEBSITE, WEBSITE},
        {{{"url", "/etc/passwd"}}, WEBSITE, WEBSITE},
        {{{"url", "https://user:pw@example.org/"}}, WEBSITE, WEBSITE},
        {{{"url", "https:///get"}}, WEBSITE, WEBSITE},
        {{{"url", "https://exa mple.org/\nline"}}, WEBSITE, WEBSITE},
        {{{"url", 42}}, WEBSITE, WEBSITE},
        {{{"url", "https://example.org/" + std::string(3000, 'a')}}, WEBSITE, WEBSITE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(download_address(c.document, c.website), c.url) << c.document.dump();
    }
}

// The url does not influence the verdict: 9.0.0 is still announced as newer than 1.2.9, and only
// the address offered with it is replaced.
TEST(UpdateVerdict, ANewerVersionWithAnUnusableUrlOffersTheWebsite) {
    const UpdateVerdict verdict = judge_update({{"major", 9}, {"url", "file:///tmp/run.sh"}}, QString(), "1.2.9", WEBSITE);
    EXPECT_EQ(verdict.result.title, QStringLiteral("Update Available"));
    EXPECT_EQ(verdict.result.url, WEBSITE);
}

// The refusal is told in plain words, never in the parser's.
TEST(VersionDocument, ParsesOnlyAJsonObjectOfSaneDepth) {
    struct Case {
        QByteArray body;
        QString error;  // empty: the document is taken
    };
    // A leading byte order mark is skipped. In "not json" the n could still begin null, so the
    // error falls on the o in column 2. The number 1e999 is beyond the range of a double, and \xC3
    // opens a two-byte UTF-8 sequence that \x28 cannot continue. The last body has 5000 nested
    // arrays against a bound of 16.
    const Case cases[] = {
        {R"({"major": 1, "minor": 2, "micro": 3})", ""},
        {"\xEF\xBB\xBF{\"major\": 1}", ""},
        {"", "The version document is empty."},
        {"not json", "The version document is not valid JSON at line 1, column 2."},
        {"[1, 2, 3]", "The version document is not a JSON object."},
        {"\"text\"", "The version document is not a JSON object."},
        {"{\"major\": 1", "The version document ends too early."},
        {"{\"major\": 1e999}", "The version document holds a number too large."},
        {"{\"name\": \"\xC3\x28\"}", "The version document is not UTF-8."},
        {"{\"a\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}",
         "The version document holds a value nested deeper than 16 levels."},
    };
    for (const Case& c : cases) {
        QString error;
        const json document = parse_version_document(c.body, &error);
        EXPECT_EQ(error.toStdString(), c.error.toStdString()) << c.body.left(40).toStdString();
        // A refusal also returns an object, an empty one, so a caller can look up keys without
        // testing the type first; the error text alone tells a refusal from an empty document.
        EXPECT_TRUE(document.is_object());
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(document.empty());
        }
    }
}

// The whole check through the menu against a server on 127.0.0.1.
class UpdateCheckTest : public ::testing::Test {
protected:
    // The menu gets the server's address for its check and WEBSITE as the fallback. The server
    // must already be listening, since its url is read here.
    std::unique_ptr<MainMenu> make_menu(const LoopbackHttpServer& server) {
        auto menu = std::make_unique<MainMenu>(shell.services(server.url().toString(), WEBSITE));
        return menu;
    }
    // Collects the log lines. As a fixture member it outlives the menus made inside a test body.
    FakeShell shell;
};

struct NetworkCase {
    const char* name;
    LoopbackHttpServer::Response response;
    QString title;
    QString url;
};

// Connection Error covers all that yields no document: a bad status, a body that does not parse
// and one that is too large. Data Error is kept for a document that parsed but holds an unusable
// version.
TEST_F(UpdateCheckTest, ManualCheckOutcomes) {
    // The 404 body names version 9, so a check that ignored the status would announce an update.
    // The padded body is well-formed JSON of a little over 70 * 1024 = 71680 bytes, so its size
    // alone gets it refused.
    const NetworkCase cases[] = {
        {"newer", {200, R"({"major": 1, "minor": 3, "micro": 0, "url": "https://example.org/get"})"},
         "Update Available", "https://example.org/get"},
        {"newer without url", {200, R"({"major": 2})"}, "Update Available", WEBSITE},
        {"same", {200, R"({"major": 1, "minor": 2, "micro": 9})"}, "System Up To Date", QString()},
        {"malformed", {200, "{\"major\": 1,"}, "Connection Error", QString()},
        {"not an object", {200, "[1, 3, 0]"}, "Connection Error", QString()},
        {"not found", {404, "{\"major\": 9}"}, "Connection Error", QString()},
        {"server error", {500, ""}, "Connection Error", QString()},
        {"too large", {200, "{\"pad\": \"" + QByteArray(70 * 1024, 'a') + "\"}"}, "Connection Error", QString()},
        {"bad number", {200, R"({"major": "x"})"}, "Data Error", QString()},
    };
    for (const NetworkCase& c : cases) {
        // A new server for each row keeps the request count below at 1 for that row alone.
        LoopbackHttpServer server(c.response);
        ASSERT_TRUE(server.listening());
        auto menu = make_menu(server);
        QSignalSpy results(menu.get(), &MainMenu::update_result);
        menu->check_for_updates(false);
        // The call returns with the check still open. The result needs the event loop, which first
        // runs in the wait below.
        EXPECT_TRUE(menu->update_check_in_flight());
        ASSERT_TRUE(results.wait(10000)) << c.name;
        ASSERT_EQ(results.size(), 1) << c.name;
        // Argument 0 of the signal is the title and argument 2 the download address.
        EXPECT_EQ(results[0][0].toString(), c.title) << c.name;
        EXPECT_EQ(results[0][2].toString(), c.url) << c.name;
        EXPECT_FALSE(menu->update_check_in_flight()) << c.name;
        EXPECT_EQ(server.requests(), 1) << c.name;
    }
}

TEST_F(UpdateCheckTest, RequestCarriesTheUpdaterUserAgent) {
    // With only major given, the remote version is logged as v0.0.0.
    LoopbackHttpServer server({200, R"({"major": 0})"});
    auto menu = make_menu(server);
    QSignalSpy results(menu.get(), &MainMenu::update_result);
    menu->check_for_updates(false);
    ASSERT_TRUE(results.wait(10000));
    ASSERT_EQ(server.requests(), 1);
    const QByteArray head = server.request_heads()[0];
    EXPECT_TRUE(head.startsWith("GET /version.json HTTP/1.1\r\n"));
    EXPECT_TRUE(head.contains("\r\nUser-Agent: Talvenmark-Pellisar-Updater/1.0")) << head.toStdString();
    EXPECT_TRUE(shell.logged("INFO", "Checking for updates..."));
    EXPECT_TRUE(shell.logged("INFO", "Version Check: Local is v1.2.9. Remote is v0.0.0."));
}

// A silent check emits no result for a newer version nor for a failure, so its end can be seen
// only in the in-flight flag and the log.
TEST_F(UpdateCheckTest, SilentCheckOnlyLogs) {
    for (const int status : {200, 404}) {
        LoopbackHttpServer server({status, R"({"major": 5})"});
        auto menu = make_menu(server);
        QSignalSpy results(menu.get(), &MainMenu::update_result);
        // Both rounds share the shell; without this, lines of the first round could satisfy or
        // confuse the second.
        shell.log_lines.clear();
        menu->check_for_updates(true);
        ASSERT_TRUE(wait_until([&] { return !menu->update_check_in_flight(); }, 10000));
        EXPECT_TRUE(results.isEmpty());
        if (status == 404) {
            EXPECT_TRUE(shell.logged("WARN", "Update check failed. Could not connect to server."));
        } else {
            EXPECT_TRUE(shell.logged("INFO", "A newer version of Pellisar is available! Download it here: " +
                                                 WEBSITE.toStdString()));
        }
    }
}

TEST_F(UpdateCheckTest, AServerThatNeverAnswersTimesOut) {
    // The final true makes the server take the request and never reply.
    LoopbackHttpServer server({200, "{}", std::chrono::milliseconds(0), true});
    FakeShell quick;
    MenuServices services = quick.services(server.url().toString(), WEBSITE);
    // 300 ms is far below the 10 s wait, so the check's own timeout is what ends it.
    services.update_timeout = std::chrono::milliseconds(300);
    MainMenu menu(services);
    QSignalSpy results(&menu, &MainMenu::update_result);
    menu.check_for_updates(false);
    ASSERT_TRUE(results.wait(10000));
    EXPECT_EQ(results[0][0].toString(), QStringLiteral("Connection Error"));
    EXPECT_TRUE(quick.logged("WARN", "Update check failed. Could not connect to server."));
}

TEST_F(UpdateCheckTest, TwoQuickRequestsMakeOneCheck) {
    LoopbackHttpServer server({200, R"({"major": 1, "minor": 2, "micro": 9})", std::chrono::milliseconds(100)});
    auto menu = make_menu(server);
    QSignalSpy results(menu.get(), &MainMenu::update_result);
    // This first call takes the single slot. The two manual calls after it are dropped: they are
    // not queued, and they do not turn the running silent check into one that reports.
    menu->check_for_updates(true);
    menu->check_for_updates(false);
    menu->check_for_updates(false);
    ASSERT_TRUE(wait_until([&] { return !menu->update_check_in_flight(); }, 10000));
    EXPECT_TRUE(results.isEmpty());  // the silent launch check held the slot
    // A later check the user asks for, answered only after its request came in: a second
    // request of the three would have come in before it.
    menu->check_for_updates(false);
    ASSERT_TRUE(wait_until([&] { return results.size() == 1; }, 10000));
    // One request for the first three calls and one for the later check make 2.
    EXPECT_EQ(server.requests(), 2);
}

// The slot has to be free before update_result is emitted. Were it freed afterwards, the call
// inside the handler would be dropped and answers would stay at 1.
TEST_F(UpdateCheckTest, AHandlerMayStartTheNextCheckAtOnce) {
    LoopbackHttpServer server({200, R"({"major": 0})"});
    auto menu = make_menu(server);
    int answers = 0;
    QObject::connect(menu.get(), &MainMenu::update_result, menu.get(), [&] {
        if (++answers == 1) menu->check_for_updates(false);
    });
    menu->check_for_updates(false);
    ASSERT_TRUE(wait_until([&] { return answers == 2; }, 10000));
    EXPECT_EQ(server.requests(), 2);
}

TEST_F(UpdateCheckTest, AReceiverMayDestroyTheMenuFromItsHandler) {
    LoopbackHttpServer server({200, R"({"major": 0})"});
    auto menu = make_menu(server);
    bool answered = false;
    // The connection's context is this separate object, so the handler does not hang on the menu
    // that it destroys.
    QObject receiver;
    QObject::connect(menu.get(), &MainMenu::update_result, &receiver, [&] {
        answered = true;
        // Deletes the sender in the middle of its own signal, so the code that emits must not
        // touch the menu afterwards.
        menu.reset();
    });
    menu->check_for_updates(false);
    ASSERT_TRUE(wait_until([&] { return answered; }, 10000));
    EXPECT_EQ(menu, nullptr);
    // Keeps the event loop running for a moment, so that work still queued from the check would
    // run within this test.
    QTest::qWait(20);
}

// With no address set, a silent check leaves no trace at all, while a manual one logs a warning;
// neither takes the slot or emits a result.
TEST_F(UpdateCheckTest, WithoutAnAddressOnlyAManualCheckWarns) {
    MainMenu menu(shell.services());
    QSignalSpy results(&menu, &MainMenu::update_result);
    menu.check_for_updates(true);
    EXPECT_TRUE(shell.log_lines.empty());
    menu.check_for_updates(false);
    EXPECT_TRUE(shell.logged("WARN", "Update check is not configured (URL_UPDATE_CHECK is empty)."));
    EXPECT_FALSE(menu.update_check_in_flight());
    // A result would come back through the event queue: once a marker posted after both
    // requests has been delivered, anything they posted has been delivered too.
    bool marker_delivered = false;
    QMetaObject::invokeMethod(
        &menu, [&] { marker_delivered = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(wait_until([&] { return marker_delivered; }));
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(UpdateCheckTest, AnAnswerArrivingAfterTheMenuWasDestroyedIsDropped) {
    LoopbackHttpServer server({200, R"({"major": 7})", std::chrono::milliseconds(150)});
    auto menu = make_menu(server);
    menu->check_for_updates(false);
    // The menu may go only once the request has reached the server; destroyed earlier, there might
    // be no open request to drop.
    ASSERT_TRUE(wait_until([&] { return server.requests() == 1; }));
    menu.reset();
    // The request was let go with the menu: the server sees the client hang up before
    // its answer, so no answer can come back to anyone.
    ASSERT_TRUE(wait_until([&] { return server.hung_up() == 1; }));
    EXPECT_EQ(server.answered(), 0);
    QCoreApplication::processEvents();
    // Judging the answer {"major": 7} would have logged this line, so its absence shows that no
    // verdict was made.
    EXPECT_FALSE(shell.logged("INFO", "Version Check: Local is v1.2.9. Remote is v7.0.0."));
}

TEST_F(UpdateCheckTest, QuittingDuringACheckAbortsItQuietly) {
    LoopbackHttpServer server({200, R"({"major": 7})", std::chrono::milliseconds(150)});
    auto menu = make_menu(server);
    QSignalSpy results(menu.get(), &MainMenu::update_result);
    menu->check_for_updates(false);
    ASSERT_TRUE(wait_until([&] { return server.requests() == 1; }));
    // The quit is posted for the loop started on the next line, because quit has no effect before
    // exec runs.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();  // returns at once and sends aboutToQuit
    // The slot is already free when exec returns, so the abort belongs to the shutdown itself and
    // does not wait for the server's 150 ms delay.
    EXPECT_FALSE(menu->update_check_in_flight());
    ASSERT_TRUE(wait_until([&] { return server.hung_up() == 1; }));  // aborted, not left to finish
    EXPECT_EQ(server.answered(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(shell.logged("INFO", "Version Check: Local is v1.2.9. Remote is v7.0.0."));
}

// An unusable address is reported the same way as a network failure, through finished and after
// run has returned, so a caller never gets the signal inside its own call.
TEST(UpdateCheckerWorker, AnAddressThatIsNotHttpFailsLaterNotAtOnce) {
    for (const char* address : {"file:///etc/hosts", "ftp://example.org/v.json", "not a url"}) {
        UpdateCheckerWorker worker{QUrl(QString::fromUtf8(address))};
        QSignalSpy finished(&worker, &UpdateCheckerWorker::finished);
        worker.run();
        EXPECT_TRUE(finished.isEmpty());
        ASSERT_TRUE(finished.wait(5000)) << address;
        // Argument 1 carries the error text; it must not be empty, since an empty one stands for
        // success in judge_update.
        EXPECT_FALSE(finished[0][1].toString().isEmpty());
    }
}

}  // namespace
