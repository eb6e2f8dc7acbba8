#include "base/AppServices.h"

#include "platform/Module.h"
#include "platform/WStr.h"

#include <atomic>
#include <vector>

namespace
{
std::atomic<NAppServices*> g_app{nullptr};
}

NAppServices* NGetApp()
{
    return g_app.load();
}

NAppServices* SetNGetApp(NAppServices* app)
{
    return g_app.exchange(app);
}

NString NAppServices::GetProgramFolder() const
{
    return ProgramFolderFromModulePath();
}

NString ProgramFolderFromModulePath()
{
    // Grow the buffer until the path fits: a cut path would name another folder.
    std::vector<WCHAR> buffer(MAX_PATH + 1);
    for (;;)
    {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return NString();
        if (length < buffer.size())
            break;
        if (buffer.size() >= 32768)
            return NString();
        buffer.resize(buffer.size() * 2);
    }
    const WCHAR* slash = u16rchr(buffer.data(), u'/');
    if (slash == nullptr)
        return NString();
    NString folder;
    folder.AssignCopy(static_cast<int>(slash - buffer.data()), buffer.data());
    return folder;
}
