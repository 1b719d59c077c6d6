// Download throughput of the launcher's HTTP client against the curl command
// line, both fetching the same generated body from a loopback server into a
// file. Prints MiB/s for each (best of several runs) and their ratio.
//
//   bench_download_throughput [MiB]   (default 512)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "net/http.hpp"
#include "support/loopback_server.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double ours(const std::string& url, const fs::path& out, std::uint64_t expected) {
    auto start = Clock::now();
    std::FILE* f = std::fopen(out.c_str(), "wb");
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::uint64_t got = 0;
    std::size_t chunks = 0;
    orvane::net::ClientOptions options;
    options.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    orvane::net::Client client(options);
    orvane::net::StreamHandlers h;
    h.on_chunk = [&](std::string_view c) -> orvane::Status {
        std::fwrite(c.data(), 1, c.size(), f);
        got += c.size();
        ++chunks;
        return {};
    };
    auto outcome = client.stream(url, {{"User-Agent", "OrvaneLauncher/0.1"}}, h);
    std::fclose(f);
    double s = seconds_since(start);
    if (!outcome.ok() || got != expected) {
        std::fprintf(stderr, "client failed: %s (%llu bytes)\n", outcome.message.c_str(),
                     static_cast<unsigned long long>(got));
        std::exit(1);
    }
    std::printf("  client: %.3f s, %zu chunks (%.0f KiB average)\n", s, chunks, got / 1024.0 / chunks);
    return s;
}

double curl_cli(const std::string& url, const fs::path& out, std::uint64_t expected) {
    const std::string cmd = "curl -s --noproxy '*' -A OrvaneLauncher/0.1 -o '" + out.string() + "' '" + url + "'";
    auto start = Clock::now();
    int rc = std::system(cmd.c_str());
    double s = seconds_since(start);
    if (rc != 0 || fs::file_size(out) != expected) {
        std::fprintf(stderr, "curl failed (%d)\n", rc);
        std::exit(1);
    }
    std::printf("  curl:   %.3f s\n", s);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
    const std::uint64_t size = mib * 1024 * 1024;
    orvane::test::LoopbackServer server([size](const orvane::test::HttpRequest&) {
        orvane::test::HttpReply r;
        r.generated_size = size;
        r.write_size = 1024 * 1024;
        return r;
    });
    const std::string url = server.url("/asset.zip");
    const fs::path dir = fs::temp_directory_path() / ("orvane-bench-download-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    std::printf("download of %llu MiB from 127.0.0.1 into a file\n", static_cast<unsigned long long>(mib));
    double best_ours = 1e9, best_curl = 1e9;
    for (int run = 0; run < 3; ++run) {
        best_ours = std::min(best_ours, ours(url, dir / "ours.bin", size));
        best_curl = std::min(best_curl, curl_cli(url, dir / "curl.bin", size));
    }
    fs::remove_all(dir);
    const double m = static_cast<double>(mib);
    std::printf("client: %.0f MiB/s\ncurl:   %.0f MiB/s\nratio (client / curl throughput): %.2f\n", m / best_ours,
                m / best_curl, best_curl / best_ours);
    return 0;
}
