#include "app/bridge.hpp"

#include <orvane/app_config.hpp>

#include <algorithm>
#include <cstdint>

#include "app/dispatch.hpp"
#include "json/text_reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace orvane::app {

std::string resolve_script(std::uint64_t id, bool ok, std::string_view value_json) {
    std::string out = "window.__orvaneBridge.resolve(";
    out += std::to_string(id);
    out += ok ? ", true, " : ", false, ";
    out.append(value_json);
    out += ")";
    return out;
}

std::string emit_script(std::string_view event, std::string_view payload_json) {
    std::string out = "window.__orvaneBridge.emit(";
    json::append_quoted(out, event);
    out += ", ";
    out.append(payload_json);
    out += ")";
    return out;
}

bool is_app_page(std::string_view uri) {
    const std::string_view origin = host::app_origin;
    return uri.substr(0, origin.size()) == origin && uri.size() > origin.size() && uri[origin.size()] == '/';
}

Status check_grant(std::string_view command, std::string_view window_label) {
    const bool granted =
        window_label == config::grant_window &&
        std::find(std::begin(config::grant_commands), std::end(config::grant_commands), command) !=
            std::end(config::grant_commands);
    if (granted) return {};
    return fail("command " + std::string(command) + " not allowed on window " + std::string(window_label));
}

void Responder::send(bool ok, std::string json) const {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->done) return;
        state_->done = true;
    }
    state_->send(ok, std::move(json));
}

void Responder::reject(const std::string& message) const {
    std::string quoted;
    json::append_quoted(quoted, message);
    send(false, std::move(quoted));
}

bool Responder::answered() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

namespace {

// Standard Base64, padding optional; none for any other character.
std::optional<std::string> decode_base64(std::string_view in) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    while (!in.empty() && in.back() == '=') in.remove_suffix(1);
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : in) {
        const int v = value(c);
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return out;
}

std::string json_text(std::string_view s) {
    std::string out;
    json::append_quoted(out, s);
    return out;
}

// The built-ins' arguments: a text, an optional text, an optional flag.
Result<std::string> text_arg(const Invoke& call, std::string_view key) { return arg::text(key).extract(call); }

Result<std::string> optional_text_arg(const Invoke& call, std::string_view key) {
    auto value = arg::optional_text(key).extract(call);
    if (!value) return std::move(value).take_error();
    return value->value_or("");
}

// A page's message: the members read, and the reader's message when the
// value of "args" could not be read. Reading stops there, so the call can
// still be answered when "id" and "cmd" came first, as the page's bridge
// module sends them.
struct Message {
    json::Value members = json::Object{};
    std::optional<std::string> args_error;
};

// None for a text that is not a JSON object, or whose members other than
// "args" cannot be read; such a message cannot be answered.
std::optional<Message> read_message(std::string_view text) {
    json::TextReader reader(text);
    auto form = reader.begin_record("a message");
    if (!form || *form != json::Form::Object) return std::nullopt;
    Message message;
    json::Object& members = message.members.as_object();
    for (;;) {
        auto key = reader.next_key();
        if (!key) return std::nullopt;
        if (!*key) break;
        auto value = reader.read_value();
        if (!value) {
            if (**key != "args") return std::nullopt;
            members.erase("args");
            message.args_error = value.error();
            return message;
        }
        members.insert_or_assign(std::move(**key), std::move(value).value());  // a repeated key keeps the last value
    }
    if (!reader.end_record(json::Form::Object) || !reader.finish()) return std::nullopt;
    return message;
}

Result<bool> flag_arg(const Invoke& call, std::string_view key) {
    const Lookup found = lookup(call, key);
    if (auto problem = arg::optional_key_problem(call, key, found)) return fail(*problem);
    if (found.value == nullptr || found.value->is_null()) return false;
    if (!found.value->is_bool()) {
        return fail(invalid_args(key, call.command,
                                 "invalid type: " + json::describe(*found.value) + ", expected a boolean"));
    }
    return found.value->as_bool();
}

}  // namespace

Bridge::Bridge(std::shared_ptr<AppHandle> app, host::Backend* dialogs, std::string window_label, Handler handler)
    : app_(std::move(app)), dialogs_(dialogs), window_label_(std::move(window_label)), handler_(std::move(handler)) {}

void Bridge::on_message(std::string_view page_uri, const std::string& text) {
    // Only the app's own pages may talk to the host.
    if (!is_app_page(page_uri)) return;
    auto message = read_message(text);
    if (!message) return;
    const json::Value* id = message->members.find("id");
    const json::Value* cmd = message->members.find("cmd");
    if (id == nullptr || !id->is_unsigned() || id->as_unsigned() == 0) return;

    const std::uint64_t call_id = id->as_unsigned();
    std::shared_ptr<AppHandle> app = app_;
    Invoke call;
    call.app = app_;
    call.responder = Responder([app, call_id](bool ok, std::string json) {
        std::string script = resolve_script(call_id, ok, json);
        app->post([app, script = std::move(script)] { app->eval(script); });
    });
    if (cmd == nullptr || !cmd->is_string()) return call.responder.reject("invalid message: no command name");
    call.command = cmd->as_string();
    if (const json::Value* raw = message->members.find("raw")) {
        auto bytes = raw->is_string() ? decode_base64(raw->as_string()) : std::nullopt;
        if (!bytes) return call.responder.reject("invalid message: the bytes payload is not Base64");
        call.raw = std::move(*bytes);
    } else if (message->args_error) {
        call.args_error = std::move(message->args_error);
    } else if (const json::Value* args = message->members.find("args")) {
        call.args = *args;
    }

    if (call.command.find('.') != std::string::npos) {
        if (auto granted = check_grant(call.command, window_label_); !granted) {
            return call.responder.reject(granted.error());
        }
        return builtin(std::move(call));
    }
    const Responder responder = call.responder;
    const std::string name = call.command;
    if (!handler_(std::move(call))) responder.reject("Command " + name + " not found");
}

void Bridge::builtin(Invoke&& call) {
    const std::string& cmd = call.command;
    const Responder& reply = call.responder;
    if (cmd == "app.name") return reply.resolve(json_text(config::product_name));
    if (cmd == "app.version") return reply.resolve(json_text(config::version));
    if (cmd == "app.identifier") return reply.resolve(json_text(config::identifier));

    if (cmd == "event.listen") {
        auto event = text_arg(call, "event");
        if (!event) return reply.reject(event.error());
        return reply.resolve(std::to_string(app_->listen(*event)));
    }
    if (cmd == "event.unlisten") {
        auto event = text_arg(call, "event");
        if (!event) return reply.reject(event.error());
        const Lookup found = lookup(call, "id");
        if (auto problem = arg::required_key_problem(call, "id", found)) return reply.reject(*problem);
        if (!found.value->is_unsigned()) {
            return reply.reject(invalid_args(
                "id", cmd, "invalid type: " + json::describe(*found.value) + ", expected a listener id"));
        }
        app_->unlisten(*event, found.value->as_unsigned());
        return reply.resolve("null");
    }
    if (cmd == "event.emit") {
        auto event = text_arg(call, "event");
        if (!event) return reply.reject(event.error());
        const json::Value* payload = call.args.find("payload");
        app_->emit(*event, payload ? json::to_string(*payload) : "null");
        return reply.resolve("null");
    }

    if (cmd == "dialog.open" || cmd == "dialog.confirm" || cmd == "dialog.ask" || cmd == "dialog.message") {
        if (dialogs_ == nullptr) return reply.reject("no dialog service");
        auto title = optional_text_arg(call, "title");
        if (!title) return reply.reject(title.error());
        if (cmd == "dialog.open") {
            host::OpenDialogOptions options;
            options.title = std::move(*title);
            auto directory = flag_arg(call, "directory");
            if (!directory) return reply.reject(directory.error());
            auto multiple = flag_arg(call, "multiple");
            if (!multiple) return reply.reject(multiple.error());
            auto default_path = optional_text_arg(call, "defaultPath");
            if (!default_path) return reply.reject(default_path.error());
            options.directory = *directory;
            options.multiple = *multiple;
            options.default_path = std::move(*default_path);
            const bool many = options.multiple;
            return dialogs_->open_dialog(options, [reply, many](std::optional<std::vector<std::string>> paths) {
                if (!paths || paths->empty()) return reply.resolve("null");
                if (!many) return reply.resolve(json_text(paths->front()));
                json::Writer w(json::Style::Compact);
                w.begin_array();
                for (const std::string& p : *paths) w.string(p);
                w.end_array();
                reply.resolve(std::move(w).take());
            });
        }
        auto message = text_arg(call, "message");
        if (!message) return reply.reject(message.error());
        host::MessageDialogOptions options;
        options.kind = cmd == "dialog.confirm" ? host::MessageKind::confirm
                       : cmd == "dialog.ask"   ? host::MessageKind::ask
                                               : host::MessageKind::message;
        auto severity = optional_text_arg(call, "kind");
        if (!severity) return reply.reject(severity.error());
        auto ok_label = optional_text_arg(call, "okLabel");
        if (!ok_label) return reply.reject(ok_label.error());
        auto cancel_label = optional_text_arg(call, "cancelLabel");
        if (!cancel_label) return reply.reject(cancel_label.error());
        options.severity = *severity == "warning" ? host::MessageSeverity::warning
                           : *severity == "error" ? host::MessageSeverity::error
                                                  : host::MessageSeverity::info;
        options.message = std::move(*message);
        options.title = std::move(*title);
        options.ok_label = std::move(*ok_label);
        options.cancel_label = std::move(*cancel_label);
        const bool answers_bool = options.kind != host::MessageKind::message;
        return dialogs_->message_dialog(options, [reply, answers_bool](bool yes) {
            reply.resolve(answers_bool ? (yes ? "true" : "false") : "null");
        });
    }
    // Granted but not provided by this host.
    reply.reject("command " + cmd + " not allowed on window " + window_label_);
}

}  // namespace orvane::app

namespace orvane::host {

std::string convert_file_src(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "orvane-file://localhost/";
    for (unsigned char c : path) {
        // What encodeURIComponent leaves as it is.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace orvane::host
