#pragma once
#include <cstdint>
#include <memory>
#include <string>

class QSocketNotifier;

struct xcb_connection_t;

// The top-level X11 window a video sink draws into, so that video shows under the
// program's own name, class and icon rather than the sink's. Without an X display every
// call does nothing and Handle() is 0, and the sink keeps its own window.
class VideoWindow {
public:
    VideoWindow();
    ~VideoWindow();
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    // The X window id to hand the sink; safe from any thread.
    uintptr_t Handle() const { return window_; }
    void SetTitle(const std::string& title);
    // Maps the window at the video's size (a mapped one keeps the size the user gave it).
    void Show(int width, int height);
    void Hide();

private:
    // Unmaps the window when the window manager asks to close it.
    void HandleEvents();

    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    uint32_t deleteAtom_ = 0;
    uint32_t protocolsAtom_ = 0;
    bool shown_ = false;
    std::unique_ptr<QSocketNotifier> events_;
};
