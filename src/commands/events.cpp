/*
 * Builds progress payloads and sends events to the page. Each send overload pairs its payload type
 * with the matching event name, and all of them go through deliver, which writes the JSON and
 * calls the sink.
 */
#include "commands/events.hpp"

#include "common/progress.hpp"

namespace orvane::events {

namespace {

template <class Payload>
void deliver(const Sink& sink, std::string_view event, const Payload& payload) {
    // The sink is tested first, so without one no JSON is built.
    if (sink) sink(event, json::to_text(payload));
}

}  // namespace

DownloadProgressPayload download_progress(std::string stage, std::uint64_t downloaded,
                                          std::optional<std::uint64_t> total, std::string message) {
    // The percentage comes from the same two counts: 3 of 12 gives 25.
    return {std::move(stage), downloaded, total, progress_percent(downloaded, total), std::move(message)};
}

LauncherUpdateProgressPayload launcher_update_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total,
                                                       std::string message) {
    return {downloaded, total, progress_percent(downloaded, total), std::move(message)};
}

void send(const Sink& sink, const DownloadProgressPayload& payload) { deliver(sink, kDownloadProgress, payload); }
void send(const Sink& sink, const GameStatePayload& payload) { deliver(sink, kGameStateChanged, payload); }
void send(const Sink& sink, const LauncherUpdateProgressPayload& payload) {
    deliver(sink, kLauncherUpdateProgress, payload);
}

}  // namespace orvane::events
