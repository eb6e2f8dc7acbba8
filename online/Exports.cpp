// The exports of cubra_inet2: each one runs its body inside GuardedCall.
#include "online/CubraExports.h"

#include "online/ExportFrame.h"
#include "online/LogFolder.h"
#include "online/LinkTarget.h"
#include "online/LocalServiceUrl.h"
#include "online/MenuItems.h"
#include "online/ProblemReport.h"
#include "online/ProductContext.h"
#include "online/StartupChecks.h"
#include "platform/kernel/Utf.h"

#include <string>
#include <utility>
#include <vector>

using namespace orvanta::app;

namespace
{
// Channel name to flag, in insertion order; built at load, never changed.
const std::vector<std::pair<std::u16string, int>>& ChannelTable()
{
    // A function-local static: it is filled on the first call, and C++ lets only one thread do
    // that. The position in the vector is the index cubra_ChannelsGetID takes, so inserting an
    // entry before another renumbers the later ones.
    static const std::vector<std::pair<std::u16string, int>> table = {{u"-updates-", 1}};
    return table;
}

// cubra_window is a plain void* so that C callers need no window headers; here it gets its type
// back, without any check.
HWND Window(cubra_window owner)
{
    return static_cast<HWND>(owner);
}
} // namespace

CUBRA_API int cubra_Init(int)
{
    // Starting the service is quiet: neither its failure nor an exception shows anything.
    try
    {
        // The call's result is dropped and the handler below is empty instead of GuardedCall,
        // which would show an error box.
        EnsureAppServiceRunning();
    }
    catch (...)
    {
    }
    return 0;
}

CUBRA_API int cubra_StartAllChecks(cubra_window owner)
{
    // A failure inside the checks is shown and the program goes on: 1 would close it although
    // no update was started.
    return GuardedCall(0, [&] { return RunStartupChecks(Window(owner)); });
}

CUBRA_API void cubra_StartInfoChannelsConfig(void)
{
    GuardedCall([] { OpenServiceSettings(); });
}

CUBRA_API void cubra_SetProductID(const cubra_char16* id)
{
    // The pointer is passed on as it came; a null, meaning a text not given, is left to the
    // setter.
    GuardedCall([&] { SetProductId(id); });
}

CUBRA_API void cubra_SetProductVersion(const cubra_char16* version)
{
    GuardedCall([&] { SetProductVersion(version); });
}

CUBRA_API void cubra_SetProductName(const cubra_char16* name)
{
    GuardedCall([&] { SetProductName(name); });
}

CUBRA_API void cubra_SetProductLang(const cubra_char16* language)
{
    GuardedCall([&] { SetProductLanguage(language); });
}

CUBRA_API void cubra_SetProductEdition(const cubra_char16* edition)
{
    GuardedCall([&] { SetProductEdition(edition); });
}

CUBRA_API int cubra_GetMenuItemsCount(int group)
{
    return GuardedCall(0, [&] { return MenuItemsCount(group); });
}

CUBRA_API int cubra_GetMenuItemsID(int group, int index)
{
    return GuardedCall(0, [&] { return MenuItemId(group, index); });
}

CUBRA_API cubra_char16* cubra_GetMenuItemsText(int group, int index)
{
    // The result type is spelled out because the nullptr fallback would otherwise be deduced as
    // std::nullptr_t.
    return GuardedCall<cubra_char16*>(nullptr, [&]() -> cubra_char16* {
        int id = MenuItemId(group, index);
        // Id 0 means the group has no item at this index, so no text is looked up.
        return id == 0 ? nullptr : GetMenuItemTextById(id);
    });
}

CUBRA_API cubra_char16* cubra_GetMenuItemsTextByMenuID(int menuId)
{
    return GuardedCall<cubra_char16*>(nullptr, [&] { return GetMenuItemTextById(menuId); });
}

CUBRA_API int cubra_ProcessMenuItem(cubra_window owner, int menuId)
{
    // The fallback is 1 here, not 0: an item whose handling threw reports 1 to the program.
    return GuardedCall(1, [&] { return HandleMenuItem(Window(owner), menuId); });
}

CUBRA_API int cubra_OpenWebTargetInBrowser(const cubra_char16* target)
{
    return GuardedCall(0, [&] { return OpenWebTarget(target, nullptr); });
}

CUBRA_API int cubra_OpenWebTargetInBrowser2(const cubra_char16* target, const cubra_char16* extra)
{
    return GuardedCall(0, [&] { return OpenWebTarget(target, extra); });
}

CUBRA_API int cubra_OpenLinkTargetInBrowser(const cubra_char16* target, const cubra_char16* product,
                                            const cubra_char16*, const cubra_char16* edition,
                                            const cubra_char16* language, const cubra_char16* extra)
{
    // The order changes on the way: the C call starts with target, while OpenLinkTarget wants
    // product and edition before it. The parameters share one type, so the compiler would not
    // notice a mix-up.
    return GuardedCall(0, [&] { return OpenLinkTarget(product, edition, target, language, extra); });
}

CUBRA_API char* cubra_MakeLinkTargetURL(const cubra_char16* target, const cubra_char16* product,
                                        const cubra_char16*, const cubra_char16* edition,
                                        const cubra_char16* language, const cubra_char16* extra)
{
    return GuardedCall<char*>(nullptr, [&] {
        // The built address is a temporary that lives until the end of this statement, long enough
        // to be copied into memory the caller can own.
        return DuplicateNarrowString(MakeLinkTargetUrl(product, edition, target, language, extra));
    });
}

CUBRA_API char* cubra_MakeLinkTargetURLFromTarget(const cubra_char16* target, const cubra_char16* extra)
{
    return GuardedCall<char*>(nullptr, [&] { return DuplicateNarrowString(MakeWebTargetUrl(target, extra)); });
}

CUBRA_API int cubra_ChannelsGetCount(void)
{
    // The table holds one entry, so this gives 1.
    return GuardedCall(0, [] { return static_cast<int>(ChannelTable().size()); });
}

CUBRA_API int cubra_ChannelsGetEnabled(const cubra_char16* channel)
{
    return GuardedCall(0, [&] {
        // Checked before U16View makes a view of the pointer.
        if (!channel)
            return 0;
        std::u16string_view name = U16View(channel);
        for (const auto& [entry, flag] : ChannelTable())
        {
            // The whole name is compared, with case: "-updates-" gives 1, while "updates" and
            // "-Updates-" match nothing and end in the 0 below.
            if (entry == name)
                return flag != 0 ? 1 : 0;
        }
        return 0;
    });
}

CUBRA_API cubra_char16* cubra_ChannelsGetID(int index)
{
    return GuardedCall<cubra_char16*>(nullptr, [&]() -> cubra_char16* {
        const auto& table = ChannelTable();
        // With one entry, index 0 passes while -1 and 1 give null. The size is cast to int so that
        // a negative index is not compared as a huge unsigned number.
        if (index < 0 || index >= static_cast<int>(table.size()))
            return nullptr;
        // A copy, because the caller will release it with delete[], which must never reach the
        // table's own string.
        return DuplicateWideString(table[index].first);
    });
}

CUBRA_API int cubra_ProblemReportAddFile(const cubra_char16* path)
{
    // The bool of AddReportFile becomes 0 for true and 3 for false; the fallback is 3 as well, so
    // a refusal and an exception look alike to the caller, apart from the error box.
    return GuardedCall(3, [&] { return AddReportFile(path, nullptr) ? 0 : 3; });
}

CUBRA_API int cubra_ProblemReportAddFileWithAlias(const cubra_char16* path, const cubra_char16* alias)
{
    // Differs from cubra_ProblemReportAddFile only in the alias, which that one passes as null.
    return GuardedCall(3, [&] { return AddReportFile(path, alias) ? 0 : 3; });
}

CUBRA_API int cubra_ProblemReportAddTextInMemory(const cubra_char16* text, const cubra_char16* name)
{
    return GuardedCall(3, [&] { return AddReportText(text, name) ? 0 : 3; });
}

CUBRA_API int cubra_ProblemReportClearFiles(void)
{
    // ClearReportFiles gives no result to translate, so getting past it without an exception
    // counts as success.
    return GuardedCall(3, [] {
        ClearReportFiles();
        return 0;
    });
}

CUBRA_API int cubra_ProblemReportSend(cubra_window owner)
{
    // The code of SendProblemReport goes out unchanged; 3 is added only for an exception.
    return GuardedCall(3, [&] { return SendProblemReport(Window(owner)); });
}

CUBRA_API cubra_char16* cubra_GetLogFolder(void)
{
    return GuardedCall<cubra_char16*>(nullptr, [] { return MakeLogFolder(); });
}

CUBRA_API void cubra_FreeWideString(cubra_char16* text)
{
    // Matches the new char16_t[] in DuplicateWideString; if that allocation changes, this has to
    // change with it.
    delete[] text;
}

CUBRA_API void cubra_FreeString(char* text)
{
    // Matches the new char[] in DuplicateNarrowString.
    delete[] text;
}
