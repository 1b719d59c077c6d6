#pragma once
// The games this run of the launcher started whose watchers still wait for
// them: a termination ends such a game as it is, without the run record.
// One list for the whole run, shared by the commands and the watcher threads.

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/process.hpp"

namespace orvane::game {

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

}  // namespace orvane::game
