#pragma once
// The three events the back end sends to the page: their names, their
// payloads with their field tables, the one sink they go through and the
// one way to send each (events::send, one overload per payload).
//
// Only command bodies send events; the domain code below them reports
// progress through callbacks of its own (archive extraction, the update
// service's download), which the bodies turn into these payloads.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.hpp"

namespace orvane::events {

inline constexpr std::string_view kDownloadProgress = "download-progress";
inline constexpr std::string_view kGameStateChanged = "game-state-changed";
inline constexpr std::string_view kLauncherUpdateProgress = "launcher-update-progress";

// Takes one named event with its JSON payload to the page. A failed send is
// the sink's concern and never reaches the sender. Callable from any thread.
using Sink = std::function<void(std::string_view event, std::string payload_json)>;

// "download-progress": the stages of the game's download and unpacking.
struct DownloadProgressPayload {
    std::string stage;  // "prepare", "start", "downloading", "extracting", "completed"
    std::uint64_t downloaded_bytes = 0;  // while extracting: the entry's 1-based position
    std::optional<std::uint64_t> total_bytes;
    std::optional<double> progress;  // percent, 0 to 100
    std::string message;
    friend bool operator==(const DownloadProgressPayload&, const DownloadProgressPayload&) = default;
};

// "game-state-changed": the game started or ended, with the status text.
struct GameStatePayload {
    bool is_playing = false;
    std::string status;
    friend bool operator==(const GameStatePayload&, const GameStatePayload&) = default;
};

// "launcher-update-progress": the download of a launcher update.
struct LauncherUpdateProgressPayload {
    std::uint64_t downloaded_bytes = 0;
    std::optional<std::uint64_t> total_bytes;
    std::optional<double> progress;  // percent, 0 to 100
    std::string message;
    friend bool operator==(const LauncherUpdateProgressPayload&, const LauncherUpdateProgressPayload&) = default;
};

// The payloads with `progress` from the two counts (progress_percent: none
// without a total or with a total of 0, which is sent as it is).
DownloadProgressPayload download_progress(std::string stage, std::uint64_t downloaded,
                                          std::optional<std::uint64_t> total, std::string message);
LauncherUpdateProgressPayload launcher_update_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total,
                                                       std::string message);

// Sends the payload's event with the payload's compact JSON. An empty sink
// sends nothing. Never fails.
void send(const Sink& sink, const DownloadProgressPayload& payload);
void send(const Sink& sink, const GameStatePayload& payload);
void send(const Sink& sink, const LauncherUpdateProgressPayload& payload);

}  // namespace orvane::events

namespace orvane::json {

template <>
struct RecordSpec<events::DownloadProgressPayload> {
    using P = events::DownloadProgressPayload;
    static constexpr std::string_view name = "DownloadProgressPayload";
    static constexpr auto fields = std::tuple{
        required("stage", &P::stage),
        required("downloadedBytes", &P::downloaded_bytes),
        optional("totalBytes", &P::total_bytes),
        optional("progress", &P::progress),
        required("message", &P::message),
    };
};

template <>
struct RecordSpec<events::GameStatePayload> {
    using P = events::GameStatePayload;
    static constexpr std::string_view name = "GameStatePayload";
    static constexpr auto fields = std::tuple{
        required("isPlaying", &P::is_playing),
        required("status", &P::status),
    };
};

template <>
struct RecordSpec<events::LauncherUpdateProgressPayload> {
    using P = events::LauncherUpdateProgressPayload;
    static constexpr std::string_view name = "LauncherUpdateProgressPayload";
    static constexpr auto fields = std::tuple{
        required("downloadedBytes", &P::downloaded_bytes),
        optional("totalBytes", &P::total_bytes),
        optional("progress", &P::progress),
        required("message", &P::message),
    };
};

}  // namespace orvane::json
