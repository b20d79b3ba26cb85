#include "program/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

namespace qvtest {
namespace {

int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may vanish while we look

bool search(Display* dpy, Window w, const std::string& title, int width, int height, X11WindowInfo& out) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        bool same = title == name;
        XFree(name);
        XWindowAttributes attr;
        if (same && XGetWindowAttributes(dpy, w, &attr) && attr.map_state == IsViewable &&
            (width == 0 || attr.width == width) && (height == 0 || attr.height == height)) {
            out = {w, attr.width, attr.height};
            return true;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned int i = 0; i < n && !found; ++i) found = search(dpy, children[i], title, width, height, out);
    if (children) XFree(children);
    return found;
}

}  // namespace

std::optional<X11WindowInfo> findWindow(const std::string& title, int width, int height) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return std::nullopt;
    auto old = XSetErrorHandler(ignoreErrors);
    X11WindowInfo info;
    bool found = search(dpy, DefaultRootWindow(dpy), title, width, height, info);
    XSetErrorHandler(old);
    XCloseDisplay(dpy);
    if (!found) return std::nullopt;
    return info;
}

bool sendDeleteWindow(unsigned long window) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
    return true;
}

}  // namespace qvtest
