#pragma once
// The command dispatcher: argument extraction, the body context and the
// typed rows of the command table (command_table.cpp holds the table).
//
// Adding a command is one row in command_table.cpp plus its body:
//
//   Result<LaunchResult> launch_game_mock(const CommandContext&, std::optional<LaunchRequest>);
//   synchronous("launch_game_mock", uses_store, &launch_game_mock, arg::optional_record<LaunchRequest>("req")),
//
// A body takes the context first, then one parameter per JSON argument in
// extraction order, and returns Result<T> (answered with T's compact JSON)
// or Status (answered with null).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app_handle.hpp"
#include "app/invoke.hpp"
#include "common/result.hpp"
#include "json/record.hpp"
#include "store/app_store.hpp"

namespace orvane::app {

// What a command body receives beside its JSON arguments.
struct CommandContext {
    std::shared_ptr<AppHandle> app;          // the calling application
    std::shared_ptr<store::AppStore> store;  // null for commands that take none
    EventSink events;                        // events to the page
    store::DataDirResolver data_dir;         // the launcher's data folder, for saves
};

enum class Kind { sync, async };
enum class Needs { store, no_store };
inline constexpr Needs uses_store = Needs::store;
inline constexpr Needs no_store = Needs::no_store;

// "invalid args `{key}` for command `{command}`: {cause}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view cause);
// The text for a command that needs the store before one is registered.
std::string state_not_managed(std::string_view key, std::string_view command);

// The JSON value under a key, told apart from raw-bytes arguments.
struct Lookup {
    const json::Value* value = nullptr;  // null: the key is missing
    bool raw = false;                    // the call carries bytes, not JSON
    const std::string* unreadable = nullptr;  // the reader's message for arguments it could not read
};
Lookup lookup(const Invoke& call, std::string_view key);

namespace arg {

struct Text {
    using type = std::string;
    std::string_view key;
    Result<type> extract(const Invoke& call) const;
};

struct OptionalText {
    using type = std::optional<std::string>;
    std::string_view key;
    Result<type> extract(const Invoke& call) const;
};

// Causes common to every key read from the JSON arguments; none when the
// key holds a value to read.
std::optional<std::string> required_key_problem(const Invoke& call, std::string_view key, const Lookup& found);
std::optional<std::string> optional_key_problem(const Invoke& call, std::string_view key, const Lookup& found);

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
template <class R> Record<R> record(std::string_view key) { return {key}; }
template <class R> OptionalRecord<R> optional_record(std::string_view key) { return {key}; }

}  // namespace arg

struct Command {
    std::string_view name;
    Kind kind;
    // Extracts the arguments, runs the body and answers the call, on the
    // calling thread.
    std::function<void(Invoke&)> run;
};

namespace detail {

template <class T>
std::string reply_json(const T& value) {
    return json::to_text(value, json::Style::Compact);
}

// Builds the context: the store first, as the table's argument order has it.
Result<CommandContext> context_for(const Invoke& call, Needs needs);

template <class Body, class... Args>
void run_command(Invoke& call, Needs needs, const Body& body, const Args&... args) {
    auto context = context_for(call, needs);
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
        [&](auto&... v) { return body(static_cast<const CommandContext&>(*context), std::move(*v)...); }, values);
    if (!result) return call.responder.reject(result.error());
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(result)>, Status>) {
        call.responder.resolve("null");
    } else {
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

// The program's command table and the dispatcher over it.
const std::vector<Command>& command_table();
bool handle_invoke(Invoke&& call);

}  // namespace orvane::app
