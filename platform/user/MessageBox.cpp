/*
 * Turns the flag word of a message box call into a description of a modal box and runs it, unless
 * an installed handler answers instead. The three public entry points fill in missing texts and
 * meet in ShowMessageBox, which checks the button set before anything else. From there control
 * goes either to the handler or to RunMessageBox, which relies on that check when it indexes the
 * button table. The handler is the state shared between threads; it is read and replaced under a
 * lock but called without it.
 */
#include "platform/user/MessageBox.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemBox.h"
#include "platform/user/Window.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace
{
// Guards the pointer g_handler, not the calls made through it.
std::mutex g_handlerLock;
// Shared ownership lets a handler that is still answering outlive its replacement. Null means the
// real box is shown.
std::shared_ptr<const MessageBoxHandler> g_handler;

// The row number is the MB_TYPEMASK value itself, so rows must stay in the order of the MB_
// constants. A 0 entry means no button, and the first column must not hold one, since
// DefaultMessageBoxButton reports an unknown set with 0.
constexpr int kSets = 7;
// The buttons of each set, left to right.
constexpr int kButtons[kSets][3] = {
    {IDOK, 0, 0},                       // MB_OK
    {IDOK, IDCANCEL, 0},                // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},       // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},            // MB_YESNOCANCEL
    {IDYES, IDNO, 0},                   // MB_YESNO
    {IDRETRY, IDCANCEL, 0},             // MB_RETRYCANCEL
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, // MB_CANCELTRYCONTINUE
};

// The system's own button texts: no language file names keys for them.
const char16_t* ButtonText(int id)
{
    switch (id)
    {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"&Abort";
    case IDRETRY: return u"&Retry";
    case IDIGNORE: return u"&Ignore";
    case IDYES: return u"&Yes";
    case IDNO: return u"&No";
    case IDTRYAGAIN: return u"&Try Again";
    case IDCONTINUE: return u"&Continue";
    default: return u"";
    }
}

// MB_USERICON (0x80) lies inside MB_ICONMASK. With that bit set but no icon name, 0x80 or 0x90
// matches no case, so the box has no icon, even if MB_ICONHAND was given too.
HICON IconOf(UINT type, HINSTANCE instance, LPCWSTR userIcon)
{
    if ((type & MB_USERICON) && userIcon)
        return LoadIconW(instance, userIcon);
    switch (type & MB_ICONMASK)
    {
    case MB_ICONHAND: return LoadIconW(nullptr, IDI_HAND);
    case MB_ICONQUESTION: return LoadIconW(nullptr, IDI_QUESTION);
    case MB_ICONEXCLAMATION: return LoadIconW(nullptr, IDI_EXCLAMATION);
    case MB_ICONASTERISK: return LoadIconW(nullptr, IDI_ASTERISK);
    default: return nullptr;
    }
}

// Expects a type whose button set is known, as ShowMessageBox has checked; the table is indexed
// here without a test.
int RunMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type, HINSTANCE instance,
                  LPCWSTR userIcon)
{
    using namespace tvq::user;
    const UINT set = type & MB_TYPEMASK;
    SystemBox box;
    // The desktop, a null handle or a destroyed window leaves the box without an owner.
    box.owner = owner == GetDesktopWindow() || !IsWindow(owner) ? nullptr : owner;
    box.caption = caption;
    box.text = text;
    box.icon = IconOf(type, instance, userIcon);
    for (int id : kButtons[set])
        if (id)
            box.buttons.push_back({id, ButtonText(id)});
    box.defaultId = DefaultMessageBoxButton(type);
    // Escape answers Cancel where there is one, OK in a box with nothing else, and otherwise
    // does nothing: a question without Cancel must be answered.
    const bool hasCancel = set == MB_OKCANCEL || set == MB_YESNOCANCEL || set == MB_RETRYCANCEL ||
                           set == MB_CANCELTRYCONTINUE;
    box.escapeId = hasCancel ? IDCANCEL : set == MB_OK ? IDOK : 0;
    // System modality amounts to staying topmost here; disabling the thread's windows is left to
    // MB_TASKMODAL.
    box.topmost = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) != 0;
    box.foreground = (type & MB_SETFOREGROUND) != 0;
    box.disableThreadWindows = (type & MB_TASKMODAL) != 0;
    box.filterCode = MSGF_MESSAGEBOX;
    // The sound has to come first, as RunSystemBox returns when the box is closed.
    MessageBeep(type & MB_ICONMASK);
    const INT_PTR result = RunSystemBox(box);
    // Failure reaches the caller as 0, which is no button's identifier.
    return result == -1 ? 0 : static_cast<int>(result);
}

int ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type,
                   HINSTANCE instance = nullptr, LPCWSTR userIcon = nullptr)
{
    // Checked before the handler is looked up, so a handler is not called with an unknown set
    // either.
    if (DefaultMessageBoxButton(type) == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<const MessageBoxHandler> handler;
    {
        std::lock_guard guard(g_handlerLock);
        // The copy keeps the function alive if SetMessageBoxHandler swaps it during the call.
        handler = g_handler;
    }
    // The handler runs outside the lock: a box can stay open for minutes while other threads
    // show their own.
    return handler ? (*handler)(owner, text, caption, type) : RunMessageBox(owner, text, caption, type, instance, userIcon);
}
} // namespace

int DefaultMessageBoxButton(UINT type)
{
    const UINT set = type & MB_TYPEMASK;
    if (set >= kSets)
        return 0;
    // MB_DEFBUTTON2 is 0x100 and gives index 1. MB_YESNO with MB_DEFBUTTON3 finds a 0 at index 2
    // and falls back to IDYES; MB_DEFBUTTON4 gives 3, beyond the row, and also falls back to the
    // first button.
    const UINT index = (type & MB_DEFMASK) >> 8;
    return index < 3 && kButtons[set][index] != 0 ? kButtons[set][index] : kButtons[set][0];
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return ShowMessageBox(owner, text ? U16View(text) : u"", caption ? U16View(caption) : u"Error", type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // The converted texts are held in locals because ShowMessageBox takes views, which must stay
    // valid until the box closes.
    const std::u16string wideText = text ? Utf8ToUtf16(text) : std::u16string();
    const std::u16string wideCaption = caption ? Utf8ToUtf16(caption) : std::u16string(u"Error");
    return ShowMessageBox(owner, wideText, wideCaption, type);
}

int MessageBoxIndirectW(LPCMSGBOXPARAMSW params)
{
    if (!params || params->cbSize != sizeof(MSGBOXPARAMSW))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return ShowMessageBox(params->hwndOwner, params->lpszText ? U16View(params->lpszText) : u"",
                          params->lpszCaption ? U16View(params->lpszCaption) : u"Error", params->dwStyle,
                          params->hInstance, params->lpszIcon);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    // An empty function becomes a null pointer, the state in which ShowMessageBox runs the real
    // box.
    auto shared = handler ? std::make_shared<const MessageBoxHandler>(std::move(handler)) : nullptr;
    // Declared outside the locked block, so the old handler is copied and released after the lock
    // is free.
    std::shared_ptr<const MessageBoxHandler> previous;
    {
        std::lock_guard guard(g_handlerLock);
        previous = std::exchange(g_handler, std::move(shared));
    }
    return previous ? *previous : MessageBoxHandler();
}
