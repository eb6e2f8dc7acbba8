// The program's crash reporter over the platform's crash handler.
#include "app/CrashReporter.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "app/ProductNames.h"
#include "base/NLogMessage.h"
#include "platform/user/MessageBox.h"

#ifndef TVQ_CRASH_DSN
#define TVQ_CRASH_DSN "https://00000000000000000000000000000000@crash.orvanta.example/27"
#endif

namespace
{
constexpr char kRelease[] = "Orvanta Vistrel Quelt 27.0.3";
} // namespace

CrashReporterState::~CrashReporterState()
{
    if (IsDebuggerPresent())
        return;
    sentry_close();
    value = -1;
}

bool SetUpCrashReporter(CrashReporterState& state)
{
    if (IsDebuggerPresent())
        return true;
    sentry_options_t* options = sentry_options_new();
    sentry_options_set_dsn(options, TVQ_CRASH_DSN);
    sentry_options_set_auto_session_tracking(options, 1);
    sentry_options_set_symbolize_stacktraces(options, 0);
    sentry_options_set_release(options, kRelease);
    sentry_options_set_on_crash(options, OnCrash, nullptr);
    WCHAR path[MAX_PATH];
    if (PerUserFilePath(u"_tvq.log", true, path, MAX_PATH))
    {
        sentry_options_add_attachmentw(options, path);
        // The line goes into the log before the box, which may never come back in a broken process.
        sentry_options_set_crash_log_linew(options, path, kCrashSavedText);
    }
    if (PerUserFilePath(u"_FileLoad.log", true, path, MAX_PATH))
        sentry_options_add_attachmentw(options, path);
    if (PerUserFilePath(u"CrashReporter", true, path, MAX_PATH))
    {
        CreateDirectoryW(path, nullptr);
        sentry_options_set_database_pathw(options, path);
    }
    state.value = sentry_init(options);
    if (state.value != 0)
    {
        ShowNLogMessage(u"Crash Handler Sentry Error: %d", state.value);
        return false;
    }
    return true;
}

sentry_value_t OnCrash(const sentry_ucontext_t*, sentry_value_t event, void*)
{
    MessageBoxW(MainHwnd, kCrashSavedText, kProductCaption, MB_TOPMOST | MB_SETFOREGROUND | MB_ICONINFORMATION);
    return event;
}
