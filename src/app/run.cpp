/*
 * Takes the launcher from its fixed settings to the end of the process, in an order where later
 * steps use what earlier ones made: context, backend, application handle, bridge, window, event
 * loop. Page messages go through the bridge to handle_invoke, and asset requests are answered from
 * the asset table by path. The store is registered by the callback handed to the event loop, after
 * the window has been created. A step that fails ends in die, so the code after it can assume
 * success.
 */
#include "app/run.hpp"

#include <orvane/app_config.hpp>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/bridge.hpp"
#include "app/dispatch.hpp"
#include "platform/thread.hpp"
#include "store/data_file.hpp"

namespace orvane::app {
namespace {

// Everything about the launcher fixed when it is built.
struct AppContext {
    host::WindowOptions window;
    // Borrowed from the caller of run; the table must stay alive while the window can still
    // request assets.
    const AssetTable* assets = nullptr;
};

AppContext build_context(const AssetTable& assets, host::Icon default_icon) {
    AppContext context;
    context.window.label = std::string(config::window_label);
    context.window.url = std::string(config::window_url);
    context.window.title = std::string(config::window_title);
    context.window.width = config::window_width;
    context.window.height = config::window_height;
    context.window.resizable = config::window_resizable;
    context.window.decorated = config::window_decorations;
    context.window.default_icon = default_icon;
    context.assets = &assets;
    return context;
}

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    platform::exit_now(101);
}

// Builds the context on a thread with an 8 MiB stack; the caller waits.
AppContext build_context_on_thread(const AssetTable& assets, host::Icon default_icon) {
    constexpr std::size_t stack_size = 8u * 1024u * 1024u;
    std::optional<AppContext> context;
    // The lambda may capture locals by reference because this call returns only after the thread
    // has finished.
    auto built = platform::run_on_thread_with_stack(stack_size, "app-context", [&] {
        try {
            context = build_context(assets, default_icon);
        } catch (...) {
            // Leaves the optional empty as the sign of failure, so an exception stays on its
            // thread. `built` reports a thread that could not be started, and `context` reports a
            // failed build.
            context.reset();
        }
    });
    if (!built) die("unable to create thread with 8MiB stack: " + built.error());
    if (!context) die("the generated application context failed during creation");
    return std::move(*context);
}

}  // namespace

// Until manage has run, commands that use the store are refused with the state_not_managed text.
// On failure nothing is registered and the error goes back to the caller.
Status setup_app(AppHandle& app) {
    auto store = store::load_or_init_app_data(app.data_dir());
    if (!store) return std::move(store).take_error();
    app.manage(std::shared_ptr<store::AppStore>(std::move(*store)));
    return {};
}

void run(std::unique_ptr<host::Backend> backend, const AssetTable& assets, host::Icon default_icon) {
    const AppContext context = build_context_on_thread(assets, default_icon);

    if (auto ready = backend->init(); !ready) {
        die("error while running the application: " + ready.error());
    }
    auto app = AppHandle::for_backend(*backend, store::roaming_data_dir());
    auto bridge = std::make_shared<Bridge>(app, backend.get(), context.window.label, &handle_invoke);

    const AssetTable* table = context.assets;
    // Captures the table's pointer, not its contents. A path without an asset gives nullopt, which
    // leaves the response to the backend.
    auto serve = [table](std::string_view path) -> std::optional<host::SchemeResponse> {
        auto served = serve_asset(*table, path);
        if (!served) return std::nullopt;
        return host::SchemeResponse{std::move(served->body), std::string(served->content_type)};
    };
    // Holds a shared reference, so the bridge lives as long as the backend keeps this handler.
    auto on_message = [bridge](std::string_view page, std::string text) { bridge->on_message(page, text); };
    if (auto window = backend->create_window(context.window, serve, on_message); !window) {
        die("Failed to setup app: " + window.error());
    }

    backend->run([app] {
        if (auto setup = setup_app(*app); !setup) {
            die("Failed to setup app: error encountered during setup hook: " + setup.error());
        }
    });
    // The window is closed: end at once, without waiting for tasks or
    // watchers and without running exit handlers.
    std::fflush(stdout);
    // Flushed by hand because exit_now skips the exit handlers that would otherwise do it.
    std::fflush(stderr);
    platform::exit_now(0);
}

}  // namespace orvane::app
