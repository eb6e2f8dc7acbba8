// The program's desktop entry and its actions.
#include "platform/shell/DesktopEntry.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/ole/Com.h"

#include <sys/stat.h>

#include <cerrno>
#include <sstream>

namespace tvq::shell
{
namespace
{
constexpr char kMainGroup[] = "[Desktop Entry]";
constexpr char kActionGroup[] = "[Desktop Action ";
// A desktop entry is a few kilobytes; a file far larger is not one of ours.
constexpr size_t kEntryLimit = 1u << 20;

// A value of a desktop entry: no line breaks, and a backslash escaped.
std::string EntryValue(const std::u16string& text)
{
    std::string out;
    for (char c : Utf16ToUtf8(text))
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            continue;
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    return out;
}

// One argument of Exec: quoted when it holds a reserved character, with the four escapes inside.
std::string ExecArgument(const std::string& argument)
{
    const bool plain = !argument.empty() && argument.find_first_of(" \t\"'\\><~|&;$*?#()`=%") == std::string::npos;
    std::string out;
    if (plain)
        out = argument;
    else
    {
        out = "\"";
        for (char c : argument)
        {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    // A literal percent sign is doubled; the value's own escape of a backslash comes on top.
    std::string escaped;
    for (char c : out)
        if (c == '%')
            escaped += "%%";
        else if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    return escaped;
}

std::vector<std::string> SplitArguments(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false, any = false;
    for (char c : text)
    {
        if (c == '"')
        {
            quoted = !quoted;
            any = true;
        }
        else if ((c == ' ' || c == '\t') && !quoted)
        {
            if (any)
                parts.push_back(current);
            current.clear();
            any = false;
        }
        else
            current += c, any = true;
    }
    if (any)
        parts.push_back(current);
    return parts;
}

std::string LeastEntry(const std::u16string& program)
{
    return std::string(kMainGroup) + "\nType=Application\nName=Orvanta Vistrel Quelt 27\nExec=" +
           DesktopExecLine(program, u"") + " %F\nTerminal=false\nCategories=Graphics;Viewer;\n";
}

bool StartsWith(const std::string& line, const char* head) { return line.rfind(head, 0) == 0; }
} // namespace

std::string DesktopEntryPath()
{
    return tvq::file::XdgBaseFolder("XDG_DATA_HOME", ".local/share") + "/applications/" + kDesktopEntryName;
}

std::string DesktopExecLine(const std::u16string& program, const std::u16string& arguments)
{
    std::string line = ExecArgument(Utf16ToPathBytes(program));
    for (const std::string& argument : SplitArguments(Utf16ToUtf8(arguments)))
        line += " " + ExecArgument(argument);
    return line;
}

std::string WithDesktopActions(const std::string& entry, const std::vector<DesktopAction>& actions,
                               const std::u16string& program)
{
    const std::string source = entry.find(kMainGroup) == std::string::npos ? LeastEntry(program) : entry;
    std::string ids;
    for (size_t i = 0; i < actions.size(); ++i)
        ids += "task-" + std::to_string(i + 1) + ";";
    // The lines of the entry without its actions; "Actions=" goes after the main group's last line.
    std::vector<std::string> lines;
    std::istringstream in(source);
    std::string line;
    bool inMain = false, skipping = false;
    size_t idsAt = std::string::npos;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
        {
            inMain = line == kMainGroup;
            skipping = StartsWith(line, kActionGroup);
        }
        if (skipping || (inMain && StartsWith(line, "Actions=")))
            continue;
        lines.push_back(line);
        if (inMain && !line.empty())
            idsAt = lines.size();
    }
    if (!ids.empty() && idsAt != std::string::npos)
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(idsAt), "Actions=" + ids);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::ostringstream out;
    for (const std::string& kept : lines)
        out << kept << "\n";
    for (size_t i = 0; i < actions.size(); ++i)
        out << "\n" << kActionGroup << "task-" << (i + 1) << "]\nName=" << EntryValue(actions[i].name)
            << "\nExec=" << DesktopExecLine(actions[i].program, actions[i].arguments) << "\n";
    return out.str();
}

HRESULT SetDesktopActions(const std::vector<DesktopAction>& actions, const std::u16string& program)
{
    const std::string path = DesktopEntryPath();
    std::string current;
    if (!tvq::file::ReadWholeFile(path, current, kEntryLimit))
        current.clear();
    const std::string wanted = WithDesktopActions(current, actions, program);
    if (wanted == current)
        return S_OK;
    // The data folders of a fresh home may not exist yet.
    const std::string folder = path.substr(0, path.rfind('/'));
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
    {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        if (slash == std::string::npos)
            break;
    }
    const std::u16string target = PathBytesToUtf16(path);
    if (!SaveFileContents(target.c_str(), wanted.data(), wanted.size()))
    {
        const DWORD error = GetLastError();
        return HRESULT_FROM_WIN32(error ? error : ERROR_ACCESS_DENIED);
    }
    return S_OK;
}
} // namespace tvq::shell
