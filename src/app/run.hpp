#pragma once
// Start-up: builds the application context on a thread of its own, opens
// the window, runs the setup hook and the event loop. Never returns: the
// process ends with exit code 0 when the window closes, or 101 when a
// start-up step fails (its text on the standard error stream only).

#include <memory>

#include "app/app_handle.hpp"
#include "app/assets.hpp"
#include "common/result.hpp"
#include "host/host.hpp"

namespace orvane::app {

// The setup hook: loads or creates the data file and registers the store
// as the application's managed state.
Status setup_app(AppHandle& app);

// `default_icon` becomes the icon of windows that name none of their own;
// its bytes must live as long as the program.
[[noreturn]] void run(std::unique_ptr<host::Backend> backend, const AssetTable& assets,
                      host::Icon default_icon = {});

}  // namespace orvane::app
