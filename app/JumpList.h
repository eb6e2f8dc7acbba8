#pragma once
// The jump list: the tasks that start the program again with a switch of its command line, shown
// by the desktop as the actions of the program's launcher.
#include "base/NString.h"
#include "platform/winapi.h"

#include <vector>

struct IObjectCollection;

struct JumpListTask
{
    NString arguments;
    NString description;
    NString title; // exactly "Seperator" (so spelled) marks a separator
    int iconIndex = 0;
};
using JumpListTasks = std::vector<JumpListTask>;

// Appends a task; always true.
bool AddJumpListTask(JumpListTasks& tasks, const WCHAR* title, const WCHAR* description, const WCHAR* arguments,
                     int iconIndex);
// Sets the process's application identifier and replaces the jump list's user tasks; true when
// the list was committed. An empty list changes nothing.
bool BuildJumpList(const JumpListTasks& tasks, const WCHAR* applicationId);
// One task's link into the collection; true when it was added.
bool AddTaskLink(IObjectCollection* collection, const JumpListTask& task, const WCHAR* programPath);
// The program's tasks: scan, import and a blank picture, their titles from section "JumpList",
// and the separator after them.
JumpListTasks ProgramJumpListTasks();
