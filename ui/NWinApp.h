#pragma once
// The application object: one per process. It owns the skin, the language, the accelerator
// table, the map from window handles to window objects, the per-thread records that bind a new
// window to its object, and the message loop.
#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "base/NString.h"
#include "platform/winapi.h"
#include "ui/NSkin.h"

#include <map>
#include <vector>

class NWindow;
class NMenuBar;

// A thread's record, all members zero when made.
struct NWinThreadData
{
    NWindow* creatingWindow = nullptr;
    HHOOK cbtHook = nullptr;
    NMenuBar* menuBar = nullptr;
    HHOOK messageFilterHook = nullptr;
};

class NWinApp : public NAppServices
{
public:
    using WindowMap = std::map<HWND, NWindow*>;

    NWinApp(HINSTANCE instance, int acceleratorId, const NString& registryKey);
    virtual ~NWinApp();
    NWinApp(const NWinApp&) = delete;
    NWinApp& operator=(const NWinApp&) = delete;

    virtual NWindow* GetMainWindow();
    virtual void SetMainWindow(NWindow* window);
    virtual HINSTANCE GetInstanceHandle();
    virtual NSkin* GetSkin();
    // The foundation's interface gives the language by reference.
    NLanguage& GetLanguage() override;
    virtual NString GetRegistryKey();
    virtual HACCEL GetAccelerators();
    // The executable's folder without a trailing separator; empty when its name cannot be read.
    NString GetProgramFolder() const override;
    virtual WindowMap& GetWindowMap();
    virtual DWORD GetTlsIndex();
    // The message loop: the low 16 bits of WM_QUIT's wParam, or -1 when GetMessageW fails.
    virtual int Run();
    virtual NWinThreadData* GetThreadData();

    // Null when the handle is not a window or has no object.
    NWindow* LookupWindow(HWND window);
    bool IsActive() const { return active != 0; }

    // The map's lock; the framework's window code takes it around every map access.
    CRITICAL_SECTION lock;

private:
    HACCEL accelerators = nullptr;
    HINSTANCE instance = nullptr;
    DWORD active = 0;
    NWindow* mainWindow = nullptr;
    WindowMap windowMap;
    std::vector<NWinThreadData*> threadRecords;
    NSkin skin;
    NLanguage language;
    NString registryKey;
};

// The application object, null before it exists and after it has ended. (The foundation's
// NGetApp answers the same object through its own interface.)
NWinApp* NGetWinApp();

// The main program's keyboard-accelerator switch, 1 by default: while it is 0 the message loop
// offers no message to the main window's accelerator table.
extern BYTE AcceleratorsEnabled;
