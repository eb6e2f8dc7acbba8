#include "platform/user/MessageBox.h"

#include "platform/kernel/Debug.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace
{
std::mutex g_handlerLock;
std::shared_ptr<const MessageBoxHandler> g_handler;

int TextOnlyMessageBox(HWND, std::u16string_view text, std::u16string_view caption, UINT type)
{
    std::u16string line = u"MessageBox: ";
    line.append(caption).append(u": ").append(text).append(u"\n");
    OutputDebugStringW(line.c_str());
    return DefaultMessageBoxButton(type);
}

int ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)
{
    if (DefaultMessageBoxButton(type) == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<const MessageBoxHandler> handler;
    {
        std::lock_guard guard(g_handlerLock);
        handler = g_handler;
    }
    // The handler runs outside the lock: a box can stay open for minutes while other threads
    // show their own.
    return handler ? (*handler)(owner, text, caption, type) : TextOnlyMessageBox(owner, text, caption, type);
}
} // namespace

int DefaultMessageBoxButton(UINT type)
{
    static constexpr int kButtons[7][3] = {
        {IDOK, 0, 0},                       // MB_OK
        {IDOK, IDCANCEL, 0},                // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},       // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},            // MB_YESNOCANCEL
        {IDYES, IDNO, 0},                   // MB_YESNO
        {IDRETRY, IDCANCEL, 0},             // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, // MB_CANCELTRYCONTINUE
    };
    const UINT set = type & MB_TYPEMASK;
    if (set >= 7)
        return 0;
    const UINT index = (type & MB_DEFMASK) >> 8;
    return index < 3 && kButtons[set][index] != 0 ? kButtons[set][index] : kButtons[set][0];
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return ShowMessageBox(owner, U16View(text), caption ? U16View(caption) : u"Error", type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const std::u16string wideText = text ? Utf8ToUtf16(text) : std::u16string();
    const std::u16string wideCaption = caption ? Utf8ToUtf16(caption) : std::u16string(u"Error");
    return ShowMessageBox(owner, wideText, wideCaption, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    auto shared = handler ? std::make_shared<const MessageBoxHandler>(std::move(handler)) : nullptr;
    std::shared_ptr<const MessageBoxHandler> previous;
    {
        std::lock_guard guard(g_handlerLock);
        previous = std::exchange(g_handler, std::move(shared));
    }
    return previous ? *previous : MessageBoxHandler();
}
