#pragma once
// The switches that end the program at once and the rule of one running instance: a second start
// hands its file to the running program's main window and ends.
#include "platform/winapi.h"

// The named mutex the running instance holds while "only one instance" is set.
inline constexpr WCHAR kInstanceMutexName[] = u"TVQ27Mutex";

// Whether the command line begins with the program's path in quotes, a blank and the switch ("-exit",
// "-u"); case-sensitive. An unquoted path never matches.
bool HasStartupSwitch(const WCHAR* commandLine, const WCHAR* startupSwitch);

// "-exit": sends WM_CLOSE to the main window of every running instance, 300 ms apart, until none is
// left; 1.
int CloseRunningInstances();

// The hand-over of a second start: the first argument, the program included, that names an image,
// video or audio file (not a folder, not a slideshow list) goes to the running instance's main window
// with WM_COPYDATA; 1. -1 without a main window to hand to (after the library's message box), without
// such an argument, or when its path does not fit the 260 units of the hand-over block.
int HandOverToRunningInstance(const WCHAR* commandLine);
