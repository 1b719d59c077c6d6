#pragma once
// The "download-progress" event: its payload and its one sender.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.hpp"

namespace orvane::game {

inline constexpr const char* kDownloadProgressEvent = "download-progress";

// Sends one named event with a JSON payload to the page; a failed send is
// the sender's concern and never reaches the caller.
using EventSink = std::function<void(std::string_view event, std::string payload_json)>;

struct DownloadProgressPayload {
    std::string stage;  // "prepare", "start", "downloading", "extracting", "completed"
    std::uint64_t downloaded_bytes = 0;
    std::optional<std::uint64_t> total_bytes;
    std::optional<double> progress;  // percent, 0 to 100
    std::string message;
    friend bool operator==(const DownloadProgressPayload&, const DownloadProgressPayload&) = default;
};

DownloadProgressPayload make_download_progress(std::string stage, std::uint64_t downloaded,
                                               std::optional<std::uint64_t> total, std::string message);

// {"stage":..,"downloadedBytes":..,"totalBytes":..,"progress":..,"message":..}
std::string download_progress_payload_to_json(const DownloadProgressPayload& payload);

// Builds the payload and sends "download-progress". Never fails.
void emit_download_progress(const EventSink& sink, std::string stage, std::uint64_t downloaded,
                            std::optional<std::uint64_t> total, std::string message);

}  // namespace orvane::game

template <>
struct orvane::json::RecordSpec<orvane::game::DownloadProgressPayload> {
    using P = orvane::game::DownloadProgressPayload;
    static constexpr std::string_view name = "DownloadProgressPayload";
    static constexpr auto fields = std::tuple{
        required("stage", &P::stage),
        required("downloadedBytes", &P::downloaded_bytes),
        optional("totalBytes", &P::total_bytes),
        optional("progress", &P::progress),
        required("message", &P::message),
    };
};
