#include "app/dispatch.hpp"

#include <exception>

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

std::optional<std::string> required_key_problem(const Invoke& call, std::string_view key, const Lookup& found) {
    if (found.raw) return invalid_args(key, call.command, bytes_payload(call.command, key));
    if (found.unreadable) return invalid_args(key, call.command, *found.unreadable);
    if (found.value == nullptr) return invalid_args(key, call.command, missing_key(call.command, key));
    return std::nullopt;
}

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
    if (found.value == nullptr || found.value->is_null()) return std::optional<std::string>{};
    if (!found.value->is_string()) return fail(invalid_args(key, call.command, wrong_type(*found.value, "a string")));
    return std::optional<std::string>(found.value->as_string());
}

}  // namespace arg

namespace detail {

Result<CommandContext> context_for(const Invoke& call, Needs needs) {
    CommandContext context;
    context.app = call.app;
    if (call.app) {
        context.events = call.app->event_sink();
        context.data_dir = call.app->data_dir();
        if (needs == Needs::store) context.store = call.app->state<store::AppStore>();
    }
    if (needs == Needs::store && !context.store) return fail(state_not_managed("store", call.command));
    if (!context.events) context.events = [](std::string_view, std::string) {};
    return context;
}

}  // namespace detail

namespace {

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
    for (const Command& command : table) {
        if (command.name.size() == call.command.size() && command.name == call.command) {
            found = &command;
            break;
        }
    }
    if (found == nullptr) return false;
    if (found->kind == Kind::sync) {
        run_guarded(*found, call);
        return true;
    }
    // One thread per task: the bodies block on network and disk, so nothing
    // caps how many run at once.
    const Responder responder = call.responder;
    try {
        std::thread([command = *found, call = std::move(call)]() mutable { run_guarded(command, call); }).detach();
    } catch (const std::exception& e) {
        responder.reject("failed to start command " + std::string(found->name) + ": " + e.what());
    }
    return true;
}

bool handle_invoke(Invoke&& call) { return dispatch(command_table(), std::move(call)); }

}  // namespace orvane::app
