// The program's entry function.
#include "app/Program.h"

#include "app/AppLog.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/CpuFeatures.h"
#include "app/CubraNetHandler.h"
#include "app/MessageLoop.h"
#include "app/CrashReporter.h"
#include "app/JumpList.h"
#include "app/ProductNames.h"
#include "app/MyApplication.h"
#include "app/ProgramSteps.h"
#include "app/SingleInstance.h"
#include "app/StartupCommandLine.h"
#include "base/AppSettingsStore.h"
#include "base/LanguageChoice.h"
#include "base/NLogMessage.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFileJP2.h"
#include "platform/devices/DeviceEvents.h"
#include "platform/kernel/Process.h"
#include "platform/ole/Ole.h"
#include "settings/FileAssociations.h"
#include "settings/OpenWithDefaults.h"
#include "ui/DpiHelpers.h"

#include <memory>

namespace
{
// The welcome wizard's command.
constexpr WPARAM kCommandWelcomeWizard = 40785;

// Empty in a normal run; SetProgramStepObserverForTesting fills it, and NoteProgramStep tests it
// before each call.
std::function<void(ProgramStep)> g_stepObserver;

// The instance mutex is held until the program ends.
struct MutexHold
{
    HANDLE handle = nullptr;
    // Runs on both ways out of RunProgram after the mutex was made. After a hand-over it closes
    // just this process's handle; the running instance still holds its own, so the named mutex
    // lives on.
    ~MutexHold()
    {
        // The handle stays null when the one-instance setting is off or the creation failed.
        if (handle)
            CloseHandle(handle);
    }
};

void LogCpuFeatures()
{
    CpuFeatureInfo info;
    QueryCpuFeatures(info);
    // The line goes in as an argument, not as the format, so a percent sign in the processor's
    // text is not read as a placeholder.
    WriteNLogMessage(u"%s", FormatCpuFeatureLine(info).c_str());
    NoteProgramStep(ProgramStep::CpuFeaturesLogged);
}

// Releases the services one at a time and follows each with a debug line and a step, so the last
// line printed shows how far the shutdown came. RunProgram calls it once the loop has returned;
// the start paths that return early do not come here and must undo their own work.
void ShutDown(CubraNetHandler& online)
{
    OutputDebugStringW(u"Main: MessageLoop finished\n");
    NoteProgramStep(ProgramStep::LoopEnded);
    online.OnAppShutDown();
    OutputDebugStringW(u"Main: MessageLoop finished, g_CubraNetHandler.OnAppShutDown()\n");
    NoteProgramStep(ProgramStep::OnlineServicesShutDown);
    UnloadProgramLanguage();
    OutputDebugStringW(u"Main: MessageLoop finished, Language_Uninitialize\n");
    NoteProgramStep(ProgramStep::LanguageUnloaded);
    OleUninitialize();
    OutputDebugStringW(u"Main: MessageLoop finished, OleUninitialize\n");
    NoteProgramStep(ProgramStep::OleUninitialized);
    StopImagePlugIns();
    OutputDebugStringW(u"Main: MessageLoop finished, UninitializePlugIns\n");
    NoteProgramStep(ProgramStep::PlugInsStopped);
    CleanupJasPer();
    OutputDebugStringW(u"Main: MessageLoop finished, Uninitialize\n");
    NoteProgramStep(ProgramStep::JasPerCleanedUp);
    DeleteFileLoadLog();
    NoteProgramStep(ProgramStep::FileLoadLogDeleted);
}
} // namespace

void NoteProgramStep(ProgramStep step)
{
    // Calling an empty std::function would throw. The observer runs inside the step, on the
    // caller's thread, so the program waits for it.
    if (g_stepObserver)
        g_stepObserver(step);
}

void SetProgramStepObserverForTesting(std::function<void(ProgramStep)> observer)
{
    g_stepObserver = std::move(observer);
}

// Returns the message loop's result after a full run, 1 after either switch, and 1 or -1 from the
// hand-over.
int RunProgram()
{
    RegisterBuiltInFormats();
    LogCpuFeatures();

    const WCHAR* commandLine = GetCommandLineW();
    // Both switches are handled before OLE, the settings and the mutex, so their early returns
    // have nothing to release.
    if (HasStartupSwitch(commandLine, u"-exit"))
    {
        const int result = CloseRunningInstances();
        NoteProgramStep(ProgramStep::RunningInstancesClosed);
        return result;
    }
    if (HasStartupSwitch(commandLine, u"-u"))
    {
        ApplyFileAssociations(nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 1, 0);
        NoteProgramStep(ProgramStep::ShellIntegrationRemoved);
        return 1;
    }

    OleInitialize(nullptr);
    NoteProgramStep(ProgramStep::OleInitialized);
    MakeProcessDpiAware();
    SetDpi(GetDesktopDpi());
    NoteProgramStep(ProgramStep::DpiSet);
    // An empty open-with list is filled from the programs installed on the desktop.
    static OpenWithDefaultsHost settingsHost;
    // The host must be registered before LoadSettings, which fills an empty open-with list through
    // it. It is static so that the pointer handed out here stays valid after this function
    // returns.
    SetAppSettingsHost(&settingsHost);
    LoadSettings(true);
    NoteProgramStep(ProgramStep::SettingsLoaded);

    MutexHold instanceMutex;
    if (AppSettings.GeneralUseOnlyOneInstance)
    {
        // The mutex is created without taking ownership, since the existence of the name is what
        // counts. When another process made it first, the call still returns a handle and reports
        // this through GetLastError, which has to be read before another system call overwrites
        // it.
        instanceMutex.handle = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
        const bool running = GetLastError() == ERROR_ALREADY_EXISTS;
        NoteProgramStep(ProgramStep::InstanceMutexCreated);
        if (running)
        {
            const int result = HandOverToRunningInstance(commandLine);
            NoteProgramStep(ProgramStep::HandedOver);
            // ShutDown does not run on this path, so the OleInitialize above is balanced here.
            OleUninitialize();
            return result;
        }
    }

    // Declared outside the condition so that the state lasts until RunProgram returns, not just
    // for the set-up call.
    CrashReporterState crashReporter;
    if (AppSettings.GeneralCrashReportingEnabled)
        SetUpCrashReporter(crashReporter);

    CubraNetHandler online;
    online.Init();
    NoteProgramStep(ProgramStep::OnlineServicesInitialized);
    // The constructor creates the main window, so the lines that use MainHwnd have to come after
    // it.
    auto application = std::make_unique<MyApplication>(GetModuleHandleW(nullptr), 192, NString(kSettingsKeyPath));
    BuildJumpList(ProgramJumpListTasks(), kProductName);

    ProcessCommandLine(commandLine);
    NoteProgramStep(ProgramStep::CommandLineProcessed);
    online.Start(MainHwnd, MainHwnd);
    NoteProgramStep(ProgramStep::OnlineServicesStarted);
    if (AppSettings.GeneralShowWelcomeWizard)
    {
        // Sent, not posted: the command is handled before the start-up goes on. The welcome
        // pointers below are posted and wait for the message loop.
        SendMessageW(MainHwnd, WM_COMMAND, kCommandWelcomeWizard, 0);
        NoteProgramStep(ProgramStep::WelcomeWizardAsked);
    }
    if (AppSettings.IntroWindowWelcomeShow)
    {
        PostMessageW(MainHwnd, WM_APP_SHOWWELCOMEPOINTERS, 0, 0);
        NoteProgramStep(ProgramStep::WelcomePointersPosted);
    }
    if (AppSettings.PrivacyDisableScreenCapture)
    {
        // The window stays visible on the monitor but is left out of screenshots and recordings.
        SetWindowDisplayAffinity(MainHwnd, WDA_EXCLUDEFROMCAPTURE);
        NoteProgramStep(ProgramStep::ScreenCaptureExcluded);
    }

    OutputDebugStringW(u"Main: MessageLoop starting\n");
    NoteProgramStep(ProgramStep::LoopStarted);
    // Cards and cameras plugged in while the program runs reach its windows as device changes.
    tvq::devices::StartDeviceEvents();
    const int result = RunMessageLoop(*application);
    tvq::devices::StopDeviceEvents();
    ShutDown(online);
    application.reset();
    NoteProgramStep(ProgramStep::ApplicationDestroyed);
    return result;
}
