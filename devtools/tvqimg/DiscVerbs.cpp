// The disc burn without its wizard: the files flat in the root of a blank disc in the drive of
// that number (TVQ_BURN_DRIVES names "stdio:" files as drives).
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "browser/FileEntry.h"
#include "platform/kernel/Utf.h"
#include "tools/batch/DiscBurn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// No one to ask on the command line: the question is printed and answered with Cancel.
int RefuseToWait(HWND, const WCHAR*, const WCHAR* text)
{
    std::fprintf(stderr, "tvqimg: %s\n", Utf16ToUtf8(text).c_str());
    return IDCANCEL;
}
} // namespace

int BurnVerb(VerbArguments arguments)
{
    // -1 marks a drive that was never given. There is no default drive: the check after the loop
    // refuses to go on without one.
    long drive = -1;
    const char* title = nullptr;
    bool finalize = true;
    bool verify = false;
    std::vector<FileEntry> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* a = arguments[i];
        char* end = nullptr;
        if (!std::strcmp(a, "--drive") && i + 1 < arguments.size())
        {
            // The index has already moved to the value, so `end` is compared with the value's own
            // start. That catches an empty argument, and `*end` catches "2x".
            drive = std::strtol(arguments[++i], &end, 10);
            if (end == arguments[i] || *end || drive < 0 || drive > 999)
                return Usage();
        }
        else if (!std::strcmp(a, "--title") && i + 1 < arguments.size())
            title = arguments[++i];
        else if (!std::strcmp(a, "--no-finalize"))
            finalize = false;
        else if (!std::strcmp(a, "--verify"))
            verify = true;
        else if (a[0] == '-' && a[1] == '-')
            return Usage();
        else
        {
            const std::u16string path = Wide(a);
            // At most 259 UTF-16 units pass. The copy below writes no terminator; the zero after
            // the path comes from the entry's empty initialisation.
            if (path.size() >= 260)
                return Usage();
            FileEntry entry{};
            std::copy(path.begin(), path.end(), entry.Path);
            struct stat info{};
            // A file that cannot be examined stays in the list and adds nothing to the byte total.
            if (::stat(a, &info) == 0)
                entry.Size = static_cast<ULONGLONG>(info.st_size);
            files.push_back(entry);
        }
    }
    // Only a missing title is refused; an empty one passes.
    if (drive < 0 || !title || files.empty())
        return Usage();
    // COM is started only after the arguments have passed, so no usage return leaves it open. The
    // burn runs between this call and its counterpart below.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const InsertDiscQuestion before = SetInsertDiscQuestion(RefuseToWait);
    ULONGLONG bytes = 0;
    // The sum of the sizes is handed to the burn and repeated in the closing line.
    for (const FileEntry& entry : files)
        bytes += entry.Size;
    BurnThreadState state;
    NString error;
    const std::u16string volume = Wide(title);
    const bool ok = RunDiscBurn(state, GetDesktopWindow(), static_cast<int>(drive), volume.c_str(), files, nullptr,
                                bytes, bytes, finalize, verify, nullptr, error);
    // The earlier question handler is put back and COM closed before the result is tested, so a
    // failed burn is undone in the same way.
    SetInsertDiscQuestion(before);
    CoUninitialize();
    if (!ok)
    {
        std::fprintf(stderr, "tvqimg: %s\n", Utf16ToUtf8(U16View(error)).c_str());
        return 1;
    }
    std::printf("burnt %zu file(s), %llu bytes, to drive %ld\n", files.size(), static_cast<unsigned long long>(bytes),
                drive);
    return 0;
}
