// Starts the real launcher in a real window (under Xvfb) with a temporary
// home, looks at its window, reads what the page left in the data file,
// saves screenshots and closes the window the way a user does.
#include <gtest/gtest.h>

// Before Xlib, whose macros (Status, None) would clash with it.
#include "json/value.hpp"
#include "support/loopback_server.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Voxhollow: Orvane Console Edition Launcher";

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls until `done` holds; the generous limit only guards against a hang.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(90)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

class Launcher {
public:
    Launcher(const std::string& program, const fs::path& home, bool with_display = true) : home_(home) {
        fs::create_directories(home / "data");
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            for (const char* name : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=",
                                     "http_proxy=", "https_proxy=", "all_proxy=", "no_proxy=", "HTTP_PROXY=",
                                     "HTTPS_PROXY=", "ALL_PROXY=", "NO_PROXY="}) {
                if (entry.rfind(name, 0) == 0) goto skip;
            }
            if (!with_display && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0)) {
                continue;
            }
            env.push_back(entry);
        skip:;
        }
        env.push_back("HOME=" + home.string());
        env.push_back("XDG_DATA_HOME=" + (home / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
        env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
        // Nothing leaves the machine: requests to other hosts go to a closed
        // local port and fail at once.
        for (const char* name : {"http_proxy=", "https_proxy=", "all_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=", "ALL_PROXY="}) {
            env.push_back(std::string(name) + "http://127.0.0.1:9");
        }
        env.push_back("no_proxy=127.0.0.1,localhost");
        env.push_back("NO_PROXY=127.0.0.1,localhost");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string err = (home / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Launcher() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }

    // The exit code, once the process has ended.
    std::optional<int> exit_code() {
        if (!status_ && pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        }
        if (!status_) return std::nullopt;
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    }

    std::string stderr_text() const { return read_text(home_ / "stderr.txt"); }
    fs::path data_file() const { return home_ / "data" / "it.voxhollow.orvanelauncher" / "launcher_data.json"; }

private:
    fs::path home_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class Screen {
public:
    Screen() : display_(XOpenDisplay(nullptr)) {
        // Windows come and go while they are looked at (the launcher's own
        // ones, the previous test's); a request about a vanished one fails
        // instead of ending the test program.
        XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    }
    ~Screen() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool open() const { return display_ != nullptr; }

    // The top-level window with this title.
    Window find(const std::string& title) { return find_if(title, [](Window) { return true; }); }

    // The top-level dialog with this title.
    Window find_dialog(const std::string& title) {
        return find_if(title, [this](Window w) { return is_dialog(w); });
    }

    Window find_if(const std::string& title, const std::function<bool(Window)>& also) {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
                if (title == name && viewable(children[i]) && also(children[i])) found = children[i];
                XFree(name);
            }
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // Whether the window tells the window manager that it is a dialog.
    bool is_dialog(Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
        const Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        bool found = false;
        if (XGetWindowProperty(display_, w, property, 0, 16, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success && data != nullptr) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == dialog;
            XFree(data);
        }
        return found;
    }

    bool viewable(Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
    }

    std::pair<int, int> size(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, w, &a);
        return {a.width, a.height};
    }

    bool fixed_size(Window w) {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display_, w, &hints, &supplied) == 0) return false;
        return (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
               hints.min_height == hints.max_height;
    }

    // Distinct colours over a grid of the window's pixels.
    std::set<unsigned long> colours(Window w) {
        auto [width, height] = size(w);
        return colours(w, 0, 0, width, height, 7);
    }

    // Distinct colours of the pixels in [x0, x1) by [y0, y1), every `step`.
    std::set<unsigned long> colours(Window w, int x0, int y0, int x1, int y1, int step) {
        std::set<unsigned long> out;
        XImage* image = XGetImage(display_, w, x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
        if (image == nullptr) return out;
        for (int y = 0; y < y1 - y0; y += step) {
            for (int x = 0; x < x1 - x0; x += step) out.insert(XGetPixel(image, x, y));
        }
        XDestroyImage(image);
        return out;
    }

    // A left click at (x, y) of the window, as from the mouse.
    void click(Window w, int x, int y) {
        int root_x = 0, root_y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, w, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
        XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }

    // The Return key, pressed in the window, as from the keyboard.
    void press_return(Window w) {
        XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
        const KeyCode key = XKeysymToKeycode(display_, XK_Return);
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        XFlush(display_);
    }

    // The window's 32 by 32 icon as RGBA bytes, from the icons it offers
    // the window manager; empty when it offers none of that size.
    std::string icon32(Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(display_, "_NET_WM_ICON", False);
        std::string rgba;
        if (XGetWindowProperty(display_, w, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) != Success || data == nullptr) {
            return rgba;
        }
        // Each icon: width, height, then ARGB pixels, one per long.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long at = 0; at + 2 <= count && rgba.empty();) {
            const unsigned long width = values[at], height = values[at + 1];
            if (width * height > count - at - 2) break;
            if (width == 32 && height == 32) {
                for (unsigned long i = 0; i < width * height; ++i) {
                    const unsigned long p = values[at + 2 + i];
                    for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<char>((p >> shift) & 0xff));
                }
            }
            at += 2 + width * height;
        }
        XFree(data);
        return rgba;
    }

    // Writes what the window shows now as a PNG file; false when the window
    // cannot be read or the file cannot be written.
    bool save_png(Window w, const std::string& file) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, w, &a) == 0) return false;
        cairo_surface_t* surface = cairo_xlib_surface_create(display_, w, a.visual, a.width, a.height);
        const bool saved = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                           cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return saved;
    }

    // What the window manager sends when the user closes the window.
    void close(Window w) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &event);
        XFlush(display_);
    }

private:
    Display* display_;
};

void screenshot(Screen& screen, Window w, const std::string& name) {
    fs::create_directories(SCREENSHOT_DIR);
    const std::string file = std::string(SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(screen.save_png(w, file)) << file;
    EXPECT_TRUE(fs::exists(file)) << file;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvane-window-XXXXXX").string();
        home_ = ::mkdtemp(pattern.data());
        ASSERT_TRUE(screen_.open()) << "no display";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home_, ec);
    }

    fs::path home_;
    Screen screen_;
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

    Launcher launcher(PROBE_PATH, home_);
    ASSERT_TRUE(launcher.started());
    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = screen_.find(kTitle)) != 0 || launcher.exit_code(); }))
        << launcher.stderr_text();
    ASSERT_NE(window, 0u) << launcher.stderr_text();
    EXPECT_EQ(screen_.size(window), (std::pair<int, int>{1440, 900}));
    EXPECT_EQ(screen_.icon32(window), read_text(ICON_RGBA_PATH));
    EXPECT_FALSE(screen_.fixed_size(window));

    // The page's calls went through the host: its findings are in the data file.
    std::string channel;
    ASSERT_TRUE(eventually([&] {
        auto data = orvane::json::parse(read_text(launcher.data_file()));
        if (!data) return false;
        const auto* settings = data->find("settings");
        const auto* value = settings ? settings->find("releaseChannel") : nullptr;
        channel = value && value->is_string() ? value->as_string() : "";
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
        auto data = orvane::json::parse(read_text(launcher.data_file()));
        const auto* settings = data ? data->find("settings") : nullptr;
        const auto* value = settings ? settings->find("releaseChannel") : nullptr;
        channel = value && value->is_string() ? value->as_string() : "";
        return channel != expected;
    }));
    EXPECT_EQ(channel, expected + "|confirm:false");

    // The page asked for new windows and tried to navigate away: it is still
    // there, and only the web address reached the browser.
    std::string update_url;
    ASSERT_TRUE(eventually([&] {
        auto data = orvane::json::parse(read_text(launcher.data_file()));
        const auto* settings = data ? data->find("settings") : nullptr;
        const auto* value = settings ? settings->find("updateUrl") : nullptr;
        update_url = value && value->is_string() ? value->as_string() : "";
        return update_url.rfind("still-here:", 0) == 0;
    })) << update_url;
    EXPECT_EQ(update_url, "still-here:orvane://localhost/index.html");
    ASSERT_TRUE(eventually([&] { return fs::exists(home_ / "opened.txt"); }));
    EXPECT_EQ(read_text(home_ / "opened.txt"), "https://example.com/opened\n");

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
        auto data = orvane::json::parse(read_text(launcher.data_file()));
        const auto* settings = data ? data->find("settings") : nullptr;
        const auto* value = settings ? settings->find("updateUrl") : nullptr;
        update_url = value && value->is_string() ? value->as_string() : "";
        return update_url.rfind("script-dialogs|", 0) == 0;
    })) << update_url;
    EXPECT_EQ(update_url, "script-dialogs|confirm:true|prompt:default text|alert:undefined|confirm:false");

    // The answer is drawn: the probe's answer box is green.
    ASSERT_TRUE(eventually([&] { return screen_.colours(window).count(0x22aa77) > 0; }));
    screenshot(screen_, window, "probe-page");

    screen_.close(window);
    ASSERT_TRUE(eventually([&] { return launcher.exit_code().has_value(); }));
    EXPECT_EQ(launcher.exit_code(), 0) << launcher.stderr_text();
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
    const fs::path folder = home_ / "data" / "it.voxhollow.orvanelauncher";
    fs::create_directories(folder);
    std::ofstream(folder / "launcher_data.json")
        << R"({"profiles": [{"id": "p-1", "name": "Probe Person", "avatarPath": ")" << server.url("/avatar.svg")
        << R"(", "createdAt": "2026-01-01"}],
  "settings": {"autoUpdate": false, "closeOnLaunch": false, "installPath": ")" << (home_ / "game").string()
        << R"(", "releaseChannel": "nightly", "updateUrl": "", "releaseApiUrl": ")" << server.url("/release")
        << R"(", "worldExportPaths": []},
  "news": [],
  "launcher": {"status": "Probe status", "activeProfileId": "p-1", "installedVersion": null,
               "installedFilePath": null, "installedBuildMarker": null, "isPlaying": false, "runningPid": null}})";

    Launcher launcher(LAUNCHER_PATH, home_);
    ASSERT_TRUE(launcher.started());
    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = screen_.find(kTitle)) != 0 || launcher.exit_code(); }))
        << launcher.stderr_text();
    ASSERT_NE(window, 0u) << launcher.stderr_text();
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

    screen_.close(window);
    ASSERT_TRUE(eventually([&] { return launcher.exit_code().has_value(); }));
    EXPECT_EQ(launcher.exit_code(), 0) << launcher.stderr_text();
}

TEST_F(WindowTest, AStoredItemOfTwentyThousandNestedQuotesOpensAndThePageStays) {
    // The body of a merged pull request that any of its authors can write.
    const fs::path folder = home_ / "data" / "it.voxhollow.orvanelauncher";
    fs::create_directories(folder);
    std::ofstream(folder / "launcher_data.json")
        << R"({"profiles": [{"id": "p-1", "name": "Probe Person", "avatarPath": null, "createdAt": "2026-01-01"}],
  "settings": {"autoUpdate": false, "closeOnLaunch": false, "installPath": ")" << (home_ / "game").string()
        << R"(", "releaseChannel": "nightly", "updateUrl": "", "releaseApiUrl": "", "worldExportPaths": []},
  "news": [{"id": "pr-7", "title": "Nested quotes", "date": "2026-01-02", "excerpt": "Deep",
            "prNumber": 7, "prUrl": "https://example.com/pull/7", "prBody": null,
            "prBodyMarkdown": ")" << std::string(20000, '>') << R"(", "media": [],
            "prAuthor": "someone", "mergedAt": "2026-01-02T10:00:00Z"}],
  "launcher": {"status": "Ready to launch", "activeProfileId": "p-1", "installedVersion": null,
               "installedFilePath": null, "installedBuildMarker": null, "isPlaying": false, "runningPid": null}})";

    Launcher launcher(LAUNCHER_PATH, home_);
    ASSERT_TRUE(launcher.started());
    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = screen_.find(kTitle)) != 0 || launcher.exit_code(); }))
        << launcher.stderr_text();
    ASSERT_NE(window, 0u) << launcher.stderr_text();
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

    screen_.close(window);
    ASSERT_TRUE(eventually([&] { return launcher.exit_code().has_value(); }));
    EXPECT_EQ(launcher.exit_code(), 0) << launcher.stderr_text();
}

TEST_F(WindowTest, BrokenDataFileEndsStartUpWith101) {
    const fs::path folder = home_ / "data" / "it.voxhollow.orvanelauncher";
    fs::create_directories(folder);
    std::ofstream(folder / "launcher_data.json") << "{\"profiles\": [";
    Launcher launcher(LAUNCHER_PATH, home_);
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
    EXPECT_EQ(read_text(folder / "launcher_data.json"), "{\"profiles\": [");  // left as it was
}

TEST_F(WindowTest, NoDisplayEndsStartUpWith101) {
    Launcher launcher(LAUNCHER_PATH, home_, /*with_display=*/false);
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
    const fs::path folder = home_ / "data" / "it.voxhollow.orvanelauncher";
    fs::create_directories(folder);
    std::ofstream(folder / "launcher_data.json")
        << R"({"profiles": [{"id": "p-1", "name": "Probe Person", "avatarPath": null, "createdAt": "2026-01-01"}],
  "settings": {"autoUpdate": false, "closeOnLaunch": false, "installPath": ")" << game.string()
        << R"(", "releaseChannel": "nightly", "updateUrl": "", "releaseApiUrl": "", "worldExportPaths": []},
  "news": [],
  "launcher": {"status": "Ready to launch", "activeProfileId": "p-1", "installedVersion": "v1",
               "installedFilePath": ")" << game.string() << R"(", "installedBuildMarker": null,
               "isPlaying": false, "runningPid": null}})";

    const auto stored = [&](const char* part, const char* key) -> std::optional<orvane::json::Value> {
        auto data = orvane::json::parse(read_text(folder / "launcher_data.json"));
        const auto* record = data ? data->find(part) : nullptr;
        const auto* value = record ? record->find(key) : nullptr;
        if (value == nullptr) return std::nullopt;
        return *value;
    };
    const auto channel = [&] {
        auto value = stored("settings", "releaseChannel");
        return value && value->is_string() ? value->as_string() : std::string();
    };
    // Runs the probe once: waits for its report, then closes the window.
    const auto run_probe = [&](const std::string& expected_prefix) {
        Launcher launcher(PROBE_PATH, home_);
        ASSERT_TRUE(launcher.started());
        Window window = 0;
        ASSERT_TRUE(eventually([&] { return (window = screen_.find(kTitle)) != 0 || launcher.exit_code(); }))
            << launcher.stderr_text();
        ASSERT_NE(window, 0u) << launcher.stderr_text();
        ASSERT_TRUE(eventually([&] { return channel().rfind(expected_prefix, 0) == 0; }))
            << channel() << launcher.stderr_text();
        screen_.close(window);
        ASSERT_TRUE(eventually([&] { return launcher.exit_code().has_value(); }));
        EXPECT_EQ(launcher.exit_code(), 0) << launcher.stderr_text();
    };

    run_probe("launched:");
    EXPECT_EQ(channel(), "launched:Playing with profile Probe Person...");
    ASSERT_TRUE(eventually([&] { return !read_text(pid_file).empty(); }));
    const pid_t game_pid = std::stoi(read_text(pid_file));
    struct KillAtEnd {
        pid_t pid;
        ~KillAtEnd() { kill(pid, SIGKILL); }
    } kill_at_end{game_pid};

    // A process that is there and has not ended (a zombie has ended).
    const auto alive = [](pid_t p) {
        const std::string stat = read_text("/proc/" + std::to_string(p) + "/stat");
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    // The launcher has ended; the game has not, and the file still says so.
    EXPECT_TRUE(alive(game_pid)) << "the game ended with the launcher";
    auto playing = stored("launcher", "isPlaying");
    ASSERT_TRUE(playing && playing->is_bool());
    EXPECT_TRUE(playing->as_bool());
    auto pid = stored("launcher", "runningPid");
    ASSERT_TRUE(pid && pid->is_unsigned());
    EXPECT_EQ(pid->as_unsigned(), static_cast<std::uint64_t>(game_pid));

    // The next start still takes the game as running.
    run_probe("refused:");
    EXPECT_EQ(channel(), "refused:game is already running");
    EXPECT_TRUE(alive(game_pid));
    pid = stored("launcher", "runningPid");
    ASSERT_TRUE(pid && pid->is_unsigned());
    EXPECT_EQ(pid->as_unsigned(), static_cast<std::uint64_t>(game_pid));

    // A later start stops it: the record beside the data file shows that the
    // stored id is still that game (it now runs sleep, outside its folder).
    std::string text = read_text(folder / "launcher_data.json");
    const auto at = text.find("\"updateUrl\": \"\"");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 15, "\"updateUrl\": \"stop-game\"");
    std::ofstream(folder / "launcher_data.json", std::ios::binary | std::ios::trunc) << text;
    run_probe("stopped:");
    EXPECT_EQ(channel(), "stopped:Game termination requested");
    EXPECT_TRUE(eventually([&] { return !alive(game_pid); }));
    playing = stored("launcher", "isPlaying");
    ASSERT_TRUE(playing && playing->is_bool());
    EXPECT_FALSE(playing->as_bool());
    pid = stored("launcher", "runningPid");
    ASSERT_TRUE(pid);
    EXPECT_TRUE(pid->is_null());
}
