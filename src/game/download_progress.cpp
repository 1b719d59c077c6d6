/*
 * Turns the state of a transfer into a JSON payload and passes it to the caller's event sink.
 */
#include "game/download_progress.hpp"

#include "common/progress.hpp"

namespace orvane::game {

DownloadProgressPayload make_download_progress(std::string stage, std::uint64_t downloaded,
                                               std::optional<std::uint64_t> total, std::string message) {
    // The total is passed on as given, even when it is 0 and so yields no percentage; 50 of 200
    // bytes gives 25.
    return {std::move(stage), downloaded, total, progress_percent(downloaded, total), std::move(message)};
}

std::string download_progress_payload_to_json(const DownloadProgressPayload& p) { return json::to_text(p); }

void emit_download_progress(const EventSink& sink, std::string stage, std::uint64_t downloaded,
                            std::optional<std::uint64_t> total, std::string message) {
    // An empty std::function would throw when called, so without a sink nothing is built or sent.
    if (!sink) return;
    auto payload = make_download_progress(std::move(stage), downloaded, total, std::move(message));
    sink(kDownloadProgressEvent, download_progress_payload_to_json(payload));
}

}  // namespace orvane::game
