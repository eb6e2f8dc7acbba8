#pragma once
// The program's desktop entry, "$XDG_DATA_HOME/applications/orvanta-vistrel-quelt-27.desktop": how
// the desktop starts the program, which file types it opens and which actions its launcher offers
// (the jump list's tasks). A missing entry is made in its least form; keys are edited in place, so
// what others put into the file stays; the file is replaced atomically and only when what it would
// hold differs from what it holds. The same writer serves the program's hidden helper entries.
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

// One key of an entry's main group, its value as the file holds it (escapes included).
struct DesktopKey
{
    std::string key;
    std::string value; // empty: the key is taken out
};

// The user's applications folder and the native path of an entry of that name in it.
std::string DesktopApplicationsFolder();
std::string DesktopEntryPathOf(const std::string& name);
// The entry's text with these keys of the main group set where they stand; a key the group lacks
// goes after its last line, and a text without a main group gets one first. Other lines and groups
// stay as they are.
std::string WithDesktopKeys(const std::string& entry, const std::vector<DesktopKey>& keys);
// The value of a key of the main group as the file holds it; empty when it has none.
std::string DesktopKeyValue(const std::string& entry, const std::string& key);
// An Exec value's program and arguments, the quoting and escapes of DesktopExecLine undone.
std::vector<std::string> DesktopExecArguments(const std::string& exec);
// The entry's text; false when it is missing, unreadable or far too large for an entry.
bool ReadDesktopEntry(const std::string& name, std::string& text);
// Writes the entry when the text differs from the file's, making the folders; S_OK also when
// nothing changed, else the error of the write (the old file stays whole).
HRESULT WriteDesktopEntry(const std::string& name, const std::string& text);
// Removes the entry; S_OK also when there was none.
HRESULT DeleteDesktopEntry(const std::string& name);
// The program's own entry with its name, Exec (the program and %F), icon and MIME types set; its
// actions and every other key stay.
HRESULT SetProgramDesktopEntry(const std::u16string& program, const std::u16string& icon,
                               const std::vector<std::string>& mimeTypes);
} // namespace tvq::shell
