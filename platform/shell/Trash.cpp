/*
 * Moves items into a freedesktop.org trash folder and works out which folder that is. Both public
 * functions make the path absolute, lstat it and hand its device number to ChooseTrash, which
 * fills a TrashPlace. MoveToTrashW then writes an info record, which reserves a free name, and
 * renames the item into files/ under that name. The record has to exist before the rename and is
 * removed again when the rename fails.
 */
#include "platform/shell/Trash.h"

#include "platform/kernel/File.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvq::file;

namespace
{
struct TrashPlace
{
    std::string folder; // the trash folder holding files/ and info/
    std::string topdir; // for a volume trash: the volume's top folder, against which paths are relative
    bool relative = false;
};

std::string DataHome()
{
    return XdgBaseFolder("XDG_DATA_HOME", ".local/share");
}

// Lexically absolute: the trash records where the item was, as the user named it.
std::string Absolute(const std::string& path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/')
    {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            return {};
        full = std::string(cwd) + "/" + full;
    }
    // Each ".." removes the part before it without looking at the disk, so links are not resolved:
    // "/a/./b/../c" becomes "/a/c". The result has no trailing slash unless it is "/" itself,
    // which the later prefix test and substr calls count on.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= full.size())
    {
        size_t next = full.find('/', i);
        if (next == std::string::npos)
            next = full.size();
        std::string part = full.substr(i, next - i);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        i = next + 1;
    }
    std::string out;
    for (const auto& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string ParentFolder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool MakeFolder(const std::string& path, mode_t mode)
{
    if (::mkdir(path.c_str(), mode) == 0)
        return true;
    struct stat st;
    // lstat keeps a link to a folder from passing as a folder that already exists.
    return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The highest folder above the item that is still on its device: the volume's top folder.
std::string TopFolder(const std::string& item, dev_t device)
{
    // With /mnt/usb mounted and the item /mnt/usb/a/b, the walk goes from /mnt/usb/a to /mnt/usb
    // and stops there, as /mnt reports another device.
    std::string top = ParentFolder(item);
    while (top != "/")
    {
        std::string up = ParentFolder(top);
        struct stat st;
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// With create false nothing is made on disk and the result is true; place names the folder picked.
// With create true, false means that no usable folder could be made.
bool ChooseTrash(const std::string& item, dev_t device, bool create, TrashPlace& place)
{
    std::string dataHome = DataHome();
    if (create)
        MakeFolders(dataHome, 0700);
    struct stat st;
    // A rename cannot cross file systems, so the home trash is taken only when its device number
    // equals the item's.
    if (::stat(dataHome.c_str(), &st) == 0 && st.st_dev == device)
    {
        place.folder = dataHome + "/Trash";
        return !create || MakeFolder(place.folder, 0700);
    }
    std::string top = TopFolder(item, device);
    std::string uid = std::to_string(::getuid());
    place.topdir = top;
    place.relative = true;
    std::string base = top == "/" ? "" : top;
    // An administrator's shared trash counts only when it is a real folder with the sticky bit.
    std::string shared = base + "/.Trash";
    struct stat sharedSt;
    if (::lstat(shared.c_str(), &sharedSt) == 0 && S_ISDIR(sharedSt.st_mode) && (sharedSt.st_mode & S_ISVTX))
    {
        place.folder = shared + "/" + uid;
        if (!create || MakeFolder(place.folder, 0700))
            return true;
    }
    place.folder = base + "/.Trash-" + uid;
    if (!create)
        return true;
    if (!MakeFolder(place.folder, 0700))
        return false;
    // MakeFolder also accepts a folder that was already there, so the owner is checked before the
    // user's files go into it.
    struct stat own;
    return ::lstat(place.folder.c_str(), &own) == 0 && S_ISDIR(own.st_mode) && own.st_uid == ::getuid();
}

// RFC 2396 escaping of the path's bytes, keeping the separators and the unreserved characters.
std::string EscapePath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up; a blank, 0x20, becomes
    // %20 and 0xC3 becomes %C3.
    for (unsigned char c : path)
    {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~' || c == '/';
        if (keep)
            out.push_back(static_cast<char>(c));
        else
        {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// The n-th name tried for an item: the name itself, then "stem.2.ext", "stem.3.ext", ...; cut so
// that the info file's name stays within 255 bytes.
std::string CandidateName(const std::string& name, int n)
{
    // A dot in first place does not start an extension: ".profile" gives ".profile.2", while
    // "a.tar.gz" gives "a.tar.2.gz".
    size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    // A longer extension counts as part of the stem, which also keeps room below from dropping
    // under zero.
    if (ext.size() > 32)
    {
        stem = name;
        ext.clear();
    }
    std::string number = n > 1 ? std::to_string(n).insert(0, 1, '.') : std::string();
    // For "x.txt" and n = 2 the stem may take 255 - 10 - 2 - 4 = 239 bytes.
    size_t room = 255 - std::string(".trashinfo").size() - number.size() - ext.size();
    if (stem.size() > room)
    {
        size_t cut = room;
        // stem[cut] is the first byte dropped; while it is a UTF-8 continuation byte the cut moves
        // back, so that no character is split.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    return stem + number + ext;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from done; an interrupted call is
    // repeated.
    while (done < text.size())
    {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}
} // namespace

std::u16string GetTrashFolderFor(LPCWSTR path)
{
    std::string item = Absolute(NativePath(path));
    struct stat st;
    if (item.empty() || ::lstat(item.c_str(), &st) != 0)
        return {};
    TrashPlace place;
    ChooseTrash(item, st.st_dev, false, place);
    return FromNative(place.folder);
}

BOOL MoveToTrashW(LPCWSTR path)
{
    std::string item = Absolute(NativePath(path));
    struct stat st;
    // lstat looks at the link itself, so a link is trashed rather than its target, and a dangling
    // link can be trashed too.
    if (item.empty() || ::lstat(item.c_str(), &st) != 0)
    {
        SetLastErrorForPath(item.empty() ? ENOENT : errno, item);
        return FALSE;
    }
    if (item == "/")
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode) && !OpenHandlesShare(item, FILE_SHARE_DELETE))
        return FALSE;
    TrashPlace place;
    if (!ChooseTrash(item, st.st_dev, true, place))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The trash itself, or a folder that holds it, cannot go into it.
    if ((place.folder + "/").rfind(item + "/", 0) == 0)
    {
        // The slash added to both sides makes whole names compare: for a trash at
        // /home/u/.local/share/Trash, /home/u/.local is refused and /home/u/.loc is not.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::string files = place.folder + "/files";
    std::string info = place.folder + "/info";
    if (!MakeFolder(files, 0700) || !MakeFolder(info, 0700))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::string recorded = item;
    // For the 8-byte topdir /mnt/usb, /mnt/usb/a/b is cut at 9 and leaves a/b. The topdir "/" is
    // itself the separator, so only one byte goes. The home trash records the absolute path.
    if (place.relative && place.topdir != "/")
        recorded = item.substr(place.topdir.size() + 1);
    else if (place.relative)
        recorded = item.substr(1);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[64];
    std::snprintf(date, sizeof date, "%04u-%02u-%02uT%02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    std::string record = "[Trash Info]\nPath=" + EscapePath(recorded) + "\nDeletionDate=" + date + "\n";

    std::string name = item.substr(item.find_last_of('/') + 1);
    for (int n = 1; n < 10000; ++n)
    {
        std::string candidate = CandidateName(name, n);
        std::string infoPath = info + "/" + candidate + ".trashinfo";
        std::string filePath = files + "/" + candidate;
        // Creating the info file exclusively is what reserves the name among all trashers.
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            SetLastErrorFromErrno(errno);
            return FALSE;
        }
        // The record is flushed before the item moves, so that the original path is already stored
        // when the item leaves its place.
        bool written = WriteAll(fd, record) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written)
        {
            ::unlink(infoPath.c_str());
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        if (::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, filePath.c_str(), RENAME_NOREPLACE) == 0)
            return TRUE;
        // Saved first because unlink may change errno.
        int err = errno;
        ::unlink(infoPath.c_str());
        if (err == EEXIST || err == ENOTEMPTY)
            continue; // a stray entry in files/ without its info: try the next name
        // A rename across devices is reported, not replaced by a copy, so the item stays where it
        // was.
        SetLastError(err == EXDEV ? ERROR_NOT_SAME_DEVICE : Win32ErrorFromErrno(err));
        return FALSE;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
}
