// Plug-in mode on X11: the host names its window on the command line, the
// frame becomes a child of that window covering it (no border, no menu,
// no bars), follows its size, and the program ends when the window goes.
// The host's window is told of the start and of the status prompts by
// client messages (devices/link_protocol.h).
// Without an X11 display (the offscreen platform of the tests) nothing is
// embedded, nothing is sent and the host window counts as present.
#pragma once

#include <cstdint>
#include <string>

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
// Sends the host window the client message `number` (HOSTMSG_) with its two
// values; false without an X11 display or when the window is gone.
bool SendHostMessage(uintptr_t window, uint32_t number, uint32_t first, uint32_t second);
// Sends the status prompt `text` (Latin-1; "" for none) as HOSTMSG_PROMPT
// when it differs from the last prompt sent; false when it was not sent.
bool SendHostPrompt(uintptr_t window, const std::string& text);
