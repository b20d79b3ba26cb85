/*
 * Looks up windows by title and size, asks one to close and reads its pixels from the screen, all
 * through Xlib. Each public function opens its own display connection and closes it before
 * returning, so callers hold nothing but a window id. Failures come back as an empty result or
 * false. The lookup and the capture swap the process-wide error handler for their duration and
 * then put the old one back.
 */
#include "program/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

namespace qvtest {
namespace {

// Xlib's default handler ends the process on a protocol error. With this one, the failing request
// just reports failure to its caller.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may vanish while we look

// Tests the window itself, then its children depth first, and stops at the first match. IsViewable
// also requires every ancestor to be mapped.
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
    // Reached after a match as well, so the list Xlib allocated is freed on both outcomes.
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
    // The requests in the search wait for their replies, so no error of theirs is left to arrive
    // under the old handler.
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
    // With an empty event mask the server delivers the event to the client that created the
    // window. True therefore means sent, not obeyed.
    XSendEvent(dpy, window, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
    return true;
}

}  // namespace qvtest

namespace qvtest {

// Width and height are written only when pixels are returned.
std::vector<uint8_t> captureWindow(unsigned long window, int* width, int* height) {
    std::vector<uint8_t> rgb;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return rgb;
    auto old = XSetErrorHandler(ignoreErrors);
    XWindowAttributes attr;
    Window child;
    int rootX = 0, rootY = 0;
    // Read from the root window: a GL window's own contents are not always readable.
    if (XGetWindowAttributes(dpy, window, &attr) &&
        XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &rootX, &rootY, &child)) {
        // The rectangle must lie wholly on the screen; otherwise the request fails and the result
        // stays empty.
        XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), rootX, rootY, unsigned(attr.width), unsigned(attr.height),
                                AllPlanes, ZPixmap);
        if (img) {
            rgb.resize(size_t(attr.width) * size_t(attr.height) * 3);
            for (int y = 0; y < attr.height; ++y) {
                for (int x = 0; x < attr.width; ++x) {
                    unsigned long p = XGetPixel(img, x, y);
                    uint8_t* out = &rgb[(size_t(y) * size_t(attr.width) + size_t(x)) * 3];
                    // Masking and then shifting by the mask's trailing zeros gives the channel:
                    // with a red mask of 0xff0000, pixel 0x336699 yields 0x33. This expects
                    // channels of eight bits.
                    out[0] = uint8_t((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
                    out[1] = uint8_t((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
                    out[2] = uint8_t((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
                }
            }
            *width = attr.width;
            *height = attr.height;
            XDestroyImage(img);
        }
    }
    XSetErrorHandler(old);
    XCloseDisplay(dpy);
    return rgb;
}

}  // namespace qvtest
