// The tutorial lies behind the online-services library; the topic asked for is also written to
// the debugger.
#include "app/TutorialTopic.h"

#include "app/AppState.h"
#include "app/CubraNetHandler.h"
#include "base/NString.h"
#include "platform/winapi.h"

int OpenTutorialTopic(const WCHAR* anchor)
{
    // A top-most main window would hide the browser that opens.
    if (MainHwnd)
        SetWindowPos(MainHwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    NString line(u"Tutorial topic: ");
    line += anchor ? anchor : u"";
    line += u"\n";
    OutputDebugStringW(line);
    CubraNetHandler* online = CurrentCubraNetHandler();
    return online ? online->OpenWebTarget(u"tutorials", anchor) : 0;
}
