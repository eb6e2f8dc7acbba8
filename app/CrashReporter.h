#pragma once
// The crash reporter of the program: when the user allowed it ("GeneralCrashReportingEnabled"),
// a fatal signal leaves a report in the per-user folder "CrashReporter", with the two logs named as
// its attachments, and a line in "_tvq.log"; then a box tells the user that the report was saved.
// Nothing is sent anywhere.
#include "platform/kernel/CrashHandler.h"
#include "platform/winapi.h"

// The reporter's state for the program's run: -1 not started, 0 running, else the handler's error.
// It closes the handler when it goes, unless a debugger is attached.
class CrashReporterState
{
public:
    CrashReporterState() = default;
    ~CrashReporterState();
    CrashReporterState(const CrashReporterState&) = delete;
    CrashReporterState& operator=(const CrashReporterState&) = delete;

    int value = -1;
};

// True under a debugger (nothing is done) and when the handler runs; false, after the box "Crash
// Handler Sentry Error: %d", when it could not be installed.
bool SetUpCrashReporter(CrashReporterState& state);
// The handler's crash function: shows the box and hands the event back.
sentry_value_t OnCrash(const sentry_ucontext_t* context, sentry_value_t event, void* closure);

// What the box and the log line say.
inline constexpr WCHAR kCrashSavedText[] =
    u"The application has stopped working! A crash report has been saved for the orvanta developers.";
