#pragma once
// The window host, seen from the program: one platform-neutral interface
// that each platform's backend implements (GTK + WebKitGTK here). The
// backend owns the toolkit: the window and its web view, the event loop on
// the main thread, the custom scheme that serves the embedded files, the
// page's message channel and dialogs. Everything
// above it (message protocol, grant, events, managed state, commands) is
// shared by every backend.
//
// Unless a function says otherwise it is called on the main thread.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace orvane::host {

// The scheme and host of the app's own pages: orvane://localhost/...
inline constexpr std::string_view app_scheme = "orvane";
inline constexpr std::string_view app_origin = "orvane://localhost";

// An icon as raw pixels: rows of 8-bit RGBA, top row first, exactly
// width * height * 4 bytes.
struct Icon {
    std::span<const unsigned char> rgba;
    int width = 0;
    int height = 0;
};

struct WindowOptions {
    std::string label;
    std::string url;  // the page, a path served from the asset table
    std::string title;
    double width = 800;   // logical pixels
    double height = 600;
    bool resizable = true;
    bool decorated = true;
    // The icon of every window that names none of its own; empty keeps
    // the toolkit's.
    Icon default_icon;
};

// One answered request of the custom scheme.
struct SchemeResponse {
    std::string body;
    std::string content_type;
};
// Given the request's path ("/index.html", still percent-encoded); none
// answers "not found".
using SchemeHandler = std::function<std::optional<SchemeResponse>(std::string_view path)>;

// Receives each text message that a page posts, with the address of the
// page that posted it (the backend knows no more about the sender).
using MessageHandler = std::function<void(std::string_view page_uri, std::string text)>;

struct OpenDialogOptions {
    bool directory = false;
    bool multiple = false;
    std::string title;
    std::string default_path;
};
// The chosen paths; none when the user cancelled.
using OpenDialogDone = std::function<void(std::optional<std::vector<std::string>>)>;

enum class MessageKind { message, confirm, ask };
// How the dialog presents itself: the page's "info", "warning" or "error".
enum class MessageSeverity { info, warning, error };
struct MessageDialogOptions {
    MessageKind kind = MessageKind::message;
    MessageSeverity severity = MessageSeverity::info;
    std::string message;
    std::string title;
    // Button texts; empty keeps the system's own.
    std::string ok_label;
    std::string cancel_label;
};
// True for OK / Yes.
using MessageDialogDone = std::function<void(bool)>;

class Backend {
public:
    virtual ~Backend() = default;

    // Prepares the toolkit (display connection and the like).
    virtual Status init() = 0;
    // Registers the app scheme (secure, CORS-enabled, answered by `serve`)
    // and the message channel, then creates and shows the window on the
    // page. The window never navigates away from the app's own pages; a
    // request for a new window opens http and https addresses in the
    // user's browser and ignores every other. The page's own alert,
    // confirmation and prompt boxes are shown as the window's dialogs,
    // titled like it. The web view's rendering mode is the backend's
    // choice, made for the machine it runs on.
    virtual Status create_window(const WindowOptions& options, SchemeHandler serve,
                                 MessageHandler on_message) = 0;
    // Runs the event loop until the window is closed; `first` runs once at
    // the start of the loop, before any page message is delivered.
    virtual int run(std::function<void()> first) = 0;

    // Runs `task` on the main thread soon. Callable from any thread.
    virtual void post(std::function<void()> task) = 0;
    // Runs a script in the page.
    virtual void eval_script(const std::string& script) = 0;

    virtual void open_dialog(const OpenDialogOptions& options, OpenDialogDone done) = 0;
    virtual void message_dialog(const MessageDialogOptions& options, MessageDialogDone done) = 0;
};

// The address under which the page may load a local file. No scheme serves
// such addresses: the configuration enables no local-file protocol, so the
// web view fails to load them.
std::string convert_file_src(std::string_view path);

}  // namespace orvane::host
