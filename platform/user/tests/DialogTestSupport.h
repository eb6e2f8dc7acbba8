#pragma once
// Dialog tests: templates written byte by byte as the format defines them, small control classes
// that answer the dialog manager as the standard ones do, a recording dialog procedure and keys
// typed through SendInput.
#include "WindowTestSupport.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dlgtest
{
using wmtest::Seen;
using wmtest::SpyLog;

struct ItemSpec
{
    std::u16string className; // empty: the ordinal below
    WORD classOrdinal = 0;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::vector<BYTE> creationData;
    DWORD helpId = 0;
};

struct DialogSpec
{
    bool extended = true;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 100, cy = 50;
    std::u16string caption = u"Dialog";
    bool font = true; // adds DS_SETFONT
    WORD points = 8;
    std::u16string face = u"MS Shell Dlg";
    WORD weight = 400;
    BYTE italic = 0;
    BYTE charset = 1;
    std::vector<ItemSpec> items;
};

// Writes the template as the DLGTEMPLATE(EX) format defines it: 16-bit little-endian fields,
// every item on a 4-byte boundary.
class TemplateBytes
{
public:
    explicit TemplateBytes(const DialogSpec& d)
    {
        const DWORD style = d.style | (d.font ? DS_SETFONT : 0u);
        if (d.extended)
        {
            Word(1), Word(0xFFFF), Dword(0), Dword(d.exStyle), Dword(style);
        }
        else
            Dword(style), Dword(d.exStyle);
        Word(static_cast<WORD>(d.items.size()));
        Word(static_cast<WORD>(d.x)), Word(static_cast<WORD>(d.y)), Word(static_cast<WORD>(d.cx)),
            Word(static_cast<WORD>(d.cy));
        Word(0), Word(0), Text(d.caption); // no menu, the dialog class
        if (d.font)
        {
            Word(d.points);
            if (d.extended)
                Word(d.weight), Byte(d.italic), Byte(d.charset);
            Text(d.face);
        }
        for (const ItemSpec& i : d.items)
        {
            while (bytes.size() % 4)
                Byte(0);
            if (d.extended)
                Dword(i.helpId), Dword(i.exStyle), Dword(i.style);
            else
                Dword(i.style), Dword(i.exStyle);
            Word(static_cast<WORD>(i.x)), Word(static_cast<WORD>(i.y)), Word(static_cast<WORD>(i.cx)),
                Word(static_cast<WORD>(i.cy));
            if (d.extended)
                Dword(i.id);
            else
                Word(static_cast<WORD>(i.id));
            if (i.className.empty())
                Word(0xFFFF), Word(i.classOrdinal);
            else
                Text(i.className);
            Text(i.text);
            if (i.creationData.empty())
                Word(0);
            else
            {
                Word(static_cast<WORD>(i.creationData.size() + (d.extended ? 0 : 2)));
                bytes.insert(bytes.end(), i.creationData.begin(), i.creationData.end());
            }
        }
    }
    std::vector<BYTE> bytes;

    // 4-byte aligned storage for the indirect calls.
    const void* Aligned()
    {
        words.assign((bytes.size() + 3) / 4, 0);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words.data();
    }

private:
    void Byte(BYTE b) { bytes.push_back(b); }
    void Word(WORD w) { Byte(static_cast<BYTE>(w)), Byte(static_cast<BYTE>(w >> 8)); }
    void Dword(DWORD v) { Word(static_cast<WORD>(v)), Word(static_cast<WORD>(v >> 16)); }
    void Text(const std::u16string& t)
    {
        for (char16_t c : t)
            Word(c);
        Word(0);
    }
    std::vector<DWORD> words;
};

// The creation data each control found in its WM_CREATE (its size word and bytes).
inline std::map<HWND, std::vector<BYTE>>& CreationDataSeen()
{
    static std::map<HWND, std::vector<BYTE>> seen;
    return seen;
}

// Control classes of the tests. "TvqButton" behaves as a button of its BS_ type, "TvqEdit" as an
// edit control, "TvqLabel" as a static text, "TvqDlgItem" as a control that wants nothing.
// Extra bytes: 0 the font, 8 the check state.
inline LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SpyLog::Instance().Add({window, message, wParam, lParam});
    char16_t cls[32] = {};
    GetClassNameW(window, cls, 32);
    const std::u16string kind = cls;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const DWORD type = style & BS_TYPEMASK;
    switch (message)
    {
    case WM_CREATE:
        if (auto* data = static_cast<const BYTE*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams))
            CreationDataSeen()[window].assign(data, data + 2 + (data[0] | (data[1] << 8)));
        return 0;
    case WM_SETFONT: SetWindowLongPtrW(window, 0, static_cast<LONG_PTR>(wParam)); return 0;
    case WM_GETFONT: return GetWindowLongPtrW(window, 0);
    case WM_GETDLGCODE:
        if (kind == u"TvqEdit")
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (kind == u"TvqLabel")
            return DLGC_STATIC;
        if (kind == u"TvqButton")
        {
            if (type == BS_DEFPUSHBUTTON)
                return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON)
                return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
                return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        }
        return 0;
    case BM_SETSTYLE:
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
        return 0;
    case BM_SETCHECK: SetWindowLongPtrW(window, 8, static_cast<LONG_PTR>(wParam)); return 0;
    case BM_GETCHECK: return GetWindowLongPtrW(window, 8);
    case BM_CLICK:
        if (type == BS_AUTOCHECKBOX)
            SetWindowLongPtrW(window, 8, GetWindowLongPtrW(window, 8) ? 0 : 1);
        if (type == BS_AUTORADIOBUTTON)
            SetWindowLongPtrW(window, 8, 1);
        SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED),
                     reinterpret_cast<LPARAM>(window));
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

inline void RegisterControlClasses()
{
    static bool done = []
    {
        for (const char16_t* name : {u"TvqButton", u"TvqEdit", u"TvqLabel", u"TvqDlgItem"})
        {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = ControlProc;
            wc.cbWndExtra = 16;
            wc.lpszClassName = name;
            EXPECT_NE(RegisterClassExW(&wc), 0);
        }
        return true;
    }();
    (void)done;
}

// The test's dialog procedure: records every message, lets the test answer, and by default
// sets the first focus and ends on IDOK and IDCANCEL with their identifiers.
using DialogAnswer = std::function<bool(HWND, UINT, WPARAM, LPARAM, INT_PTR&)>;
inline DialogAnswer& CurrentDialogAnswer()
{
    static DialogAnswer answer;
    return answer;
}

inline INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    SpyLog::Instance().Add({dialog, message, wParam, lParam});
    INT_PTR result = 0;
    if (CurrentDialogAnswer() && CurrentDialogAnswer()(dialog, message, wParam, lParam, result))
        return result;
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
    {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// A key pressed and released, with modifiers held around it.
inline void Press(WORD vk, std::initializer_list<WORD> held = {}) { tvqtest::SendKey(vk, held); }

// The message loop of a modeless dialog until nothing waits.
inline void PumpDialog(HWND dialog)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageW(dialog, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
}

// The WM_COMMAND identifiers the dialog procedure heard, in order.
inline std::vector<int> CommandsOf(const std::vector<Seen>& seen, HWND dialog)
{
    std::vector<int> out;
    for (const Seen& s : seen)
        if (s.window == dialog && s.message == WM_COMMAND)
            out.push_back(LOWORD(s.wParam));
    return out;
}

// Watches the windows made with a given owner through a CBT hook, which sees each before its first
// message: how many, and whether the owner was disabled when the first one was made.
class OwnerWatch
{
public:
    OwnerWatch() : hook_(SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId())) { EXPECT_NE(hook_, nullptr); }
    ~OwnerWatch() { UnhookWindowsHookEx(hook_); }
    OwnerWatch(const OwnerWatch&) = delete;
    OwnerWatch& operator=(const OwnerWatch&) = delete;

    void Start(HWND owner) { State() = Seen{owner}; }
    int Created() const { return State().created; }
    bool DisabledAtCreation() const { return State().disabledAtCreation; }

private:
    struct Seen
    {
        HWND owner = nullptr;
        int created = 0;
        bool disabledAtCreation = false;
    };
    static Seen& State()
    {
        static Seen seen;
        return seen;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        Seen& s = State();
        if (code == HCBT_CREATEWND && s.owner && reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->hwndParent == s.owner &&
            s.created++ == 0)
            s.disabledAtCreation = !IsWindowEnabled(s.owner);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook_;
};

class DialogTest : public wmtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        RegisterControlClasses();
        CurrentDialogAnswer() = nullptr;
    }
    void TearDown() override
    {
        CurrentDialogAnswer() = nullptr;
        for (HWND d : dialogs_)
            if (IsWindow(d))
                DestroyWindow(d);
        WindowTest::TearDown();
    }
    HWND Modeless(TemplateBytes& bytes, HWND owner = nullptr, LPARAM param = 0)
    {
        HWND d = CreateDialogIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(bytes.Aligned()), owner,
                                            TestDialogProc, param);
        dialogs_.push_back(d);
        return d;
    }
    std::vector<HWND> dialogs_;
};

inline ItemSpec Control(const char16_t* cls, const char16_t* text, DWORD style, DWORD id, short x, short y, short cx,
                        short cy)
{
    ItemSpec i;
    i.className = cls;
    i.text = text;
    i.style = WS_CHILD | WS_VISIBLE | style;
    i.id = id;
    i.x = x, i.y = y, i.cx = cx, i.cy = cy;
    return i;
}
} // namespace dlgtest
