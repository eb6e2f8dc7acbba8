#include "platform/comctl/ControlClasses.h"

#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/Controls.h"
#include "platform/user/SystemClasses.h"

namespace tvq::comctl
{
namespace
{
bool RegisterControls()
{
    struct Entry
    {
        const char16_t* name;
        WNDPROC proc;
    };
    static const Entry kControls[] = {
        {u"Button", ButtonProc},       {u"Static", StaticProc},     {u"Edit", EditProc},
        {u"ListBox", ListBoxProc},     {u"ComboBox", ComboBoxProc}, {u"ComboLBox", ComboListProc},
        {u"ScrollBar", ScrollBarProc},
    };
    bool all = true;
    for (const Entry& e : kControls)
        all = tvq::user::SetSystemClassProcedure(e.name, e.proc, static_cast<int>(sizeof(void*))) && all;
    tvq::user::SetDefaultProcedureHook(WindowScrollBarsHook);
    all = RegisterCommonClasses() && all;
    return all;
}

bool EnsureRegistered()
{
    static const bool registered = RegisterControls();
    return registered;
}

// Registered when the program starts, before any window exists.
const bool kRegisteredAtStart = EnsureRegistered();
} // namespace
} // namespace tvq::comctl

// Named at link time so that the object above is kept in every program of the layer.
extern "C" const bool* tvq_comctl_classes_registered()
{
    return &tvq::comctl::kRegisteredAtStart;
}

void InitCommonControls()
{
    tvq::comctl::EnsureRegistered();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    return tvq::comctl::EnsureRegistered() ? TRUE : FALSE;
}
