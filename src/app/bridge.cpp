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

bool is_builtin(std::string_view command) { return command.find('.') != std::string_view::npos; }

std::string not_allowed(std::string_view command, std::string_view window_label) {
    return "command " + std::string(command) + " not allowed on window " + std::string(window_label);
}

Status check_grant(std::string_view command, std::string_view window_label) {
    const bool granted =
        window_label == config::grant_window &&
        std::find(std::begin(config::grant_commands), std::end(config::grant_commands), command) !=
            std::end(config::grant_commands);
    if (granted) return {};
    return fail(not_allowed(command, window_label));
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

    // A built-in command is refused unless the grant lets this window call
    // it; then it goes to the same table as the program's commands.
    const bool builtin = is_builtin(call.command);
    if (builtin) {
        if (auto granted = check_grant(call.command, window_label_); !granted) {
            return call.responder.reject(granted.error());
        }
    }
    call.dialogs = dialogs_;
    const Responder responder = call.responder;
    const std::string name = call.command;
    if (handler_(std::move(call))) return;
    // Granted but not provided by this host.
    if (builtin) return responder.reject(not_allowed(name, window_label_));
    responder.reject("Command " + name + " not found");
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
