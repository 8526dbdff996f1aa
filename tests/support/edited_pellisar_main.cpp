// The application as its executable starts it, with one unsaved edit made as soon as the
// editor runs: the file named by PELLISAR_TEST_EDIT_FILE is opened as a user opens it,
// and once it has loaded, a step is pushed on its document, which is then unsaved.
// "edited" on standard output says so. For the tests that end the application from
// outside, with SIGTERM, SIGINT or SIGHUP. At the editor's construction it prints the
// class of the GUI thread's event dispatcher ("event dispatcher: {class}") and whether
// QT_NO_GLIB is in the environment then ("QT_NO_GLIB: unset" or "QT_NO_GLIB: set"); when
// PELLISAR_TEST_OPEN_FOLDER names a folder, the editor then opens it on the desktop as
// Open User Folder does.
#include <cstdio>
#include <cstdlib>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointF>
#include <QTimer>

#include "app/run_application.h"
#include "helpers_app/file_manager.h"
#include "main/node_flows.h"
#include "main/node_registry.h"
#include "main/pellisar_tool_probe.h"
#include "nodes/edit_commands.h"

namespace {

void edit_once_loaded(pellisar::PellisarTool* tool) {
    auto* poll = new QTimer(tool);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, tool, [tool, poll] {
        for (const auto& [id, record] : probe(tool).registry().nodes()) {
            if (!record.doc) continue;
            pellisar::WaveDocument& doc = *record.doc;
            doc.edits().push(pellisar::_edit(doc, doc.content(), "Gain"), doc);
            poll->stop();
            std::puts("edited");
            std::fflush(stdout);
            return;
        }
    });
    poll->start();
}

}  // namespace

int main(int argc, char** argv) {
    return pellisar::run_application(argc, argv, [](pellisar::AppContext& context, QWidget* parent) {
        auto* tool = static_cast<pellisar::PellisarTool*>(pellisar::make_pellisar_tool(context, parent));
        std::printf("event dispatcher: %s\nQT_NO_GLIB: %s\n",
                    QCoreApplication::eventDispatcher()->metaObject()->className(),
                    qEnvironmentVariableIsSet("QT_NO_GLIB") ? "set" : "unset");
        std::fflush(stdout);
        if (const char* folder = std::getenv("PELLISAR_TEST_OPEN_FOLDER"); folder && *folder)
            std::printf("opener started: %s\n", pellisar::open_in_file_manager(folder) ? "yes" : "no");
        std::fflush(stdout);
        const char* file = std::getenv("PELLISAR_TEST_EDIT_FILE");
        if (file && *file) {
            QTimer::singleShot(0, tool, [tool, path = QString::fromLocal8Bit(file)] {
                probe(tool).nodes()._on_file_dropped(path, QPointF(10000, 10000));
                edit_once_loaded(tool);
            });
        }
        return tool;
    });
}
