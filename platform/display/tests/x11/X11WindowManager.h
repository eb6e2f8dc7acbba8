#pragma once
// A real window manager (openbox) on the test's own X server. Include it after gtest: X.h defines
// None and Bool.
#include "platform/display/tests/x11/X11TestPeer.h"
#include "platform/display/tests/x11/X11TestServer.h"

#include <string>
#include <unistd.h>

namespace x11test
{
// Starts openbox on the server and waits until it announces itself on the root window; the peer
// then still hears the root window's property changes. Why it could not, in why.
inline bool StartOpenbox(TestServer& server, Peer& peer, std::string& why)
{
    if (access("/usr/bin/openbox", X_OK) != 0)
    {
        why = "openbox is not installed (scripts/install-deps.sh installs it)";
        return false;
    }
    XSelectInput(peer.x, peer.Root(), PropertyChangeMask);
    XSync(peer.x, False);
    if (server.Spawn({"openbox", "--sm-disable"}, {}) <= 0)
    {
        why = "openbox did not start";
        return false;
    }
    while (peer.Cardinals(peer.Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty())
    {
        XEvent ev;
        XNextEvent(peer.x, &ev);
    }
    return true;
}
} // namespace x11test
