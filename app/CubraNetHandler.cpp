// The online-services binding: the product's identity and checks, the online menu items and
// their commands.
#include "app/CubraNetHandler.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ProductNames.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "ui/NWinApp.h"

#include <exception>
#include <string>

namespace cubra_binding
{
CubraNetHandler* g_current = nullptr;

constexpr int kApiVersion = 2;
constexpr char16_t kProductId[] = u"2718";
constexpr char16_t kProductVersion[] = u"27.0.3";
constexpr char16_t kRegistryKey[] = u"Software\\Orvanta\\Orvanta Vistrel Quelt 27\\cubra_inet";
constexpr UINT kCommandSendErrorReport = 40998;
// The classic menu's pop-ups that take the groups 0, 1 and 2.
constexpr int kConfigurationPopup = 5, kInternetPopup = 6, kHelpPopup = 7;

// The least library: no items, checks that pass, nothing returned.
int NoInit(int) { return 0; }
void NoText(const char16_t*) {}
void NoKey(void*, const char16_t*) {}
int NoChecks(void*) { return 0; }
void NoOption(int, int) {}
int NoCount(int) { return 0; }
int NoId(int, int) { return 0; }
char16_t* NoItemText(int) { return nullptr; }
void* NoImage(int) { return nullptr; }
int NoProcess(void*, int) { return 0; }
char16_t* NoVersion(const char16_t*) { return nullptr; }
void NoShutdown(void*) {}
void NoFree(char16_t*) {}
int NoTarget(const char16_t*) { return 0; }
int NoTarget2(const char16_t*, const char16_t*) { return 0; }

const CubraInterface kLeast{NoInit,     NoText,    NoText,    NoText,    NoText,     NoText,   NoKey,
                            NoKey,      NoKey,     NoChecks,  NoOption,  NoCount,    NoId,     NoItemText,
                            NoItemText, NoImage,   NoProcess, NoVersion, NoShutdown, NoFree,   NoTarget,
                            NoTarget2};
const CubraInterface* g_program = &kLeast;

// A text of the library, copied and released.
std::u16string Take(const CubraInterface& library, char16_t* text)
{
    if (!text)
        return std::u16string();
    std::u16string copy(text);
    library.FreeWideString(text);
    return copy;
}

bool IsCloseResult(int result) { return result == 1 || result == 7; }

HMENU ClassicMenu()
{
    MyMainWindow* w = TheApplication ? TheApplication->GetMainWindow() : nullptr;
    return w ? w->menuBar.GetMenu() : nullptr;
}

// DeleteMenu by command through the sub-menus.
bool DeleteCommand(HMENU menu, UINT command)
{
    if (!menu)
        return false;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
    {
        if (HMENU sub = GetSubMenu(menu, i))
        {
            if (DeleteCommand(sub, command))
                return true;
        }
        else if (GetMenuItemID(menu, i) == command)
            return DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION) != FALSE;
    }
    return false;
}

// The icon of an item's PNG at the screen's DPI, null when it cannot be made.
HANDLE PictureFromPng(const std::u16string& path)
{
    NImage picture;
    if (path.empty() || LoadImageFile(&picture, path.c_str(), false, true, nullptr, 0) != 0 || !picture.valid)
        return nullptr;
    picture.ScaleToDpi(true);
    return picture.CreateIcon();
}
} // namespace cubra_binding

const CubraInterface& ProgramCubraInterface() { return *cubra_binding::g_program; }

void SetProgramCubraInterface(const CubraInterface& library) { cubra_binding::g_program = &library; }

CubraNetHandler::CubraNetHandler(const CubraInterface& interface) : library(interface)
{
    if (!cubra_binding::g_current)
        cubra_binding::g_current = this;
}

CubraNetHandler::~CubraNetHandler()
{
    if (cubra_binding::g_current == this)
        cubra_binding::g_current = nullptr;
}

CubraNetHandler* CurrentCubraNetHandler() { return cubra_binding::g_current; }

bool CubraNetHandler::Init()
{
    OutputDebugStringW(u"before cubra_Init(CUBRA_API_VERSION)\n");
    library.Init(cubra_binding::kApiVersion);
    OutputDebugStringW(u"after cubra_Init(CUBRA_API_VERSION)\n");
    return true;
}

bool CubraNetHandler::Start(HWND owner, HWND notify)
{
    using namespace cubra_binding;
    ownerWindow = owner;
    notifyWindow = notify;
    closeRequested = false;
    menuReady = false;
    std::u16string folder = std::u16string(ProgramFolderFromModulePath());
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    library.SetBaseFolder(folder.c_str());
    library.SetProductID(kProductId);
    library.SetProductVersion(kProductVersion);
    library.SetProductName(kProductName);
    library.SetProductLang(AppSettings.GeneralLanguageFile);
    library.SetRegistryKey(HKEY_LOCAL_MACHINE, kRegistryKey);
    library.SetUserRegistryKey(HKEY_CURRENT_USER, kRegistryKey);
    library.SetSystemRegistryKey(HKEY_CURRENT_USER, kRegistryKey);
    const int checks = library.StartAllChecks(owner);
    if (IsCloseResult(checks))
    {
        closeRequested = true;
        SendMessageW(notify, WM_CLOSE, 0, 0);
    }
    if (checks != 0)
        return false;
    library.SetOption(1, 1);
    library.SetProductLang(AppSettings.GeneralLanguageFile);
    InsertIntoClassicMenu();
    menuReady = true;
    return true;
}

void CubraNetHandler::InsertIntoClassicMenu()
{
    using namespace cubra_binding;
    itemIds.clear();
    itemPictures.clear();
    HMENU menu = ClassicMenu();
    if (!menu)
        return;
    if (HMENU internet = GetSubMenu(menu, kInternetPopup))
    {
        DeleteMenu(internet, 0, MF_BYPOSITION);
        InsertMenuItems(internet, 1);
    }
    if (HMENU configuration = GetSubMenu(menu, kConfigurationPopup))
        InsertMenuItems(configuration, 0);
    if (HMENU help = GetSubMenu(menu, kHelpPopup))
        InsertMenuItems(help, 2);
    DeleteCommand(menu, kCommandSendErrorReport);
}

bool CubraNetHandler::RebuildMenus()
{
    library.SetProductLang(AppSettings.GeneralLanguageFile);
    InsertIntoClassicMenu();
    return true;
}

bool CubraNetHandler::InsertMenuItems(HMENU popup, int group)
{
    try
    {
        for (int i = 0; i < library.GetMenuItemsCount(group); ++i)
        {
            const int id = library.GetMenuItemsID(group, i);
            MENUITEMINFOW item{};
            item.cbSize = sizeof item;
            if (id == 0)
            {
                item.fMask = MIIM_STATE | MIIM_ID | MIIM_FTYPE;
                item.fType = MFT_SEPARATOR | MFT_OWNERDRAW;
                InsertMenuItemW(popup, static_cast<UINT>(i), TRUE, &item);
                continue;
            }
            std::u16string text = cubra_binding::Take(library, library.GetMenuItemsTextByMenuID(id));
            if (text.empty())
                continue;
            item.fMask = MIIM_STATE | MIIM_ID | MIIM_FTYPE | MIIM_STRING;
            item.fType = MFT_OWNERDRAW;
            item.wID = static_cast<UINT>(id);
            item.dwTypeData = text.data();
            item.cch = static_cast<UINT>(text.size());
            InsertMenuItemW(popup, static_cast<UINT>(i), TRUE, &item);
            itemIds.push_back(static_cast<UINT>(id));
            const std::u16string png = cubra_binding::Take(library, library.GetMenuItemsImagePNGByID(id));
            itemPictures.push_back(png.empty() ? library.GetMenuItemsImageByID(id) : cubra_binding::PictureFromPng(png));
        }
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}

int CubraNetHandler::IndexOf(UINT command) const
{
    for (size_t n = 0; n < itemIds.size(); ++n)
        if (LOWORD(itemIds[n]) == LOWORD(command))
            return static_cast<int>(n);
    return -1;
}

bool CubraNetHandler::IsMenuItem(UINT command) const { return menuReady && IndexOf(command) >= 0; }

HANDLE CubraNetHandler::GetMenuItemBitmap(UINT command) const
{
    const int index = menuReady ? IndexOf(command) : -1;
    return index >= 0 && static_cast<size_t>(index) < itemPictures.size() ? itemPictures[static_cast<size_t>(index)]
                                                                             : nullptr;
}

bool CubraNetHandler::ProcessMenuItem(UINT command)
{
    if (!AcceleratorsEnabled || !menuReady || itemIds.empty())
        return false;
    const int index = IndexOf(command);
    if (index < 0)
        return false;
    const int result = library.ProcessMenuItem(ownerWindow, static_cast<int>(itemIds[static_cast<size_t>(index)]));
    if (cubra_binding::IsCloseResult(result))
    {
        closeRequested = true;
        PostMessageW(notifyWindow, WM_CLOSE, 0, 0);
    }
    return true;
}

bool CubraNetHandler::GetProductDisplayVersion(std::u16string& version)
{
    if (!menuReady)
        return false;
    if (char16_t* shown = library.GetProductDisplayVersion(version.c_str()))
        version = cubra_binding::Take(library, shown);
    return true;
}

bool CubraNetHandler::Shutdown()
{
    menuReady = false;
    itemIds.clear();
    itemPictures.clear();
    OutputDebugStringW(u"before cubra_Shutdown\n");
    try
    {
        library.Shutdown(ownerWindow);
    }
    catch (...)
    {
        return false;
    }
    OutputDebugStringW(u"after cubra_Shutdown\n");
    return true;
}

bool CubraNetHandler::OnAppShutDown()
{
    OutputDebugStringW(u"before cubra_Destroy\n");
    OutputDebugStringW(u"after cubra_Destroy\n");
    return true;
}

int CubraNetHandler::OpenWebTarget(const char16_t* target, const char16_t* anchor)
{
    return anchor ? library.OpenWebTargetInBrowser2(target, anchor) : library.OpenWebTargetInBrowser(target);
}
