#pragma once
// The error text a worker hands back for a failure: the message, a line break, and a
// short diagnostic trace naming where the failure was caught and its type.

#include <QString>

#include <exception>

namespace pellisar {

// For the exception currently being handled (call inside a catch block): an ordinary
// exception gives "{message}\n{trace}"; anything else "{kind}: {message}\n{trace}".
QString current_exception_error_text(const char* where);

}  // namespace pellisar
