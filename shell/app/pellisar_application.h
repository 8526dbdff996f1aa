#pragma once
// The Qt application object of the editor: a QApplication whose event delivery catches
// every exception that a handler (a timer, a slot, an event) lets escape, hands it to the
// last-resort hook (exception_hook.h) and goes on, so no exception ends the event loop
// or passes silently. Cost per event: one virtual call and a try block. Its event loop
// runs on Qt's plain Unix dispatcher, not the glib one (pellisar_application.cpp says why),
// unless QT_NO_GLIB is set in the environment already. Every file dialog is then Qt's own
// (helpers_app/qt_file_dialogs.h), since nothing of Qt's runs inside a platform dialog's
// own loop on that dispatcher.

#include <string>

#include <QApplication>

namespace pellisar {

class PellisarApplication : public QApplication {
    Q_OBJECT

public:
    // The command line goes to Qt unchanged; `argc` must outlive the application. Built
    // before any thread of the process starts: it sets QT_NO_GLIB as the application's
    // own variable (helpers_app/user_environment.h), which stays set for the run and is
    // left out of the environment of the programs the editor starts.
    PellisarApplication(int& argc, char** argv);

    // Delivers the event; an escaping exception is reported with a line naming the event
    // type and the receiver's class, and the event counts as not handled.
    bool notify(QObject* receiver, QEvent* event) override;
};

// "while Qt delivered a {type} event to a {class}": the where-line of an escaped exception.
std::string delivery_description(int event_type, const char* receiver_class);

}  // namespace pellisar
