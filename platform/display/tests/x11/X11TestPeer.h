#pragma once
// The test's own connection to its X server. Include it after gtest: X.h defines None and Bool.
#include <X11/Xlib.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace x11test
{
// The test's own connection to the server, to look at what the program made as another client does.
class Peer
{
public:
    explicit Peer(const std::string& name) : x(XOpenDisplay(name.c_str())) {}
    ~Peer()
    {
        if (x)
            XCloseDisplay(x);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    Window Root() const { return DefaultRootWindow(x); }

    std::string Property(Window w, const char* name, const char* type)
    {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1 << 16, False, XInternAtom(x, type, False),
                               &actual, &format, &count, &after, &data) == Success &&
            data && format == 8)
            out.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        return out;
    }

    std::vector<long> Cardinals(Window w, const char* name, Atom type = 6 /* XA_CARDINAL */)
    {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1 << 16, False, type, &actual, &format, &count,
                               &after, &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data)
            XFree(data);
        return out;
    }

    // The top-level X windows of this process, bottom to top, with the title asked for.
    std::vector<Window> WindowsTitled(const std::string& title)
    {
        std::vector<Window> found;
        Window rootReturn, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(x, Root(), &rootReturn, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i)
        {
            const auto pid = Cardinals(children[i], "_NET_WM_PID");
            if (pid.size() == 1 && pid[0] == getpid() && Property(children[i], "_NET_WM_NAME", "UTF8_STRING") == title)
                found.push_back(children[i]);
        }
        if (children)
            XFree(children);
        return found;
    }

    Display* x;
};
} // namespace x11test
