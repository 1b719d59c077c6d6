// The install of the game clicked in the real window against the same install
// without a window, in one run. Needs a display (tests/host/with-xvfb.sh
// bench_window_install, or xvfb-run).
//
// One loopback server plays the release API and the asset host: a release
// whose one asset is a ZIP of about 200 MB shaped like a game build (3000
// small text files, tens of large files that compress to about half, some
// already compressed files stored as they are).
//
// In the window: the real launcher starts with a temporary home and a data
// file whose releaseApiUrl points at the server. Once its page is drawn and
// has asked for the release, the bench opens the game's view and clicks the
// primary button (the "download" button) through XTest, like a user, and
// times from the click until the data file records the installation. It also
// takes the CPU time that the window's processes (the launcher and the web
// view's processes below it, from /proc) spent meanwhile.
//
// Without a window: the download command's body runs in this process on the
// same data file, with its events going nowhere, timed until it answers; its
// CPU time is that of the calling thread (the command runs on it whole).
//
// The two alternate (the one that goes first alternates too) over the rounds;
// between runs the game folder is removed and the page cache written back,
// untimed. The launcher is started with this process's environment, so
// WEBKIT_DISABLE_COMPOSITING_MODE=1 before the bench measures the window
// drawn without compositing.
//
//   bench_window_install [rounds] [--small-files N] [--shots DIR]
//
// Defaults: 5 rounds, 3000 small files. --shots saves the window before the
// click and after the install as PNG files. Besides the median times and
// their median ratio it prints where the CPU went: the launcher, the web
// view's processes by program, the idle window, and the install without a
// window split into download and extraction. The controls are clicked at
// fixed places of the launcher's 1440 x 900 window; when the page's layout
// moves them the bench says that the click did not start the install.

#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/median.hpp"
#include "bench/support/process_tree.hpp"
#include "commands/install.hpp"
#include "json/value.hpp"
#include "store/data_file.hpp"
#include "support/files.hpp"
#include "support/launcher_process.hpp"
#include "support/release_site.hpp"
#include "support/window/screen.hpp"
#include "support/zip_writer.hpp"

// After the project's headers, whose names Xlib's macros (Status, None)
// would clash with.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using orvane::bench::median;
using orvane::test::read_file;

constexpr const char* kTitle = "Voxhollow: Orvane Console Edition Launcher";
constexpr const char* kAssetName = "ZKEWindows64.zip";

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "bench_window_install: %s\n", why.c_str());
    std::exit(2);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ------------------------------------------------------------ the asset

struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

void random_bytes(std::string& out, std::size_t n, Rng& rng) {
    const std::size_t start = out.size();
    out.resize(start + n);
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint64_t v = rng.next();
        std::memcpy(out.data() + start + i, &v, std::min<std::size_t>(8, n - i));
    }
}

// Blocks of 64 bytes, half fresh noise and half a recent block again with a
// byte changed: compresses to about half, like game data.
std::string mixed_file(std::size_t n, Rng& rng) {
    std::string out;
    out.reserve(n + 64);
    while (out.size() < n) {
        if (out.size() < 4096 || rng.next() % 2 == 0) {
            random_bytes(out, 64, rng);
        } else {
            const std::size_t from = out.size() - 64 * (1 + rng.next() % 60);
            out.append(out, from, 64);
            out[out.size() - 1 - rng.next() % 64] = static_cast<char>(rng.next());
        }
    }
    out.resize(n);
    return out;
}

// Configuration-like text: compresses to about a quarter.
std::string text_file(std::size_t n, Rng& rng) {
    static const char* words[] = {"block", "stone", "grass", "water", "chunk", "light", "sound", "model",
                                  "level", "texture", "shader", "entity", "player", "world", "biome", "recipe"};
    std::string out;
    while (out.size() < n) {
        out += words[rng.next() % 16];
        out += '.';
        out += words[rng.next() % 16];
        out += " = ";
        out += std::to_string(rng.next() % 100000);
        out += '\n';
    }
    out.resize(n);
    return out;
}

struct Entry {
    std::string name;
    std::string data;  // as stored in the archive
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
};

void deflate_entry(Entry& e) {
    e.crc = orvane::test::crc_of(e.data);
    e.size = static_cast<std::uint32_t>(e.data.size());
    if (e.method == 8) e.data = orvane::test::deflate_raw(e.data);
}

// The game build as a ZIP, and the size of what it unpacks to.
std::string make_asset(int small_files, std::uint64_t& unpacked, std::size_t& count) {
    std::vector<Entry> entries;
    Rng rng{0x9E3779B97F4A7C15ull};
    for (int i = 0; i < small_files; ++i) {
        Entry e;
        e.name = "Windows64/data/pack" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".cfg";
        e.data = text_file(1024 + rng.next() % (40 * 1024), rng);
        e.method = 8;
        entries.push_back(std::move(e));
    }
    for (int i = 0; i < 40; ++i) {
        Entry e;
        e.name = "Windows64/assets/archive" + std::to_string(i) + ".pak";
        e.data = mixed_file(6 * 1024 * 1024, rng);
        e.method = 8;
        entries.push_back(std::move(e));
    }
    for (int i = 0; i < 16; ++i) {
        Entry e;
        e.name = "Windows64/media/track" + std::to_string(i) + ".ogg";
        random_bytes(e.data, 4 * 1024 * 1024, rng);
        entries.push_back(std::move(e));
    }
    Entry exe;
    exe.name = "Windows64/Voxhollow.exe";
    exe.data = "MZ" + mixed_file(8 * 1024 * 1024, rng);
    exe.method = 8;
    entries.push_back(std::move(exe));

    unpacked = 0;
    for (const auto& e : entries) unpacked += e.data.size();
    count = entries.size();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency() / 2); ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < entries.size();) deflate_entry(entries[i]);
        });
    for (auto& w : workers) w.join();

    orvane::test::ZipWriter zip;
    for (auto& e : entries) {
        zip.add_raw(e.name, e.method, e.data, e.crc, e.size);
        e.data = std::string();  // one copy of the archive at a time
    }
    return zip.finish();
}

// ------------------------------------------------------------ the site

// The release API and the asset host. Each asset request takes the copy of
// the asset that prepare() made before the run, so that no run pays for it.
class Site {
public:
    explicit Site(const std::string& asset) : asset_(asset) {
        site_.release(1, "nightly", {{kAssetName, "/dl/asset.zip", asset.size()}}, "2026-01-01T00:00:00Z");
        site_.route("/dl/asset.zip", [this] {
            std::lock_guard lock(mutex_);
            if (next_.empty()) next_ = asset_;
            orvane::test::HttpReply r;
            r.body = std::move(next_);
            next_.clear();
            r.write_size = 1024 * 1024;
            return r;
        });
    }

    std::string url(const std::string& path) const { return site_.url(path); }

    void prepare() {
        std::lock_guard lock(mutex_);
        next_ = asset_;
    }
    std::size_t count(const std::string& target) const {
        std::size_t n = 0;
        for (const auto& r : site_.requests()) n += r.target == target ? 1 : 0;
        return n;
    }

private:
    const std::string& asset_;
    std::mutex mutex_;
    std::string next_;
    orvane::test::ReleaseSite site_;
};

// ------------------------------------------------------------ the homes

// A fresh home with the stored data file and no game.
void make_home(const fs::path& home, const Site& site) {
    std::error_code ec;
    fs::remove_all(home, ec);
    orvane::AppData data;
    data.profiles = {orvane::Profile{"p-1", "Bench Person", std::nullopt, "2026-01-01"}};
    data.settings.install_path = (home / "game").string();
    data.settings.release_channel = "nightly";
    data.settings.release_api_url = site.url("/release");
    data.launcher.active_profile_id = "p-1";
    orvane::test::write_launcher_data(home, data);
}

// The data file records an installation.
bool installed(const fs::path& home) {
    auto data = orvane::json::parse(read_file(orvane::test::launcher_data_file(home)));
    const auto* launcher = data ? data->find("launcher") : nullptr;
    const auto* marker = launcher ? launcher->find("installedBuildMarker") : nullptr;
    return marker && marker->is_string();
}

// Removes what a run left and writes the page cache back, untimed.
void settle(const fs::path& home) {
    std::error_code ec;
    fs::remove_all(home, ec);
    ::sync();
}

// ------------------------------------------------------------ the window

// CPU seconds (user + system) of a process and every process below it.
struct TreeCpu {
    double top = 0;     // the process itself
    double below = 0;   // its descendants (the web view's processes)
    std::map<std::string, double> by_name;  // the descendants by program name
};

TreeCpu tree_cpu(pid_t top) {
    TreeCpu out;
    for (const auto& process : orvane::bench::process_tree(top)) {
        if (process.pid == top) {
            out.top = process.cpu_seconds;
        } else {
            out.below += process.cpu_seconds;
            out.by_name[process.name] += process.cpu_seconds;
        }
    }
    return out;
}

// Where the page's controls sit in the launcher's 1440 x 900 window.
constexpr int kGameNavX = 104, kGameNavY = 163;      // "Voxhollow Orvane Edition" in the side bar
constexpr int kPrimaryX = 814, kPrimaryY = 864;      // the primary button in the bottom bar

struct WindowRun {
    double seconds = 0;
    TreeCpu cpu;
    TreeCpu idle;  // CPU seconds per second before the click
};

template <typename Done>
void wait_for(Done done, std::chrono::seconds limit, const std::string& what, orvane::test::LauncherProcess& launcher) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) {
            launcher.end(SIGKILL);
            die(what + "\n" + launcher.stderr_text());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

WindowRun run_window(orvane::test::Screen& screen, Site& site, const fs::path& home, const std::optional<fs::path>& shots,
                     int round) {
    make_home(home, site);
    site.prepare();
    const std::size_t releases_before = site.count("/release");
    const std::size_t assets_before = site.count("/dl/asset.zip");
    orvane::test::LauncherProcess launcher(LAUNCHER_PATH, home);
    if (!launcher.started()) die("cannot start the launcher");
    const pid_t pid = launcher.pid();
    const auto w = orvane::test::wait_for_window(screen, launcher, kTitle, std::chrono::seconds(60));
    if (w == 0) die("no window\n" + launcher.stderr_text());
    wait_for([&] { return screen.colours(w).size() >= 3; }, std::chrono::seconds(60), "no page drawn", launcher);
    // The page has asked for the main button's state and drawn the answer.
    wait_for([&] { return site.count("/release") > releases_before; }, std::chrono::seconds(60),
             "the page never asked for the release", launcher);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    screen.click(w, kGameNavX, kGameNavY);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (shots) screen.save_png(w, *shots / ("before-click-" + std::to_string(round) + ".png"));

    WindowRun run;
    // What the window's processes spend while nothing happens, for comparison.
    const TreeCpu idle_start = tree_cpu(pid);
    const auto idle_from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const TreeCpu idle_end = tree_cpu(pid);
    const double idle_s = seconds_since(idle_from);
    run.idle.top = (idle_end.top - idle_start.top) / idle_s;
    run.idle.below = (idle_end.below - idle_start.below) / idle_s;

    const TreeCpu before = tree_cpu(pid);
    const auto start = Clock::now();
    screen.click(w, kPrimaryX, kPrimaryY);
    wait_for([&] { return site.count("/dl/asset.zip") > assets_before; }, std::chrono::seconds(20),
             "the click did not start the install (has the page's layout changed?)", launcher);
    wait_for([&] { return installed(home); }, std::chrono::seconds(300), "the install never finished", launcher);
    run.seconds = seconds_since(start);
    const TreeCpu after = tree_cpu(pid);
    run.cpu.top = after.top - before.top;
    run.cpu.below = after.below - before.below;
    for (const auto& [name, seconds] : after.by_name) run.cpu.by_name[name] = seconds - before.by_name.at(name);
    if (shots) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        screen.save_png(w, *shots / ("after-install-" + std::to_string(round) + ".png"));
    }

    screen.close(w);
    if (!launcher.wait_for_exit(std::chrono::seconds(20))) launcher.end(SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // web processes wind down
    settle(home);
    return run;
}

// ------------------------------------------------------------ no window

struct HeadlessRun {
    double seconds = 0;
    double cpu = 0;
    double download_s = 0, download_cpu = 0;  // until the extraction starts
    std::size_t downloading_events = 0;
};

double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

HeadlessRun run_headless(Site& site, const fs::path& home) {
    make_home(home, site);
    site.prepare();
    const fs::path folder = orvane::test::launcher_data_file(home).parent_path();
    const orvane::store::DataDirResolver data_dir = [&]() -> orvane::Result<fs::path> { return folder; };
    auto store = orvane::store::load_or_init_app_data(data_dir);
    if (!store) die("cannot read the data file: " + store.error());
    orvane::commands::Env env;
    env.store = std::shared_ptr<orvane::store::AppStore>(std::move(*store));
    env.data_dir = data_dir;
    env.http.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    HeadlessRun run;
    const auto start = Clock::now();
    env.events = [&](std::string_view, std::string payload) {
        if (payload.find("\"downloading\"") != std::string::npos) ++run.downloading_events;
        if (run.download_s == 0 && payload.find("\"extracting\"") != std::string::npos) {
            run.download_s = seconds_since(start);
            run.download_cpu = thread_cpu() - run.cpu;
        }
    };
    run.cpu = thread_cpu();
    auto result = orvane::commands::download_nightly_release(env);
    run.seconds = seconds_since(start);
    run.cpu = thread_cpu() - run.cpu;
    if (!result) die("the install without a window failed: " + result.error());
    if (!installed(home)) die("the install without a window recorded nothing");
    settle(home);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5, small_files = 3000;
    std::optional<fs::path> shots;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc) shots = fs::path(argv[++i]);
        else if (std::strcmp(argv[i], "--small-files") == 0 && i + 1 < argc) small_files = std::atoi(argv[++i]);
        else rounds = std::max(1, std::atoi(argv[i]));
    }
    if (shots) fs::create_directories(*shots);

    std::uint64_t unpacked = 0;
    std::size_t entries = 0;
    const auto made = Clock::now();
    const std::string asset = make_asset(small_files, unpacked, entries);
    const double mb = static_cast<double>(asset.size()) / 1e6;
    std::printf("asset: %.1f MB ZIP of %zu entries unpacking to %.1f MB (made in %.1f s); rounds: %d; "
                "compositing: %s\n",
                mb, entries, static_cast<double>(unpacked) / 1e6, seconds_since(made), rounds,
                std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE") ? "disabled" : "WebKit's default");

    Site site(asset);
    orvane::test::Screen screen;
    int xtest_event = 0, xtest_error = 0, xtest_major = 0, xtest_minor = 0;
    if (!screen.open()) die("no display");
    if (!XTestQueryExtension(screen.display(), &xtest_event, &xtest_error, &xtest_major, &xtest_minor))
        die("the X server has no XTest");
    const fs::path home = fs::temp_directory_path() / ("orvane-bench-install-" + std::to_string(getpid()));

    std::vector<double> window_s, headless_s, ratio, launcher_cpu, web_cpu, window_cpu, headless_cpu, idle_launcher,
        idle_web, download_s, download_cpu;
    std::size_t events = 0;
    for (int round = 0; round < rounds; ++round) {
        WindowRun wr;
        HeadlessRun hr;
        if (round % 2 == 0) {
            wr = run_window(screen, site, home, shots, round + 1);
            hr = run_headless(site, home);
        } else {
            hr = run_headless(site, home);
            wr = run_window(screen, site, home, shots, round + 1);
        }
        events = hr.downloading_events;
        window_s.push_back(wr.seconds);
        headless_s.push_back(hr.seconds);
        ratio.push_back(wr.seconds / hr.seconds);
        launcher_cpu.push_back(wr.cpu.top);
        web_cpu.push_back(wr.cpu.below);
        window_cpu.push_back(wr.cpu.top + wr.cpu.below);
        headless_cpu.push_back(hr.cpu);
        download_s.push_back(hr.download_s);
        download_cpu.push_back(hr.download_cpu);
        idle_launcher.push_back(wr.idle.top);
        idle_web.push_back(wr.idle.below);
        std::string below;
        for (const auto& [name, seconds] : wr.cpu.by_name)
            below += (below.empty() ? "" : ", ") + name + " " + std::to_string(seconds).substr(0, 4) + " s";
        std::printf("  round %d: window %.3f s (CPU: launcher %.2f s, web view processes %.2f s: %s), "
                    "no window %.3f s (CPU %.2f s), ratio %.3f\n",
                    round + 1, wr.seconds, wr.cpu.top, wr.cpu.below, below.c_str(), hr.seconds, hr.cpu, ratio.back());
    }
    std::error_code ec;
    fs::remove_all(home, ec);

    const double per200 = 200.0 / mb;
    std::printf("install clicked in the window: %.3f s; the same install without a window: %.3f s; "
                "median ratio %.3f\n",
                median(window_s), median(headless_s), median(ratio));
    std::printf("CPU during the install, medians: window's processes %.2f s (launcher %.2f s, web view processes "
                "%.2f s), the install without a window %.2f s\n",
                median(window_cpu), median(launcher_cpu), median(web_cpu), median(headless_cpu));
    std::printf("per 200 MB of asset: window's processes %.2f s, of which web view processes %.2f s; the window's "
                "processes beyond the install's own work %.2f s\n",
                median(window_cpu) * per200, median(web_cpu) * per200,
                (median(window_cpu) - median(headless_cpu)) * per200);
    std::printf("the install without a window: download %.3f s (CPU %.2f s), extraction and save %.3f s (CPU %.2f s)\n",
                median(download_s), median(download_cpu), median(headless_s) - median(download_s),
                median(headless_cpu) - median(download_cpu));
    std::printf("CPU of the idle window before the click, per second: launcher %.2f s, web view processes %.2f s\n",
                median(idle_launcher), median(idle_web));
    std::printf("\"downloading\" events per install (without a window): %zu\n", events);
    return 0;
}
