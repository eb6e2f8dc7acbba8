/*
 * Registers the window classes of the common controls from one table of name, procedure and style,
 * and sends WM_NOTIFY records for a control. A name that the lookup already finds is left alone
 * and counts as a success.
 */
#include "platform/comctl/CommonClasses.h"

#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/user/Resources.h"

namespace tvq::comctl
{
bool RegisterCommonClasses()
{
    struct Entry
    {
        const char16_t* name;
        WNDPROC proc;
        UINT style;
    };
    static const Entry kClasses[] = {
        {PROGRESS_CLASSW, ProgressProc, CS_HREDRAW | CS_VREDRAW},
        {STATUSCLASSNAMEW, StatusBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW},
        {TOOLTIPS_CLASSW, ToolTipProc, CS_DBLCLKS | CS_SAVEBITS},
        {TOOLBARCLASSNAMEW, ToolbarProc, CS_DBLCLKS},
        {WC_TABCONTROLW, TabControlProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW},
        {TRACKBAR_CLASSW, TrackbarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW},
        {WC_TREEVIEWW, TreeViewProc, CS_DBLCLKS},
        {UPDOWN_CLASSW, UpDownProc, CS_HREDRAW | CS_VREDRAW},
        // List view and header.
        {WC_HEADERW, HeaderProc, CS_DBLCLKS},
        {WC_LISTVIEWW, ListViewProc, CS_DBLCLKS},
        {REBARCLASSNAMEW, RebarProc, CS_DBLCLKS},
        {MONTHCAL_CLASSW, MonthCalendarProc, CS_HREDRAW | CS_VREDRAW},
        {DATETIMEPICK_CLASSW, DateTimePickProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW},
    };
    bool all = true;
    for (const Entry& e : kClasses)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        // CS_GLOBALCLASS lets code in other modules of the process create windows of the class.
        wc.style = e.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = e.proc;
        // One pointer of window extra bytes: StateOf and AttachState keep the control's state at
        // offset 0.
        wc.cbWndExtra = static_cast<int>(sizeof(void*));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = e.name;
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof(existing);
        // The call stands left of &&, so after one failure the remaining classes are still
        // registered while `all` stays false.
        if (!GetClassInfoExW(nullptr, e.name, &existing))
            all = RegisterClassExW(&wc) != 0 && all;
    }
    return all;
}

LRESULT SendNotify(HWND control, UINT code, NMHDR* record)
{
    return NotifyTo(NotifyTarget(control), control, code, record);
}
} // namespace tvq::comctl
