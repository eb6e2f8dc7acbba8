// The application object.
#include "app/MyApplication.h"

#include "app/AppState.h"
#include "app/MessageLoop.h"
#include "app/ProductNames.h"
#include "app/ProgramSteps.h"
#include "base/AppSettings.h"
#include "base/LanguageChoice.h"
#include "effects/EffectDispatcher.h"
#include "fileinfo/MediaDates.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFileJP2.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/Controls.h"

#include <cstdlib>
#include <ctime>

// Brings the program up in a fixed order and then hands control to the message loop. The
// constructor publishes the object in TheApplication, prepares the services the window relies on,
// loads the language and the skin, and creates the main window last, so that it finds them ready.
// NoteProgramStep records each stage as it is passed. The destructor withdraws the published
// pointers, after which MainWindowOrNull answers null.
MyApplication::MyApplication(HINSTANCE instance, int acceleratorId, const NString& registryKey)
    : NWinApp(instance, acceleratorId, registryKey)
{
    undoHistory.Init();
    TheApplication = this;
    SetPhotoBackUps(&photoBackUps);
    SetMediaDateReader([](const WCHAR* path, FILETIME& date) { return ReadMediaDate(path, date, nullptr); });

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_COOL_CLASSES | ICC_USEREX_CLASSES | ICC_PROGRESS_CLASS |
                     ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES;
    InitCommonControlsEx(&controls);
    NoteProgramStep(ProgramStep::CommonControlsInitialized);
    InstanceHandle = instance;
    std::srand(1);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    NoteProgramStep(ProgramStep::RandomSeeded);

    // A missing folder leaves the list empty.
    const NString plugIns = GetProgramFolder() + u"/PlugIns";
    // A path that would not fit into MAX_PATH is passed over, and the program starts without
    // plug-ins.
    if (plugIns.GetLength() < MAX_PATH)
        StartImagePlugIns(plugIns);
    NoteProgramStep(ProgramStep::PlugInsStarted);
    InitJasPer();
    NoteProgramStep(ProgramStep::JasPerInitialized);
    ResetViewerState();
    NoteProgramStep(ProgramStep::ViewerStateReset);
    // Registered before the window is created, so that code running during its creation can
    // already reach it.
    SetMainWindow(&mainWindow);

    LoadProgramLanguage();
    NoteProgramStep(ProgramStep::LanguageLoaded);
    // A skin that is not there gives way to the one the program ships.
    if (!GetSkin()->LoadSkin(AppSettings.SkinName))
        GetSkin()->LoadSkin(u"Default");
    NoteProgramStep(ProgramStep::SkinLoaded);

    mainWindow.Create(nullptr, kProductName, kMainWindowStyle, AppSettings.GeneralAlwaysOnTop ? WS_EX_TOPMOST : 0);
    NoteProgramStep(ProgramStep::MainWindowCreated);
}

MyApplication::~MyApplication()
{
    // The back-ups are a member of this object, so the pointer handed out in the constructor must
    // not outlive it.
    SetPhotoBackUps(nullptr);
    TheApplication = nullptr;
}

MyMainWindow* MyApplication::GetMainWindow() { return &mainWindow; }

MyMainWindow* MainWindowOrNull() { return TheApplication ? TheApplication->GetMainWindow() : nullptr; }

int MyApplication::Run() { return RunMessageLoop(*this); }
