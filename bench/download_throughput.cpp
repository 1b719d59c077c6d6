// Download throughput of the launcher's HTTP client against the curl command
// line, both fetching the same generated body from one loopback server, once
// into /dev/null and once into a file on disk. Ours and curl alternate (the
// one that goes first alternates too) over the rounds; each run is its own
// process started the same way, so both pay for starting and for setting up
// libcurl. Ours writes each piece as it arrives with unbuffered stdio, as the
// download command does, and keeps its progress pacer going; neither side
// flushes to disk. Between runs the file is removed and the page cache is
// written back (untimed), so no run pays for the one before.
//
//   bench_download_throughput [MiB [rounds]]   (default 1024 MiB, 5 rounds)
//
// Prints every run, then per target the medians and the median of the
// per-round ratios (ours ÷ curl, time), and the same for the CPU time of the
// downloading process (user + system), which a busy machine disturbs less.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/median.hpp"
#include "common/progress.hpp"
#include "net/http.hpp"
#include "support/loopback_server.hpp"

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using orvane::bench::median;

// The child process of ours: GET `url` into `target`; exit code 0 when the
// whole body of `expected` bytes arrived.
int run_client(const char* url, const char* target, std::uint64_t expected) {
    std::FILE* f = std::fopen(target, "wb");
    if (!f) return 3;
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::uint64_t got = 0;
    orvane::ProgressPacer pacer;
    std::uint64_t reports = 0;
    orvane::net::ClientOptions options;
    options.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    orvane::net::Client client(options);
    orvane::net::StreamHandlers h;
    h.on_chunk = [&](std::string_view piece) -> orvane::Status {
        if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) return orvane::fail("write failed");
        got += piece.size();
        if (pacer.piece()) ++reports;
        return {};
    };
    auto outcome = client.stream(url, {{"User-Agent", "OrvaneLauncher/0.1"}}, h);
    if (pacer.end()) ++reports;
    if (std::fclose(f) != 0) return 3;
    if (!outcome.ok() || got != expected) {
        std::fprintf(stderr, "client failed: %s (%llu bytes)\n", outcome.message.c_str(),
                     static_cast<unsigned long long>(got));
        return 1;
    }
    return reports > 0 ? 0 : 4;
}

struct Run {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds of the process
};

// Runs a program to its end.
Run timed_run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
        std::exit(1);
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {s, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--client") == 0)
        return run_client(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));

    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::uint64_t size = mib * 1024 * 1024;
    orvane::test::LoopbackServer server([size](const orvane::test::HttpRequest&) {
        orvane::test::HttpReply r;
        r.generated_size = size;
        r.write_size = 1024 * 1024;
        return r;
    });
    const std::string url = server.url("/asset.zip");
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path dir = fs::temp_directory_path() / ("orvane-bench-download-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    struct Target {
        const char* name;
        std::string path;
        std::vector<double> ours, curl, ratio, ours_cpu, curl_cpu, cpu_ratio;
    };
    std::vector<Target> targets(2);
    targets[0].name = "/dev/null";
    targets[0].path = "/dev/null";
    targets[1].name = "a file on disk";
    targets[1].path = (dir / "asset.bin").string();
    std::printf("download of %llu MiB from 127.0.0.1, %d rounds; disk file in %s\n",
                static_cast<unsigned long long>(mib), rounds, dir.c_str());
    for (int round = 0; round < rounds; ++round) {
        for (auto& t : targets) {
            const auto settle = [&] {
                if (t.path != "/dev/null") {
                    std::error_code ec;
                    if (fs::exists(t.path) && fs::file_size(t.path) != size) {
                        std::fprintf(stderr, "%s: wrong size\n", t.path.c_str());
                        std::exit(1);
                    }
                    fs::remove(t.path, ec);
                }
                ::sync();
            };
            const auto run_ours = [&] {
                const Run r = timed_run({self, "--client", url, t.path, std::to_string(size)});
                t.ours.push_back(r.wall);
                t.ours_cpu.push_back(r.cpu);
                settle();
            };
            const auto run_curl = [&] {
                const Run r =
                    timed_run({"curl", "-s", "-f", "--noproxy", "*", "-A", "OrvaneLauncher/0.1", "-o", t.path, url});
                t.curl.push_back(r.wall);
                t.curl_cpu.push_back(r.cpu);
                settle();
            };
            settle();
            if (round % 2 == 0) {
                run_ours();
                run_curl();
            } else {
                run_curl();
                run_ours();
            }
            t.ratio.push_back(t.ours.back() / t.curl.back());
            t.cpu_ratio.push_back(t.ours_cpu.back() / t.curl_cpu.back());
            std::printf("  round %d, %-14s ours %.3f s (CPU %.3f s), curl %.3f s (CPU %.3f s), ratio %.3f\n", round + 1,
                        t.name, t.ours.back(), t.ours_cpu.back(), t.curl.back(), t.curl_cpu.back(), t.ratio.back());
        }
    }
    fs::remove_all(dir);
    const double m = static_cast<double>(mib);
    for (const auto& t : targets) {
        const double o = median(t.ours), c = median(t.curl);
        std::printf("to %s: ours %.3f s (%.0f MiB/s), curl %.3f s (%.0f MiB/s), median ratio (ours / curl, time) %.3f\n",
                    t.name, o, m / o, c, m / c, median(t.ratio));
        std::printf("   CPU of the process: ours %.3f s, curl %.3f s, median ratio %.3f\n", median(t.ours_cpu),
                    median(t.curl_cpu), median(t.cpu_ratio));
    }
    return 0;
}
