#pragma once
// The X screen a window test or bench looks at, driven the way a user
// drives it: finding top-level windows by title, reading their pixels and
// icon, clicking, pressing Return, closing them as the window manager does,
// and saving what they show as PNG files. Xlib stays inside screen.cpp (its
// macros would clash with the project's names), so windows are plain ids.
//
//   orvane::test::Screen screen;
//   const auto window = orvane::test::wait_for_window(screen, launcher, title, std::chrono::seconds(90));

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "support/launcher_process.hpp"

struct _XDisplay;  // Xlib's Display

namespace orvane::test {

using WindowId = unsigned long;  // Xlib's Window; 0 is none

class Screen {
public:
    Screen();  // the display that DISPLAY names
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool open() const { return display_ != nullptr; }
    _XDisplay* display() const { return display_; }

    // The shown top-level window with this title (0 when there is none).
    WindowId find(const std::string& title);
    // The shown top-level dialog with this title.
    WindowId find_dialog(const std::string& title);
    WindowId find_if(const std::string& title, const std::function<bool(WindowId)>& also);

    // Whether the window tells the window manager that it is a dialog.
    bool is_dialog(WindowId w);
    bool viewable(WindowId w);
    std::pair<int, int> size(WindowId w);
    // Whether the window's size hints fix its size.
    bool fixed_size(WindowId w);

    // Distinct colours over a grid of the window's pixels, every 7th.
    std::set<unsigned long> colours(WindowId w);
    // Distinct colours of the pixels in [x0, x1) by [y0, y1), every `step`.
    std::set<unsigned long> colours(WindowId w, int x0, int y0, int x1, int y1, int step);

    // A left click at (x, y) of the window, as from the mouse.
    void click(WindowId w, int x, int y);
    // The Return key, pressed in the window, as from the keyboard.
    void press_return(WindowId w);
    // What the window manager sends when the user closes the window.
    void close(WindowId w);

    // The window's 32 by 32 icon as RGBA bytes, from the icons it offers the
    // window manager; empty when it offers none of that size.
    std::string icon32(WindowId w);
    // Writes what the window shows now as a PNG file; false when the window
    // cannot be read or the file cannot be written.
    bool save_png(WindowId w, const std::string& file);

private:
    _XDisplay* display_;
};

// Waits until the process shows a top-level window with this title, looking
// every `every`; 0 when the process ends first or `limit` passes.
WindowId wait_for_window(Screen& screen, LauncherProcess& process, const std::string& title,
                         std::chrono::milliseconds limit,
                         std::chrono::milliseconds every = std::chrono::milliseconds(100));

}  // namespace orvane::test
