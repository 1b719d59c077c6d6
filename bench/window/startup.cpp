// Start-up and memory of the launcher against a bare GTK + WebKitGTK window
// that loads a blank page from a custom scheme, in one run. Needs a display
// (for example: xvfb-run -a -s "-screen 0 1600x1000x24" bench_window_startup).
//
// Both programs are measured from outside in the same way: the time from
// starting the process until its window shows drawn page content (several
// distinct colours), and the resident memory of the process with all of its
// descendants (the web view's processes) once the page is shown.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kLauncherTitle = "Voxhollow: Orvane Console Edition Launcher";
constexpr const char* kBareTitle = "bare web view";

// The bare window: a web view on a blank page from a custom scheme.
int run_bare() {
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(
        context, "bare",
        +[](WebKitURISchemeRequest* request, gpointer) {
            static const char page[] =
                "<!doctype html><html><body style=\"margin:0;background:#336699\">"
                "<div style=\"height:30vh;background:#cc8844\"></div><div style=\"height:30vh;background:#44aa66\">"
                "</div></body></html>";
            GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
            webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
            g_object_unref(stream);
        },
        nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), kBareTitle);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    _exit(0);
}

Window find_window(Display* d, const char* title) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes a;
        if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, title) == 0 && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

std::size_t colours(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return 0;
    XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return 0;
    std::set<unsigned long> seen;
    for (int y = 0; y < a.height; y += 9)
        for (int x = 0; x < a.width; x += 9) seen.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return seen.size();
}

// Resident kilobytes of a process and all of its descendants.
long tree_rss_kb(pid_t top) {
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, long> rss;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        pid_t pid = std::stoi(name), ppid = 0;
        long kb = 0;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) ppid = std::stoi(line.substr(5));
            if (line.rfind("VmRSS:", 0) == 0) kb = std::stol(line.substr(6));
        }
        parent[pid] = ppid;
        rss[pid] = kb;
    }
    long total = 0;
    for (const auto& [pid, kb] : rss) {
        for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
            if (p == top) {
                total += kb;
                break;
            }
        }
    }
    return total;
}

struct Sample {
    double window_ms = 0;  // until the window is mapped
    double first_paint_ms = 0;
    long rss_kb = 0;
};

Sample measure(const std::string& program, const std::vector<std::string>& args, const char* title,
               const fs::path& home) {
    Display* d = XOpenDisplay(nullptr);
    XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });  // windows may vanish while looked at
    if (!d) {
        std::fprintf(stderr, "no display\n");
        std::exit(2);
    }
    fs::remove_all(home);
    fs::create_directories(home);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("HOME=", 0) == 0 || s.rfind("XDG_DATA_HOME=", 0) == 0 || s.rfind("XDG_CACHE_HOME=", 0) == 0) continue;
        env.push_back(s);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    Sample sample;
    Window w = 0;
    for (;;) {
        if (Clock::now() - start > std::chrono::seconds(60)) {
            std::fprintf(stderr, "%s: no page within 60 s\n", program.c_str());
            kill(pid, SIGKILL);
            std::exit(2);
        }
        if (w == 0 && (w = find_window(d, title)) != 0) {
            sample.window_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        if (w != 0 && colours(d, w) >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sample.first_paint_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(3));  // let the page settle
    sample.rss_kb = tree_rss_kb(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // web processes wind down
    return sample;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return run_bare();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path home = fs::temp_directory_path() / ("orvane-bench-" + std::to_string(getpid()));

    std::vector<double> launcher_ms, bare_ms, launcher_kb, bare_kb, launcher_window_ms, bare_window_ms;
    for (int i = 0; i < rounds; ++i) {
        Sample l = measure(LAUNCHER_PATH, {}, kLauncherTitle, home);
        Sample b = measure(self.string(), {"--bare"}, kBareTitle, home);
        launcher_ms.push_back(l.first_paint_ms);
        launcher_window_ms.push_back(l.window_ms);
        bare_window_ms.push_back(b.window_ms);
        bare_ms.push_back(b.first_paint_ms);
        launcher_kb.push_back(static_cast<double>(l.rss_kb));
        bare_kb.push_back(static_cast<double>(b.rss_kb));
    }
    fs::remove_all(home);
    const double lm = median(launcher_ms), bm = median(bare_ms);
    const double lk = median(launcher_kb), bk = median(bare_kb);
    std::printf("rounds: %d (medians)\n", rounds);
    const double lw = median(launcher_window_ms), bw = median(bare_window_ms);
    std::printf("start to window shown: launcher %.0f ms, bare web view %.0f ms, ratio %.2f\n", lw, bw, lw / bw);
    std::printf("start to first paint: launcher %.0f ms, bare web view %.0f ms, ratio %.2f\n", lm, bm, lm / bm);
    std::printf("resident memory with web processes: launcher %.0f KiB, bare web view %.0f KiB, ratio %.2f\n", lk, bk,
                lk / bk);
    return 0;
}
