#pragma once
// The program's binding of the online-services library: its start with the product's identity and
// start-up checks, the online items it puts into the "Configuration", "Internet" and "Help"
// pop-ups of the classic menu, their pictures for the menu drawing, their commands, and its end.
// Every text the library returns is copied and released at once.
#include "platform/winapi.h"

#include <string>
#include <vector>

// The library's calls the binding makes, as its C interface names them.
struct CubraInterface
{
    int (*Init)(int apiVersion);
    void (*SetBaseFolder)(const char16_t* folder);
    void (*SetProductID)(const char16_t* id);
    void (*SetProductVersion)(const char16_t* version);
    void (*SetProductName)(const char16_t* name);
    void (*SetProductLang)(const char16_t* language);
    void (*SetRegistryKey)(void* root, const char16_t* subKey);
    void (*SetUserRegistryKey)(void* root, const char16_t* subKey);
    void (*SetSystemRegistryKey)(void* root, const char16_t* subKey);
    int (*StartAllChecks)(void* owner);
    void (*SetOption)(int option, int value);
    int (*GetMenuItemsCount)(int group);
    int (*GetMenuItemsID)(int group, int index);
    char16_t* (*GetMenuItemsTextByMenuID)(int id);
    char16_t* (*GetMenuItemsImagePNGByID)(int id);
    void* (*GetMenuItemsImageByID)(int id);
    int (*ProcessMenuItem)(void* owner, int id);
    char16_t* (*GetProductDisplayVersion)(const char16_t* version);
    void (*Shutdown)(void* owner);
    void (*FreeWideString)(char16_t* text);
    // The web targets ("tutorials", "feedback"), with an anchor in the second form.
    int (*OpenWebTargetInBrowser)(const char16_t* target);
    int (*OpenWebTargetInBrowser2)(const char16_t* target, const char16_t* extra);
};

// The interface the program runs with. The program's entry installs the library's own calls; until
// one is installed (as in the tests of the application) it is the least one: no online items,
// checks that pass.
const CubraInterface& ProgramCubraInterface();
void SetProgramCubraInterface(const CubraInterface& library);

class CubraNetHandler
{
public:
    // The program's one binding registers itself while it lives.
    explicit CubraNetHandler(const CubraInterface& library = ProgramCubraInterface());
    ~CubraNetHandler();
    CubraNetHandler(const CubraNetHandler&) = delete;
    CubraNetHandler& operator=(const CubraNetHandler&) = delete;

    // Before the application object.
    bool Init();
    // After the start-up command line: the product's identity, the checks (a close they ask for is
    // sent to the notify window) and the online items. False when the checks failed.
    bool Start(HWND owner, HWND notify);
    // The online items again after the classic menu was rebuilt (skin, language).
    bool RebuildMenus();
    // The group's items at the pop-up's start; false when inserting failed.
    bool InsertMenuItems(HMENU popup, int group);
    // Whether the command (its low 16 bits) is one of the online items.
    bool IsMenuItem(UINT command) const;
    // The item's picture, null when none.
    HANDLE GetMenuItemBitmap(UINT command) const;
    // An online item's command handed to the library; false for every other command.
    bool ProcessMenuItem(UINT command);
    // The library's display form of the version; false while the menus are not ready.
    bool GetProductDisplayVersion(std::u16string& version);
    // The main window's close handling, before it destroys the window; false when the library threw.
    bool Shutdown();
    // After the message loop.
    bool OnAppShutDown();
    // Opens the library's web target, at the anchor when one is given; the library's result.
    int OpenWebTarget(const char16_t* target, const char16_t* anchor);
    // The library asked the program to close.
    bool IsCloseRequested() const { return closeRequested; }
    bool IsMenuReady() const { return menuReady; }
    const std::vector<UINT>& ItemIds() const { return itemIds; }

private:
    int IndexOf(UINT command) const;
    void InsertIntoClassicMenu();

    const CubraInterface& library;
    HWND ownerWindow = nullptr;
    HWND notifyWindow = nullptr;
    bool menuReady = false;
    bool closeRequested = false;
    std::vector<UINT> itemIds;
    std::vector<HANDLE> itemPictures;
};

// The binding of the running program, null outside its life.
CubraNetHandler* CurrentCubraNetHandler();
