/*
 * Hands a mail message to the desktop by turning its record into the argument list of xdg-email,
 * running that program and translating its exit code into a MAPI result. The list is built and
 * checked completely before a process starts, so a refused message never opens a composer. A
 * constant initialised at load time registers the call, which is how a lookup by name finds it.
 */
#include "platform/mapi/Mapi.h"

#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/SystemLibraries.h"

#include <sys/stat.h>

#include <cstring>
#include <iterator>

namespace
{
// stat follows symbolic links, so a link to a regular file passes. A null path, a failed stat and
// a folder all give false.
bool IsRegularFile(const char* path)
{
    struct stat info{};
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool HasText(const char* text) { return text && *text; }
} // namespace

// Overwrites whatever the vector held. After false it may hold a partial list, so the result has
// to be checked before the list is used.
bool BuildMailComposerArguments(const MapiMessage& message, std::vector<std::string>& arguments, ULONG& error)
{
    arguments = {"xdg-email", "--utf8"};
    error = SUCCESS_SUCCESS;
    if (HasText(message.lpszSubject))
        arguments.insert(arguments.end(), {"--subject", message.lpszSubject});
    if (HasText(message.lpszNoteText))
        arguments.insert(arguments.end(), {"--body", message.lpszNoteText});
    // To addresses have no option of their own; they are gathered here and appended last as bare
    // arguments.
    std::vector<std::string> to;
    for (ULONG i = 0; message.lpRecips && i < message.nRecipCount; ++i)
    {
        const MapiRecipDesc& recipient = message.lpRecips[i];
        // Falls back to the name when the address is null or empty; a recipient with neither is
        // skipped without an error.
        const char* address = HasText(recipient.lpszAddress) ? recipient.lpszAddress : recipient.lpszName;
        if (!HasText(address))
            continue;
        // An address that looks like an option or a whole mailto address would be read as one.
        if (address[0] == '-' || std::strncmp(address, "mailto:", 7) == 0)
        {
            error = MAPI_E_INVALID_MESSAGE;
            return false;
        }
        if (recipient.ulRecipClass == MAPI_CC)
            arguments.insert(arguments.end(), {"--cc", address});
        else if (recipient.ulRecipClass == MAPI_BCC)
            arguments.insert(arguments.end(), {"--bcc", address});
        else if (recipient.ulRecipClass == MAPI_TO)
            to.emplace_back(address);
    }
    for (ULONG i = 0; message.lpFiles && i < message.nFileCount; ++i)
    {
        const char* path = message.lpFiles[i].lpszPathName;
        if (!IsRegularFile(path))
        {
            error = MAPI_E_ATTACHMENT_NOT_FOUND;
            return false;
        }
        arguments.insert(arguments.end(), {"--attach", path});
    }
    arguments.insert(arguments.end(), to.begin(), to.end());
    return true;
}

ULONG MAPISendMail(LHANDLE, ULONG_PTR, MapiMessage* message, FLAGS, ULONG)
{
    if (!message)
        return MAPI_E_FAILURE;
    std::vector<std::string> arguments;
    ULONG error = SUCCESS_SUCCESS;
    if (!BuildMailComposerArguments(*message, arguments, error))
        return error;
    tvq::kernel::ProcessStart start;
    start.program = arguments.front();
    // The program's name travels separately, so the arguments start at the second entry.
    start.args.assign(std::next(arguments.begin()), arguments.end());
    HANDLE process = tvq::kernel::StartProcess(start);
    if (!process)
        return MAPI_E_FAILURE;
    // Blocks the caller until the program ends; the exit code has to be read before the handle is
    // closed.
    WaitForSingleObject(process, INFINITE);
    DWORD code = 1;
    const BOOL ended = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ended && code == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

namespace
{
// The result exists so that the call can initialise a constant, which makes it run during static
// initialisation.
bool RegisterMapi()
{
    static const SystemExport exports[] = {{"MAPISendMail", reinterpret_cast<FARPROC>(&MAPISendMail)}};
    RegisterSystemExports(u"MAPI32.DLL", exports, std::size(exports));
    return true;
}
} // namespace

// Programs bind the call by name from "MAPI32.DLL"; the layer keeps this object in every program.
extern "C" const bool tvq_mapi_exports_registered = RegisterMapi();
