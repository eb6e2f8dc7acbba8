// The slideshow disc: the video beside a one-entry playlist and an autorun file naming it, the two
// small files made in a private folder that goes to the trash after the burn.
#include "tools/creative/CreateSlideShow.h"

#include "base/NFile.h"
#include "base/TextConversions.h"
#include "browser/FileEntry.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/Trash.h"
#include "tools/batch/DiscBurn.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
constexpr WCHAR kPlaylistName[] = u"StartSlideshow.asx";
constexpr WCHAR kAutorunName[] = u"Autorun.inf";
constexpr WCHAR kSlideShowVolumeName[] = u"Orvanta Vistrel Quelt";
// Only the paths matter to the image; the sizes stand for the disc's estimate.
constexpr ULONGLONG kSmallFileSize = 1024;

ULONGLONG SizeOfFile(const WCHAR* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size{};
    const BOOL known = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return known && size.QuadPart > 0 ? static_cast<ULONGLONG>(size.QuadPart) : 0;
}

FileEntry EntryOf(const NString& path, ULONGLONG size)
{
    FileEntry entry;
    const int n = std::min(path.GetLength(), 259);
    std::copy_n(static_cast<const WCHAR*>(path ? path : u""), n, entry.Path);
    entry.Size = size;
    return entry;
}

// The text between quotation marks of an XML attribute.
std::string EscapedAttribute(const std::string& text)
{
    std::string out;
    for (char c : text)
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    return out;
}

bool WritePlaylist(const NString& path, const WCHAR* videoPath)
{
    const std::string text = SlideShowPlaylistText(videoPath);
    NFile file;
    if (!file.Open(path, NFile::kWrite | NFile::kCreate))
        return false;
    return file.Write(text.data(), static_cast<DWORD>(text.size()));
}

void WriteAutorun(const NString& path)
{
    const std::u16string quoted = std::u16string(u"\"") + kPlaylistName + u"\"";
    WritePrivateProfileStringW(u"autorun", u"ShellExecute", quoted.c_str(), path);
    WritePrivateProfileStringW(u"autorun", u"icon", quoted.c_str(), path);
}

// The private folder and what the preparation put in it.
void RemovePrivateFolder(const NString& folder)
{
    if (folder.IsEmpty())
        return;
    NString bare = folder;
    while (bare.GetLength() > 1 && bare[bare.GetLength() - 1] == u'/')
        bare = bare.Left(bare.GetLength() - 1);
    if (MoveToTrashW(bare))
        return;
    // No trash can take it: the two files are ours alone, so they simply go.
    DeleteFileW(folder + kPlaylistName);
    DeleteFileW(folder + kAutorunName);
    RemoveDirectoryW(bare);
}
} // namespace

std::string SlideShowPlaylistText(const WCHAR* videoPath)
{
    std::u16string path = videoPath ? videoPath : u"";
    const size_t slash = path.find_last_of(u'/');
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const std::string bare = EscapedAttribute(Utf16ToUtf8(name));
    std::string text(sizeof kSlideShowPlaylistFormat + bare.size(), '\0');
    const int n = std::snprintf(text.data(), text.size(), kSlideShowPlaylistFormat, bare.c_str());
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // At most 260 bytes, never cutting a character in two.
    if (text.size() > 260)
    {
        size_t end = 260;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
    }
    return text;
}

void PrepareSlideShowDisc(const WCHAR* videoPath, NString& folder, std::vector<FileEntry>& entries)
{
    entries.clear();
    entries.push_back(EntryOf(NString(videoPath ? videoPath : u""), SizeOfFile(videoPath)));
    WCHAR made[MAX_PATH] = {};
    folder.Empty();
    if (CreatePrivateTempFolderW(u"tvq-burn-", MAX_PATH, made))
        folder = made;
    // Without the folder the two entries name no file (never one of the current folder), and the
    // image refuses them.
    const NString playlist = folder.IsEmpty() ? NString() : folder + kPlaylistName;
    const NString autorun = folder.IsEmpty() ? NString() : folder + kAutorunName;
    if (!folder.IsEmpty())
        WritePlaylist(playlist, videoPath);
    entries.push_back(EntryOf(playlist, kSmallFileSize));
    if (!folder.IsEmpty())
        WriteAutorun(autorun);
    entries.push_back(EntryOf(autorun, kSmallFileSize));
}

bool BurnSlideShowDisc(BurnThreadState* state, const WCHAR* videoPath, NString& error, HWND pageWindow,
                       int recorder, std::span<const NString> photos)
{
    if (!state || !videoPath)
        return false;
    ULONGLONG estimate = 0;
    for (const NString& photo : photos)
        estimate += SizeOfFile(photo);
    NString folder;
    std::vector<FileEntry> entries;
    const DiscBurnPreparation prepare = [&](std::vector<FileEntry>& list)
    { PrepareSlideShowDisc(videoPath, folder, list); };
    // The folder exists only once the preparation made it, so it is recycled here, after the write
    // and also when the burn stopped before it.
    const bool ok = RunDiscBurn(*state, pageWindow, recorder, kSlideShowVolumeName, entries, prepare,
                                SizeOfFile(videoPath), estimate, true, true, nullptr, error);
    RemovePrivateFolder(folder);
    return ok;
}

std::vector<SlideShowRecorder> ListSlideShowRecorders()
{
    std::vector<SlideShowRecorder> recorders;
    for (const DiscRecorderEntry& entry : ListDiscRecorders())
        recorders.push_back({entry.index, entry.label});
    return recorders;
}
