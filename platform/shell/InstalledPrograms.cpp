// Finding installed programs through their desktop entries.
#include "platform/shell/InstalledPrograms.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tvq::shell
{
namespace
{
// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr size_t kMostEntryBytes = 1u << 20;

// The order is the order of precedence: the user's folder comes first, since
// FindDesktopEntryProgram stops at the first folder that holds the entry. An unset or empty
// $XDG_DATA_DIRS gives the two usual folders, and elements that are empty or relative are dropped,
// so "/opt/share::data" adds only "/opt/share/applications".
std::vector<std::string> ApplicationFolders()
{
    std::vector<std::string> folders{tvq::file::XdgBaseFolder("XDG_DATA_HOME", ".local/share") + "/applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && dir[0] == '/')
            folders.push_back(dir + "/applications");
    return folders;
}

// Works in one pass from left to right. A backslash before any other character stays together with
// that character, because the quoting escapes of an Exec line are left for ExecProgram to undo:
// four backslashes in the file become two here and one there. A backslash at the very end is kept
// as well.
std::string Unescaped(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i)
    {
        if (value[i] != '\\' || i + 1 == value.size())
        {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i])
        {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        default:
            out.push_back('\\');
            out.push_back(value[i]);
            break;
        }
    }
    return out;
}

} // namespace

// A key that is absent leaves its field empty (or false for Hidden), and when a key is repeated in
// the main group the last line counts.
DesktopEntryLaunch ReadDesktopEntryLaunch(std::string_view text)
{
    DesktopEntryLaunch group;
    std::stringstream lines{std::string(text)};
    bool inMain = false;
    for (std::string line; std::getline(lines, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[')
        {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inMain || equals == std::string::npos)
            continue;
        // Blanks around the equals sign belong to neither side: "Exec = gimp %U" gives the key
        // "Exec" and the value "gimp %U".
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        size_t start = equals + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        const std::string value = Unescaped(std::string_view(line).substr(start));
        if (key == "Type")
            group.type = value;
        else if (key == "Exec")
            group.exec = value;
        else if (key == "TryExec")
            group.tryExec = value;
        else if (key == "Hidden")
            group.hidden = value == "true";
    }
    return group;
}

namespace
{
// The check for a regular file is needed because folders usually carry the execute permission too.
// Symbolic links are followed, so a link to a program counts.
bool IsRunnableFile(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// An absolute path as it is, a bare name along $PATH; empty when nothing runnable is found.
std::string ResolveProgram(const std::string& name)
{
    if (name.empty())
        return std::string();
    // A name with a slash is never looked for along $PATH; a relative one such as "bin/tool" gives
    // nothing, as there is no folder it could be relative to.
    if (name.find('/') != std::string::npos)
        return name[0] == '/' && IsRunnableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    // Empty and relative elements of $PATH, which would mean the current folder, are passed over,
    // so that a result is an absolute path.
    std::stringstream folders(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && folder[0] == '/' && IsRunnableFile(folder + "/" + name))
            return folder + "/" + name;
    return std::string();
}
} // namespace

// What follows the first word, such as arguments and field codes, is left out: "\"/opt/my
// app/run\" %U" gives "/opt/my app/run".
std::string ExecProgram(std::string_view exec)
{
    size_t i = 0;
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t'))
        ++i;
    std::string word;
    if (i < exec.size() && exec[i] == '"')
    {
        for (++i; i < exec.size() && exec[i] != '"'; ++i)
        {
            // Stepping over the backslash here also keeps an escaped quote from ending the loop.
            // Before any other character the backslash is an ordinary one and is kept.
            if (exec[i] == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                ++i;
            word.push_back(exec[i]);
        }
        // The loop ends either on the closing quote or past the end; in the second case the
        // collected part is thrown away instead of being taken for a program name.
        return i < exec.size() ? word : std::string();
    }
    for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i)
        word.push_back(exec[i]);
    return word;
}

// The output is written only on success, so the caller's string is unchanged when the answer is
// false.
bool FindDesktopEntryProgram(std::string_view desktopFileId, std::u16string& program)
{
    // An identifier is a file name, never a way out of the applications folders.
    if (desktopFileId.empty() || desktopFileId.find('/') != std::string_view::npos ||
        desktopFileId.starts_with("."))
        return false;
    for (const std::string& folder : ApplicationFolders())
    {
        std::string text;
        if (!tvq::file::ReadWholeFile(folder + "/" + std::string(desktopFileId), text, kMostEntryBytes))
            continue;
        // From here on the entry decides: each failure returns instead of trying the next folder.
        // That is how a user's entry with Hidden=true switches off the system's entry of the same
        // name.
        const DesktopEntryLaunch group = ReadDesktopEntryLaunch(text);
        if (group.hidden || group.type != "Application")
            return false;
        // TryExec is only a test of whether the program is installed; the path returned comes from
        // Exec.
        if (!group.tryExec.empty() && ResolveProgram(group.tryExec).empty())
            return false;
        const std::string found = ResolveProgram(ExecProgram(group.exec));
        if (found.empty())
            return false;
        program = Utf8ToUtf16(found);
        return true;
    }
    return false;
}
} // namespace tvq::shell
