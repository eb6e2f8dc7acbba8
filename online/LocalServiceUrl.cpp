/*
 * Builds the paths and addresses the library requests from the local app service, and finds and
 * starts that service when it is not running. EnsureAppServiceRunning checks for the service's
 * socket, then StartAppService looks up the command registered for the library's address scheme,
 * takes the program from it and spawns it. The time of the last start is shared state: for 30
 * seconds after it no second start is made, and AppServiceStartUnderWay reports that window to
 * others. Path builders that name a product throw std::invalid_argument when its id is empty.
 */
#include "online/LocalServiceUrl.h"

#include "online/AppServiceChannel.h"
#include "online/MenuItems.h"
#include "online/ProductContext.h"
#include "platform/shell/ShellExecute.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace orvanta::app
{
namespace
{
// Milliseconds as MonotonicNow gives them; 0 means that no start is recorded.
std::atomic<uint64_t> g_lastStart{0};

std::string RequireProduct(const product_ref& product)
{
    if (product.id.empty())
        throw std::invalid_argument("local_service_url: product id is required");
    return PercentEncode(product.id);
}

// One is added so that a reading from the system clock is never 0, the mark for no start: 12 s and
// 345678901 ns give 12346. Only differences are used, so the shift does not matter.
uint64_t MonotonicNow()
{
    const auto& clock = platform::ServiceChannelSettings().clock;
    if (clock.now)
        return clock.now() + 1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000 + 1;
}

bool IsRegularFile(const std::string& path)
{
    struct stat entry{};
    // The entry itself: a link is not taken for the program it points to.
    return lstat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode);
}

// A value not starting with a slash counts as unset, since it would depend on the working folder.
// The fallback is a tail for HOME: /home/u with "/.config" gives /home/u/.config; without a usable
// HOME the result is empty.
std::string Environment(const char* name, const char* fallback = nullptr)
{
    const char* value = std::getenv(name);
    if (value && value[0] == '/')
        return value;
    if (!fallback)
        return {};
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + fallback : std::string();
}

// Keeps the order, which is the order of precedence; relative and empty items are dropped, so
// "/a::b:/c" gives /a and /c.
std::vector<std::string> SplitFolders(const std::string& list, const char* fallback)
{
    std::vector<std::string> folders;
    std::stringstream items(list.empty() ? std::string(fallback) : list);
    for (std::string item; std::getline(items, item, ':');)
        if (!item.empty() && item[0] == '/')
            folders.push_back(item);
    return folders;
}

// The value of one key in one group of a desktop-style file; empty when absent.
std::string ReadKey(const std::string& file, std::string_view group, std::string_view key)
{
    std::ifstream in(file);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
        {
            // Any other group header ends the wanted group, so an Exec in an action group is not
            // taken for that of the main entry.
            inGroup = line == "[" + std::string(group) + "]";
            continue;
        }
        if (!inGroup || line.empty() || line[0] == '#')
            continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = line.substr(0, equals);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name != key)
            continue;
        // The first match wins; spaces after the equals sign go, trailing ones stay.
        size_t start = line.find_first_not_of(' ', equals + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

// The escapes of a desktop entry's string values.
std::string UnescapeValue(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i)
    {
        // A lone backslash at the end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size())
        {
            out += value[i];
            continue;
        }
        switch (value[++i])
        {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        default: out += value[i]; break;
        }
    }
    return out;
}

// Repeated slashes before the name are dropped: "/opt//app" gives "/opt", and "/app" gives "/".
std::string ParentFolder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}
} // namespace

product_ref CurrentProductRef()
{
    return {ProductContext().id, WideToUtf8(ProductContext().edition)};
}

namespace local_service_url
{
query_map base_query(const product_ref& product)
{
    return {{"EditionId", product.edition}};
}

// Only the id is encoded here; the path is appended as it is and brings its own leading slash.
std::string api_path(const product_ref& product, std::string_view path)
{
    return "/api/products/" + RequireProduct(product) + std::string(path);
}

std::string ticket_dialog(const product_ref& product)
{
    return api_path(product, "/ticket-dialog") + BuildQuery(base_query(product));
}

// For id p1, edition pro, version 2.0 and force the result is
// /api/products/p1/update?EditionId=pro&force=true&version=2.0, as capitals sort first. Without
// force the key is left out rather than sent as false.
std::string update_info(const product_ref& product, std::string_view version, bool force)
{
    std::string path = api_path(product, "/update");
    query_map query = base_query(product);
    query["version"] = std::string(version);
    if (force)
        query["force"] = "true";
    return path + BuildQuery(query);
}

std::string update(const product_ref& product)
{
    return api_path(product, "/update") + BuildQuery(base_query(product));
}

std::string update_snooze(const product_ref& product)
{
    return api_path(product, "/update/snooze") + BuildQuery(base_query(product));
}

std::string settings_page()
{
    return std::string("com.orvanta://") + "settings";
}

// Standalone is the one mode accepted; another value throws before a query is built.
query_map service_query(const product_ref& product, service_mode mode, std::string_view language)
{
    if (mode != service_mode::standalone)
        throw std::invalid_argument("local_service_url: unknown service mode");
    query_map query = base_query(product);
    query["product"] = product.id;
    query["lang"] = std::string(language);
    query["mode"] = "standalone";
    return query;
}

std::string service_url(int port, std::string_view path, const query_map& query)
{
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path) + BuildQuery(query);
}

std::string ticket_page(int port, const product_ref& product, service_mode mode, std::string_view language,
                        std::string_view ticketId)
{
    std::string id = RequireProduct(product);
    if (ticketId.empty())
        throw std::invalid_argument("local_service_url: ticket id is required");
    // Id and ticket are percent-encoded path segments, so a slash in either becomes %2F and cannot
    // add a segment.
    return service_url(port, "/products/" + id + "/ticket/" + PercentEncode(ticketId),
                       service_query(product, mode, language));
}
} // namespace local_service_url

std::string ExecutablePathFromCommand(std::string_view command)
{
    size_t start = command.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    std::string_view rest = command.substr(start);
    std::string candidate;
    if (rest[0] == '"')
    {
        size_t close = rest.find('"', 1);
        // In "/opt/My App/app" %u the closing quote ends the path and the argument is dropped;
        // with no closing quote the rest of the command is taken.
        candidate = std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    else
    {
        // Only the first word: trying longer and longer prefixes would run a file planted at a
        // shorter one.
        candidate = std::string(rest.substr(0, rest.find_first_of(" \t")));
    }
    // A relative name would depend on the folder the program happens to run in.
    if (candidate.empty() || candidate[0] != '/' || !IsRegularFile(candidate))
        return {};
    return candidate;
}

std::string SchemeHandlerCommand()
{
    const std::string key = "x-scheme-handler/com.orvanta";
    const std::string configHome = Environment("XDG_CONFIG_HOME", "/.config");
    const std::string dataHome = Environment("XDG_DATA_HOME", "/.local/share");
    std::vector<std::string> lists;
    if (!configHome.empty())
        lists.push_back(configHome + "/mimeapps.list");
    for (const std::string& folder : SplitFolders(Environment("XDG_CONFIG_DIRS"), "/etc/xdg"))
        lists.push_back(folder + "/mimeapps.list");
    std::vector<std::string> applications;
    if (!dataHome.empty())
        applications.push_back(dataHome + "/applications");
    for (const std::string& folder : SplitFolders(Environment("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        applications.push_back(folder + "/applications");
    for (const std::string& folder : applications)
        lists.push_back(folder + "/mimeapps.list");

    // User lists come before system ones, and the first entry with an existing desktop file
    // decides, even when its Exec is empty: the search then ends without a command.
    for (const std::string& list : lists)
    {
        std::stringstream entries(ReadKey(list, "Default Applications", key));
        for (std::string entry; std::getline(entries, entry, ';');)
        {
            // A desktop file id names a file in an applications folder, never a path.
            if (entry.empty() || entry.find('/') != std::string::npos || entry[0] == '.')
                continue;
            for (const std::string& folder : applications)
            {
                std::string file = folder + "/" + entry;
                if (IsRegularFile(file))
                    return UnescapeValue(ReadKey(file, "Desktop Entry", "Exec"));
            }
        }
    }
    return {};
}

bool StartAppService()
{
    const std::string command = SchemeHandlerCommand();
    if (command.empty())
        return false;
    const std::string program = ExecutablePathFromCommand(command);
    if (program.empty())
        return false;
    const std::string folder = ParentFolder(program);

    // Started directly with its arguments, never through a shell, and with none of the
    // program's descriptors.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child starts in the program's own folder, and descriptors from 3 up are closed, so it
    // keeps only standard input, output and error.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string hidden = "--hidden";
    // posix_spawn needs a null-terminated array. Arguments of the registered command, such as %u,
    // are not passed on.
    char* argv[] = {const_cast<char*>(program.c_str()), hidden.data(), nullptr};
    pid_t pid = 0;
    // The error number is the return value itself. Success means that the process was created, not
    // that the service already answers.
    int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    // Nothing waits for the service; this only collects its exit status so that no zombie
    // stays behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

bool EnsureAppServiceRunning()
{
    if (platform::IsAppServicePipePresent())
        return true;
    const uint64_t now = MonotonicNow();
    const uint64_t last = g_lastStart.load(std::memory_order_relaxed);
    // A start 19000 ms ago still counts, one 30000 ms ago does not, so repeated calls while the
    // service comes up do not launch it again. True here does not promise that the socket exists.
    if (last != 0 && now - last < 30000)
        return true;
    if (!StartAppService())
        return false;
    // Recorded only after a successful launch, so a failed one can be retried at once.
    g_lastStart.exchange(now);
    return true;
}

// Reads the same window as EnsureAppServiceRunning but starts nothing; GetHttpClient uses it to
// decide whether waiting for the service is worthwhile.
bool AppServiceStartUnderWay()
{
    const uint64_t last = g_lastStart.load(std::memory_order_relaxed);
    return last != 0 && MonotonicNow() - last < 30000;
}

void ResetAppServiceStart()
{
    g_lastStart = 0;
}

void OpenServiceSettings()
{
    // The one address of another scheme the library opens: its own constant.
    std::u16string url = Utf8ToWide(local_service_url::settings_page());
    // Called directly because OpenInShell accepts only http and https addresses.
    ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, 1);
}
} // namespace orvanta::app
