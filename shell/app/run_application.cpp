#include "app/run_application.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include <QCoreApplication>

#include "app/exception_hook.h"
#include "common/atomic_file.h"
#include "app/main_app_window.h"
#include "app/pellisar_application.h"
#include "app/termination_signals.h"
#include "app/tooltip_blocker.h"
#include "app/tooltip_delay_style.h"
#include "app_constants/app_constants.h"
#include "helpers_app/qt_file_dialogs.h"
#include "logger/log_manager.h"
#include "settings/settings_manager.h"
#include "version/app_version.h"

namespace pellisar {

int run_application(int argc, char** argv, ToolFactory make_tool) {
    // Fixed before anything else reads it, so a development launch raises it once.
    get_app_version(true);
    ignore_file_size_signal();

    PellisarApplication app(argc, argv);
    QApplication::setStyle(new TooltipDelayStyle());  // the application takes the style

    std::unique_ptr<MainAppWindow> window;
    try {
        WindowSetup setup;
        setup.make_tool = std::move(make_tool);
        window = std::make_unique<MainAppWindow>(std::move(setup));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        std::fprintf(stderr, "Start-up failed: %s\n%s\n", exception_message(failure).c_str(),
                     exception_trace(failure).c_str());
        return 1;
    }

    SettingsManager& settings = window->settings();
    auto tooltip_blocker = std::make_unique<TooltipBlocker>(
        [&settings](const std::string& key, const nlohmann::ordered_json& fallback) {
            return settings.get(key, fallback);
        });
    app.installEventFilter(tooltip_blocker.get());

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, window.get(), &MainAppWindow::on_termination_signal);
    if (!termination.problem().isEmpty()) {
        window->log_manager().log(QStringLiteral("SIGTERM, SIGINT and SIGHUP end %1 at once, without its close: %2")
                                      .arg(QString::fromUtf8(APP_SHORT_NAME), termination.problem()),
                                  QString::fromLatin1(LOG_LEVEL_WARN));
    }

    window->show();
    const int code = QApplication::exec();

    app.removeEventFilter(tooltip_blocker.get());
    tooltip_blocker.reset();
    // A loop that ended without the window's close still stores what the close would.
    window->run_final_cleanup();
    const bool work_left_running = window->tool_left_work_running();
    window.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Everything is stored and the log is closed. A worker the editor let go may still
    // run: the application's teardown would wait for the shared pool without a bound, and
    // the statics destroyed after it could be in that worker's hands.
    if (work_left_running) {
        // The file dialogs go with the application, which this end skips.
        release_kept_file_dialogs();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace pellisar
