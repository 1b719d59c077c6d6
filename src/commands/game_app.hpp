#pragma once
// What the game's commands and its watcher thread reach through the
// application: the one store, the place of the data file for saving it, and
// the sender of events to the page. A copy outlives the command that made it
// (the watcher keeps one for as long as the game runs).

#include <functional>
#include <string>
#include <string_view>

#include "store/app_store.hpp"
#include "store/data_file.hpp"

namespace orvane::commands {

struct GameApp {
    store::AppStore* store = nullptr;  // lives until the process ends
    store::DataDirResolver data_dir;
    // Sends one event with its JSON payload to the page; a failed send is
    // the sender's business and never reaches the caller.
    std::function<void(std::string_view event, const std::string& payload)> emit;
};

}  // namespace orvane::commands
