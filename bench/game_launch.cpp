// Launch to the first instruction of the Windows test game: through the
// launch command (lock, executable search, user-name file, start, run
// record, save) against `wine game.exe` run directly, both in the same warm
// prefix (made first; a persistent wineserver keeps it warm for both sides).
// The sides alternate, which one goes first changing each round; the time is
// from just before the call to the game's own clock reading at the start of
// main. Prints the medians and the median of the per-round ratios, and how
// long the command itself takes (it answers after saving the data file,
// which overlaps the game's start).
// Usage: bench_game_launch [rounds (at least 5, default 31)] [data folder]

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/median.hpp"
#include "commands/game.hpp"
#include "store/data_file.hpp"
#include "support/windows_game.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using orvane::bench::median;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The game's first reading of the system clock, in Unix nanoseconds.
std::int64_t game_start_ns(const fs::path& folder) {
    const auto marker = orvane::test::read_marker(folder);
    const auto it = marker.find("start");
    if (it == marker.end()) return 0;
    const unsigned long long filetime = std::stoull(it->second);
    return static_cast<std::int64_t>(filetime - 116444736000000000ULL) * 100;
}

int run(const std::string& command) { return std::system(command.c_str()); }

// Ends the prefix's server and removes the work folder, with the folder below
// the temporary folder that the server kept (named in PREFIX/wineserver).
void remove_prefix(const fs::path& dir) {
    run("wineserver -k");
    std::ifstream in(dir / "prefix" / "wineserver");
    std::string name;
    std::error_code ec;
    if (std::getline(in, name) && name.rfind("wine-", 0) == 0) fs::remove_all(fs::temp_directory_path() / name, ec);
    fs::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 31;
    std::string pattern = (fs::temp_directory_path() / "orvane-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    const fs::path prefix = dir / "prefix";
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);

    std::printf("making the prefix...\n");
    std::fflush(stdout);
    // The server wineboot started must go before a persistent one can start.
    if (run("wine wineboot --init >/dev/null 2>&1") != 0 || run("wineserver -w") != 0 || run("wineserver -p") != 0) {
        std::fprintf(stderr, "cannot make a Wine prefix\n");
        remove_prefix(dir);
        return 1;
    }

    const fs::path game = dir / "game";
    const fs::path exe = orvane::test::install_windows_game(game / "game.exe", {});

    // The command side: a store that names the game, events that say when
    // the watcher has seen the game end.
    std::vector<double> call_ms;
    std::mutex mutex;
    std::condition_variable changed;
    int closed = 0;
    orvane::commands::Env env;
    auto data = orvane::store::default_app_data();
    data.launcher.installed_file_path = game.native();
    env.store = std::make_shared<orvane::store::AppStore>(data);
    env.data_dir = [d = argc > 2 ? fs::path(argv[2]) : dir / "data"]() -> orvane::Result<fs::path> { return d; };
    env.events = [&](std::string_view, std::string payload) {
        if (payload.find("Game closed") == std::string::npos) return;
        std::lock_guard lock(mutex);
        ++closed;
        changed.notify_all();
    };
    const auto through_command = [&]() -> double {
        fs::remove(game / "marker.txt");
        int before = 0;
        {
            std::lock_guard lock(mutex);
            before = closed;
        }
        const std::int64_t start = now_ns();
        auto launched = orvane::commands::launch_game_mock(env, std::nullopt);
        call_ms.push_back(static_cast<double>(now_ns() - start) / 1e6);
        if (!launched) {
            std::fprintf(stderr, "launch failed: %s\n", launched.error().c_str());
            std::exit(1);
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return closed > before; });
        return static_cast<double>(game_start_ns(game) - start) / 1e6;
    };
    const auto directly = [&]() -> double {
        fs::remove(game / "marker.txt");
        std::string wine = "wine", path = exe.native();
        char* args[] = {wine.data(), path.data(), nullptr};
        const std::int64_t start = now_ns();
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "wine", nullptr, nullptr, args, environ) != 0) std::exit(1);
        ::waitpid(pid, nullptr, 0);
        return static_cast<double>(game_start_ns(game) - start) / 1e6;
    };

    // Warm both paths once.
    (void)through_command();
    (void)directly();

    std::vector<double> ours, wine, ratios;
    for (int i = 0; i < rounds; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = through_command();
            b = directly();
        } else {
            b = directly();
            a = through_command();
        }
        ours.push_back(a);
        wine.push_back(b);
        ratios.push_back(a / b);
    }

    std::printf("rounds: %d (medians)\n", rounds);
    std::printf("launch to first instruction: command %.1f ms, wine directly %.1f ms\n", median(ours), median(wine));
    std::printf("the command's own call (start, record, save): %.1f ms\n", median(call_ms));
    std::printf("ratio (command / wine directly): %.3f\n", median(ratios));

    remove_prefix(dir);
    return 0;
}
