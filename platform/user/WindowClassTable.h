#pragma once
// Inside of the window manager: the registered classes. A class is found by name (without case)
// or atom, among the classes of the given instance first, then the global and system classes.
#include "platform/user/WindowObject.h"

namespace tvq::user
{
std::shared_ptr<WindowClass> FindClassRecord(LPCWSTR name, HINSTANCE instance);
// The text of a class name argument: the name, or the name of the class with that atom.
std::u16string ClassNameOf(LPCWSTR name);
// Gives a system class the procedure of the module that implements it.
void SetSystemClassProc(LPCWSTR name, WNDPROC proc);
} // namespace tvq::user
