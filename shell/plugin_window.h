// Plug-in mode on X11: the host names its window on the command line, the
// frame becomes a child of that window covering it (no border, no menu,
// no bars), follows its size, and the program ends when the window goes.
// Without an X11 display (the offscreen platform of the tests) nothing is
// embedded and the host window counts as present.
#pragma once

#include <cstdint>

class QWidget;

// The top-level ancestor of a window: its parents are followed up to the
// child of the screen's root; the window itself when it has no parent (or
// the display does not answer).
uintptr_t TopLevelWindowOf(uintptr_t window);
// The size of the host window; false when it is gone or there is no X11 display.
bool HostWindowSize(uintptr_t window, int32_t* width, int32_t* height);
// The window still exists (true without an X11 display).
bool HostWindowAlive(uintptr_t window);
// Makes `frame` a frameless child of the host window at (0, 0) with the
// host's size. False when there is no X11 display or the host is gone.
bool EmbedInHostWindow(QWidget* frame, uintptr_t window);
// Takes the frame out of the host again (hidden first), so the host's going
// does not take the frame's window with it.
void DetachFromHostWindow(QWidget* frame);
