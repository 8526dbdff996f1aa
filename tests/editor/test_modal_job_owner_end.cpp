// The modal job runner's owner deleted while a job runs (deleteLater, as a window's close
// deletes its editor): the runner, the owner's child, goes with it, and the runner's wait
// ends there, without waiting for the job and without touching the owner or the runner
// afterwards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <any>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge_test_support.h"
#include "main/modal_job_runner.h"
#include "overlay_ui/overlay_prompt.h"

using namespace pellisar;
using namespace bridge_fixture;

namespace {

// What the job sees: held until the test lets it go, then whether it was told to stop.
struct HeldJob {
    Latch release;
    std::atomic<bool> ended{false};
    std::atomic<bool> cancelled_at_end{false};
};

// An owner with a member a frame of its could still read after it is gone.
class Owner : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<int> state = std::vector<int>(64, 1);
};

TEST(ModalJobOwnerEnd, TheOwnerDeletedDuringAJobEndsTheWaitAndIsReallyDestroyed) {
    struct Case {
        const char* owner;
        bool other_event_pending;  // the owner has another event waiting when it is deleted
    };
    for (const Case& c : {Case{"an owner with nothing else pending", false},
                          Case{"an owner with another event pending", true}}) {
        SCOPED_TRACE(c.owner);
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        QWidget window;
        window.resize(240, 160);
        auto* owner = new Owner(&window);
        owner->resize(240, 160);
        window.show();
        const QPointer<Owner> owner_alive(owner);
        std::vector<std::string> log;
        auto* runner = new ModalJobRunner(
            &window, &pool, [&log](const std::string& message, const std::string&) { log.push_back(message); },
            [owner] { return owner; }, {}, owner);
        auto held = std::make_shared<HeldJob>();

        const bool other_event = c.other_event_pending;
        QTimer::singleShot(0, &window, [owner, other_event] {
            if (other_event) QCoreApplication::postEvent(owner, new QEvent(QEvent::User));
            owner->deleteLater();
        });
        // Only a wait that outlasts the owner reaches this: the job is let go so the
        // failure shows instead of a hang.
        QTimer::singleShot(10000, &window, [held] { held->release.open(); });

        const ModalJobOutcome outcome = runner->run_modal_job(
            QStringLiteral("Reverb"), QString(), [held](const CancelToken& token, const JobProgressFn&) {
                held->release.wait(20000);
                held->cancelled_at_end = token.cancelled();
                held->ended = true;
                return std::any(std::string("done"));
            });
        // `runner` is not touched from here on: it went with its owner.
        EXPECT_FALSE(held->ended) << "the wait lasted until the job ended, past its owner";
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.reason, "cancelled");
        EXPECT_TRUE(process_until([&] { return owner_alive.isNull(); }, 5000)) << "the owner was never destroyed";
        for (auto* card : window.findChildren<OverlayPrompt*>()) EXPECT_FALSE(card->is_shown()) << "the card stayed";

        held->release.open();
        // The job's runnable holds its work until it is deleted, after its run.
        EXPECT_TRUE(process_until([&] { return held.use_count() == 1; }));
        EXPECT_TRUE(held->ended);
        EXPECT_TRUE(held->cancelled_at_end) << "the job was not told to stop";
    }
}

}  // namespace
