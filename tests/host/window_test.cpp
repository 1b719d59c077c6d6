// Starts the real launcher in a real window (under Xvfb) with a temporary
// home, looks at its window, reads what the page left in the data file,
// saves screenshots and closes the window the way a user does.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "json/value.hpp"
#include "records/records.hpp"
#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/launcher_process.hpp"
#include "support/loopback_server.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "support/window/screen.hpp"

namespace fs = std::filesystem;

namespace {

using orvane::AppData;
using orvane::Profile;
using orvane::test::read_file;
using Launcher = orvane::test::LauncherProcess;
using Window = orvane::test::WindowId;

constexpr const char* kTitle = "Voxhollow: Orvane Console Edition Launcher";
constexpr auto kLimit = std::chrono::seconds(90);

// Polls every 100 ms (a look may read the window's pixels) until `done`
// holds; the generous limit only guards against a hang.
template <class F>
bool eventually(F&& done, std::chrono::seconds limit = kLimit) {
    return orvane::test::eventually(std::forward<F>(done), limit, std::chrono::milliseconds(100));
}

void screenshot(orvane::test::Screen& screen, Window w, const std::string& name) {
    fs::create_directories(SCREENSHOT_DIR);
    const std::string file = std::string(SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(screen.save_png(w, file)) << file;
    EXPECT_TRUE(fs::exists(file)) << file;
}

// The data file of a player with one profile, p-1 "Probe Person", active and
// the game installed (or to be installed) at `install_path`.
AppData one_profile(const fs::path& install_path) {
    AppData data;
    data.profiles = {Profile{"p-1", "Probe Person", std::nullopt, "2026-01-01"}};
    data.settings.install_path = install_path.string();
    data.settings.release_channel = "nightly";
    data.launcher.active_profile_id = "p-1";
    return data;
}

// A text value of the data file: data_file[part][key], or "".
std::string stored_text(const fs::path& data_file, const char* part, const char* key) {
    auto data = orvane::json::parse(read_file(data_file));
    const auto* record = data ? data->find(part) : nullptr;
    const auto* value = record ? record->find(key) : nullptr;
    return value && value->is_string() ? value->as_string() : "";
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(screen_.open()) << "no display"; }

    // Waits for the started program's window.
    void wait_for_window(Launcher& launcher, Window& window) {
        ASSERT_TRUE(launcher.started());
        window = orvane::test::wait_for_window(screen_, launcher, kTitle, kLimit);
        ASSERT_NE(window, 0u) << launcher.stderr_text();
    }

    // Closes the window as the user does: the program ends with 0.
    void close(Launcher& launcher, Window window) {
        screen_.close(window);
        ASSERT_TRUE(launcher.wait_for_exit(kLimit));
        EXPECT_EQ(launcher.exit_code(), 0) << launcher.stderr_text();
    }

    void write_data_file(const AppData& data) { orvane::test::write_launcher_data(home_.path(), data); }

    orvane::test::TempDir home_;
    orvane::test::Screen screen_;
};

}  // namespace

TEST_F(WindowTest, ProbePageReachesTheCommandsAndClosingExitsZero) {
    // A stand-in for the user's browser: the default handler of web
    // addresses, recording what it was asked to open.
    fs::create_directories(home_ / "data" / "applications");
    fs::create_directories(home_ / "config");
    const fs::path recorder = home_ / "record-url";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (home_ / "opened.txt").string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    std::ofstream(home_ / "data" / "applications" / "probe-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Probe browser\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/ftp;\n";
    std::ofstream(home_ / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=probe-browser.desktop\n"
           "x-scheme-handler/https=probe-browser.desktop\nx-scheme-handler/ftp=probe-browser.desktop\n";

    Launcher launcher(PROBE_PATH, home_.path());
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_window(launcher, window));
    EXPECT_EQ(screen_.size(window), (std::pair<int, int>{1440, 900}));
    EXPECT_EQ(screen_.icon32(window), read_file(ICON_RGBA_PATH));
    EXPECT_FALSE(screen_.fixed_size(window));

    // The page's calls went through the host: its findings are in the data file.
    std::string channel;
    ASSERT_TRUE(eventually([&] {
        channel = stored_text(launcher.data_file(), "settings", "releaseChannel");
        return channel.rfind("seen|", 0) == 0;
    })) << channel << launcher.stderr_text();
    const std::string expected =
        "seen|Tobrin|1.0.3|Command no_such_command not found|command window.set_size not allowed on window main";
    EXPECT_EQ(channel, expected);

    // The page's confirmation dialog opens; closing it answers false.
    Window dialog = 0;
    ASSERT_TRUE(eventually([&] { return (dialog = screen_.find("Probe dialog")) != 0; }));
    screen_.close(dialog);
    ASSERT_TRUE(eventually([&] {
        channel = stored_text(launcher.data_file(), "settings", "releaseChannel");
        return channel != expected;
    }));
    EXPECT_EQ(channel, expected + "|confirm:false");

    // The page asked for new windows and tried to navigate away: it is still
    // there, and only the web address reached the browser.
    std::string update_url;
    ASSERT_TRUE(eventually([&] {
        update_url = stored_text(launcher.data_file(), "settings", "updateUrl");
        return update_url.rfind("still-here:", 0) == 0;
    })) << update_url;
    EXPECT_EQ(update_url, "still-here:orvane://localhost/index.html");
    ASSERT_TRUE(eventually([&] { return fs::exists(home_ / "opened.txt"); }));
    EXPECT_EQ(read_file(home_ / "opened.txt"), "https://example.com/opened\n");

    // The page's own boxes come as the window's dialogs, titled like the
    // window: Return takes the default answer (OK, and the prompt's text),
    // closing the dialog declines.
    Window previous = 0;
    for (const bool confirm : {true, true, false, false}) {
        Window box = 0;
        ASSERT_TRUE(eventually([&] { return (box = screen_.find_dialog(kTitle)) != 0 && box != previous; }))
            << launcher.stderr_text();
        if (previous == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // drawn, for the screenshot
            screenshot(screen_, box, "probe-script-dialog");
        }
        ASSERT_TRUE(eventually([&] {
            if (!screen_.viewable(box)) return true;
            if (confirm) screen_.press_return(box);
            else screen_.close(box);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return !screen_.viewable(box);
        }));
        previous = box;
    }
    ASSERT_TRUE(eventually([&] {
        update_url = stored_text(launcher.data_file(), "settings", "updateUrl");
        return update_url.rfind("script-dialogs|", 0) == 0;
    })) << update_url;
    EXPECT_EQ(update_url, "script-dialogs|confirm:true|prompt:default text|alert:undefined|confirm:false");

    // The answer is drawn: the probe's answer box is green.
    ASSERT_TRUE(eventually([&] { return screen_.colours(window).count(0x22aa77) > 0; }));
    screenshot(screen_, window, "probe-page");

    close(launcher, window);
}

TEST_F(WindowTest, LauncherShowsTheEmbeddedFrontEndWithTheBootstrapData) {
    // The stored profile's avatar is an address on a loopback server: when
    // the page asks for it and draws it, the bootstrap answer has reached it.
    orvane::test::LoopbackServer server([](const orvane::test::HttpRequest& request) {
        if (request.target != "/avatar.svg") return orvane::test::HttpReply::text(404, "");
        auto reply = orvane::test::HttpReply::text(
            200, "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                 "<rect width='64' height='64' fill='#ff0000'/></svg>");
        reply.headers.push_back({"Content-Type", "image/svg+xml"});
        return reply;
    });
    AppData data = one_profile(home_ / "game");
    data.profiles[0].avatar_path = server.url("/avatar.svg");
    data.settings.release_api_url = server.url("/release");
    data.launcher.status = "Probe status";
    write_data_file(data);

    Launcher launcher(LAUNCHER_PATH, home_.path());
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_window(launcher, window));
    EXPECT_EQ(screen_.size(window), (std::pair<int, int>{1440, 900}));

    const auto avatar_requested = [&] {
        for (const auto& request : server.requests()) {
            if (request.target == "/avatar.svg") return true;
        }
        return false;
    };
    ASSERT_TRUE(eventually(avatar_requested)) << launcher.stderr_text();
    ASSERT_TRUE(eventually([&] { return screen_.colours(window).count(0xff0000) > 0; }));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let pictures and fonts arrive for the screenshot
    screenshot(screen_, window, "launcher");

    close(launcher, window);
}

TEST_F(WindowTest, AStoredItemOfTwentyThousandNestedQuotesOpensAndThePageStays) {
    // The body of a merged pull request that any of its authors can write.
    AppData data = one_profile(home_ / "game");
    orvane::NewsItem item;
    item.id = "pr-7";
    item.title = "Nested quotes";
    item.date = "2026-01-02";
    item.excerpt = "Deep";
    item.pr_number = 7;
    item.pr_url = "https://example.com/pull/7";
    item.pr_body_markdown = std::string(20000, '>');
    item.pr_author = "someone";
    item.merged_at = "2026-01-02T10:00:00Z";
    data.news = {item};
    write_data_file(data);

    Launcher launcher(LAUNCHER_PATH, home_.path());
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_window(launcher, window));
    ASSERT_EQ(screen_.size(window), (std::pair<int, int>{1440, 900}));

    // The home view's rail, at the top right (132 pixels wide inside 12 of
    // padding, below the 84.6-pixel top bar), shows the item's cover
    // picture once the stored news have reached the page; clicking it
    // opens the item.
    const auto rail_drawn = [&] { return screen_.colours(window, 1300, 100, 1410, 185, 3).size() > 8; };
    ASSERT_TRUE(eventually(rail_drawn)) << launcher.stderr_text();
    // The news view's Refresh button is the only #79d9f8 of the page.
    const auto news_shown = [&] { return screen_.colours(window).count(0x79d9f8) > 0; };
    ASSERT_TRUE(eventually([&] {
        if (news_shown()) return true;
        screen_.click(window, 1355, 140);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return news_shown();
    })) << launcher.stderr_text();

    // A while later the page is still there, the body drawn as text.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(news_shown());
    const auto colours = screen_.colours(window);
    EXPECT_GT(colours.size(), 20u) << "the window is blank";
    // The body's light text is drawn on its dark box.
    const auto body = screen_.colours(window, 330, 270, 1280, 760, 1);
    const auto channel_min = [](unsigned long p) {
        return std::min({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff});
    };
    EXPECT_TRUE(std::any_of(body.begin(), body.end(), [&](unsigned long p) { return channel_min(p) > 0xc0; }))
        << "no text in the body";
    EXPECT_TRUE(std::any_of(body.begin(), body.end(), [&](unsigned long p) { return p == 0x161616; }))
        << "no body box";
    // The view scrolls: its own scroll bar, a green thumb on a dark track,
    // runs along the window's right edge.
    const auto green = [](unsigned long p) {
        const unsigned long r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        return g > 0x80 && g > r + 0x30 && g > b + 0x30;
    };
    const auto bar = screen_.colours(window, 1426, 90, 1440, 770, 1);
    EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), green)) << "no green scroll thumb";
    EXPECT_EQ(std::count_if(bar.begin(), bar.end(), [](unsigned long p) { return p == 0xbfbfbf || p == 0x737373; }), 0)
        << "the engine's own grey scroll bar";
    screenshot(screen_, window, "news-nested-quotes");

    close(launcher, window);
}

TEST_F(WindowTest, BrokenDataFileEndsStartUpWith101) {
    const fs::path data_file = orvane::test::launcher_data_file(home_.path());
    orvane::test::write_file(data_file, "{\"profiles\": [");
    Launcher launcher(LAUNCHER_PATH, home_.path());
    ASSERT_TRUE(launcher.started());
    ASSERT_TRUE(eventually([&] { return launcher.exit_code().has_value(); }));
    EXPECT_EQ(launcher.exit_code(), 101);
    const std::string err = launcher.stderr_text();
    const auto first = err.find("Failed to setup app: ");
    const auto second = err.find("error encountered during setup hook: ");
    const auto third = err.find("failed to parse data file: ");
    ASSERT_NE(first, std::string::npos) << err;
    ASSERT_NE(second, std::string::npos) << err;
    ASSERT_NE(third, std::string::npos) << err;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(read_file(data_file), "{\"profiles\": [");  // left as it was
}

TEST_F(WindowTest, NoDisplayEndsStartUpWith101) {
    Launcher launcher(LAUNCHER_PATH, home_.path(), {}, /*with_display=*/false);
    ASSERT_TRUE(launcher.started());
    ASSERT_TRUE(eventually([&] { return launcher.exit_code().has_value(); }));
    EXPECT_EQ(launcher.exit_code(), 101);
    EXPECT_NE(launcher.stderr_text().find("error while running the application: "), std::string::npos)
        << launcher.stderr_text();
    EXPECT_FALSE(fs::exists(launcher.data_file()));  // the setup hook never ran
}

TEST_F(WindowTest, ClosingTheWindowLeavesAStartedGameRunningAndALaterStartSeesAndStopsIt) {
    // The installed game writes its process id and then stays up.
    const fs::path game = home_ / "game";
    fs::create_directories(game);
    const fs::path pid_file = home_ / "game.pid";
    std::ofstream(game / "game.exe") << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexec sleep 120\n";
    fs::permissions(game / "game.exe", fs::perms::owner_all);
    AppData data = one_profile(game);
    data.launcher.installed_version = "v1";
    data.launcher.installed_file_path = game.string();
    write_data_file(data);
    const fs::path data_file = orvane::test::launcher_data_file(home_.path());

    const auto stored = [&](const char* part, const char* key) -> std::optional<orvane::json::Value> {
        auto data = orvane::json::parse(read_file(data_file));
        const auto* record = data ? data->find(part) : nullptr;
        const auto* value = record ? record->find(key) : nullptr;
        if (value == nullptr) return std::nullopt;
        return *value;
    };
    const auto channel = [&] { return stored_text(data_file, "settings", "releaseChannel"); };
    // Runs the probe once: waits for its report, then closes the window.
    const auto run_probe = [&](const std::string& expected_prefix) {
        Launcher launcher(PROBE_PATH, home_.path());
        Window window = 0;
        ASSERT_NO_FATAL_FAILURE(wait_for_window(launcher, window));
        ASSERT_TRUE(eventually([&] { return channel().rfind(expected_prefix, 0) == 0; }))
            << channel() << launcher.stderr_text();
        close(launcher, window);
    };

    run_probe("launched:");
    EXPECT_EQ(channel(), "launched:Playing with profile Probe Person...");
    ASSERT_TRUE(eventually([&] { return !read_file(pid_file).empty(); }));
    const pid_t game_pid = std::stoi(read_file(pid_file));
    struct KillAtEnd {
        pid_t pid;
        ~KillAtEnd() { kill(pid, SIGKILL); }
    } kill_at_end{game_pid};

    using orvane::test::process_alive;
    // The launcher has ended; the game has not, and the file still says so.
    EXPECT_TRUE(process_alive(game_pid)) << "the game ended with the launcher";
    auto playing = stored("launcher", "isPlaying");
    ASSERT_TRUE(playing && playing->is_bool());
    EXPECT_TRUE(playing->as_bool());
    auto pid = stored("launcher", "runningPid");
    ASSERT_TRUE(pid && pid->is_unsigned());
    EXPECT_EQ(pid->as_unsigned(), static_cast<std::uint64_t>(game_pid));

    // The next start still takes the game as running.
    run_probe("refused:");
    EXPECT_EQ(channel(), "refused:game is already running");
    EXPECT_TRUE(process_alive(game_pid));
    pid = stored("launcher", "runningPid");
    ASSERT_TRUE(pid && pid->is_unsigned());
    EXPECT_EQ(pid->as_unsigned(), static_cast<std::uint64_t>(game_pid));

    // A later start stops it: the record beside the data file shows that the
    // stored id is still that game (it now runs sleep, outside its folder).
    std::string text = read_file(data_file);
    const auto at = text.find("\"updateUrl\": \"\"");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 15, "\"updateUrl\": \"stop-game\"");
    orvane::test::write_file(data_file, text);
    run_probe("stopped:");
    EXPECT_EQ(channel(), "stopped:Game termination requested");
    EXPECT_TRUE(eventually([&] { return !process_alive(game_pid); }));
    playing = stored("launcher", "isPlaying");
    ASSERT_TRUE(playing && playing->is_bool());
    EXPECT_FALSE(playing->as_bool());
    pid = stored("launcher", "runningPid");
    ASSERT_TRUE(pid);
    EXPECT_TRUE(pid->is_null());
}
