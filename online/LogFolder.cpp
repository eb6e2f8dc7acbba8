#include "online/LogFolder.h"

#include "online/Helpers.h"
#include "online/ProductContext.h"
#include "platform/kernel/WinError.h"
#include "platform/shell/KnownFolders.h"

namespace orvanta::app
{
char16_t* MakeLogFolder()
{
    std::u16string folder = LocalAppDataFolder() + u"/Orvanta/Orvanta App SDK/logs";
    std::u16string id = Utf8ToWide(ProductContext().id);
    // The id names one folder below "logs": one that would name another place is refused.
    if (id.find(u'/') != std::u16string::npos || id == u"." || id == u"..")
        return nullptr;
    if (!id.empty())
        folder += u"/" + id;
    int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS)
        return nullptr;
    return DuplicateWideString(folder);
}
} // namespace orvanta::app
