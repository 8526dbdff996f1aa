#include "app/pellisar_application.h"

#include <exception>
#include <string>

#include <QEvent>
#include <QMetaEnum>

#include "app/exception_hook.h"
#include "helpers_app/user_environment.h"

namespace pellisar {

namespace {

constexpr char NO_GLIB_VARIABLE[] = "QT_NO_GLIB";

// Qt 6.4's glib dispatcher on X11 runs the X event queue only when the wake-up flag it
// shares with posted events is still raised as the queue's source is checked. A wake-up
// from the X reader thread that lands while another thread is half-way through posting
// an event (queue marked, its own wake-up not yet given) is spent on dispatching that
// post, and whatever the X connection delivered waits for the next X event: a window
// manager's close, sent with the pointer still, may then never be answered. The plain
// Unix dispatcher looks at the X queue after every wake-up. Qt reads the variable only
// while it builds the application, but it stays: taking it out again would change the
// environment under the threads that building started.
void choose_unix_dispatcher() { set_own_variable(NO_GLIB_VARIABLE, "1"); }

// `argc`, once the dispatcher is chosen: the choice is made before the base class is built.
int& after_choosing_unix_dispatcher(int& argc) {
    choose_unix_dispatcher();
    return argc;
}

}  // namespace

PellisarApplication::PellisarApplication(int& argc, char** argv)
    : QApplication(after_choosing_unix_dispatcher(argc), argv) {}

bool PellisarApplication::notify(QObject* receiver, QEvent* event) {
    // Taken before delivery: the handler that throws may have destroyed the receiver, and
    // the meta-object is static data that outlives it.
    const QMetaObject* receiver_meta = receiver ? receiver->metaObject() : nullptr;
    const int event_type = event ? static_cast<int>(event->type()) : 0;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_unhandled_exception(std::current_exception(),
                                   delivery_description(event_type, receiver_meta ? receiver_meta->className()
                                                                                  : "null receiver"));
        return false;
    }
}

std::string delivery_description(int event_type, const char* receiver_class) {
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    const char* type_name = types.valueToKey(event_type);
    const std::string type = type_name ? type_name : "type " + std::to_string(event_type);
    return "while Qt delivered a " + type + " event to a " + std::string(receiver_class ? receiver_class : "?");
}

}  // namespace pellisar
