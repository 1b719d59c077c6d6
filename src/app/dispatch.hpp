#pragma once
// The command dispatcher: one table of typed rows (command_table.cpp holds
// the program's commands, builtin_commands.cpp the host's built-in ones),
// argument extraction, and the context each body receives.
//
// A row names its command, its kind, what it needs, its body and its
// arguments in extraction order:
//
//   synchronous("launch_game_mock", uses_store, &commands::launch_game_mock,
//               arg::optional_record<commands::LaunchRequest>("req")),
//
// A body takes its context first, then one parameter per argument in
// extraction order, and returns Result<T> (answered with T's compact JSON),
// Status (answered with null) or Result<Later> (answered by the body's own
// callback). The program's commands take a commands::Env, built for each
// call from the application; the built-in commands take a BuiltinContext.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app_handle.hpp"
#include "app/invoke.hpp"
#include "commands/env.hpp"
#include "common/result.hpp"
#include "json/record.hpp"

namespace orvane::app {

enum class Kind {
    sync,   // runs on the calling (main) thread
    async,  // runs in a task of its own
};

// What a row needs before its arguments are read; a call without it is
// refused with its text and the body does not run.
enum class Needs { store, no_store, dialogs };
inline constexpr Needs uses_store = Needs::store;      // the managed AppStore
inline constexpr Needs no_store = Needs::no_store;     // nothing
inline constexpr Needs uses_dialogs = Needs::dialogs;  // the host's dialog service

// What a built-in command's body receives beside its arguments.
struct BuiltinContext {
    std::shared_ptr<AppHandle> app;    // the page's event subscriptions
    host::Backend* dialogs = nullptr;  // set for rows that use the dialogs
    Responder reply;                   // for a body that answers from a callback
};

// The answer of a body that answers its call itself, later, through
// BuiltinContext::reply (a dialog answers when it closes).
struct Later {};

// "invalid args `{key}` for command `{command}`: {cause}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view cause);
// The text for a command that needs the store before one is registered.
std::string state_not_managed(std::string_view key, std::string_view command);

// The environment of a program command's call: the application's data
// folder, events, the run's watched games and the update service (the
// update::ServiceSettings it manages, a test's update site, else the
// configured ones); with `uses_store`, the managed store too.
commands::Env environment(const std::shared_ptr<AppHandle>& app, Needs needs);

// The JSON value under a key, told apart from raw-bytes arguments.
struct Lookup {
    const json::Value* value = nullptr;  // null: the key is missing
    bool raw = false;                    // the call carries bytes, not JSON
    const std::string* unreadable = nullptr;  // the reader's message for arguments it could not read
};
Lookup lookup(const Invoke& call, std::string_view key);

// The argument extractors: each has the `type` it gives the body and reads
// its key from a call, failing with the whole "invalid args" text.
namespace arg {

// A JSON string.
struct Text {
    using type = std::string;
    std::string_view key;
    Result<type> extract(const Invoke& call) const;
};

// A JSON string, or none for a missing key or null.
struct OptionalText {
    using type = std::optional<std::string>;
    std::string_view key;
    Result<type> extract(const Invoke& call) const;
};

// A JSON boolean; false for a missing key or null.
struct Flag {
    using type = bool;
    std::string_view key;
    Result<type> extract(const Invoke& call) const;
};

// A JSON unsigned integer; a value of any other type is refused as not
// being `expected` ("a listener id").
struct Unsigned {
    using type = std::uint64_t;
    std::string_view key;
    std::string_view expected;
    Result<type> extract(const Invoke& call) const;
};

// Any JSON value, as it is; none for a missing key.
struct OptionalValue {
    using type = std::optional<json::Value>;
    std::string_view key;
    Result<type> extract(const Invoke& call) const;
};

// Causes common to every key read from the JSON arguments; none when the
// key holds a value to read.
std::optional<std::string> required_key_problem(const Invoke& call, std::string_view key, const Lookup& found);
std::optional<std::string> optional_key_problem(const Invoke& call, std::string_view key, const Lookup& found);

// A record read by its field table.
template <class R>
struct Record {
    using type = R;
    std::string_view key;
    Result<type> extract(const Invoke& call) const {
        const Lookup found = lookup(call, key);
        if (auto problem = required_key_problem(call, key, found)) return fail(*problem);
        auto value = json::from_value<R>(*found.value);
        if (!value) return fail(invalid_args(key, call.command, value.error()));
        return std::move(value).value();
    }
};

// A record, or none for a missing key or null.
template <class R>
struct OptionalRecord {
    using type = std::optional<R>;
    std::string_view key;
    Result<type> extract(const Invoke& call) const {
        const Lookup found = lookup(call, key);
        if (auto problem = optional_key_problem(call, key, found)) return fail(*problem);
        if (found.value == nullptr || found.value->is_null()) return type{};
        auto value = json::from_value<R>(*found.value);
        if (!value) return fail(invalid_args(key, call.command, value.error()));
        return type(std::move(value).value());
    }
};

inline Text text(std::string_view key) { return {key}; }
inline OptionalText optional_text(std::string_view key) { return {key}; }
inline Flag flag(std::string_view key) { return {key}; }
inline Unsigned unsigned_number(std::string_view key, std::string_view expected) { return {key, expected}; }
inline OptionalValue optional_value(std::string_view key) { return {key}; }
template <class R> Record<R> record(std::string_view key) { return {key}; }
template <class R> OptionalRecord<R> optional_record(std::string_view key) { return {key}; }

}  // namespace arg

struct Command {
    std::string_view name;
    Kind kind;
    // Builds the context, extracts the arguments, runs the body and answers
    // the call, on the calling thread.
    std::function<void(Invoke&)> run;
};

namespace detail {

template <class T>
std::string reply_json(const T& value) {
    return json::to_text(value, json::Style::Compact);
}

// The body's context, or the text that refuses the call: the store (or the
// dialog service) first, as the row's needs have it.
Result<commands::Env> context_for(const Invoke& call, Needs needs, std::type_identity<commands::Env>);
Result<BuiltinContext> context_for(const Invoke& call, Needs needs, std::type_identity<BuiltinContext>);

template <class Body, class... Args>
using ContextOf = std::conditional_t<std::is_invocable_v<const Body&, const commands::Env&, typename Args::type&&...>,
                                     commands::Env, BuiltinContext>;

template <class Body, class... Args>
void run_command(Invoke& call, Needs needs, const Body& body, const Args&... args) {
    using Context = ContextOf<Body, Args...>;
    auto context = context_for(call, needs, std::type_identity<Context>{});
    if (!context) return call.responder.reject(context.error());

    // Extract in order; the first failure answers the call.
    std::optional<std::string> refused;
    auto extract_one = [&](const auto& a) {
        using T = typename std::remove_cvref_t<decltype(a)>::type;
        if (refused) return std::optional<T>{};
        auto value = a.extract(call);
        if (!value) {
            refused = value.error();
            return std::optional<T>{};
        }
        return std::optional<T>(std::move(value).value());
    };
    (void)extract_one;  // unused by commands without JSON arguments
    std::tuple<std::optional<typename Args::type>...> values{extract_one(args)...};
    if (refused) return call.responder.reject(*refused);

    auto result = std::apply(
        [&](auto&... v) { return body(static_cast<const Context&>(*context), std::move(*v)...); }, values);
    if (!result) return call.responder.reject(result.error());
    using Answer = std::remove_cvref_t<decltype(result)>;
    if constexpr (std::is_same_v<Answer, Status>) {
        call.responder.resolve("null");
    } else if constexpr (!std::is_same_v<Answer, Result<Later>>) {
        call.responder.resolve(reply_json(result.value()));
    }
}

}  // namespace detail

template <class Body, class... Args>
Command make_command(std::string_view name, Kind kind, Needs needs, Body body, Args... args) {
    return Command{name, kind, [needs, body, args...](Invoke& call) { detail::run_command(call, needs, body, args...); }};
}

template <class Body, class... Args>
Command synchronous(std::string_view name, Needs needs, Body body, Args... args) {
    return make_command(name, Kind::sync, needs, body, args...);
}

template <class Body, class... Args>
Command asynchronous(std::string_view name, Needs needs, Body body, Args... args) {
    return make_command(name, Kind::async, needs, body, args...);
}

// Runs one call through a table: true when its name is a command of the
// table (the call is then answered, now or by its task); false leaves the
// call unanswered.
bool dispatch(const std::vector<Command>& table, Invoke&& call);

// The program's 19 commands (command_table.cpp) and the host's built-in
// commands (builtin_commands.cpp, names "<group>.<action>").
const std::vector<Command>& program_commands();
const std::vector<Command>& builtin_commands();

// The one table of both, and the dispatcher over it.
const std::vector<Command>& command_table();
bool handle_invoke(Invoke&& call);

}  // namespace orvane::app
