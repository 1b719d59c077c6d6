#include "game/download_progress.hpp"

#include <algorithm>

#include "json/writer.hpp"

namespace orvane::game {

std::optional<double> progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) return std::nullopt;
    double p = static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0;
    return std::clamp(p, 0.0, 100.0);
}

DownloadProgressPayload make_download_progress(std::string stage, std::uint64_t downloaded,
                                               std::optional<std::uint64_t> total, std::string message) {
    return {std::move(stage), downloaded, total, progress_percent(downloaded, total), std::move(message)};
}

std::string download_progress_payload_to_json(const DownloadProgressPayload& p) {
    json::Writer w(json::Style::Compact);
    w.begin_object();
    w.key("stage");
    w.string(p.stage);
    w.key("downloadedBytes");
    w.unsigned_int(p.downloaded_bytes);
    w.key("totalBytes");
    if (p.total_bytes) w.unsigned_int(*p.total_bytes);
    else w.null();
    w.key("progress");
    if (p.progress) w.floating(*p.progress);
    else w.null();
    w.key("message");
    w.string(p.message);
    w.end_object();
    return std::move(w).take();
}

void emit_download_progress(const EventSink& sink, std::string stage, std::uint64_t downloaded,
                            std::optional<std::uint64_t> total, std::string message) {
    if (!sink) return;
    auto payload = make_download_progress(std::move(stage), downloaded, total, std::move(message));
    sink(kDownloadProgressEvent, download_progress_payload_to_json(payload));
}

}  // namespace orvane::game
