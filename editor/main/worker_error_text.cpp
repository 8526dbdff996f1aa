/*
 * Builds the error text by taking the type name of the exception being handled from the C++ ABI,
 * then rethrowing it to reach its message.
 */
#include "main/worker_error_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace pellisar {

namespace {

std::string demangled(const char* name) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter; if it fails, the
    // mangled name is used as it is.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

QString trace_line(const char* where, const std::string& type) {
    return QStringLiteral("Trace: %1 raised in %2").arg(QString::fromStdString(type), QString::fromUtf8(where));
}

}  // namespace

QString current_exception_error_text(const char* where) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    const std::string type_name = type ? demangled(type->name()) : std::string("unknown");
    try {
        // Needs an exception being handled: without one, a bare throw calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what()) + QLatin1Char('\n') + trace_line(where, type_name);
    } catch (...) {
        // A thrown int gives "int: not an ordinary exception", then the trace line, also with
        // "int".
        return QStringLiteral("%1: %2\n").arg(QString::fromStdString(type_name), QStringLiteral("not an ordinary exception")) +
               trace_line(where, type_name);
    }
}

}  // namespace pellisar
