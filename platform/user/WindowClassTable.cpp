/*
 * Keeps the window classes in one table, filled with the system classes on first use and extended
 * by registration. Lookups by name or atom go through Find, which expects its caller to hold
 * TableLock; FindClassRecord takes the lock for callers outside. Records are shared pointers, so
 * one already handed out stays valid after it leaves the table. The class-long functions start
 * from a window, take its class record and read or change that record under the lock, so a change
 * is seen through every window of the class.
 */
#include "platform/user/WindowClassTable.h"

#include "platform/user/SystemClasses.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Dialog.h"
#include "platform/user/Window.h"
#include "platform/user/WindowTable.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tvq::user
{
namespace
{
// String atoms start here on Windows, above the integer atoms. No valid class atom is therefore 0,
// which leaves 0 free to mean failure.
constexpr ATOM kFirstAtom = 0xC000;

bool SameName(std::u16string_view a, std::u16string_view b)
{
    // Only characters below 128 are folded: "BUTTON" equals "button", while accented letters must
    // match exactly. The size test comes first because std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y)
                      { return (x < 128 ? std::tolower(x) : x) == (y < 128 ? std::tolower(y) : y); });
}

struct ClassTable
{
    std::vector<std::shared_ptr<WindowClass>> classes;
    // Only counts up; unregistering a class does not give its atom back.
    ATOM nextAtom = kFirstAtom;
};

// Declared ahead of the system classes, whose registration runs inside its first call.
ClassTable& Classes();

// The procedure of the system classes until their controls are built: the default behaviour.
LRESULT CALLBACK SystemClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Takes the table as an argument because it runs inside the initialiser of the static in
// Classes(); calling Classes() from here would re-enter that initialisation.
void RegisterSystemClasses(ClassTable& table)
{
    struct System
    {
        const char16_t* name;
        UINT style;
        int windowExtra;
        int brush; // COLOR_x + 1, or 0
    };
    // The order decides the atoms: "#32769" gets 0xC000, "Button", the fifth entry, 0xC004, and
    // the first class registered by a program 0xC00C. Inserting an entry shifts those after it.
    static const System kSystem[] = {
        {u"#32769", 0, 0, COLOR_BACKGROUND + 1},
        {u"#32770", CS_DBLCLKS | CS_SAVEBITS, 48, COLOR_BTNFACE + 1},
        {u"#32768", CS_DROPSHADOW | CS_SAVEBITS | CS_DBLCLKS, 0, COLOR_MENU + 1},
        {u"#32772", 0, 0, 0},
        {u"Button", CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 8, 0},
        {u"Static", CS_DBLCLKS | CS_PARENTDC, 8, 0},
        {u"Edit", CS_DBLCLKS | CS_PARENTDC, 8, 0},
        {u"ListBox", CS_DBLCLKS | CS_PARENTDC, 8, 0},
        {u"ComboBox", CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 8, 0},
        {u"ComboLBox", CS_DBLCLKS | CS_SAVEBITS, 8, 0},
        {u"ScrollBar", CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 8, 0},
        {u"MDIClient", 0, 8, COLOR_APPWORKSPACE + 1},
    };
    for (const System& s : kSystem)
    {
        auto c = std::make_shared<WindowClass>();
        c->name = s.name;
        c->atom = table.nextAtom++;
        c->style = s.style | CS_GLOBALCLASS;
        // Dialogs are the dialog manager's from the start; the controls until theirs are registered.
        c->proc = c->name == u"#32770" ? &DefDlgProcW : SystemClassProc;
        c->windowExtraBytes = s.windowExtra;
        // A small integer in place of a brush handle names a system colour. The added 1 keeps
        // colour index 0 apart from a null brush, which means no background.
        c->background = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(s.brush));
        c->system = true;
        table.classes.push_back(std::move(c));
    }
}

ClassTable& Classes()
{
    // Built once, even when several threads arrive together, and never deleted, so code that runs
    // during process exit can still use it.
    static ClassTable* table = []
    {
        auto* t = new ClassTable;
        RegisterSystemClasses(*t);
        return t;
    }();
    return *table;
}

bool Matches(const WindowClass& c, LPCWSTR name)
{
    // A pointer value that fits in 16 bits is an atom, not an address, and must not be read as
    // text.
    if (IS_INTRESOURCE(name))
        return c.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    return SameName(c.name, U16View(name));
}

} // namespace

// Replaces the procedure and extra byte count of a system class. Each window copies both when it
// is made, so windows that already exist keep the old ones and only later windows get the new
// pair. Returns false for a name that is not a system class.
bool SetSystemClassProcedure(LPCWSTR name, WNDPROC proc, int windowExtraBytes)
{
    if (!name || !proc || windowExtraBytes < 0)
        return false;
    TableGuard guard(TableLock());
    for (const auto& c : Classes().classes)
        if (c->system && Matches(*c, name))
        {
            c->proc = proc;
            c->windowExtraBytes = windowExtraBytes;
            return true;
        }
    return false;
}

namespace
{
// The caller holds TableLock. With exactInstance the search ends after the instance's own local
// classes. Register relies on that: a program may register its own local "Button", and its lookups
// then find that one before the system class.
std::shared_ptr<WindowClass> Find(LPCWSTR name, HINSTANCE instance, bool exactInstance)
{
    if (!name)
        return nullptr;
    ClassTable& table = Classes();
    // Local classes of the instance first, then global and system classes.
    for (const auto& c : table.classes)
        if (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance == instance && Matches(*c, name))
            return c;
    if (exactInstance)
        return nullptr;
    for (const auto& c : table.classes)
        if (((c->style & CS_GLOBALCLASS) || c->system) && Matches(*c, name))
            return c;
    return nullptr;
}

ATOM Register(const WNDCLASSEXW& wc)
{
    // An empty name is refused here, but an atom in place of a name passes, to be refused further
    // down. The extra byte counts may be 0 to 40000 inclusive; the lower bound matters because
    // they are later cast to size_t.
    if (!wc.lpszClassName || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 ||
        wc.cbWndExtra > 40000 || (!IS_INTRESOURCE(wc.lpszClassName) && !*wc.lpszClassName))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Held from the duplicate check to the insertion, so two threads cannot both register the same
    // name.
    TableGuard guard(TableLock());
    ClassTable& table = Classes();
    HINSTANCE instance = wc.hInstance;
    auto existing = Find(wc.lpszClassName, instance, true);
    // Global classes are found from every instance, so a second one of the same name clashes even
    // when another instance registered it. A local class with the name of a global one is
    // accepted, and so is a global class with the name of a system class.
    if (!existing && (wc.style & CS_GLOBALCLASS))
        for (const auto& c : table.classes)
            if (!c->system && (c->style & CS_GLOBALCLASS) && Matches(*c, wc.lpszClassName))
                existing = c;
    if (existing || IS_INTRESOURCE(wc.lpszClassName))
    {
        // An atom can refer to a class but not name a new one. One that matches an existing class
        // reports the duplicate; any other is an invalid parameter.
        SetLastError(existing ? ERROR_CLASS_ALREADY_EXISTS : ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = U16View(wc.lpszClassName);
    c->atom = table.nextAtom++;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->classExtraBytes = wc.cbClsExtra;
    c->windowExtraBytes = wc.cbWndExtra;
    c->instance = instance;
    c->icon = wc.hIcon;
    c->smallIcon = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    // Menu text is copied because the caller's string need not outlive the call. menuName then
    // points into this record's own menuNameText, so a WindowClass must not be copied member by
    // member: the copy would point into the original. An integer resource id is kept as it is.
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName))
    {
        c->menuNameText = U16View(wc.lpszMenuName);
        c->menuName = c->menuNameText.c_str();
    }
    else
        c->menuName = wc.lpszMenuName;
    table.classes.push_back(c);
    return c->atom;
}

// Fills the fields that WNDCLASSW and WNDCLASSEXW share; hIconSm is left to GetClassInfoExW. The
// menu and class names are pointers into the record, which the caller must not free.
template <class Info> void Describe(const WindowClass& c, Info& wc)
{
    wc.style = c.style;
    wc.lpfnWndProc = c.proc;
    wc.cbClsExtra = c.classExtraBytes;
    wc.cbWndExtra = c.windowExtraBytes;
    wc.hInstance = c.instance;
    wc.hIcon = c.icon;
    wc.hCursor = c.cursor;
    wc.hbrBackground = c.background;
    wc.lpszMenuName = c.menuName;
    wc.lpszClassName = c.name.c_str(); // classes are never freed while a window or caller may use them
}

std::shared_ptr<WindowClass> ClassOfWindow(HWND window)
{
    WindowPtr w = LookupWindow(window);
    return w ? w->windowClass : nullptr;
}

// The slot a class index names, or null with ERROR_INVALID_INDEX.
template <class T> T* ExtraSlot(WindowClass& c, int index)
{
    // The whole value must fit, not just its first byte. With 8 class extra bytes, a ULONG_PTR
    // fits at index 0 (0 + 8 = 8) but not at 4 (4 + 8 = 12), while a DWORD fits at 4. The sign is
    // tested before the cast, which would turn a negative index into a huge one.
    if (index < 0 || static_cast<size_t>(index) + sizeof(T) > c.extra.size())
    {
        SetLastError(ERROR_INVALID_INDEX);
        return nullptr;
    }
    return reinterpret_cast<T*>(c.extra.data() + index);
}
} // namespace

std::shared_ptr<WindowClass> FindClassRecord(LPCWSTR name, HINSTANCE instance)
{
    TableGuard guard(TableLock());
    return Find(name, instance, false);
}

std::u16string ClassNameOf(LPCWSTR name)
{
    // Text comes back as given, without a check that such a class is registered.
    if (!IS_INTRESOURCE(name))
        return std::u16string(U16View(name));
    auto c = FindClassRecord(name, nullptr);
    return c ? c->name : std::u16string();
}
} // namespace tvq::user

using namespace tvq::user;

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Widened to the extended form so that both calls share the checks in Register. The last
    // member, the small icon, is null.
    WNDCLASSEXW ex{sizeof(ex), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon,
                   wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return Register(ex);
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc)
{
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Register(*wc);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    TableGuard guard(TableLock());
    auto c = Find(className, instance, false);
    // System classes are reported as missing, so a program cannot remove them.
    if (!c || c->system)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // CreateWindowExW raises this count and DiscardRecord lowers it, both under the same lock.
    if (c->windows > 0)
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    auto& classes = Classes().classes;
    // The search cannot miss: c came from this vector and the lock has been held since.
    classes.erase(std::find(classes.begin(), classes.end(), c));
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc)
{
    if (!wc)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto c = FindClassRecord(className, instance);
    if (!c)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    TableGuard guard(TableLock());
    Describe(*c, *wc);
    wc->hIconSm = c->smallIcon;
    // The atom serves as the true result; it is nonzero because atoms start at 0xC000.
    return static_cast<BOOL>(c->atom);
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc)
{
    if (!wc)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto c = FindClassRecord(className, instance);
    if (!c)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    TableGuard guard(TableLock());
    Describe(*c, *wc);
    return TRUE;
}

int GetClassNameW(HWND window, LPWSTR buffer, int size)
{
    auto c = ClassOfWindow(window);
    if (!c)
        return 0;
    if (!buffer || size <= 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // One place is kept for the terminator and a longer name is cut: "Button" into a buffer of 4
    // gives "But" and returns 3.
    const int n = std::min(static_cast<int>(c->name.size()), size - 1);
    std::copy_n(c->name.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

ULONG_PTR GetClassLongPtrW(HWND window, int index)
{
    auto c = ClassOfWindow(window);
    if (!c)
        return 0;
    TableGuard guard(TableLock());
    switch (index)
    {
    case GCLP_MENUNAME: return reinterpret_cast<ULONG_PTR>(c->menuName);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c->background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c->cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c->icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c->smallIcon);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c->instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c->windowExtraBytes);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c->classExtraBytes);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCL_STYLE: return c->style;
    case GCW_ATOM: return c->atom;
    default:
        // Indices from 0 up address the class extra bytes. An unknown negative index also lands
        // here and is refused by ExtraSlot.
        if (auto* slot = ExtraSlot<ULONG_PTR>(*c, index))
            return *slot;
        return 0;
    }
}

DWORD GetClassLongW(HWND window, int index)
{
    // Extra bytes are read as 4 bytes here. Through GetClassLongPtrW the last DWORD of the extra
    // bytes would fail the range check, which there asks for room for a ULONG_PTR.
    if (index >= 0)
    {
        auto c = ClassOfWindow(window);
        if (!c)
            return 0;
        TableGuard guard(TableLock());
        auto* slot = ExtraSlot<DWORD>(*c, index);
        return slot ? *slot : 0;
    }
    // Pointers and handles keep only their low 32 bits.
    return static_cast<DWORD>(GetClassLongPtrW(window, index));
}

ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value)
{
    auto c = ClassOfWindow(window);
    if (!c)
        return 0;
    TableGuard guard(TableLock());
    // Works for the pointer-like fields only, since reinterpret_cast cannot turn a LONG_PTR into
    // the UINT style; GCL_STYLE is therefore handled by itself.
    auto swap = [&](auto& field)
    {
        auto old = field;
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(value);
        return reinterpret_cast<ULONG_PTR>(old);
    };
    switch (index)
    {
    case GCLP_HBRBACKGROUND: return swap(c->background);
    case GCLP_HCURSOR: return swap(c->cursor);
    case GCLP_HICON: return swap(c->icon);
    case GCLP_HICONSM: return swap(c->smallIcon);
    // Windows hold their own copy of the procedure, so this reaches only windows created
    // afterwards.
    case GCLP_WNDPROC: return swap(c->proc);
    case GCL_STYLE:
    {
        ULONG_PTR old = c->style;
        c->style = static_cast<UINT>(value);
        return old;
    }
    default:
        // Fields that can be read but have no case above, such as GCW_ATOM, are refused here.
        if (index < 0)
        {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        if (auto* slot = ExtraSlot<ULONG_PTR>(*c, index))
            return std::exchange(*slot, static_cast<ULONG_PTR>(value));
        return 0;
    }
}
