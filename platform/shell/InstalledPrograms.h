#pragma once
// The programs installed on the desktop, as their desktop entries announce them: an entry is looked
// for in "applications" below $XDG_DATA_HOME and then each folder of $XDG_DATA_DIRS, the first one
// found deciding (a user's entry hides the system's). Its Exec line names the program; a bare name
// is looked for along $PATH.
#include <string>
#include <string_view>

namespace tvq::shell
{
// What the main group ("[Desktop Entry]") of an entry's text says about starting it, with the
// string escapes of the format undone; the other groups and lines that are no keys are passed over.
struct DesktopEntryLaunch
{
    std::string type, exec, tryExec;
    bool hidden = false;
};
DesktopEntryLaunch ReadDesktopEntryLaunch(std::string_view text);

// The full path of the program that the desktop entry starts (the file name of the entry, for
// instance "gimp.desktop"). False when no such entry exists, when the entry is hidden, is no
// application or names no program, or when its program file is missing or cannot be run.
bool FindDesktopEntryProgram(std::string_view desktopFileId, std::u16string& program);

// The program named on an Exec line: its first word, with the quoting rules of desktop entries
// undone ("\"", "\\", "\`" and "\$" inside double quotes). Empty for an empty or unterminated line.
std::string ExecProgram(std::string_view exec);
} // namespace tvq::shell
