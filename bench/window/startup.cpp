// Start-up and memory of the launcher against a bare GTK + WebKitGTK window
// on a minimal page, in one run. Needs an X display; run it on a private one:
//   tests/host/with-xvfb.sh build/release/bench/bench_window_startup [rounds [launcher]]
//
// The launcher chooses its web view's rendering mode by the machine (without
// a GPU it draws without compositing). The bare window is measured in that
// same mode and, where that is not WebKit's default, in WebKit's default mode
// as well. The programs take turns, round after round (the order rotating),
// and each is measured from outside in the same way:
//   - window: from starting the process until its window is mapped;
//   - first paint: until the window shows drawn page content (at least
//     three distinct colours);
//   - finished: until the last change of the window's pixels, once nothing
//     has changed for a quiet period (the launcher's page has then drawn all
//     of its pictures and fonts);
//   - PSS: the proportional set size of the process and all of its
//     descendants (WebKit's web and network processes, their sandbox), read
//     after the quiet period.
// It prints each program's medians and, as the ratio, the median of the
// rounds' ratios (ours against the peer's run of the same round).
// A second argument names another launcher executable to measure in place
// of the one built beside the bench.
// The window's pixels are read through shared memory whenever the X server
// reports drawing in it (and every 50 ms besides). Each program has a home
// folder of its own, made by one unmeasured run before the rounds, so the
// measured starts are those of a launcher that has run before (its data file
// exists). No run reaches the network: requests go to a closed local port.
// The project's headers before Xlib's, whose macros (Status, None) would
// clash with their names.
#include "bench/support/median.hpp"
#include "bench/support/process_tree.hpp"
#include "platform/gpu.hpp"
#include "support/launcher_process.hpp"
#include "support/window/screen.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using orvane::bench::median;

constexpr const char* kLauncherTitle = "Voxhollow: Orvane Console Edition Launcher";
constexpr const char* kBareTitle = "bare web view";
constexpr auto kQuiet = std::chrono::milliseconds(2500);  // unchanged this long: finished
constexpr auto kLimit = std::chrono::seconds(60);

// The bare window: a web view on a minimal page from a custom scheme, in
// WebKit's default rendering mode or drawing without compositing.
int run_bare(bool no_compositing) {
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
    if (no_compositing) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    _exit(0);
}

// Reads a window's pixels through a shared-memory image of its size.
class Grabber {
public:
    Grabber(Display* d, Window w) : d_(d), w_(w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, w, &a);
        image_ = XShmCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &shm_,
                                 static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
        if (image_ == nullptr) return;
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                            IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(d, &shm_);
        XSync(d, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    }
    ~Grabber() {
        if (image_ == nullptr) return;
        XShmDetach(d_, &shm_);
        XSync(d_, False);
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
    }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // The window's pixels now, or false when they cannot be read.
    bool grab(std::string& out) {
        if (image_ == nullptr || !XShmGetImage(d_, w_, image_, 0, 0, AllPlanes)) return false;
        out.assign(image_->data, static_cast<std::size_t>(image_->bytes_per_line) * image_->height);
        return true;
    }
    // Distinct colours over a grid of the last grabbed pixels.
    std::size_t colours() const {
        std::set<unsigned long> seen;
        for (int y = 0; y < image_->height; y += 9)
            for (int x = 0; x < image_->width; x += 9) seen.insert(XGetPixel(image_, x, y));
        return seen.size();
    }

private:
    Display* d_;
    Window w_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
};

struct Tree {
    long pss_kb = 0;
    std::map<std::string, long> pss_by_name;  // summed per program name
};

// PSS of a process and all of its descendants, from smaps_rollup.
Tree tree_pss(pid_t top) {
    Tree tree;
    for (const auto& process : orvane::bench::process_tree(top)) {
        std::ifstream rollup("/proc/" + std::to_string(process.pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            if (line.rfind("Pss:", 0) != 0) continue;
            const long kb = std::stol(line.substr(4));
            tree.pss_kb += kb;
            tree.pss_by_name[process.name] += kb;
            break;
        }
    }
    return tree;
}

struct Sample {
    double window_ms = 0;
    double first_paint_ms = 0;
    double finished_ms = 0;
    Tree memory;
};

double ms_since(Clock::time_point start, Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - start).count();
}

[[noreturn]] void give_up(const std::string& program, const char* why, pid_t pid) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), why);
    if (pid > 0) kill(pid, SIGKILL);
    std::exit(2);
}

Sample measure(const std::string& program, const std::vector<std::string>& args, const char* title,
               const fs::path& home) {
    orvane::test::Screen screen;
    Display* d = screen.display();
    int damage_event = 0, damage_error = 0;
    if (!d || !XShmQueryExtension(d) || !XDamageQueryExtension(d, &damage_event, &damage_error)) {
        std::fprintf(stderr, "no display with the shared-memory and damage extensions\n");
        std::exit(2);
    }
    const auto start = Clock::now();
    orvane::test::LauncherProcess process(program, home, args);
    if (!process.started()) give_up(program, "cannot start", 0);
    const pid_t pid = process.pid();

    Sample sample;
    const Window w = orvane::test::wait_for_window(screen, process, title, kLimit, std::chrono::milliseconds(1));
    if (w == 0) give_up(program, "no window within 60 s", pid);
    sample.window_ms = ms_since(start, Clock::now());

    Damage damage = XDamageCreate(d, w, XDamageReportNonEmpty);
    XSync(d, False);
    std::string frame, last;
    bool painted = false;
    auto changed = Clock::now();
    auto last_grab = Clock::time_point{};
    {
        Grabber grabber(d, w);
        for (;;) {
            const auto now = Clock::now();
            if (now - start > kLimit) give_up(program, "the window did not settle within 60 s", pid);
            if (painted && now - changed > kQuiet) break;
            // Wait for drawing in the window, at most until the next periodic look.
            bool drawn = false;
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type == damage_event + XDamageNotify) drawn = true;
            }
            if (!drawn && now - last_grab < std::chrono::milliseconds(50)) {
                pollfd fd{ConnectionNumber(d), POLLIN, 0};
                poll(&fd, 1, 5);
                continue;
            }
            XDamageSubtract(d, damage, None, None);
            last_grab = Clock::now();
            if (!grabber.grab(frame)) continue;
            if (frame == last) continue;
            changed = last_grab;
            frame.swap(last);
            if (!painted && grabber.colours() >= 3) {
                painted = true;
                sample.first_paint_ms = ms_since(start, last_grab);
            }
        }
    }
    sample.finished_ms = ms_since(start, changed);
    sample.memory = tree_pss(pid);
    XDamageDestroy(d, damage);
    process.end(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // web processes wind down
    return sample;
}

struct Program {
    std::string name;
    std::string path;
    std::vector<std::string> args;
    const char* title;
    std::vector<Sample> samples;

    double med(double Sample::*field) const {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(s.*field);
        return median(v);
    }
    double pss_kb() const {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(static_cast<double>(s.memory.pss_kb));
        return median(v);
    }
};

// The median of the rounds' ratios: each round's run of ours against the
// peer's run of the same round, next to it in time (so under the same load).
double median_ratio(const Program& ours, const Program& peer, const std::function<double(const Sample&)>& value) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.samples.size() && i < peer.samples.size(); ++i)
        ratios.push_back(value(ours.samples[i]) / value(peer.samples[i]));
    return median(ratios);
}

void print_comparison(const Program& ours, const Program& peer) {
    std::printf("%s against %s (medians; ratio: median of the rounds' ours / peer)\n", ours.name.c_str(),
                peer.name.c_str());
    const std::pair<const char*, double Sample::*> times[] = {
        {"window", &Sample::window_ms}, {"first paint", &Sample::first_paint_ms}, {"finished", &Sample::finished_ms}};
    for (const auto& [what, field] : times) {
        const double ratio = median_ratio(ours, peer, [field = field](const Sample& s) { return s.*field; });
        std::printf("  %-12s %7.0f ms  %7.0f ms   %.2f\n", what, ours.med(field), peer.med(field), ratio);
    }
    const double ratio =
        median_ratio(ours, peer, [](const Sample& s) { return static_cast<double>(s.memory.pss_kb); });
    std::printf("  %-12s %7.1f MiB %7.1f MiB  %.2f\n", "PSS", ours.pss_kb() / 1024, peer.pss_kb() / 1024, ratio);
}

// Median PSS of each program name in the process trees.
void print_memory(const Program& p) {
    std::set<std::string> names;
    for (const Sample& s : p.samples)
        for (const auto& [name, kb] : s.memory.pss_by_name) names.insert(name);
    std::printf("  %s:", p.name.c_str());
    for (const std::string& name : names) {
        std::vector<double> v;
        for (const Sample& s : p.samples) {
            auto it = s.memory.pss_by_name.find(name);
            v.push_back(it == s.memory.pss_by_name.end() ? 0.0 : static_cast<double>(it->second));
        }
        std::printf(" %s %.1f,", name.c_str(), median(v) / 1024);
    }
    std::printf(" MiB\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return run_bare(argc > 2 && std::strcmp(argv[2], "no-compositing") == 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path home = fs::temp_directory_path() / ("orvane-bench-" + std::to_string(getpid()));

    // The launcher's own rule for its rendering mode.
    const bool gpu = orvane::platform::has_gpu_render_node();
    const std::string mode = gpu ? "WebKit's default mode" : "no compositing";
    std::vector<Program> programs;
    programs.push_back({"launcher", argc > 2 ? argv[2] : LAUNCHER_PATH, {}, kLauncherTitle, {}});
    programs.push_back({"bare window, " + mode, self.string(), {"--bare", gpu ? "default" : "no-compositing"},
                        kBareTitle, {}});
    if (!gpu) programs.push_back({"bare window, WebKit's default mode", self.string(), {"--bare", "default"},
                                  kBareTitle, {}});

    std::printf("GPU render node: %s; the launcher draws in %s\n", gpu ? "yes" : "none", mode.c_str());
    const auto home_of = [&](std::size_t i) { return home / std::to_string(i); };
    for (std::size_t i = 0; i < programs.size(); ++i) measure(programs[i].path, programs[i].args, programs[i].title, home_of(i));
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(round)) % programs.size();
            Program& p = programs[i];
            const Sample s = measure(p.path, p.args, p.title, home_of(i));
            std::printf("round %d  %-36s window %5.0f  first paint %5.0f  finished %5.0f ms  PSS %6.1f MiB\n",
                        round + 1, p.name.c_str(), s.window_ms, s.first_paint_ms, s.finished_ms,
                        static_cast<double>(s.memory.pss_kb) / 1024);
            std::fflush(stdout);
            p.samples.push_back(s);
        }
    }
    fs::remove_all(home);

    std::printf("\nrounds: %d\n", rounds);
    for (std::size_t i = 1; i < programs.size(); ++i) print_comparison(programs[0], programs[i]);
    std::printf("PSS by program (medians)\n");
    for (const Program& p : programs) print_memory(p);
    return 0;
}
