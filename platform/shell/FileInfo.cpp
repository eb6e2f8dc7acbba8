/*
 * Tells how a file or shell node is presented: its type name, size text, attributes and icon,
 * through Win32 shell calls. A name is matched against the shared MIME database; the type found
 * leads to a comment for the type name and to a list of icon names, which are looked up as PNG
 * files in the theme folders, with a drawn picture as the last resort. Icons are kept in two image
 * lists with common indices. The database tables are shared under g_lock, which is released before
 * files are read. ExtractIconExW stands apart and reads only the running program's own icon
 * resources.
 */
#include "platform/shell/FileInfo.h"

#include "platform/display/PngMemory.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiIcon.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/shell/NamespaceNodes.h"
#include "platform/shell/Volumes.h"
#include "platform/user/Resources.h"
#include "platform/kernel/Resource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tvq::shell
{
namespace
{
// Not recursive: DataFolders and Globs take it themselves, so neither may be called while it is
// held.
std::mutex g_lock;
// When not empty, these replace the user's and the system's data folders altogether.
std::vector<std::string> g_testFolders;

std::vector<std::string> DataFolders()
{
    {
        std::lock_guard lock(g_lock);
        if (!g_testFolders.empty())
            return g_testFolders;
    }
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    // The user's folder comes first, and the order matters: readers that keep the first value
    // found let it override the system's. A relative path in the variable is ignored.
    folders.push_back(home && *home == '/' ? std::string(home) : HomePath() + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream in(list);
    std::string dir;
    while (std::getline(in, dir, ':'))
    {
        // Empty and relative parts are passed over, so "/a::b:/c" gives /a and /c.
        if (!dir.empty() && dir[0] == '/')
            folders.push_back(dir);
    }
    return folders;
}

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of
// multi-byte UTF-8 characters stay intact.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The shared MIME database's glob patterns, read once: "*.ext" patterns by extension and
// literal names, each keeping the type of the highest weight (the first of equal weights).
struct MimeGlobs
{
    struct Choice
    {
        // Below any weight from zero up, so the first such pattern always replaces the empty
        // choice.
        int weight = -1;
        std::string type;
    };
    // Keys have no "*." and are in lower case unless the pattern is case-sensitive.
    std::map<std::string, Choice> extensions;
    std::map<std::string, Choice> literals;
    std::map<std::string, std::string> genericIcons;
    std::map<std::string, std::string> icons;
    // Filled by MimeComment as types are asked for, hence under g_lock; the other maps are not
    // changed after loading and are read without it.
    std::map<std::string, std::u16string> comments;
};

void Choose(std::map<std::string, MimeGlobs::Choice>& map, const std::string& key, int weight,
            const std::string& type)
{
    // A new key starts with the empty choice. Equal weights do not replace, so on a tie the folder
    // read first, the user's, wins.
    MimeGlobs::Choice& c = map[key];
    if (weight > c.weight)
        c = {weight, type};
}

void ReadGlobs(const std::string& file, MimeGlobs& globs)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // weight:type:pattern[:flags]
        size_t a = line.find(':');
        // Without a first colon the second is not looked for, and one test below covers both
        // cases.
        size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        // "50:image/png:*.png" has its colons at 2 and 12, which gives the weight 50, the type
        // image/png and the pattern *.png.
        int weight = std::atoi(line.substr(0, a).c_str());
        std::string type = line.substr(a + 1, b - a - 1);
        std::string pattern = line.substr(b + 1);
        // The flag must be read before the next line cuts the flags off. A pattern "*.C" with it
        // is stored as "C", without it as "c".
        const bool caseSensitive = pattern.find(":cs") != std::string::npos;
        pattern = pattern.substr(0, pattern.find(':'));
        // At least one character must follow "*.". A pattern with any other wildcard, such as
        // "[Mm]akefile", fits neither branch and is left out.
        if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.' &&
            pattern.find_first_of("*?[", 2) == std::string::npos)
            Choose(globs.extensions, caseSensitive ? pattern.substr(2) : Lower(pattern.substr(2)), weight, type);
        else if (pattern.find_first_of("*?[") == std::string::npos)
            Choose(globs.literals, pattern, weight, type);
    }
}

void ReadPairs(const std::string& file, std::map<std::string, std::string>& pairs)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        size_t colon = line.find(':');
        // emplace keeps a pair that is already there, so the earlier folder has the say. A line
        // with nothing before the colon is skipped.
        if (colon != std::string::npos && colon > 0)
            pairs.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
}

// Shared ownership lets a caller finish with the tables it holds after SetShellDataFoldersForTests
// has dropped them here.
std::shared_ptr<MimeGlobs> g_globs;

std::shared_ptr<MimeGlobs> LoadGlobs()
{
    auto g = std::make_shared<MimeGlobs>();
    for (const std::string& folder : DataFolders())
    {
        // A folder without one of these files adds nothing, since reading a stream that failed to
        // open ends at once.
        ReadGlobs(folder + "/mime/globs2", *g);
        ReadPairs(folder + "/mime/generic-icons", g->genericIcons);
        ReadPairs(folder + "/mime/icons", g->icons);
    }
    return g;
}

// Read once, and again after the data folders change; the comments cache inside is guarded by
// g_lock.
std::shared_ptr<MimeGlobs> Globs()
{
    {
        std::lock_guard lock(g_lock);
        if (g_globs)
            return g_globs;
    }
    // Loaded without the lock, because DataFolders takes it. Two threads may both load; the first
    // to store wins, and the second drops its own copy and returns the stored one.
    std::shared_ptr<MimeGlobs> loaded = LoadGlobs();
    std::lock_guard lock(g_lock);
    if (!g_globs)
        g_globs = loaded;
    return g_globs;
}

std::string DecodeXmlText(std::string_view text)
{
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // One pass, and the output is not looked at again, so "&amp;lt;" becomes "&lt;" and not "<".
    // An unknown entity or a numeric reference is copied as it stands.
    for (size_t i = 0; i < text.size(); ++i)
    {
        bool replaced = false;
        if (text[i] == '&')
        {
            for (const auto& [name, c] : kEntities)
            {
                if (text.substr(i, std::strlen(name)) == name)
                {
                    out.push_back(c);
                    // One less than the entity's length, as the loop adds the last step itself.
                    i += std::strlen(name) - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out.push_back(text[i]);
    }
    return out;
}

std::u16string MimeComment(const std::string& type)
{
    // Keeps the tables alive while the reference is used, even if they are replaced meanwhile.
    std::shared_ptr<MimeGlobs> held = Globs();
    MimeGlobs& globs = *held;
    {
        std::lock_guard lock(g_lock);
        auto it = globs.comments.find(type);
        if (it != globs.comments.end())
            return it->second;
    }
    std::u16string comment;
    // A type name is two words of the database; anything else never reaches the file system.
    if (type.find("..") == std::string::npos && std::count(type.begin(), type.end(), '/') == 1)
    {
        for (const std::string& folder : DataFolders())
        {
            std::ifstream in(folder + "/mime/" + type + ".xml");
            if (!in)
                continue;
            std::stringstream text;
            text << in.rdbuf();
            const std::string xml = text.str();
            // Matches only the tag without attributes, so translated comments, which carry a
            // language attribute, are passed over.
            size_t at = xml.find("<comment>");
            if (at != std::string::npos)
            {
                // The 9 used below is the length of "<comment>".
                size_t end = xml.find("</comment>", at);
                if (end != std::string::npos)
                    comment = Utf8ToUtf16(DecodeXmlText(std::string_view(xml).substr(at + 9, end - at - 9)));
            }
            // The first folder that has the type's file decides, even when no comment was found in
            // it.
            break;
        }
    }
    std::lock_guard lock(g_lock);
    // An empty result is stored too, so a type without a comment is not searched for on disk
    // again.
    globs.comments[type] = comment;
    return comment;
}

std::string Extension(const std::string& name)
{
    size_t dot = name.find_last_of('.');
    // A name whose only dot is the first character, such as ".profile", has no extension, and
    // neither has one that ends in a dot.
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}
} // namespace

void SetShellDataFoldersForTests(std::vector<std::string> folders)
{
    std::lock_guard lock(g_lock);
    g_testFolders = std::move(folders);
    // Dropped under the same lock as the change of folders, so the next call of Globs reads the
    // new ones. An empty list brings the real folders back.
    g_globs.reset();
}

std::string MimeTypeOfName(const std::string& name, bool folder)
{
    if (folder)
        return "inode/directory";
    std::shared_ptr<MimeGlobs> held = Globs();
    MimeGlobs& globs = *held;
    // Whole names come before extensions and must match in case.
    if (auto it = globs.literals.find(name); it != globs.literals.end())
        return it->second.type;
    // The longest extension first: "a.tar.gz" is a compressed archive before it is a gzip file.
    for (size_t dot = name.find('.', 1); dot != std::string::npos; dot = name.find('.', dot + 1))
    {
        // The extension as written is tried before its lower-case form, so "a.C" can meet a
        // case-sensitive pattern while "A.PNG" still finds png. The search for dots starts at the
        // second character, so the leading dot of a hidden file does not begin an extension.
        const std::string ext = name.substr(dot + 1);
        if (auto it = globs.extensions.find(ext); it != globs.extensions.end())
            return it->second.type;
        if (auto it = globs.extensions.find(Lower(ext)); it != globs.extensions.end())
            return it->second.type;
    }
    return "application/octet-stream";
}

std::u16string TypeNameOf(const std::string& name, bool folder)
{
    if (folder)
        return u"File folder";
    const std::string type = MimeTypeOfName(name, false);
    // This is what MimeTypeOfName returns when nothing matched, so the name falls back to the
    // extension: an unknown "notes.xyz" becomes "XYZ File".
    if (type != "application/octet-stream")
    {
        std::u16string comment = MimeComment(type);
        if (!comment.empty())
            return comment;
    }
    std::string ext = Extension(name);
    if (ext.empty())
        return u"File";
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return Utf8ToUtf16(ext) + u" File";
}

std::u16string SizeText(unsigned long long bytes)
{
    if (bytes < 1024)
        return Utf8ToUtf16(std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"));
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // The limit of 4 is the last index of kUnits, so larger values stay in PB. 1536 bytes give
    // "1.5 KB", 15360 give "15 KB", and 1048576 pass through 1024.0 once and give "1.0 MB".
    while (value >= 1024.0 && unit < 4)
    {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), value < 10.0 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
    return Utf8ToUtf16(text);
}

namespace
{
// ---- Icons ----

std::string IconNameFor(const Node& node, bool open)
{
    switch (node.kind)
    {
    case NodeKind::Desktop:
        return "user-desktop";
    case NodeKind::Home:
        return "user-home";
    case NodeKind::ThisPC:
        return "computer";
    case NodeKind::Network:
        return "network-workgroup";
    case NodeKind::RecycleBin:
        return "user-trash";
    case NodeKind::ControlPanel:
        return "preferences-system";
    case NodeKind::Known:
        if (node.guid == FOLDERID_Desktop)
            return "user-desktop";
        if (node.guid == FOLDERID_Documents)
            return "folder-documents";
        if (node.guid == FOLDERID_Downloads)
            return "folder-download";
        if (node.guid == FOLDERID_Music)
            return "folder-music";
        if (node.guid == FOLDERID_Pictures)
            return "folder-pictures";
        if (node.guid == FOLDERID_Videos)
            return "folder-videos";
        return "folder";
    case NodeKind::Volume:
        // The drive type is looked up by mount point; a volume no longer listed, or of another
        // type, gets the hard disk icon.
        for (const Volume& v : ListVolumes())
        {
            if (v.mountPoint == node.path)
            {
                if (v.driveType == DRIVE_CDROM)
                    return "drive-optical";
                if (v.driveType == DRIVE_REMOVABLE)
                    return "drive-removable-media";
                if (v.driveType == DRIVE_REMOTE)
                    return "folder-remote";
            }
        }
        return "drive-harddisk";
    case NodeKind::Camera:
        return "camera-photo";
    case NodeKind::Folder:
    case NodeKind::CameraFolder:
        return open ? "folder-open" : "folder";
    case NodeKind::File:
    case NodeKind::TrashItem:
    case NodeKind::CameraFile:
        break;
    }
    // Kinds that stand for files have no fixed icon; SHGetFileInfoW takes the empty name as the
    // sign to go by the MIME type.
    return {};
}

// The names to try for a MIME type: the database's own icon, the type with '-' for '/', its
// generic icon, then the plain document.
std::vector<std::string> IconCandidates(const std::string& type)
{
    std::shared_ptr<MimeGlobs> held = Globs();
    MimeGlobs& globs = *held;
    std::vector<std::string> names;
    if (auto it = globs.icons.find(type); it != globs.icons.end())
        names.push_back(it->second);
    // For image/png this gives "image-png". It is added for every type, so the list is never empty
    // and SystemIconIndex can take its first name.
    std::string dashed = type;
    std::replace(dashed.begin(), dashed.end(), '/', '-');
    names.push_back(dashed);
    if (auto it = globs.genericIcons.find(type); it != globs.genericIcons.end())
        names.push_back(it->second);
    names.push_back(type.rfind("text/", 0) == 0 ? "text-x-generic" : "application-x-generic");
    names.push_back("text-x-generic");
    return names;
}

bool SafeIconName(const std::string& name)
{
    // Names may come from the database files and become part of a path, so one that could lead out
    // of the icon folder is passed over.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

std::optional<display::BgraPicture> LoadPng(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Theme icons are small; a big file is not one.
    if (bytes.empty() || bytes.size() > (8u << 20))
        return std::nullopt;
    return display::DecodePng(bytes.data(), bytes.size());
}

std::optional<display::BgraPicture> FindThemeIcon(const std::vector<std::string>& names, int size)
{
    static const char* const kThemes[] = {"Adwaita", "hicolor"};
    static const char* const kContexts[] = {"mimetypes", "places", "devices", "apps", "legacy", "status", "actions"};
    // The exact size comes first, then the double, which halves evenly, then the common sizes. A
    // size that appears twice is just looked for again.
    const int sizes[] = {size, size * 2, 48, 32, 24, 22, 16, 64, 96, 128, 256};
    const std::vector<std::string> folders = DataFolders();
    // Names are the outermost loop: a specific icon at any size is preferred to a generic one at
    // the exact size. Within a name, size counts before theme, and theme before folder.
    for (const std::string& name : names)
    {
        if (!SafeIconName(name))
            continue;
        for (int s : sizes)
            for (const char* theme : kThemes)
                for (const std::string& folder : folders)
                    for (const char* context : kContexts)
                    {
                        std::string file = folder + "/icons/" + theme + "/" + std::to_string(s) + "x" +
                                           std::to_string(s) + "/" + context + "/" + name + ".png";
                        if (access(file.c_str(), R_OK) == 0)
                        {
                            // A file that cannot be decoded does not end the search; the next
                            // place is tried.
                            if (auto picture = LoadPng(file))
                                return picture;
                        }
                    }
    }
    return std::nullopt;
}

// Box-filtered to the asked size, so that a 32-pixel icon asked at 16 stays legible.
display::BgraPicture Resize(const display::BgraPicture& from, int size)
{
    if (from.width == size && from.height == size)
        return from;
    display::BgraPicture to;
    to.width = to.height = size;
    to.pixels.resize(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Each target pixel averages the source box from x0 up to but not including x1. From
            // 32 to 16, x = 3 covers columns 6 and 7. When enlarging, the box could be empty, so
            // max keeps one pixel: from 16 to 32, x = 3 reads column 1.
            const int x0 = x * from.width / size, x1 = std::max(x0 + 1, (x + 1) * from.width / size);
            const int y0 = y * from.height / size, y1 = std::max(y0 + 1, (y + 1) * from.height / size);
            unsigned long long sum[4] = {0, 0, 0, 0}, n = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                {
                    const std::uint32_t p = from.pixels[size_t(sy) * from.width + sx];
                    const unsigned a = p >> 24;
                    // Colours weighted by alpha, so transparent edges do not darken the rim.
                    sum[0] += (p & 0xFF) * a;
                    sum[1] += ((p >> 8) & 0xFF) * a;
                    sum[2] += ((p >> 16) & 0xFF) * a;
                    sum[3] += a;
                    ++n;
                }
            std::uint32_t out = 0;
            // Colours are divided by the sum of alpha, alpha by the number of pixels. One opaque
            // white and one clear pixel give white at alpha 127. With no alpha at all the pixel
            // stays clear and the division by zero is avoided.
            if (sum[3] > 0)
                out = std::uint32_t(sum[0] / sum[3]) | std::uint32_t(sum[1] / sum[3]) << 8 |
                      std::uint32_t(sum[2] / sum[3]) << 16 | std::uint32_t(sum[3] / n) << 24;
            to.pixels[size_t(y) * size + x] = out;
        }
    return to;
}

// Drawn when no theme has the icon: a page with a folded corner, or a folder.
display::BgraPicture DrawnIcon(bool folder, int size)
{
    display::BgraPicture p;
    p.width = p.height = size;
    p.pixels.assign(size_t(size) * size, 0);
    // The clear margin is an eighth of the size: 2 pixels at 16, 4 at 32.
    const int m = std::max(1, size / 8);
    for (int y = m; y < size - m; ++y)
        for (int x = m; x < size - m; ++x)
        {
            const bool edge = x == m || y == m || x == size - m - 1 || y == size - m - 1;
            std::uint32_t c = folder ? (edge ? 0xFF9A6B16u : 0xFFE8B04Au) : (edge ? 0xFF6F6F6Fu : 0xFFFAFAFAu);
            // Clearing the upper right leaves the folder's tab on the left. At size 32 that is
            // rows 4 to 8 from column 17 on.
            if (folder && y < m + size / 6 && x > size / 2)
                c = 0;
            p.pixels[size_t(y) * size + x] = c;
        }
    return p;
}

HICON IconFromPicture(const display::BgraPicture& picture)
{
    const int w = picture.width, h = picture.height;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, as in the picture, so the pixels can
    // be copied in one block; rows of 32-bit pixels need no padding.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!color)
        return nullptr;
    std::memcpy(bits, picture.pixels.data(), size_t(w) * h * 4);
    // CreateBitmap takes rows padded to 16 bits: a width of 16 needs 2 bytes, a width of 17 needs
    // 4.
    const size_t maskStride = ((size_t(w) + 15) / 16) * 2;
    std::vector<BYTE> maskBits(maskStride * h, 0);
    // A set mask bit marks a fully transparent pixel, the leftmost pixel in the highest bit: x =
    // 10 sets 0x20 in the second byte.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((picture.pixels[size_t(y) * w + x] >> 24) == 0)
                maskBits[maskStride * y + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    HBITMAP mask = CreateBitmap(w, h, 1, 1, maskBits.data());
    ICONINFO ii{TRUE, 0, 0, mask, color};
    HICON icon = mask ? CreateIconIndirect(&ii) : nullptr;
    if (mask)
        DeleteObject(mask);
    // CreateIconIndirect makes copies of both bitmaps, so they are deleted here whether or not the
    // icon was made.
    DeleteObject(color);
    return icon;
}

HICON LoadIconNamed(const std::vector<std::string>& names, bool folder, int size)
{
    std::optional<display::BgraPicture> found = FindThemeIcon(names, size);
    // Only the drawn fallback looks at the folder flag; a theme icon is found by name alone.
    return IconFromPicture(found ? Resize(*found, size) : DrawnIcon(folder, size));
}

// The system image lists: one per size, their indices shared, an icon added the first time its
// name is asked for.
struct SystemImageLists
{
    HIMAGELIST small = nullptr;
    HIMAGELIST large = nullptr;
    std::map<std::string, int> indices;
};

SystemImageLists& ImageLists()
{
    // Made once, on first use, and never freed, since SHGetFileInfoW hands the list handles to
    // callers, who may keep them until the program ends.
    static SystemImageLists* lists = [] {
        auto* l = new SystemImageLists;
        l->small = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 64, 64);
        l->large = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 64, 64);
        return l;
    }();
    return *lists;
}

int SystemIconIndex(const std::vector<std::string>& names, bool folder)
{
    SystemImageLists& lists = ImageLists();
    // Only the first name counts, so the list must not be empty, and requests that share it share
    // an icon. The slash keeps folders apart from files, because their drawn fallbacks differ.
    const std::string key = names.front() + (folder ? "/" : "");
    // Its own lock: finding an icon reads the data folders under g_lock.
    static std::mutex listLock;
    std::lock_guard lock(listLock);
    if (auto it = lists.indices.find(key); it != lists.indices.end())
        return it->second;
    HICON small = LoadIconNamed(names, folder, 16);
    HICON large = LoadIconNamed(names, folder, 32);
    // Both lists are filled in step under the lock, so the index from the small one also fits the
    // large one. The lists keep their own images, which is why the icons can be destroyed
    // afterwards.
    const int index = ImageList_AddIcon(lists.small, small);
    ImageList_AddIcon(lists.large, large);
    DestroyIcon(small);
    DestroyIcon(large);
    // A failure is not remembered, so the next request tries again.
    if (index >= 0)
        lists.indices.emplace(key, index);
    return index;
}

void CopyOut(const std::u16string& text, WCHAR* buffer, size_t capacity)
{
    // The capacity counts the terminator and must be at least 1, or the subtraction would wrap.
    // Longer text is cut, and the result always ends in a zero.
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
}
} // namespace
} // namespace tvq::shell

using namespace tvq::shell;

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD fileAttributes, SHFILEINFOW* info, UINT infoSize, UINT flags)
{
    // A null info is allowed, for callers that want only the return value: 0 for failure, the
    // image list for SHGFI_SYSICONINDEX, otherwise 1.
    if (info && infoSize < sizeof(SHFILEINFOW))
        return 0;
    Node node;
    // With this flag the path argument is not text but a pointer to an item list.
    if (flags & SHGFI_PIDL)
    {
        std::optional<Node> found = ResolveList(Node{}, reinterpret_cast<PCIDLIST_ABSOLUTE>(path));
        if (!path || !found)
            return 0;
        node = *found;
    }
    else
    {
        std::string native = tvq::file::NativePath(path);
        if (native.empty())
            return 0;
        bool folder = false;
        if (flags & SHGFI_USEFILEATTRIBUTES)
        {
            // The attributes given stand in for the file, which need not exist; nothing is read
            // from disk to tell a file from a folder.
            folder = fileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        }
        else
        {
            struct stat st{};
            if (stat(native.c_str(), &st) != 0)
                return 0;
            folder = S_ISDIR(st.st_mode);
        }
        node.kind = folder ? NodeKind::Folder : NodeKind::File;
        node.path = native;
        const size_t slash = native.find_last_of('/');
        node.name = slash == std::string::npos ? native : native.substr(slash + 1);
        // A real folder that is a mount point is shown as a volume. Its name becomes the full
        // path, which also gives "/" a name, as nothing follows its last slash. With attributes
        // only, the path may be fictional and is not compared.
        if (folder && !(flags & SHGFI_USEFILEATTRIBUTES))
        {
            for (const Volume& v : ListVolumes())
            {
                if (v.mountPoint == native)
                {
                    node.kind = NodeKind::Volume;
                    node.name = native;
                }
            }
        }
    }
    const bool folder = IsFolderKind(node.kind);
    if (info)
    {
        if (flags & SHGFI_DISPLAYNAME)
            CopyOut(DisplayName(node, SHGDN_NORMAL), info->szDisplayName, MAX_PATH);
        if (flags & SHGFI_TYPENAME)
        {
            // Kinds that behave like files and folders are named by TypeNameOf; the rest have
            // fixed texts.
            std::u16string type = node.kind == NodeKind::File || node.kind == NodeKind::Folder ||
                                          node.kind == NodeKind::TrashItem || node.kind == NodeKind::CameraFolder ||
                                          node.kind == NodeKind::CameraFile
                                      ? TypeNameOf(node.name, folder)
                                      : (node.kind == NodeKind::Volume   ? u"Local Disk"
                                         : node.kind == NodeKind::Camera ? u"Camera"
                                                                         : u"System Folder");
            CopyOut(type, info->szTypeName, 80);
        }
        if (flags & SHGFI_ATTRIBUTES)
        {
            // The field is input and output: the caller's mask must be read before the answer
            // overwrites it. Without SHGFI_ATTR_SPECIFIED every attribute is asked for.
            const SFGAOF asked = (flags & SHGFI_ATTR_SPECIFIED) ? info->dwAttributes : ~0u;
            info->dwAttributes = Attributes(node, asked);
        }
    }
    std::vector<std::string> names;
    if (std::string own = IconNameFor(node, flags & SHGFI_OPENICON); !own.empty())
        names.push_back(own);
    else
        names = IconCandidates(MimeTypeOfName(node.name, false));
    // A single name can come only from IconNameFor, as IconCandidates gives at least three. A
    // theme without "folder-music", for example, then still offers its plain folder.
    if (names.size() == 1 && folder)
        names.push_back("folder");
    const bool small = flags & SHGFI_SMALLICON;
    if (flags & (SHGFI_SYSICONINDEX | SHGFI_ICON))
    {
        const int index = SystemIconIndex(names, folder);
        if (info)
        {
            info->iIcon = index;
            // ImageList_GetIcon makes a new icon, which the caller has to destroy. The list
            // returned below is shared and must be left alone.
            if (flags & SHGFI_ICON)
                info->hIcon = ImageList_GetIcon(small ? ImageLists().small : ImageLists().large, index, ILD_NORMAL);
        }
        if (flags & SHGFI_SYSICONINDEX)
            return reinterpret_cast<DWORD_PTR>(small ? ImageLists().small : ImageLists().large);
    }
    return 1;
}

namespace
{
BOOL CollectGroupIcon(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR parameter)
{
    // Receives the vector that ExtractIconExW passes through the enumeration. The order of the
    // calls becomes the icon index.
    auto* names = reinterpret_cast<std::vector<std::u16string>*>(parameter);
    // Identifiers are kept as "#id", the form the resource calls take as a text too.
    names->push_back(IS_INTRESOURCE(name)
                         ? u"#" + Utf8ToUtf16(std::to_string(reinterpret_cast<ULONG_PTR>(name)))
                         : std::u16string(U16View(name)));
    return TRUE;
}
} // namespace

UINT ExtractIconExW(LPCWSTR file, int index, HICON* large, HICON* small, UINT count)
{
    // No file name means the program itself. Any other file gives 0, and the path must equal the
    // module's exactly, letter case included.
    if (file && *file)
    {
        WCHAR own[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
        if (length == 0 || U16View(file) != std::u16string_view(own, length))
            return 0;
    }
    std::vector<std::u16string> names;
    EnumResourceNamesW(nullptr, RT_GROUP_ICON, CollectGroupIcon, reinterpret_cast<LONG_PTR>(&names));
    // The Win32 convention for asking how many icons there are. Any other negative index gives 0
    // below.
    if (index == -1 && !large && !small)
        return static_cast<UINT>(names.size());
    if (index < 0 || static_cast<size_t>(index) >= names.size())
        return 0;
    UINT made = 0;
    // Stops at the count or at the last group, whichever comes first: with 3 groups, index 1 and
    // count 5 give 2. Either array may be null, and the icons put into them belong to the caller.
    for (UINT i = 0; i < count && static_cast<size_t>(index) + i < names.size(); ++i)
    {
        LPCWSTR name = names[index + i].c_str();
        if (large)
            large[i] = static_cast<HICON>(LoadImageW(nullptr, name, IMAGE_ICON, 32, 32, 0));
        if (small)
            small[i] = static_cast<HICON>(LoadImageW(nullptr, name, IMAGE_ICON, 16, 16, 0));
        ++made;
    }
    return made;
}
