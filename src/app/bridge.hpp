#pragma once
// The page side of the host, shared by every backend: reads the page's
// messages ({id, cmd, args} or {id, cmd, raw}), checks the grant of a
// built-in command, and hands every call to the dispatcher, whose one table
// holds the program's commands and the built-in ones; answers and events go
// back as scripts that call the page's bridge module.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/invoke.hpp"
#include "host/host.hpp"

namespace orvane::app {

// window.__orvaneBridge.resolve(id, ok, value) / .emit(event, payload)
std::string resolve_script(std::uint64_t id, bool ok, std::string_view value_json);
std::string emit_script(std::string_view event, std::string_view payload_json);

// True for addresses of the app's own pages (orvane://localhost/...).
bool is_app_page(std::string_view uri);

// True for the name of a built-in command ("<group>.<action>").
bool is_builtin(std::string_view command);

// "command {} not allowed on window {}"
std::string not_allowed(std::string_view command, std::string_view window_label);

// The not_allowed text unless the grant lets that window call the built-in
// command.
Status check_grant(std::string_view command, std::string_view window_label);

class Bridge {
public:
    using Handler = std::function<bool(Invoke&&)>;

    // `dialogs`, the dialog service the built-in dialog commands use, may
    // be null (tests without a toolkit). `handler` is the dispatcher.
    Bridge(std::shared_ptr<AppHandle> app, host::Backend* dialogs, std::string window_label, Handler handler);

    // One message posted by the page at `page_uri`. Main thread.
    void on_message(std::string_view page_uri, const std::string& text);

private:

    std::shared_ptr<AppHandle> app_;
    host::Backend* dialogs_;
    std::string window_label_;
    Handler handler_;
};

}  // namespace orvane::app
