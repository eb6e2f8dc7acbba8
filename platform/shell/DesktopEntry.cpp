// The program's desktop entry and its actions.
#include "platform/shell/DesktopEntry.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/ole/Com.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace tvq::shell
{
namespace
{
// A line equal to this opens the main group, while a search for it anywhere in the text decides
// whether the entry has one.
constexpr char kMainGroup[] = "[Desktop Entry]";
// Stops before the id, so it works both as a prefix test for an action group and as the start of a
// written header such as "[Desktop Action task-1]".
constexpr char kActionGroup[] = "[Desktop Action ";
// A desktop entry is a few kilobytes; a file far larger is not one of ours.
constexpr size_t kEntryLimit = 1u << 20;

// A value of a desktop entry: no line breaks, and a backslash escaped.
std::string EntryValue(const std::u16string& text)
{
    // Working on UTF-8 bytes is enough, because the characters looked for are ASCII and never
    // occur inside a multi-byte sequence. A carriage return is dropped, so a CR LF pair becomes a
    // single \n escape.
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
    // An empty argument is not plain: it is written as "" because it would otherwise vanish
    // between two blanks.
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
    // This runs over the quoted text, so the two layers add up: the argument a\b becomes "a\\b"
    // above and "a\\\\b" here, and 50% becomes "50%%". DesktopExecArguments takes the layers off
    // in the opposite order.
    for (char c : out)
        if (c == '%')
            escaped += "%%";
        else if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    return escaped;
}

// Splits at blanks outside quotes and drops the quotes themselves. A backslash is an ordinary
// character here, so a quote cannot be escaped, and an unclosed quote runs to the end of the text.
std::vector<std::string> SplitArguments(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    // Tells an argument that is empty from no argument at all: a quote sets it, so -a "b c" ""
    // gives three arguments, the last one empty, while a run of blanks adds none.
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
    // The %F is appended after DesktopExecLine, which would double its percent sign and turn the
    // field code into plain text.
    return std::string(kMainGroup) + "\nType=Application\nName=Orvanta Vistrel Quelt 27\nExec=" +
           DesktopExecLine(program, u"") + " %F\nTerminal=false\nCategories=Graphics;Viewer;\n";
}

// Searching backwards from position 0 can match only at the start, so the rest of the line is not
// scanned.
bool StartsWith(const std::string& line, const char* head) { return line.rfind(head, 0) == 0; }
} // namespace

std::string DesktopEntryPath() { return DesktopEntryPathOf(kDesktopEntryName); }

std::string DesktopExecLine(const std::u16string& program, const std::u16string& arguments)
{
    // The program stays one argument even when its path holds blanks; only the arguments text is
    // split. /opt/a b with -x "c d" gives "/opt/a b" -x "c d".
    std::string line = ExecArgument(Utf16ToPathBytes(program));
    for (const std::string& argument : SplitArguments(Utf16ToUtf8(arguments)))
        line += " " + ExecArgument(argument);
    return line;
}

std::string WithDesktopActions(const std::string& entry, const std::vector<DesktopAction>& actions,
                               const std::u16string& program)
{
    // Without a main group the given text is not used at all; the least entry takes its place.
    // WithDesktopKeys differs here: it keeps the text and puts a header before it.
    const std::string source = entry.find(kMainGroup) == std::string::npos ? LeastEntry(program) : entry;
    // Two actions give "task-1;task-2;", the same numbers the group headers at the end are written
    // with. With no actions it stays empty and no "Actions=" line is put in.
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
        // Any header ends the group before it, so skipping stops at the next group that is not an
        // action.
        if (!line.empty() && line[0] == '[')
        {
            inMain = line == kMainGroup;
            skipping = StartsWith(line, kActionGroup);
        }
        if (skipping || (inMain && StartsWith(line, "Actions=")))
            continue;
        lines.push_back(line);
        // Blank lines do not move the place, so "Actions=" lands above the blank line that parts
        // the main group from the next one.
        if (inMain && !line.empty())
            idsAt = lines.size();
    }
    if (!ids.empty() && idsAt != std::string::npos)
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(idsAt), "Actions=" + ids);
    // The blank line before a removed action group belongs to the group above and was kept. Left
    // at the end, it would add to the one written below, the text would grow with each call and
    // WriteDesktopEntry would never find it unchanged.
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

std::string DesktopApplicationsFolder()
{
    return tvq::file::XdgBaseFolder("XDG_DATA_HOME", ".local/share") + "/applications";
}

std::string DesktopEntryPathOf(const std::string& name) { return DesktopApplicationsFolder() + "/" + name; }

std::string WithDesktopKeys(const std::string& entry, const std::vector<DesktopKey>& keys)
{
    // The header goes in front of the text, so lines that stood before the first group now belong
    // to the main group.
    const std::string source = entry.find(kMainGroup) == std::string::npos
                                   ? std::string(kMainGroup) + "\n" + entry
                                   : entry;
    std::vector<std::string> lines;
    // Set once a key has been met in the main group, also when its line was taken out.
    std::vector<bool> placed(keys.size(), false);
    std::istringstream in(source);
    std::string line;
    bool inMain = false;
    size_t mainEnd = std::string::npos;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            inMain = line == kMainGroup;
        bool dropped = false;
        // The "=" is part of the match, so setting Name leaves a translated Name[de] line alone.
        if (inMain)
            for (size_t i = 0; i < keys.size(); ++i)
                if (StartsWith(line, (keys[i].key + "=").c_str()))
                {
                    // A key given twice keeps its first place only.
                    if (!placed[i] && !keys[i].value.empty())
                        line = keys[i].key + "=" + keys[i].value;
                    else
                        dropped = true;
                    placed[i] = true;
                }
        if (dropped)
            continue;
        lines.push_back(line);
        if (inMain && !line.empty())
            mainEnd = lines.size();
    }
    std::vector<std::string> missing;
    // Keys not met are added in the order given; one with an empty value was to be removed, so
    // there is nothing to add.
    for (size_t i = 0; i < keys.size(); ++i)
        if (!placed[i] && !keys[i].value.empty())
            missing.push_back(keys[i].key + "=" + keys[i].value);
    if (mainEnd != std::string::npos)
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(mainEnd), missing.begin(), missing.end());
    std::ostringstream out;
    for (const std::string& kept : lines)
        out << kept << "\n";
    return out.str();
}

std::string DesktopKeyValue(const std::string& entry, const std::string& key)
{
    std::istringstream in(entry);
    std::string line;
    bool inMain = false;
    // The first matching line wins. A caller cannot tell a missing key from one with an empty
    // value, as both give an empty string.
    const std::string head = key + "=";
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            inMain = line == kMainGroup;
        else if (inMain && StartsWith(line, head.c_str()))
            return line.substr(head.size());
    }
    return {};
}

std::vector<std::string> DesktopExecArguments(const std::string& exec)
{
    // First the escapes of every string value, then the quoting of Exec itself.
    std::string value;
    for (size_t i = 0; i < exec.size(); ++i)
    {
        if (exec[i] != '\\' || i + 1 == exec.size())
        {
            value += exec[i];
            continue;
        }
        const char next = exec[++i];
        value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, any = false;
    for (size_t i = 0; i < value.size(); ++i)
    {
        // Inside quotes the backslash is tested before the quote, so \" does not end the quoting.
        // "a\\\\b" has become "a\\b" above and gives a\b here. A doubled percent sign gives one,
        // while a field code such as %F comes out as it stands.
        const char c = value[i];
        if (quoted && c == '\\' && i + 1 < value.size())
            current += value[++i];
        else if (c == '"')
            quoted = !quoted, any = true;
        else if ((c == ' ' || c == '\t') && !quoted)
        {
            if (any)
                arguments.push_back(current);
            current.clear();
            any = false;
        }
        else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%')
            current += '%', ++i, any = true;
        else
            current += c, any = true;
    }
    if (any)
        arguments.push_back(current);
    return arguments;
}

bool ReadDesktopEntry(const std::string& name, std::string& text)
{
    text.clear();
    return tvq::file::ReadWholeFile(DesktopEntryPathOf(name), text, kEntryLimit);
}

HRESULT WriteDesktopEntry(const std::string& name, const std::string& text)
{
    // A failed read counts as a difference, so a missing entry is written even when the text is
    // empty.
    std::string current;
    if (ReadDesktopEntry(name, current) && current == text)
        return S_OK;
    // The data folders of a fresh home may not exist yet.
    const std::string folder = DesktopApplicationsFolder();
    // Makes one level per turn, starting past the root's slash: /home, then /home/u, and so on.
    // The last turn has no slash left, takes the whole path and ends the loop. A level that exists
    // is no error.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
    {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        if (slash == std::string::npos)
            break;
    }
    const std::u16string target = PathBytesToUtf16(DesktopEntryPathOf(name));
    if (!SaveFileContents(target.c_str(), text.data(), text.size()))
    {
        const DWORD error = GetLastError();
        // An error of zero would turn into S_OK and report a failed save as done, so it is
        // replaced.
        return HRESULT_FROM_WIN32(error ? error : ERROR_ACCESS_DENIED);
    }
    return S_OK;
}

HRESULT DeleteDesktopEntry(const std::string& name)
{
    if (unlink(DesktopEntryPathOf(name).c_str()) == 0 || errno == ENOENT)
        return S_OK;
    return HRESULT_FROM_WIN32(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT);
}

HRESULT SetDesktopActions(const std::vector<DesktopAction>& actions, const std::u16string& program)
{
    // An entry that cannot be read is treated as empty, which makes WithDesktopActions begin from
    // the least entry.
    std::string current;
    if (!ReadDesktopEntry(kDesktopEntryName, current))
        current.clear();
    return WriteDesktopEntry(kDesktopEntryName, WithDesktopActions(current, actions, program));
}

HRESULT SetProgramDesktopEntry(const std::u16string& program, const std::u16string& icon,
                               const std::vector<std::string>& mimeTypes)
{
    std::string current;
    if (!ReadDesktopEntry(kDesktopEntryName, current) || current.find(kMainGroup) == std::string::npos)
        current = LeastEntry(program);
    // Each type ends with a semicolon, as in "image/png;image/jpeg;". An empty list leaves the
    // value empty, which makes WithDesktopKeys take the key out; an empty icon does the same.
    std::string types;
    for (const std::string& type : mimeTypes)
        types += type + ";";
    // WithDesktopKeys writes values as they are, so they must be escaped by now.
    const std::vector<DesktopKey> keys = {{"Type", "Application"},
                                          {"Name", "Orvanta Vistrel Quelt 27"},
                                          {"Exec", DesktopExecLine(program, u"") + " %F"},
                                          {"Icon", EntryValue(icon)},
                                          {"MimeType", types}};
    return WriteDesktopEntry(kDesktopEntryName, WithDesktopKeys(current, keys));
}
} // namespace tvq::shell
