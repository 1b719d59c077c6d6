// Load and save of a large data file: a profile with a 5 MB avatar data: URL
// and 15 news items. Reports read and write throughput and the cost of the
// safe save (temporary file, flush, rename) against a plain write + fsync of
// the same bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "records/records.hpp"
#include "store/data_file.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int main() {
    std::string pattern = (fs::temp_directory_path() / "orvane-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    orvane::store::DataDirResolver resolver = [&]() -> orvane::Result<fs::path> { return dir; };

    orvane::AppData data = orvane::store::default_app_data();
    std::string avatar = "data:image/png;base64,";
    for (std::size_t i = 0; avatar.size() < 5 * 1024 * 1024; ++i) avatar += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"[i % 32];
    data.profiles[0].avatar_path = avatar;
    data.news.clear();
    for (int i = 0; i < 15; ++i) {
        orvane::NewsItem item;
        item.id = "pr-" + std::to_string(i);
        item.title = "Merged change number " + std::to_string(i);
        item.date = "2026-12-01";
        item.excerpt = std::string(160, 'e');
        item.pr_body_markdown = std::string(4000, 'm') + "\n![shot](https://example.invalid/a.png)\n";
        item.media.push_back({"image", "https://example.invalid/a.png", "shot"});
        data.news.push_back(item);
    }
    const std::string text = orvane::app_data_to_json(data, orvane::json::Style::Indented);
    const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    constexpr int rounds = 20;

    auto t = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        if (!orvane::store::save_app_data(resolver, data)) return 1;
    }
    const double save = seconds_since(t) / rounds;

    const fs::path plain = dir / "plain.json";
    t = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) return 1;
        ::close(fd);
    }
    const double plain_write = seconds_since(t) / rounds;

    t = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        auto store = orvane::store::load_or_init_app_data(resolver);
        if (!store) return 1;
    }
    const double load = seconds_since(t) / rounds;

    std::printf("data file: %.2f MB\n", mb);
    std::printf("load: %.1f ms, %.0f MB/s\n", load * 1e3, mb / load);
    std::printf("save: %.1f ms, %.0f MB/s\n", save * 1e3, mb / save);
    std::printf("plain write+fsync: %.1f ms\n", plain_write * 1e3);
    std::printf("ratio save / plain write+fsync: %.2f\n", save / plain_write);
    fs::remove_all(dir);
    return 0;
}
