/*
 * Drives one X server connection: it finds shown top-level windows, reads their properties and
 * pixels, and sends them input. Searches share a single walk over the root window's children, and
 * the id they return is what the other methods take. The connection can be null after
 * construction, so open() has to be checked before anything else is called. Requests about a
 * window that has vanished come back as failures, which the readers turn into empty, zero or false
 * results.
 */
#include "support/window/screen.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include "support/eventually.hpp"

namespace orvane::test {

// The error handler belongs to the whole process, not to this connection, so it stays in force
// after the Screen is gone.
Screen::Screen() : display_(XOpenDisplay(nullptr)) {
    // Windows come and go while they are looked at (the launcher's own ones,
    // the previous test's); a request about a vanished one fails instead of
    // ending the program.
    XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
}

Screen::~Screen() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

WindowId Screen::find(const std::string& title) {
    return find_if(title, [](WindowId) { return true; });
}

WindowId Screen::find_dialog(const std::string& title) {
    return find_if(title, [this](WindowId w) { return is_dialog(w); });
}

// Only direct children of the root are visited, from the bottom of the stacking order up, so among
// windows with equal titles the lowest one that passes wins. A failed query counts as no window.
WindowId Screen::find_if(const std::string& title, const std::function<bool(WindowId)>& also) {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
            // The title is compared first because the other two checks each may cost a round trip
            // to the server.
            if (title == name && viewable(children[i]) && also(children[i])) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// A window can list several types in order of preference; being a dialog in any of the first 16 is
// enough.
bool Screen::is_dialog(WindowId w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    bool found = false;
    if (XGetWindowProperty(display_, w, property, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        // Xlib hands out 32-bit property items as an array of long, whatever the size of long, so
        // they can be read as Atom directly.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == dialog;
        XFree(data);
    }
    return found;
}

bool Screen::viewable(WindowId w) {
    XWindowAttributes a;
    // IsViewable also requires every ancestor to be mapped, which a mapped window alone does not
    // promise.
    return XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
}

std::pair<int, int> Screen::size(WindowId w) {
    // Zeroed so that a vanished window gives 0 by 0 instead of stack contents.
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    return {a.width, a.height};
}

bool Screen::fixed_size(WindowId w) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display_, w, &hints, &supplied) == 0) return false;
    // Both flags are needed: unset hints stay 0, and equal zeros would otherwise pass as a fixed
    // size.
    return (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
           hints.min_height == hints.max_height;
}

std::set<unsigned long> Screen::colours(WindowId w) {
    auto [width, height] = size(w);
    return colours(w, 0, 0, width, height, 7);
}

std::set<unsigned long> Screen::colours(WindowId w, int x0, int y0, int x1, int y1, int step) {
    std::set<unsigned long> out;
    // The server refuses a window that is not viewable or a rectangle reaching outside it; the
    // result is then an empty set.
    XImage* image = XGetImage(display_, w, x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    // Image coordinates start at 0 whatever x0 and y0 are. With step 7 a 20 pixel wide area is
    // sampled at 0, 7 and 14. The step must be positive or the loops do not end.
    for (int y = 0; y < y1 - y0; y += step) {
        for (int x = 0; x < x1 - x0; x += step) out.insert(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return out;
}

void Screen::click(WindowId w, int x, int y) {
    int root_x = 0, root_y = 0;
    Window child = 0;
    // Fake motion takes root coordinates: (10, 20) in a window placed at (100, 50) becomes (110,
    // 70). The click reaches whatever window is on top at that point.
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

void Screen::press_return(WindowId w) {
    // Fake keys go to the window with the focus, so the focus has to be moved before the key is
    // sent.
    XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
    const KeyCode key = XKeysymToKeycode(display_, XK_Return);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    XFlush(display_);
}

void Screen::close(WindowId w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events it selected. This only asks; the program itself decides whether to
    // close.
    XSendEvent(display_, w, False, NoEventMask, &event);
    XFlush(display_);
}

std::string Screen::icon32(WindowId w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display_, "_NET_WM_ICON", False);
    std::string rgba;
    if (XGetWindowProperty(display_, w, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return rgba;
    }
    // Each icon: width, height, then ARGB pixels, one per long.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // Icons lie one after the other, so each header tells where the next begins: a 16 by 16 icon
    // at 0 takes 2 + 256 values and the next starts at 258. The walk stops at the first 32 by 32
    // icon.
    for (unsigned long at = 0; at + 2 <= count && rgba.empty();) {
        const unsigned long width = values[at], height = values[at + 1];
        // An icon that claims more pixels than the property still holds ends the walk.
        if (width * height > count - at - 2) break;
        if (width == 32 && height == 32) {
            for (unsigned long i = 0; i < width * height; ++i) {
                const unsigned long p = values[at + 2 + i];
                // Red, green, blue, then alpha: 0x80112233 becomes the bytes 11 22 33 80.
                for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<char>((p >> shift) & 0xff));
            }
        }
        at += 2 + width * height;
    }
    XFree(data);
    return rgba;
}

bool Screen::save_png(WindowId w, const std::string& file) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, w, &a) == 0) return false;
    cairo_surface_t* surface = cairo_xlib_surface_create(display_, w, a.visual, a.width, a.height);
    // Cairo reports a failed creation through the surface's status, not a null pointer, so the
    // surface is destroyed on either path.
    const bool saved = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                       cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return saved;
}

WindowId wait_for_window(Screen& screen, LauncherProcess& process, const std::string& title,
                         std::chrono::milliseconds limit, std::chrono::milliseconds every) {
    WindowId window = 0;
    // The search comes first in each poll, so a window that is found counts even if the process
    // has just ended.
    eventually([&] { return (window = screen.find(title)) != 0 || process.exit_code(); }, limit, every);
    return window;
}

}  // namespace orvane::test
