/*
 * Holds the application pointer in one atomic that any thread may read, and answers program-folder
 * requests without needing that pointer.
 */
#include "base/AppServices.h"

#include "base/ProgramFolder.h"

#include <atomic>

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
    // Swaps in one atomic step, so no concurrent registration goes unreported.
    return g_app.exchange(app);
}

NString NAppServices::GetProgramFolder() const
{
    return ProgramFolderFromModulePath();
}

NString ProgramFolderFromModulePath()
{
    NString folder(u"");
    ::GetProgramFolder(folder);
    return folder;
}
