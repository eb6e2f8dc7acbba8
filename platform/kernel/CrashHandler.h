#pragma once
// The crash handler: on a fatal signal (segmentation fault, bus error, illegal instruction,
// arithmetic fault, abort) it writes a report into its database folder and a line into the
// program's log, then calls the program's crash function and lets the signal's default action end
// the process. Its calls are those of the crash-reporting library the program was written against;
// nothing is sent anywhere: the reports stay in the database folder.
//
// The report names the signal, the release, the attachments' paths and the backtrace. Everything it
// writes is prepared by sentry_init, so that the handler itself uses only async-signal-safe calls,
// on a stack of its own. A crash function that does not return within 30 seconds ends the process.
#include "platform/kernel/WinTypes.h"

struct sentry_options_t;
struct sentry_ucontext_t
{
    int signum;
};
// The captured event: the signal number here.
using sentry_value_t = int;
using sentry_crash_function_t = sentry_value_t (*)(const sentry_ucontext_t* context, sentry_value_t event,
                                                   void* closure);

sentry_options_t* sentry_options_new();
void sentry_options_free(sentry_options_t* options);
void sentry_options_set_dsn(sentry_options_t* options, const char* dsn);
void sentry_options_set_auto_session_tracking(sentry_options_t* options, int on);
void sentry_options_set_symbolize_stacktraces(sentry_options_t* options, int on);
void sentry_options_set_release(sentry_options_t* options, const char* release);
void sentry_options_set_on_crash(sentry_options_t* options, sentry_crash_function_t function, void* closure);
void sentry_options_add_attachmentw(sentry_options_t* options, const WCHAR* path);
void sentry_options_set_database_pathw(sentry_options_t* options, const WCHAR* path);
// The line the handler appends to a log before the crash function runs, after the log's own
// "YYYY/MM/DD HH:MM:SS: " (UTC) and ended by CR LF.
void sentry_options_set_crash_log_linew(sentry_options_t* options, const WCHAR* logPath, const WCHAR* text);

// Takes the options (freed here, whatever the result). 0 when the handler is installed; 1 when the
// database folder is not a folder that can be written, 2 when a handler is installed already, 3
// for null options.
int sentry_init(sentry_options_t* options);
// Removes the handler and puts the signals' previous handlers back; 0, also when none was installed.
int sentry_close();

// The reports of a database folder are named "report-<process>-<seconds>.txt".
inline constexpr char kCrashReportPrefix[] = "report-";
