#pragma once
// What the game's commands and its watcher thread reach through the
// application: the one store, the place of the data file for saving it, the
// sender of events to the page, and the games this run started. A copy
// outlives the command that made it (the watcher keeps one for as long as
// the game runs).

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "game/download_progress.hpp"
#include "platform/process.hpp"
#include "store/app_store.hpp"
#include "store/data_file.hpp"

namespace orvane::commands {

// The games this run of the launcher started whose watchers still wait for
// them. Shared by the commands and the watcher threads.
class WatchedGames {
public:
    void add(std::shared_ptr<platform::GameProcess> game) {
        std::lock_guard lock(mutex_);
        games_.push_back(std::move(game));
    }
    void remove(const platform::GameProcess& game) {
        std::lock_guard lock(mutex_);
        std::erase_if(games_, [&](const auto& g) { return g.get() == &game; });
    }
    // The latest one with this process id, or null.
    std::shared_ptr<platform::GameProcess> find(platform::ProcessId pid) const {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(games_.rbegin(), games_.rend(), [&](const auto& g) { return g->id() == pid; });
        return it == games_.rend() ? nullptr : *it;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<platform::GameProcess>> games_;
};

struct GameApp {
    std::shared_ptr<store::AppStore> store;
    store::DataDirResolver data_dir;
    game::EventSink emit;  // a failed send never reaches the caller
    std::shared_ptr<WatchedGames> watched = std::make_shared<WatchedGames>();
};

}  // namespace orvane::commands
