#pragma once
// The program's desktop entry, "$XDG_DATA_HOME/applications/orvanta-vistrel-quelt-27.desktop": how
// the desktop starts the program and which actions its launcher offers (the jump list's tasks).
// A missing entry is made in its least form; the file is replaced atomically and only when what it
// would hold differs from what it holds.
#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

inline constexpr char kDesktopEntryName[] = "orvanta-vistrel-quelt-27.desktop";

namespace tvq::shell
{
// One action of the launcher: its name and the program with its arguments.
struct DesktopAction
{
    std::u16string name;
    std::u16string program;
    std::u16string arguments; // split at blanks; quotes group
};

// The native path of the entry.
std::string DesktopEntryPath();
// The entry's text with these actions in place of the ones it had ("Actions=" of the main group
// and every "[Desktop Action ...]" group); a text without a main group gets the least entry of the
// program first.
std::string WithDesktopActions(const std::string& entry, const std::vector<DesktopAction>& actions,
                               const std::u16string& program);
// The desktop entry's Exec value of a program and its arguments, quoted as the specification asks.
std::string DesktopExecLine(const std::u16string& program, const std::u16string& arguments);
// Writes the actions into the entry; S_OK also when nothing changed, else the error of the write.
HRESULT SetDesktopActions(const std::vector<DesktopAction>& actions, const std::u16string& program);
} // namespace tvq::shell
