/*
 * Keeps a process-wide stack of handlers for escaped exceptions and turns an exception into text.
 * A report copies the topmost handler under the stack's mutex and runs it after unlocking, or
 * prints to standard error when the stack is empty. A handler may pass the exception down through
 * call_previous. The texts come from rethrowing the exception, naming its type and following what
 * is nested in it.
 */
#include "app/exception_hook.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace pellisar {
namespace {

struct InstalledHook {
    // Address of the UnhandledExceptionHook that added the entry, used as its key; that class
    // cannot be copied, so the key stays unique.
    const void* owner;
    UnhandledExceptionHandler handler;
};

// Installed hooks, the current one last.
struct HookStack {
    std::mutex mutex;
    std::vector<InstalledHook> hooks;
};

// Built on first use, so a hook or report during static initialisation finds it ready.
HookStack& hook_stack() {
    static HookStack stack;
    return stack;
}

std::string demangled(const std::type_info* type) {
    if (!type) return "unknown type";
    int status = 0;
    // __cxa_demangle allocates with malloc, so the deleter is free; on a nonzero status the raw
    // type name is returned instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

// Type name and message of `exc`, and the exception nested in it (null when none).
struct Described {
    std::string type;
    std::string message;
    std::exception_ptr nested;
};

Described describe(const std::exception& error) {
    // typeid on a reference to a polymorphic type gives the thrown type, not std::exception.
    Described described{demangled(&typeid(error)), error.what(), nullptr};
    // std::throw_with_nested throws a type derived from both the error and std::nested_exception,
    // so this cross-cast finds it.
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error)) {
        described.nested = nested->nested_ptr();
    }
    return described;
}

// `exc` must not be null: rethrowing a null pointer is undefined, so the public functions test for
// it first.
Described describe(const std::exception_ptr& exc) {
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& error) {
        return describe(error);
    } catch (const std::string& text) {
        return {"std::string", text, nullptr};
    } catch (const char* text) {
        return {"const char*", text ? text : "", nullptr};
    } catch (...) {
        // The type is known only while the exception is being handled, so it is read inside this
        // handler.
        const std::string type = demangled(abi::__cxa_current_exception_type());
        return {type, "unknown exception of type " + type, nullptr};
    }
}

// "Traceback:", the outermost exception, the chain nested in it, then `where`.
std::string trace_of(const Described& outermost, const std::string& where) {
    std::string trace = "Traceback:\n  " + outermost.type + ": " + outermost.message;
    std::exception_ptr current = outermost.nested;
    // A nesting chain is finite, but a cap keeps a pathological one from flooding.
    for (int depth = 0; current && depth < 32; ++depth) {
        const Described described = describe(current);
        trace += "\n  caused by " + described.type + ": " + described.message;
        current = described.nested;
    }
    if (!where.empty()) trace += "\n  " + where;
    return trace;
}

}  // namespace

std::string exception_message(const std::exception_ptr& exc) {
    if (!exc) return "no exception";
    try {
        // describe builds strings and may itself run out of memory; the fixed text answers then.
        return describe(exc).message;
    } catch (...) {
        return "unknown exception";
    }
}

std::string exception_trace(const std::exception_ptr& exc, const std::string& where) {
    if (!exc) return "Traceback: no exception";
    try {
        return trace_of(describe(exc), where);
    } catch (...) {
        return "Traceback: unavailable";
    }
}

std::string exception_trace(const std::exception& exc, const std::string& where) {
    try {
        return trace_of(describe(exc), where);
    } catch (...) {
        return "Traceback: unavailable";
    }
}

void print_unhandled_exception(const std::exception_ptr& exc, const std::string& where) {
    std::fprintf(stderr, "Unhandled exception: %s\n%s\n", exception_message(exc).c_str(),
                 exception_trace(exc, where).c_str());
    std::fflush(stderr);
}

void report_unhandled_exception(const std::exception_ptr& exc, const std::string& where) {
    UnhandledExceptionHandler handler;
    {
        // The copy lets the handler run unlocked: it may use call_previous, which takes the same
        // non-recursive mutex.
        std::scoped_lock lock(hook_stack().mutex);
        if (!hook_stack().hooks.empty()) handler = hook_stack().hooks.back().handler;
    }
    if (!handler) {
        print_unhandled_exception(exc, where);
        return;
    }
    try {
        handler(exc, where);
    } catch (...) {
        print_unhandled_exception(std::current_exception(), "raised by the unhandled-exception hook");
    }
}

UnhandledExceptionHook::UnhandledExceptionHook(UnhandledExceptionHandler handler) {
    HookStack& stack = hook_stack();
    std::scoped_lock lock(stack.mutex);
    stack.hooks.push_back({this, std::move(handler)});
}

UnhandledExceptionHook::~UnhandledExceptionHook() {
    HookStack& stack = hook_stack();
    std::scoped_lock lock(stack.mutex);
    std::erase_if(stack.hooks, [this](const InstalledHook& hook) { return hook.owner == this; });
}

bool UnhandledExceptionHook::call_previous(const std::exception_ptr& exc, const std::string& where) const {
    UnhandledExceptionHandler previous;
    {
        HookStack& stack = hook_stack();
        std::scoped_lock lock(stack.mutex);
        // With hooks A, B, C installed in that order, C calls B, B calls A, and A finds nothing
        // below and returns false.
        for (auto it = stack.hooks.begin(); it != stack.hooks.end(); ++it) {
            if (it->owner != this) continue;
            if (it != stack.hooks.begin()) previous = std::prev(it)->handler;
            break;
        }
    }
    if (!previous) return false;
    try {
        previous(exc, where);
    } catch (...) {
        // The earlier hook's own failure must not hide the report that was just made.
    }
    return true;
}

}  // namespace pellisar
