#pragma once
// Slots that report their exceptions instead of letting them reach the event loop. The
// wrapped callable forwards its arguments to the handler; when the handler raises, the
// exception goes to the context's handle_exception with the handler's name as the place
// (for the AppContext the window logs ERROR "Tool error in {where}: {exc}" and ERROR with
// the trace) and the application goes on, keeping whatever the handler did before it
// raised. The context is any object with AppContext's handle_exception(exception_ptr,
// where), so these helpers need not include the shell's app folder. GUI thread only.

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace pellisar {

namespace guarded_detail {

// What a guarded call gives back: nothing for a void handler, else the handler's result,
// empty when the handler raised.
template <class Result>
using Outcome = std::conditional_t<std::is_void_v<Result>, void, std::optional<Result>>;

template <class Result, class Context, class Call>
Outcome<Result> run(const Context& context, const std::string& where, Call&& call) {
    try {
        if constexpr (std::is_void_v<Result>) {
            std::forward<Call>(call)();
        } else {
            return Outcome<Result>(std::forward<Call>(call)());
        }
    } catch (...) {
        context.handle_exception(std::current_exception(), where);
    }
    if constexpr (!std::is_void_v<Result>) return std::nullopt;
}

}  // namespace guarded_detail

// `handler` of `object`, named `where` in a report. The callable takes exactly the
// handler's parameters, so Qt's connect can match it to a signal carrying more of them.
// `context` and `object` must outlive every call (connect with `object` as the context
// object so the connection goes with it).
template <class Context, class Object, class Owner, class Result, class... Args>
    requires std::is_base_of_v<Owner, Object>
auto guarded(const Context& context, Object* object, Result (Owner::*handler)(Args...), std::string where) {
    return [&context, object, handler, where = std::move(where)](Args... args) {
        return guarded_detail::run<Result>(context, where,
                                           [&] { return (object->*handler)(std::forward<Args>(args)...); });
    };
}

template <class Context, class Object, class Owner, class Result, class... Args>
    requires std::is_base_of_v<Owner, Object>
auto guarded(const Context& context, const Object* object, Result (Owner::*handler)(Args...) const,
             std::string where) {
    return [&context, object, handler, where = std::move(where)](Args... args) {
        return guarded_detail::run<Result>(context, where,
                                           [&] { return (object->*handler)(std::forward<Args>(args)...); });
    };
}

// Any callable `handler`, given its parameter types explicitly (guarded_call<bool>(...)),
// for the few slots that are not a member function.
template <class... Args, class Context, class Handler>
auto guarded_call(const Context& context, std::string where, Handler handler) {
    using Result = std::invoke_result_t<Handler&, Args...>;
    return [&context, handler = std::move(handler), where = std::move(where)](Args... args) mutable {
        return guarded_detail::run<Result>(context, where, [&] { return handler(std::forward<Args>(args)...); });
    };
}

}  // namespace pellisar
