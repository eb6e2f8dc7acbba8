// The verbs of the file operations: copy-to, move-to, trash, pdf and metasearch, with the program's engine: a target
// that exists is overwritten, renamed or skipped as asked, a failure leaves the file where it was.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "fileinfo/MetadataSearch.h"
#include "fileops/FileTransfer.h"
#include "fileops/PdfOfFiles.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/Trash.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Turns the word for an existing target into the engine's constant. The match is exact and
// case-sensitive, and any other word gives -1, which the caller recognises by its sign.
int ExistActionOf(const char* name)
{
    if (std::strcmp(name, "overwrite") == 0)
        return kFileExistOverwrite;
    if (std::strcmp(name, "rename") == 0)
        return kFileExistRename;
    if (std::strcmp(name, "skip") == 0)
        return kFileExistSkip;
    return -1;
}

// Shared body of copy-to and move-to, which differ only in the kind. The arguments are FOLDER
// ACTION FILE..., so three is the minimum.
int TransferVerb(VerbArguments arguments, FileTransfer::Kind kind)
{
    if (arguments.size() < 3)
        return Usage();
    const int action = ExistActionOf(arguments[1]);
    if (action < 0)
        return Usage();
    const std::u16string folder = Utf8ToUtf16(arguments[0]);
    // The third value is true from two files on: folder, action and two files make four arguments.
    FileTransfer transfer(kind, action, arguments.size() > 3, nullptr);
    // The result of a single transfer is not looked at here. The object gathers successes and
    // refusals, so a refused file does not keep the later ones from being tried.
    for (size_t i = 2; i < arguments.size(); ++i)
        transfer.Transfer(Utf8ToUtf16(arguments[i]).c_str(), folder.c_str());
    // Placed files go to standard output as source, tab, target, and refusals to standard error,
    // so a script can read the pairs undisturbed.
    for (const FileTransfer::Placed& file : transfer.PlacedFiles())
        std::printf("%s\t%s\n", Utf16ToUtf8(file.source).c_str(), Utf16ToUtf8(file.target).c_str());
    for (const FileTransfer::Refusal& refusal : transfer.Refusals())
        std::fprintf(stderr, "tvqimg: %s: %s\n", Utf16ToUtf8(refusal.source).c_str(),
                     Utf16ToUtf8(static_cast<const WCHAR*>(FileTransferErrorText(refusal.error))).c_str());
    // One refusal is enough for exit status 1, even if other files were placed.
    return transfer.Refusals().empty() ? 0 : 1;
}
} // namespace

int CopyToVerb(VerbArguments arguments)
{
    return TransferVerb(arguments, FileTransfer::Kind::Copy);
}

int MoveToVerb(VerbArguments arguments)
{
    return TransferVerb(arguments, FileTransfer::Kind::Move);
}

int TrashVerb(VerbArguments arguments)
{
    if (arguments.empty())
        return Usage();
    int status = 0;
    for (char* const argument : arguments)
    {
        const std::u16string path = Utf8ToUtf16(argument);
        // The length is tested first, so an overlong path never reaches the trash call and is
        // reported like any other refusal.
        if (path.size() > static_cast<size_t>(kLongestPath) || !MoveToTrashW(path.c_str()))
        {
            std::fprintf(stderr, "tvqimg: %s: the trash did not take it; it stayed\n", argument);
            // The loop carries on after a failure; the status remembers that at least one file
            // stayed.
            status = 1;
        }
    }
    return status;
}

int PdfVerb(VerbArguments arguments)
{
    // The PDF to write comes first, then at least one input file, kept in the order given.
    if (arguments.size() < 2)
        return Usage();
    std::vector<NString> paths;
    for (size_t i = 1; i < arguments.size(); ++i)
        paths.emplace_back(Utf8ToUtf16(arguments[i]).c_str());
    if (!WriteFilesToPdf(Utf8ToUtf16(arguments[0]).c_str(), paths))
    {
        std::fprintf(stderr, "tvqimg: %s: the PDF could not be written\n", arguments[0]);
        return 1;
    }
    return 0;
}

int MetaSearchVerb(VerbArguments arguments)
{
    if (arguments.size() != 2)
        return Usage();
    // The answer is the exit status alone, 0 for a match and 1 for none; nothing is printed.
    return MetadataContainsText(Utf8ToUtf16(arguments[0]).c_str(), Utf8ToUtf16(arguments[1]).c_str()) ? 0 : 1;
}
