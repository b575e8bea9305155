/*
 * Talks to the X server over Qt's own xcb connection to find, measure and join a window of another
 * program and to send it messages. HostWindowSize serves as the test of existence too:
 * EmbedInHostWindow goes on only if it succeeds, and HostWindowAlive returns its answer. A
 * prompt's text travels as an atom, a number the receiver can turn back into the string, because a
 * client message has room for only a few numbers. The message type and the last prompt are kept
 * between calls.
 */
#include "shell/plugin_window.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "devices/link_protocol.h"

namespace {

xcb_connection_t* Connection() {
    // Null when there is no application object or Qt runs on another platform. The connection
    // belongs to Qt and is not closed here.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atom named `name` (made when the display has none), None when it cannot be had.
xcb_atom_t AtomNamed(xcb_connection_t* c, const std::string& name) {
    // The request carries the length in 16 bits, so a longer name would be cut.
    if (name.empty() || name.size() > UINT16_MAX) return XCB_ATOM_NONE;
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
    if (!r) return XCB_ATOM_NONE;
    const xcb_atom_t atom = r->atom;
    // xcb allocates replies with malloc and leaves freeing them to the caller.
    std::free(r);
    return atom;
}

}  // namespace

uintptr_t TopLevelWindowOf(uintptr_t window) {
    xcb_connection_t* c = Connection();
    if (!c || window == 0) return window;
    uintptr_t w = window;
    for (int depth = 0; depth < 64; ++depth) {  // no tree of windows is deeper
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(w)), nullptr);
        if (!r) break;
        // If window 30 sits in 20 and 20 in the root, the first round climbs to 20 and the second
        // stops there, giving 20. The root itself has no parent.
        bool top = r->parent == XCB_NONE || r->parent == r->root;
        uintptr_t parent = r->parent;
        std::free(r);
        if (top) break;
        w = parent;
    }
    return w;
}

bool HostWindowSize(uintptr_t window, int32_t* width, int32_t* height) {
    xcb_connection_t* c = Connection();
    // X11 ids have 32 bits; a wider value would be cut down to the id of some other window.
    if (!c || window == 0 || window > UINT32_MAX) return false;
    xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), nullptr);
    if (!r) return false;
    *width = r->width;
    *height = r->height;
    std::free(r);
    return true;
}

bool HostWindowAlive(uintptr_t window) {
    // HostWindowSize also fails without a display, so that case must be answered first.
    if (!Connection()) return true;
    int32_t w = 0, h = 0;
    return HostWindowSize(window, &w, &h);
}

bool EmbedInHostWindow(QWidget* frame, uintptr_t window) {
    int32_t w = 0, h = 0;
    if (!frame || !HostWindowSize(window, &w, &h)) return false;
    QWindow* host = QWindow::fromWinId(WId(window));
    if (!host) return false;
    // Set before the native window is made, since a change of flags can hide the widget and
    // replace its window.
    frame->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    frame->winId();  // the frame's own native window, to be put into the host's
    // windowHandle() is null until winId() has created the native window.
    frame->windowHandle()->setParent(host);
    frame->setGeometry(0, 0, w, h);
    return true;
}

void DetachFromHostWindow(QWidget* frame) {
    if (!frame || !frame->windowHandle() || !frame->windowHandle()->parent()) return;
    frame->hide();
    frame->windowHandle()->setParent(nullptr);
}

bool SendHostMessage(uintptr_t window, uint32_t number, uint32_t first, uint32_t second) {
    xcb_connection_t* c = Connection();
    if (!c || window == 0 || window > UINT32_MAX) return false;
    static xcb_atom_t type = XCB_ATOM_NONE;
    // The atom is asked for once and then kept; a failed request leaves None, so the next call
    // tries again.
    if (type == XCB_ATOM_NONE) type = AtomNamed(c, kHostMessageType);
    if (type == XCB_ATOM_NONE) return false;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    // The data is read as 32-bit values; those not set below stay zero from the initialiser.
    e.format = 32;
    e.window = xcb_window_t(window);
    e.type = type;
    e.data.data32[HOSTMSGDATA_NUMBER] = number;
    e.data.data32[HOSTMSGDATA_FIRST] = first;
    e.data.data32[HOSTMSGDATA_SECOND] = second;
    static_assert(sizeof e == 32, "an X11 event is 32 bytes");
    // To the client that made the window (no event mask): the host. The
    // check waits for the display's answer, so the message has left when it returns.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e)));
    if (!error) return true;
    std::free(error);
    return false;
}

bool SendHostPrompt(uintptr_t window, const std::string& text) {
    static std::string last;
    static bool any = false;
    // The flag sets "nothing sent yet" apart from "the last prompt was empty", so a first empty
    // prompt still goes out.
    if (any && text == last) return false;
    xcb_connection_t* c = Connection();
    if (!c) return false;
    const xcb_atom_t atom = AtomNamed(c, text);
    // None is the right value for an empty prompt, but for other text it means the atom could not
    // be had.
    if (!text.empty() && atom == XCB_ATOM_NONE) return false;
    if (!SendHostMessage(window, HOSTMSG_PROMPT, atom, 0)) return false;
    // Noted only after a successful send, so a prompt that failed can be sent again.
    last = text;
    any = true;
    return true;
}
