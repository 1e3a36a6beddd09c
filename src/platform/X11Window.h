#pragma once

class QWidget;

// Sets the window's X11 WM_CLASS, by which other programs and a second instance find it.
// Does nothing when the window system is not X11.
void SetWindowClass(QWidget* window, const char* instanceName, const char* className);

// Sends what Qt has queued for the X server now (a window's map request, for example), so
// that work done before the event loop runs does not hold it back.
void FlushWindowSystem();
