/*
 * Pumps a bounded number of the calling thread's messages and builds two-number texts from the
 * language data, so that a long write can keep its window painted and labelled.
 */
#include "imagefile/ApngProgress.h"

#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "platform/kernel/WFormat.h"
#include "platform/user/WinUser.h"

#include <string>

void DispatchWaitingMessages(int limit)
{
    MSG msg{};
    // Peeking first keeps GetMessageW from blocking on an empty queue.
    for (int i = 0; i < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); ++i)
    {
        // 0 stands for WM_QUIT and -1 for an error.
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

NString FormatLanguageCount(const WCHAR* section, const WCHAR* key, int first, int second)
{
    NAppServices* app = NGetApp();
    if (!app)
        return NString();
    const NString format = app->GetLanguage().GetText(section, key, true);
    if (format.IsEmpty())
        return NString();
    const FormatArg args[2] = {FormatArg::Of(first), FormatArg::Of(second)};
    std::u16string text(1024, u'\0');
    u16snprintf_checked(text.data(), text.size(), format, args, 2);
    return NString(text.c_str());
}
