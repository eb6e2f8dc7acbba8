#pragma once
// The steps of the program's start and end in the order they run, told to a test that follows them.
#include <functional>

enum class ProgramStep
{
    // The entry function, up to the application object.
    CpuFeaturesLogged,
    RunningInstancesClosed,
    ShellIntegrationRemoved,
    OleInitialized,
    DpiSet,
    SettingsLoaded,
    InstanceMutexCreated,
    HandedOver,
    OnlineServicesInitialized,
    // The application object's constructor.
    CommonControlsInitialized,
    RandomSeeded,
    PlugInsStarted,
    JasPerInitialized,
    ViewerStateReset,
    LanguageLoaded,
    SkinLoaded,
    MainWindowCreated,
    // The entry function again.
    CommandLineProcessed,
    OnlineServicesStarted,
    WelcomeWizardAsked,
    WelcomePointersPosted,
    ScreenCaptureExcluded,
    LoopStarted,
    LoopEnded,
    OnlineServicesShutDown,
    LanguageUnloaded,
    OleUninitialized,
    PlugInsStopped,
    JasPerCleanedUp,
    FileLoadLogDeleted,
    ApplicationDestroyed,
};

void NoteProgramStep(ProgramStep step);
// An empty function removes the observer.
void SetProgramStepObserverForTesting(std::function<void(ProgramStep)> observer);
