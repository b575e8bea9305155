#include "shell/plugin_window.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

namespace {

xcb_connection_t* Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

uintptr_t TopLevelWindowOf(uintptr_t window) {
    xcb_connection_t* c = Connection();
    if (!c || window == 0) return window;
    uintptr_t w = window;
    for (int depth = 0; depth < 64; ++depth) {  // no tree of windows is deeper
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(w)), nullptr);
        if (!r) break;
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
    if (!c || window == 0 || window > UINT32_MAX) return false;
    xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), nullptr);
    if (!r) return false;
    *width = r->width;
    *height = r->height;
    std::free(r);
    return true;
}

bool HostWindowAlive(uintptr_t window) {
    if (!Connection()) return true;
    int32_t w = 0, h = 0;
    return HostWindowSize(window, &w, &h);
}

bool EmbedInHostWindow(QWidget* frame, uintptr_t window) {
    int32_t w = 0, h = 0;
    if (!frame || !HostWindowSize(window, &w, &h)) return false;
    QWindow* host = QWindow::fromWinId(WId(window));
    if (!host) return false;
    frame->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    frame->winId();  // the frame's own native window, to be put into the host's
    frame->windowHandle()->setParent(host);
    frame->setGeometry(0, 0, w, h);
    return true;
}

void DetachFromHostWindow(QWidget* frame) {
    if (!frame || !frame->windowHandle() || !frame->windowHandle()->parent()) return;
    frame->hide();
    frame->windowHandle()->setParent(nullptr);
}
