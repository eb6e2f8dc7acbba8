// The user's mimeapps.list, the system's MIME globs and the user's MIME database.
#include "platform/shell/MimeApps.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/ole/Com.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

namespace tvq::shell
{
namespace
{
// A mimeapps.list is a few kilobytes; one far larger is not replaced by a copy of ours.
constexpr size_t kListLimit = 4u << 20;
// The globs file of shared-mime-info is about a hundred kilobytes.
constexpr size_t kGlobsLimit = 16u << 20;

// A newline at the end of the text makes no extra empty line, while blank lines inside are kept.
// Carriage returns stay in the lines; Trimmed takes them off when a line is interpreted.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Ends each line with a newline, so a text that lacked the last one gains it on the way through
// SplitLines and back.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A group header's name; empty for any other line.
std::string GroupOf(const std::string& line)
{
    // "[]" gives an empty name too, and so does not count as a header.
    const std::string trimmed = Trimmed(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return {};
    return trimmed.substr(1, trimmed.size() - 2);
}

// A "key=value" line's key and its ids; false for any other line.
bool ParseEntryLine(const std::string& line, std::string& key, std::vector<std::string>& ids)
{
    const size_t equals = line.find('=');
    // The header test comes in because a group name may itself contain an equals sign.
    if (equals == std::string::npos || GroupOf(line).size() || Trimmed(line).rfind('#', 0) == 0)
        return false;
    key = Trimmed(line.substr(0, equals));
    if (key.empty())
        return false;
    ids.clear();
    // Empty pieces are dropped, so "text/plain=a.desktop;;b.desktop;" gives two ids. A line with a
    // key and no ids is still an entry and answers true with an empty list.
    std::istringstream in(Trimmed(line.substr(equals + 1)));
    std::string id;
    while (std::getline(in, id, ';'))
        if (!Trimmed(id).empty())
            ids.push_back(Trimmed(id));
    return true;
}

// Each id is followed by a semicolon, the last one included: "image/png=a.desktop;b.desktop;".
std::string EntryLine(const std::string& type, const std::vector<std::string>& ids)
{
    std::string line = type + "=";
    for (const std::string& id : ids)
        line += id + ";";
    return line;
}

// Runs the change on the ids of the type's line in the group (or on every line of the group when
// the type is empty); the change answers false to take the line out. A group or line that is
// missing is made when the change wants ids on it.
template <typename Change>
std::string WithChangedEntries(const std::string& list, const char* group, const std::string& type, Change change)
{
    // The text is edited line by line so that comments, blank lines and groups that are not
    // concerned pass through unchanged. While groupEnd is npos, the group's header has not been
    // seen.
    std::vector<std::string> lines = SplitLines(list);
    bool inGroup = false, found = false;
    size_t groupEnd = std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string name = GroupOf(lines[i]);
        if (!name.empty())
        {
            inGroup = name == group;
            if (inGroup && groupEnd == std::string::npos)
                groupEnd = i + 1;
            continue;
        }
        std::string key;
        std::vector<std::string> ids;
        if (!inGroup || !ParseEntryLine(lines[i], key, ids) || (!type.empty() && key != type))
            continue;
        if (groupEnd != std::string::npos && groupEnd <= i)
            groupEnd = i + 1;
        if (!type.empty() && found)
            continue; // a doubled line is the reader's business; only the first one counts
        found = true;
        // Kept for comparison: a line is written anew only when its ids differ, which preserves
        // the spacing of lines the change did not touch.
        const std::vector<std::string> before = ids;
        if (!change(ids))
        {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            // The next line has moved into this place and must be visited as well. An entry counts
            // only below its header, so the index is at least 1 here and stepping back cannot
            // wrap.
            --i;
        }
        else if (ids != before)
            lines[i] = EntryLine(key, ids);
    }
    if (!found && !type.empty())
    {
        // The change is asked with an empty list. Adding an id fills it and so makes a line;
        // taking one out leaves it empty, and nothing is inserted.
        std::vector<std::string> ids;
        if (change(ids) && !ids.empty())
        {
            if (groupEnd == std::string::npos)
            {
                // A new group is set off by one blank line, unless the list is empty or already
                // ends with a blank one.
                if (!lines.empty() && !Trimmed(lines.back()).empty())
                    lines.emplace_back();
                lines.push_back(std::string("[") + group + "]");
                groupEnd = lines.size();
            }
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(groupEnd), EntryLine(type, ids));
        }
    }
    return JoinLines(lines);
}

// The list without the group's sections that hold no line at all, nor the blank line before them.
std::string WithoutEmptyGroup(const std::string& list, const char* group)
{
    std::vector<std::string> lines = SplitLines(list);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (GroupOf(lines[i]) != group)
            continue;
        size_t end = i + 1;
        while (end < lines.size() && Trimmed(lines[end]).empty())
            ++end;
        // The first line that is not blank decides: the group goes when that is another header or
        // when the list ends. A comment counts as content and keeps the group.
        if (end < lines.size() && GroupOf(lines[end]).empty())
            continue;
        size_t begin = i;
        if (begin > 0 && Trimmed(lines[begin - 1]).empty())
            --begin;
        // Takes the header, the blank lines after it and one before it. For "a", "", "[G]", "",
        // "[H]" the range is 1 to 4, leaving "a" and "[H]".
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin), lines.begin() + static_cast<std::ptrdiff_t>(end));
        // The loop's increment brings the index back to the place of the removal. At the start of
        // the list the largest size_t is used, which the increment wraps to 0.
        i = begin == 0 ? static_cast<size_t>(-1) : begin - 1;
    }
    return JoinLines(lines);
}

// A variable that is set but empty counts as unset.
std::string EnvironmentOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

struct GlobMatch
{
    // Below any real weight, so the first glob seen for an extension is taken even with weight 0.
    int weight = -1;
    std::string type;
};

// Every "*.ext" glob of one globs2 file, by its lower-cased extension.
void ReadGlobs(const std::string& path, std::map<std::string, GlobMatch>& globs)
{
    std::string text;
    if (!tvq::file::ReadWholeFile(path, text, kGlobsLimit))
        return;
    // Collected apart from the shared map so that weights compete only within one file. Across
    // folders the order alone decides: the final emplace leaves an extension that is already known
    // as it is, whatever its weight.
    std::map<std::string, GlobMatch> found;
    for (const std::string& line : SplitLines(text))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // A line is weight, type, glob and perhaps flags, separated by colons. In
        // "50:image/png:*.png" the colons are at 2 and 12, which gives weight 50, "image/png" and
        // the extension "png".
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const size_t third = line.find(':', second + 1);
        const std::string glob = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
        // Only plain suffixes are kept. "*.tar.gz" passes as the extension "tar.gz", while a
        // literal name like "makefile" or a pattern with a further wildcard cannot be looked up by
        // extension.
        if (glob.size() < 3 || glob.compare(0, 2, "*.") != 0 || glob.find_first_of("*?[", 2) != std::string::npos)
            continue;
        const int weight = std::atoi(line.substr(0, first).c_str());
        std::string extension = glob.substr(2);
        for (char& c : extension)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        GlobMatch& match = found[extension];
        // On equal weights the earlier line of the file stays.
        if (weight > match.weight)
            match = {weight, line.substr(first + 1, second - first - 1)};
    }
    // An earlier folder of XDG_DATA_DIRS wins over a later one.
    for (auto& [extension, match] : found)
        globs.emplace(extension, match);
}
} // namespace

std::string MimeAppsListPath() { return tvq::file::XdgBaseFolder("XDG_CONFIG_HOME", ".config") + "/mimeapps.list"; }

// The first line of the type in the group decides, even when it names no ids; a missing group or
// type gives an empty result.
std::vector<std::string> MimeAppsEntries(const std::string& list, const char* group, const std::string& type)
{
    std::vector<std::string> result;
    bool inGroup = false;
    for (const std::string& line : SplitLines(list))
    {
        const std::string name = GroupOf(line);
        if (!name.empty())
        {
            inGroup = name == group;
            continue;
        }
        std::string key;
        std::vector<std::string> ids;
        if (inGroup && ParseEntryLine(line, key, ids) && key == type)
            return ids;
    }
    return result;
}

std::string WithMimeAppsEntryFirst(const std::string& list, const char* group, const std::string& type,
                                   const std::string& id)
{
    // An empty type would make WithChangedEntries put the id on every line of the group.
    if (type.empty())
        return list;
    return WithChangedEntries(list, group, type,
                              [&id](std::vector<std::string>& ids)
                              {
                                  // Removing the id before inserting it moves it without leaving a
                                  // duplicate: with "b", the ids "a;b;c;" become "b;a;c;".
                                  std::erase(ids, id);
                                  ids.insert(ids.begin(), id);
                                  return true;
                              });
}

// With an empty type the id is taken off every line of the group.
std::string WithoutMimeAppsEntry(const std::string& list, const char* group, const std::string& type,
                                 const std::string& id)
{
    // Returning early hands back the same text byte for byte, whereas splitting and joining could
    // add a final newline that WriteMimeAppsList would take for a change.
    if (!MimeAppsNames(list, id))
        return list;
    const std::string text = WithChangedEntries(list, group, type,
                                                [&id](std::vector<std::string>& ids)
                                                {
                                                    const size_t before = ids.size();
                                                    std::erase(ids, id);
                                                    // A line that never named the id stays, even an empty one.
                                                    return !(ids.empty() && before != 0);
                                                });
    // A group that held only the id's lines goes with them.
    return text == list ? text : WithoutEmptyGroup(text, group);
}

// Only the two groups tested below count. An id that stands solely under another group is not
// found, and WithoutMimeAppsEntry then changes nothing.
bool MimeAppsNames(const std::string& list, const std::string& id)
{
    bool inGroup = false;
    for (const std::string& line : SplitLines(list))
    {
        const std::string name = GroupOf(line);
        if (!name.empty())
        {
            inGroup = name == kDefaultApplications || name == kAddedAssociations;
            continue;
        }
        std::string key;
        std::vector<std::string> ids;
        if (inGroup && ParseEntryLine(line, key, ids))
            for (const std::string& listed : ids)
                if (listed == id)
                    return true;
    }
    return false;
}

// Keeps a list that does not exist apart from one that exists but cannot be used, so that a caller
// need not mistake the second for an empty list. In both cases the text is empty.
MimeAppsState ReadMimeAppsList(std::string& text)
{
    text.clear();
    const std::string path = MimeAppsListPath();
    struct stat info{};
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? MimeAppsState::Missing : MimeAppsState::Unusable;
    if (!S_ISREG(info.st_mode) || !tvq::file::ReadWholeFile(path, text, kListLimit))
    {
        // Nothing of a failed read may reach the caller as if it were the list.
        text.clear();
        return MimeAppsState::Unusable;
    }
    return MimeAppsState::Read;
}

// `read` is the text the edit started from. When it equals the new one the file is left alone, and
// a missing file is not created for an empty list.
HRESULT WriteMimeAppsList(const std::string& text, const std::string& read)
{
    if (text == read)
        return S_OK;
    const std::string path = MimeAppsListPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    // Makes each level in turn, from the top: for "/home/u/.config" these are "/home", "/home/u"
    // and, once no slash is left, the whole path. The search starts at 1 to pass over the root,
    // and a level that exists is no error.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
    {
        if (mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        if (slash == std::string::npos)
            break;
    }
    const std::u16string target = PathBytesToUtf16(path);
    if (!SaveFileContents(target.c_str(), text.data(), text.size()))
    {
        const DWORD error = GetLastError();
        // An error code of 0 would turn into S_OK and report the failed save as a success, hence
        // the substitute.
        return HRESULT_FROM_WIN32(error ? error : ERROR_ACCESS_DENIED);
    }
    return S_OK;
}

// Takes the extension without its dot and in any case of ASCII letters, and answers an empty
// string when no glob fits. The folder of $XDG_DATA_HOME is not consulted.
std::string SystemMimeTypeOfExtension(const std::string& extension)
{
    static std::mutex lock;
    static std::string cachedFor;
    static std::map<std::string, GlobMatch> globs;
    const std::string folders = EnvironmentOr("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/");
    // Guards the cached map and the string beside it; the type is copied into the result while the
    // lock is still held.
    std::lock_guard<std::mutex> guard(lock);
    // The globs are read again when $XDG_DATA_DIRS has changed or nothing has been found so far.
    // Once filled, the map does not notice later changes to the files themselves.
    if (cachedFor != folders || globs.empty())
    {
        globs.clear();
        std::istringstream in(folders);
        std::string folder;
        while (std::getline(in, folder, ':'))
            if (!folder.empty() && folder[0] == '/')
                ReadGlobs(folder + "/mime/globs2", globs);
        cachedFor = folders;
    }
    std::string key = extension;
    // ReadGlobs stores its keys in lower case, so the lookup must fold the same way.
    for (char& c : key)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const auto match = globs.find(key);
    return match == globs.end() ? std::string() : match->second.type;
}

std::string UserMimeFolder() { return tvq::file::XdgBaseFolder("XDG_DATA_HOME", ".local/share") + "/mime"; }

// Blocks until the tool has ended, with no time limit. False means that it could not be started,
// could not be waited for, or ended with a code other than 0.
bool UpdateUserMimeDatabase()
{
    tvq::kernel::ProcessStart start;
    start.program = "update-mime-database";
    start.args = {UserMimeFolder()};
    HANDLE process = tvq::kernel::StartProcess(start);
    if (!process)
        return false;
    // Starts as a failure, so that only a code really fetched from the process can report success.
    DWORD code = 1;
    const bool ran = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ran && code == 0;
}
} // namespace tvq::shell
