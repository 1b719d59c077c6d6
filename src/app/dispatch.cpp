/*
 * Finds the table row whose name matches a call's command and runs it, on the calling thread or on
 * a detached thread of its own. A row's run, built by run_command in the header, first gets the
 * body's context from context_for, then lets the extractors read their keys through lookup, and
 * answers through the call's Responder. A failure in either step rejects the call with its text,
 * and the body does not run. The extractors test for raw bytes and unreadable arguments before
 * they look at the key's value.
 */
#include "app/dispatch.hpp"

#include <exception>
#include <thread>

#include "game/watched_games.hpp"
#include "update/service.hpp"

namespace orvane::app {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view cause) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(cause);
    return out;
}

std::string state_not_managed(std::string_view key, std::string_view command) {
    std::string out = "state not managed for field `";
    out.append(key).append("` on command `").append(command);
    out += "`: the state must be registered before this command is used";
    return out;
}

// A null `app` gives a default environment; for a row that uses the store, context_for then
// refuses the call because env.store is null.
commands::Env environment(const std::shared_ptr<AppHandle>& app, Needs needs) {
    commands::Env env;
    if (!app) return env;
    env.data_dir = app->data_dir();
    env.events = app->event_sink();
    // Fetched only for rows that declare it, so a row with no_store can run before setup has
    // registered a store. Its body must not count on env.store.
    if (needs == Needs::store) env.store = app->state<store::AppStore>();
    // The games a launch starts are watched through one list for the whole
    // run, so that a later termination finds them.
    env.watched = app->state_or_make<game::WatchedGames>();
    // Looked up on every call, so settings registered later take effect from the next command.
    // Managed settings win over the configured ones.
    const std::shared_ptr<update::ServiceSettings> managed = app->state<update::ServiceSettings>();
    env.updater = commands::updater_from(managed ? *managed : update::configured_settings());
    return env;
}

// The order matters: raw bytes and unreadable arguments are reported before the key is searched,
// so a null value with neither mark set means the key is absent. The result points into `call` and
// must not outlive it.
Lookup lookup(const Invoke& call, std::string_view key) {
    if (call.raw) return Lookup{nullptr, true};
    if (call.args_error) return Lookup{nullptr, false, &*call.args_error};
    return Lookup{call.args.find(key), false};
}

namespace arg {

namespace {

std::string bytes_payload(std::string_view command, std::string_view key) {
    std::string out = "command ";
    out.append(command).append(" expected a value for key ").append(key);
    out += " but the IPC call used a bytes payload";
    return out;
}

std::string missing_key(std::string_view command, std::string_view key) {
    std::string out = "command ";
    out.append(command).append(" missing required key ").append(key);
    return out;
}

std::string wrong_type(const json::Value& value, std::string_view expected) {
    return "invalid type: " + json::describe(value) + ", expected " + std::string(expected);
}

}  // namespace

// After nullopt, found.value is not null, and the required extractors dereference it on the
// strength of that. A JSON null counts as present here and is left to the extractor's type check.
std::optional<std::string> required_key_problem(const Invoke& call, std::string_view key, const Lookup& found) {
    if (found.raw) return invalid_args(key, call.command, bytes_payload(call.command, key));
    if (found.unreadable) return invalid_args(key, call.command, *found.unreadable);
    if (found.value == nullptr) return invalid_args(key, call.command, missing_key(call.command, key));
    return std::nullopt;
}

// Lets a missing key through, so a caller must test found.value before using it. Raw or unreadable
// arguments still fail, because they cannot show whether the key was given.
std::optional<std::string> optional_key_problem(const Invoke& call, std::string_view key, const Lookup& found) {
    if (found.raw) return invalid_args(key, call.command, bytes_payload(call.command, key));
    if (found.unreadable) return invalid_args(key, call.command, *found.unreadable);
    return std::nullopt;
}

Result<std::string> Text::extract(const Invoke& call) const {
    const Lookup found = lookup(call, key);
    if (auto problem = required_key_problem(call, key, found)) return fail(*problem);
    if (!found.value->is_string()) return fail(invalid_args(key, call.command, wrong_type(*found.value, "a string")));
    return found.value->as_string();
}

Result<std::optional<std::string>> OptionalText::extract(const Invoke& call) const {
    const Lookup found = lookup(call, key);
    if (auto problem = optional_key_problem(call, key, found)) return fail(*problem);
    // Must come before the string test, which would refuse null as a wrong type. An empty string
    // is still a value, not none.
    if (found.value == nullptr || found.value->is_null()) return std::optional<std::string>{};
    if (!found.value->is_string()) return fail(invalid_args(key, call.command, wrong_type(*found.value, "a string")));
    return std::optional<std::string>(found.value->as_string());
}

Result<bool> Flag::extract(const Invoke& call) const {
    const Lookup found = lookup(call, key);
    if (auto problem = optional_key_problem(call, key, found)) return fail(*problem);
    if (found.value == nullptr || found.value->is_null()) return false;
    // Nothing is converted: the number 1 or the string "true" is refused, not read as true.
    if (!found.value->is_bool()) return fail(invalid_args(key, call.command, wrong_type(*found.value, "a boolean")));
    return found.value->as_bool();
}

Result<std::uint64_t> Unsigned::extract(const Invoke& call) const {
    const Lookup found = lookup(call, key);
    if (auto problem = required_key_problem(call, key, found)) return fail(*problem);
    // With `expected` set to "a listener id", the cause ends in ", expected a listener id".
    if (!found.value->is_unsigned()) return fail(invalid_args(key, call.command, wrong_type(*found.value, expected)));
    return found.value->as_unsigned();
}

Result<std::optional<json::Value>> OptionalValue::extract(const Invoke& call) const {
    const Lookup found = lookup(call, key);
    if (auto problem = optional_key_problem(call, key, found)) return fail(*problem);
    // Only a missing key gives none. A JSON null is returned as a value, so the body can tell null
    // from absent.
    if (found.value == nullptr) return std::optional<json::Value>{};
    return std::optional<json::Value>(*found.value);
}

}  // namespace arg

namespace detail {

// The unnamed type_identity argument carries no data; it selects the overload for the context type
// that ContextOf derived from the body's signature.
Result<commands::Env> context_for(const Invoke& call, Needs needs, std::type_identity<commands::Env>) {
    commands::Env env = environment(call.app, needs);
    if (needs == Needs::store && !env.store) return fail(state_not_managed("store", call.command));
    return env;
}

Result<BuiltinContext> context_for(const Invoke& call, Needs needs, std::type_identity<BuiltinContext>) {
    BuiltinContext context{call.app, nullptr, call.responder};
    // For other rows `dialogs` stays null even when the call has a service, so a row must declare
    // uses_dialogs before its body touches it.
    if (needs == Needs::dialogs) {
        if (call.dialogs == nullptr) return fail("no dialog service");
        context.dialogs = call.dialogs;
    }
    return context;
}

}  // namespace detail

namespace {

// An exception that left a detached thread's function would end the whole process, so it becomes a
// rejection here. If the body had already answered, this later answer does not count.
void run_guarded(const Command& command, Invoke& call) {
    try {
        command.run(call);
    } catch (const std::exception& e) {
        // A body that fails abnormally still answers its call once.
        call.responder.reject("command " + std::string(command.name) + " failed: " + e.what());
    }
}

}  // namespace

bool dispatch(const std::vector<Command>& table, Invoke&& call) {
    const Command* found = nullptr;
    // The first match wins. With the order set in command_table, a program command hides a
    // built-in one of the same name.
    for (const Command& command : table) {
        if (command.name.size() == call.command.size() && command.name == call.command) {
            found = &command;
            break;
        }
    }
    // The call has not been moved from yet, so the caller can still answer it.
    if (found == nullptr) return false;
    if (found->kind == Kind::sync) {
        run_guarded(*found, call);
        return true;
    }
    // One thread per task: the bodies block on network and disk, so nothing
    // caps how many run at once.
    const Responder responder = call.responder;
    try {
        // The closure owns a copy of the row and the moved call, because dispatch can return
        // before the body ends.
        std::thread([command = *found, call = std::move(call)]() mutable { run_guarded(command, call); }).detach();
    } catch (const std::exception& e) {
        // Needs the copy of the responder taken earlier: by the time std::thread throws, the
        // call's own one has been moved into the closure.
        responder.reject("failed to start command " + std::string(found->name) + ": " + e.what());
    }
    return true;
}

const std::vector<Command>& command_table() {
    // Built once, on first use; C++ makes that initialization thread-safe, and the table is const
    // afterwards. Program rows come before built-in ones.
    static const std::vector<Command> table = [] {
        std::vector<Command> all = program_commands();
        all.insert(all.end(), builtin_commands().begin(), builtin_commands().end());
        return all;
    }();
    return table;
}

bool handle_invoke(Invoke&& call) { return dispatch(command_table(), std::move(call)); }

}  // namespace orvane::app
