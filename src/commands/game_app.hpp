#pragma once
// What the game's commands and its watcher thread reach through the
// application: the one store, the place of the data file for saving it, and
// the sender of events to the page. A copy outlives the command that made it
// (the watcher keeps one for as long as the game runs).

#include <memory>

#include "game/download_progress.hpp"
#include "store/app_store.hpp"
#include "store/data_file.hpp"

namespace orvane::commands {

struct GameApp {
    std::shared_ptr<store::AppStore> store;
    store::DataDirResolver data_dir;
    game::EventSink emit;  // a failed send never reaches the caller
};

}  // namespace orvane::commands
