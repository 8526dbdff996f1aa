#include "app/pellisar_application.h"

#include <exception>
#include <string>

#include <QEvent>
#include <QMetaEnum>

#include "app/exception_hook.h"

namespace pellisar {

PellisarApplication::PellisarApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
