/*
 * Turns folder identifiers into paths by way of the XDG environment variables, the user-dirs file
 * and the installation's data folder, and creates folders on request. SHGetFolderPathW picks a
 * native path, makes the folder if it may, and only then converts the path to UTF-16 for the
 * caller's buffer. GetDownloadsFolderPath shares the user-dirs lookup but neither checks nor
 * creates the folder. SHCreateDirectoryExW takes any absolute path and answers with an error code
 * instead of an HRESULT.
 */
#include "platform/shell/KnownFolders.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvq::file;

namespace
{
// A lone "/" is kept, since stripping it would leave no path at all.
std::string StripTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// One entry of the user-dirs file: XDG_PICTURES_DIR="$HOME/Pictures". Only "$HOME/..." and
// absolute paths are valid values; anything else counts as missing.
std::string UserDir(const char* key, const char* fallback)
{
    std::string home = HomeFolder();
    std::string file = XdgBaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs";
    std::string text;
    if (ReadWholeFile(file, text, 1 << 20))
    {
        std::string prefix = std::string(key) + "=";
        size_t pos = 0;
        while (pos < text.size())
        {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string_view line(text.data() + pos, end - pos);
            pos = end + 1;
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            // The prefix includes the equals sign, so a longer key does not match, and neither
            // does a commented-out line or one with a blank before the sign.
            if (line.substr(0, prefix.size()) != prefix)
                continue;
            std::string_view value = line.substr(prefix.size());
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
                value.remove_suffix(1);
            // A malformed value does not end the search: a later line with the same key may still
            // be valid, and the first valid one wins.
            if (value.size() < 2 || value.front() != '"' || value.back() != '"')
                continue;
            value = value.substr(1, value.size() - 2);
            std::string path;
            for (size_t i = 0; i < value.size(); ++i)
            {
                // Escapes are undone before the path is examined, so the tests below see the plain
                // text.
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                path.push_back(value[i]);
            }
            // The character after "$HOME" must be a slash or nothing, which keeps a name like
            // "$HOMEPAGE" from matching. With the home "/home/u", "$HOME/Pictures" gives
            // "/home/u/Pictures" and "$HOME/" gives "/home/u".
            if (path.rfind("$HOME", 0) == 0 && (path.size() == 5 || path[5] == '/'))
                return StripTrailingSeparators(home + path.substr(5));
            if (!path.empty() && path[0] == '/')
                return StripTrailingSeparators(path);
        }
    }
    return home + "/" + fallback;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

std::u16string GetDownloadsFolderPath()
{
    return FromNative(UserDir("XDG_DOWNLOAD_DIR", "Downloads"));
}

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path)
{
    if (!path)
        return E_INVALIDARG;
    // Emptied first, so that the failures below leave an empty string and no stale path.
    path[0] = 0;
    std::string native;
    // The XDG base folders are made when first needed, as the base-directory rules ask, so that
    // they always exist as the application-data folders do on Windows.
    bool always = false;
    // The flags sit in the high byte and are masked off for the choice: 0x8027 selects
    // CSIDL_MYPICTURES, and its 0x8000 is looked at again further down.
    switch (folder & ~CSIDL_FLAG_MASK)
    {
    case CSIDL_APPDATA:
        native = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
        always = true;
        break;
    case CSIDL_LOCAL_APPDATA:
        native = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
        always = true;
        break;
    case CSIDL_PERSONAL:
        native = UserDir("XDG_DOCUMENTS_DIR", "Documents");
        break;
    case CSIDL_MYPICTURES:
        native = UserDir("XDG_PICTURES_DIR", "Pictures");
        break;
    case CSIDL_MYMUSIC:
        native = UserDir("XDG_MUSIC_DIR", "Music");
        break;
    case CSIDL_MYVIDEO:
        native = UserDir("XDG_VIDEOS_DIR", "Videos");
        break;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        native = UserDir("XDG_DESKTOP_DIR", "Desktop");
        break;
    case CSIDL_PROFILE:
        native = HomeFolder();
        break;
    case CSIDL_COMMON_APPDATA:
        native = NativePath(GetInstallationDataFolder().c_str());
        if (native.empty())
            return E_FAIL;
        break;
    case CSIDL_CONTROLS:
    case CSIDL_BITBUCKET:
    case CSIDL_DRIVES:
    case CSIDL_NETWORK:
    case CSIDL_COMMON_PICTURES:
    case CSIDL_PROGRAM_FILES:
        return E_FAIL;
    default:
        return E_INVALIDARG;
    }
    native = StripTrailingSeparators(native);
    // A folder that already exists is taken as it is, with its permissions unchanged.
    if (!IsFolder(native))
    {
        if (!(always || (folder & CSIDL_FLAG_CREATE)) || MakeFolders(native, always ? 0700 : 0777) != 0)
            return E_FAIL;
    }
    std::u16string wide = FromNative(native);
    // The terminating zero needs a unit too, so the longest path has MAX_PATH - 1 units. The
    // length is that of the UTF-16 text, not of the native bytes.
    if (wide.size() >= MAX_PATH)
        return E_FAIL; // a path that does not fit is an error, never cut
    wide.copy(path, wide.size());
    // The copy above writes no terminator of its own.
    path[wide.size()] = 0;
    return S_OK;
}

int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const void* security)
{
    std::string native = StripTrailingSeparators(NativePath(path));
    if (native.empty() || native[0] != '/')
        return ERROR_BAD_PATHNAME;
    struct stat st;
    // Looking first separates a name that is already taken from a real failure, and tells a folder
    // from another kind of file.
    if (::stat(native.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    std::string failed;
    const int err = MakeFolders(native, 0777, &failed);
    if (err == 0)
        return ERROR_SUCCESS;
    // Something that is no folder took the place meanwhile.
    if (failed == native && ::access(native.c_str(), F_OK) == 0)
        return ERROR_FILE_EXISTS;
    // Stored as the thread's last error and read back, so the returned code and GetLastError
    // agree.
    SetLastErrorForPath(err, failed);
    return static_cast<int>(GetLastError());
}
