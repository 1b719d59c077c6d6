// The host's built-in commands ("<group>.<action>"): the application's
// name, version and identifier, the page's event subscriptions and the
// dialogs. They are rows of the one command table like the program's
// commands; each body takes a BuiltinContext and runs on the main thread.
// Only a window that the grant allows may call them (the bridge checks that
// before the table is consulted).
#include <orvane/app_config.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/dispatch.hpp"
#include "host/host.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace orvane::app {

namespace {

Result<std::string> app_name(const BuiltinContext&) { return std::string(config::product_name); }
Result<std::string> app_version(const BuiltinContext&) { return std::string(config::version); }
Result<std::string> app_identifier(const BuiltinContext&) { return std::string(config::identifier); }

// The listener's id; the host then emits that event to the page.
Result<std::uint64_t> event_listen(const BuiltinContext& c, std::string event) { return c.app->listen(event); }

Status event_unlisten(const BuiltinContext& c, std::string event, std::uint64_t id) {
    c.app->unlisten(event, id);
    return {};
}

// Delivered to the page's listeners, a missing payload as null.
Status event_emit(const BuiltinContext& c, std::string event, std::optional<json::Value> payload) {
    c.app->emit(event, payload ? json::to_string(*payload) : "null");
    return {};
}

// The chosen path (a list of them with `multiple`), or null when cancelled.
Result<Later> dialog_open(const BuiltinContext& c, std::optional<std::string> title, bool directory, bool multiple,
                          std::optional<std::string> default_path) {
    host::OpenDialogOptions options;
    options.title = title.value_or("");
    options.directory = directory;
    options.multiple = multiple;
    options.default_path = default_path.value_or("");
    c.dialogs->open_dialog(options, [reply = c.reply, multiple](std::optional<std::vector<std::string>> paths) {
        if (!paths || paths->empty()) return reply.resolve("null");
        json::Writer w(json::Style::Compact);
        if (!multiple) {
            w.string(paths->front());
        } else {
            w.begin_array();
            for (const std::string& p : *paths) w.string(p);
            w.end_array();
        }
        reply.resolve(std::move(w).take());
    });
    return Later{};
}

// A message box of this kind; confirm and ask answer true for OK / Yes,
// message answers null.
template <host::MessageKind kind>
Result<Later> message_dialog(const BuiltinContext& c, std::optional<std::string> title, std::string message,
                             std::optional<std::string> severity, std::optional<std::string> ok_label,
                             std::optional<std::string> cancel_label) {
    host::MessageDialogOptions options;
    options.kind = kind;
    options.severity = severity == "warning" ? host::MessageSeverity::warning
                       : severity == "error" ? host::MessageSeverity::error
                                             : host::MessageSeverity::info;
    options.message = std::move(message);
    options.title = title.value_or("");
    options.ok_label = ok_label.value_or("");
    options.cancel_label = cancel_label.value_or("");
    c.dialogs->message_dialog(options, [reply = c.reply](bool yes) {
        if constexpr (kind == host::MessageKind::message) {
            reply.resolve("null");
        } else {
            reply.resolve(yes ? "true" : "false");
        }
    });
    return Later{};
}

template <host::MessageKind kind>
Command message_row(std::string_view name) {
    return synchronous(name, uses_dialogs, &message_dialog<kind>, arg::optional_text("title"), arg::text("message"),
                       arg::optional_text("kind"), arg::optional_text("okLabel"), arg::optional_text("cancelLabel"));
}

}  // namespace

const std::vector<Command>& builtin_commands() {
    static const std::vector<Command> table = {
        synchronous("app.name", no_store, &app_name),
        synchronous("app.version", no_store, &app_version),
        synchronous("app.identifier", no_store, &app_identifier),
        synchronous("event.listen", no_store, &event_listen, arg::text("event")),
        synchronous("event.unlisten", no_store, &event_unlisten, arg::text("event"),
                    arg::unsigned_number("id", "a listener id")),
        synchronous("event.emit", no_store, &event_emit, arg::text("event"), arg::optional_value("payload")),
        synchronous("dialog.open", uses_dialogs, &dialog_open, arg::optional_text("title"), arg::flag("directory"),
                    arg::flag("multiple"), arg::optional_text("defaultPath")),
        message_row<host::MessageKind::confirm>("dialog.confirm"),
        message_row<host::MessageKind::ask>("dialog.ask"),
        message_row<host::MessageKind::message>("dialog.message"),
    };
    return table;
}

}  // namespace orvane::app
