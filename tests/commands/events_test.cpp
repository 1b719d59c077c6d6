// The three events: each payload's JSON, the percentage rule and the name
// each is sent under.
#include "commands/events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/progress.hpp"

namespace orvane::events {
namespace {

// The percentage is done bytes over total bytes, capped at 100, so 50 of 200 gives 25.0 and 300 of
// 200 still gives 100.0. A missing total and a total of zero both give no value, which keeps a
// division by zero out of the payload.
TEST(DownloadProgress, PercentRule) {
    EXPECT_EQ(progress_percent(50, 200), 25.0);
    EXPECT_EQ(progress_percent(300, 200), 100.0);
    EXPECT_EQ(progress_percent(0, 200), 0.0);
    EXPECT_EQ(progress_percent(5, std::nullopt), std::nullopt);
    EXPECT_EQ(progress_percent(5, 0), std::nullopt);
}

TEST(DownloadProgress, PayloadJsonAndSender) {
    EXPECT_EQ(json::to_text(download_progress("downloading", 50, 200, "Downloading a.zip...")),
              R"({"stage":"downloading","downloadedBytes":50,"totalBytes":200,"progress":25.0,"message":"Downloading a.zip..."})");
    // A missing total turns both totalBytes and progress into null. The zero total in the next
    // case stays 0 in totalBytes and only progress becomes null, so the page can tell the two
    // apart.
    EXPECT_EQ(json::to_text(download_progress("prepare", 0, std::nullopt, "x")),
              R"({"stage":"prepare","downloadedBytes":0,"totalBytes":null,"progress":null,"message":"x"})");
    EXPECT_EQ(json::to_text(download_progress("completed", 0, 0, "y")),
              R"({"stage":"completed","downloadedBytes":0,"totalBytes":0,"progress":null,"message":"y"})");

    std::vector<std::pair<std::string, std::string>> sent;
    // The event name arrives as a view, and emplace_back copies it into a string so the record
    // outlives the call.
    send([&](std::string_view e, std::string p) { sent.emplace_back(e, p); },
         download_progress("start", 0, std::nullopt, "Downloading asset a.zip"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "download-progress");
    // No page listening: nothing happens, nothing fails.
    send(Sink{}, download_progress("start", 0, std::nullopt, "x"));
}

TEST(Events, EachPayloadGoesOutUnderItsNameAsCompactJson) {
    std::vector<std::pair<std::string, std::string>> sent;
    const Sink sink = [&](std::string_view e, std::string p) { sent.emplace_back(e, p); };
    send(sink, download_progress("extracting", 1, 4, "a.txt"));
    // The quotes inside the status have to come out escaped, or the payload would not be valid
    // JSON.
    send(sink, GameStatePayload{true, "Playing with profile \"Ann\"..."});
    send(sink, launcher_update_progress(7, 14, "m"));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"download-progress",
         R"({"stage":"extracting","downloadedBytes":1,"totalBytes":4,"progress":25.0,"message":"a.txt"})"},
        {"game-state-changed", R"({"isPlaying":true,"status":"Playing with profile \"Ann\"..."})"},
        {"launcher-update-progress", R"({"downloadedBytes":7,"totalBytes":14,"progress":50.0,"message":"m"})"},
    };
    // Comparing the whole list checks names, payloads, count and sending order at once.
    EXPECT_EQ(sent, expected);
}

}  // namespace
}  // namespace orvane::events
