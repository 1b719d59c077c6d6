#pragma once
// The environment of a command body: everything a body reaches beside its
// typed arguments. Every body has the shape
//
//   Result<T> body(const Env& env, Args... args);   // or Status
//
// The app layer builds an Env for each call from the running application;
// tests build their own. A copy may outlive the call that made it (a game's
// watcher keeps one for as long as the game runs), so every member is a
// value or shared.

#include <functional>
#include <memory>
#include <string>

#include "commands/events.hpp"
#include "common/clock.hpp"
#include "common/result.hpp"
#include "game/watched_games.hpp"
#include "net/http.hpp"
#include "news/pulls.hpp"
#include "store/app_store.hpp"
#include "store/data_file.hpp"
#include "update/service.hpp"

namespace orvane::commands {

// Obtains the signed-update service for one command call.
using UpdaterSource = std::function<Result<std::unique_ptr<update::Updater>>()>;

// A service made from these settings, anew for every call.
UpdaterSource updater_from(update::ServiceSettings settings);

struct Env {
    // The run's one store; null only for bodies that take none.
    std::shared_ptr<store::AppStore> store;
    // The launcher's data folder, where saves go.
    store::DataDirResolver data_dir;
    // Events to the page.
    events::Sink events;
    // The HTTP client's options, for the release, the download and the news.
    net::ClientOptions http;
    // The API the news is read from.
    std::string news_api = news::kGithubApiBase;
    // Paces progress events (ProgressPacer).
    clock::MonotonicClock now = clock::steady();
    // The launcher's update service.
    UpdaterSource updater;
    // The games this run started.
    std::shared_ptr<game::WatchedGames> watched = std::make_shared<game::WatchedGames>();
};

}  // namespace orvane::commands
