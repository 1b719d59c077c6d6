// Save and load of a large data file (a profile with a 5 MB avatar data: URL
// and 15 news items) against what the disk and the system allow for the same
// bytes. Each round runs ours and the peer by turns, three times each, the
// order flipping from round to round, and keeps each side's best; the medians
// over the rounds are printed.
//
//   save   save_app_data (serialise, temporary file, fsync, rename, folder
//          fsync) against serialising plus a plain write+fsync of the file,
//          and against the plain write+fsync of the bytes alone
//   load   load_or_init_app_data (read, check, parse) against a plain read
//          of the same file
//   parse  app_data_from_json on the text in memory, and serialising alone
//
// The allocator is told to keep the memory it is given back (no trimming,
// no separate mappings for large blocks): otherwise some rounds of either
// side get fresh pages and others reuse old ones, and on this kind of
// machine a fresh page costs more than the copy into it.
//
// Usage: bench_store_load_save [rounds (at least 5, default 15)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/support/median.hpp"
#include "records/records.hpp"
#include "store/data_file.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using orvane::bench::median;

orvane::AppData bench_document() {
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
    return data;
}

template <class F>
double seconds(F&& f) {
    const auto t = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t).count();
}

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "bench_store_load_save: %s\n", what);
    std::exit(1);
}

// What a program that does not care about torn files does.
void plain_write_fsync(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) die("open for the plain write");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) die("plain write");
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) die("plain fsync");
    ::close(fd);
}

// The whole file into a string sized from its length.
std::string plain_read(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) die("open for the plain read");
    struct stat st {};
    if (::fstat(fd, &st) != 0) die("fstat");
    std::string out(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n <= 0) die("plain read");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return out;
}

struct Series {
    std::vector<double> ours, peer, ratio;
    void add(double o, double p) {
        ours.push_back(o);
        peer.push_back(p);
        ratio.push_back(o / p);
    }
};

// Runs ours and the peer by turns, three times each, in the order of the
// round; each side's best counts, so that a burst of the machine's other
// work in one run does not decide the round.
template <class Ours, class Peer>
void pair(int round, Series& series, Ours&& ours, Peer&& peer) {
    constexpr int kTurns = 3;
    double o = 1e9, p = 1e9;
    for (int turn = 0; turn < kTurns; ++turn) {
        if (round % 2 == 0) {
            o = std::min(o, seconds(ours));
            p = std::min(p, seconds(peer));
        } else {
            p = std::min(p, seconds(peer));
            o = std::min(o, seconds(ours));
        }
    }
    series.add(o, p);
}

void print(const char* what, const char* peer_name, const Series& s) {
    std::printf("%-28s %8.2f ms   %-34s %8.2f ms   ratio %.2f\n", what, median(s.ours) * 1e3, peer_name,
                median(s.peer) * 1e3, median(s.ratio));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 15;
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    std::string pattern = (fs::temp_directory_path() / "orvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) die("mkdtemp");
    const fs::path root = pattern;
    const fs::path dir = root / "data";
    const fs::path peer_dir = root / "peer";
    fs::create_directories(dir);
    fs::create_directories(peer_dir);
    orvane::store::DataDirResolver resolver = [&]() -> orvane::Result<fs::path> { return dir; };
    const fs::path data_file = dir / orvane::store::kDataFileName;
    const fs::path peer_file = peer_dir / orvane::store::kDataFileName;

    const orvane::AppData data = bench_document();
    const std::string text = orvane::app_data_to_json(data, orvane::json::Style::Indented);
    const double mb = static_cast<double>(text.size()) / 1e6;

    // Both files exist before the first round, as they do after a first start.
    if (!orvane::store::save_app_data(resolver, data)) die("first save");
    plain_write_fsync(peer_file, text);
    if (plain_read(data_file) != text) die("the saved file differs from the serialised text");
    {
        auto store = orvane::store::load_or_init_app_data(resolver);
        if (!store || *store.value()->lock().value() != data) die("the loaded document differs");
    }

    Series save_vs_serialise_write, save_vs_write, serialise, load, parse;
    std::vector<double> parse_rate;
    for (int round = 0; round < rounds; ++round) {
        pair(round, save_vs_serialise_write,
             [&] { if (!orvane::store::save_app_data(resolver, data)) die("save"); },
             [&] { plain_write_fsync(peer_file, orvane::app_data_to_json(data, orvane::json::Style::Indented)); });
        pair(round, save_vs_write,
             [&] { if (!orvane::store::save_app_data(resolver, data)) die("save"); },
             [&] { plain_write_fsync(peer_file, text); });
        pair(round, serialise,
             [&] { if (orvane::app_data_to_json(data, orvane::json::Style::Indented).size() != text.size()) die("size"); },
             [&] { plain_write_fsync(peer_file, text); });
        pair(round, load,
             [&] { if (!orvane::store::load_or_init_app_data(resolver)) die("load"); },
             [&] { if (plain_read(data_file).size() != text.size()) die("read"); });
        pair(round, parse,
             [&] { if (!orvane::app_data_from_json(text)) die("parse"); },
             [&] { if (plain_read(data_file).size() != text.size()) die("read"); });
        parse_rate.push_back(static_cast<double>(text.size()) / parse.ours.back() / 1e9);
    }

    std::printf("data file: %.2f MB, %d rounds, medians\n", mb, rounds);
    print("save", "serialise + plain write+fsync", save_vs_serialise_write);
    print("save", "plain write+fsync", save_vs_write);
    print("serialise alone", "plain write+fsync", serialise);
    print("load", "plain read", load);
    print("parse alone", "plain read", parse);
    std::printf("JSON parse: %.2f GB/s; serialise: %.2f GB/s\n", median(parse_rate),
                static_cast<double>(text.size()) / median(serialise.ours) / 1e9);
    std::printf("targets: save / plain write+fsync <= 1.3, load / plain read <= 3, parse >= 1.5 GB/s\n");
    fs::remove_all(root);
    return 0;
}
