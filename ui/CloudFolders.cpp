#include "ui/CloudFolders.h"

#include "base/NFile.h"
#include "base/NRegistry.h"
#include "base/TextConversions.h"

#include "platform/kernel/CodePage.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/Path.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/KnownFolders.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
const WCHAR kNoFileFound[] = u"No File Found";

// A client records its folder as an absolute path: a relative text (the fallback text above, a
// word of a database that happens to decode) would name something in whatever folder is current.
bool NamesExistingPath(const std::u16string_view text)
{
    if (text.empty() || text[0] != u'/')
        return false;
    const std::u16string path(text);
    return PathFileExistsW(path.c_str()) != FALSE;
}

// A user folder and a name below it. A path that would not fit MAX_PATH is refused: cut, it
// would name another file.
bool UserFolderFile(int csidl, const char16_t* relative, std::u16string& path)
{
    WCHAR folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return false;
    path = std::u16string(U16View(folder)) + u"/" + relative;
    return path.size() < MAX_PATH;
}

bool ExistingUserFile(int csidl, const char16_t* relative, std::u16string& path)
{
    return UserFolderFile(csidl, relative, path) && PathFileExistsW(path.c_str());
}

// The first bytes of a file, at most `limit` of them.
bool ReadFileStart(const std::u16string& path, size_t limit, std::string& bytes)
{
    NFile file;
    if (!file.Open(path.c_str(), NFile::kRead | NFile::kShareReadWrite))
        return false;
    bytes.clear();
    char chunk[4096];
    while (bytes.size() < limit)
    {
        const DWORD want = static_cast<DWORD>(std::min(sizeof(chunk), limit - bytes.size()));
        const DWORD got = file.Read(chunk, want);
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    return true;
}

// Configuration files of the clients are small; more than this is not one of theirs.
constexpr size_t kConfigLimit = 1 << 20;

// ---------------------------------------------------------------------------------------------
// OneDrive

const WCHAR* const kOneDriveKeys[] = {
    u"Software\\Microsoft\\OneDrive",
    u"Software\\Microsoft\\Windows\\CurrentVersion\\OneDrive",
    u"Software\\Microsoft\\SkyDrive",
    u"Software\\Microsoft\\Windows\\CurrentVersion\\SkyDrive",
};

bool OneDriveFromRegistry(NString& folder)
{
    NRegistry registry(HKEY_CURRENT_USER);
    NString text(kNoFileFound);
    for (const WCHAR* key : kOneDriveKeys)
    {
        registry.ReadString(key, u"UserFolder", kNoFileFound, text);
        if (text.Compare(kNoFileFound) != 0)
            break;
    }
    if (!NamesExistingPath(U16View(text)))
        return false;
    folder = text;
    return true;
}

std::string_view Trim(std::string_view text)
{
    const char* blanks = " \t\r\n";
    const size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

// The onedrive client keeps "key = "value"" lines in "onedrive/config" of the roaming
// application data; its folder is "sync_dir", "~/OneDrive" when the file does not set it.
bool OneDriveFromLinuxClient(NString& folder)
{
    std::u16string configFolder;
    if (!ExistingUserFile(CSIDL_APPDATA, u"onedrive", configFolder))
        return false;
    std::string syncDir = "~/OneDrive";
    std::string config;
    if (ReadFileStart(configFolder + u"/config", kConfigLimit, config))
    {
        size_t start = 0;
        while (start < config.size())
        {
            size_t end = config.find('\n', start);
            if (end == std::string::npos)
                end = config.size();
            const std::string_view line = Trim(std::string_view(config).substr(start, end - start));
            start = end + 1;
            const size_t equals = line.find('=');
            if (line.empty() || line[0] == '#' || equals == std::string_view::npos ||
                Trim(line.substr(0, equals)) != "sync_dir")
                continue;
            std::string_view value = Trim(line.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            syncDir = std::string(value);
        }
    }
    std::u16string path = Utf8ToUtf16(syncDir);
    if (path == u"~" || path.rfind(u"~/", 0) == 0)
    {
        WCHAR home[MAX_PATH];
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, home)))
            return false;
        path = std::u16string(U16View(home)) + path.substr(1);
    }
    if (!NamesExistingPath(path))
        return false;
    folder = path.c_str();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Dropbox

bool IsBase64Character(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

bool IsWordSeparator(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The whitespace-separated words of a file, read in pieces. A word longer than the 511
// characters a word may hold is passed over whole rather than cut into pieces that are read as
// words of their own.
class WordReader
{
public:
    static constexpr size_t kLongestWord = 511;

    explicit WordReader(NFile& file) : m_file(file) {}

    bool Next(std::string& word)
    {
        while (true)
        {
            word.clear();
            int c;
            while ((c = Get()) >= 0 && IsWordSeparator(static_cast<unsigned char>(c)))
            {
            }
            if (c < 0)
                return false;
            bool overlong = false;
            for (; c >= 0 && !IsWordSeparator(static_cast<unsigned char>(c)); c = Get())
            {
                if (word.size() < kLongestWord)
                    word.push_back(static_cast<char>(c));
                else
                    overlong = true;
            }
            if (!overlong)
                return true;
        }
    }

private:
    int Get()
    {
        if (m_at == m_length)
        {
            m_length = m_file.Read(m_chunk, sizeof(m_chunk));
            m_at = 0;
            if (m_length == 0)
                return -1;
        }
        return static_cast<unsigned char>(m_chunk[m_at++]);
    }

    NFile& m_file;
    char m_chunk[4096];
    DWORD m_at = 0;
    DWORD m_length = 0;
};

// host.db holds words in Base64; the first that decodes to an existing path is the folder.
bool DropboxFromHostDb(const std::u16string& path, NString& folder)
{
    NFile file;
    if (!file.Open(path.c_str(), NFile::kRead | NFile::kShareReadWrite))
        return false;
    WordReader words(file);
    std::string word;
    while (words.Next(word))
    {
        // Decoding stops at the first character outside the alphabet.
        NString encoded;
        for (char c : word)
        {
            if (!IsBase64Character(static_cast<unsigned char>(c)))
                break;
            encoded.AppendChar(static_cast<WCHAR>(c));
        }
        NString decoded(kNoFileFound);
        if (!Base64DecodeString(encoded, decoded))
            continue;
        if (NamesExistingPath(U16View(decoded)))
        {
            folder = decoded;
            return true;
        }
    }
    return false;
}

void AppendUtf16(std::u16string& text, unsigned long code)
{
    if (code >= 0x10000)
    {
        code -= 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
    else
        text.push_back(static_cast<char16_t>(code));
}

// A JSON string from its opening quotation mark; false when it is malformed or unended.
bool ReadJsonString(std::string_view json, size_t& at, std::u16string& text)
{
    text.clear();
    if (at >= json.size() || json[at] != '"')
        return false;
    std::string plain;
    for (++at; at < json.size(); ++at)
    {
        const char c = json[at];
        if (c == '"')
        {
            ++at;
            text += Utf8ToUtf16(plain);
            return true;
        }
        if (c != '\\')
        {
            plain.push_back(c);
            continue;
        }
        if (++at >= json.size())
            return false;
        const char escaped = json[at];
        const char* simple = "\"\\/bfnrt";
        const char* meaning = "\"\\/\b\f\n\r\t";
        if (const char* found = std::strchr(simple, escaped); found && escaped)
        {
            plain.push_back(meaning[found - simple]);
            continue;
        }
        if (escaped != 'u' || json.size() - at < 5)
            return false;
        unsigned long code = 0;
        for (int i = 1; i <= 4; ++i)
        {
            const char h = json[at + i];
            const int digit = (h >= '0' && h <= '9')   ? h - '0'
                              : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                              : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                       : -1;
            if (digit < 0)
                return false;
            code = code * 16 + static_cast<unsigned long>(digit);
        }
        at += 4;
        text += Utf8ToUtf16(plain);
        plain.clear();
        AppendUtf16(text, code);
    }
    return false;
}

// info.json of the Linux client: {"personal": {"path": "/home/me/Dropbox", ...}, "business": ...};
// the first "path" that exists is the folder.
bool DropboxFromInfoJson(const std::u16string& path, NString& folder)
{
    std::string json;
    if (!ReadFileStart(path, kConfigLimit, json))
        return false;
    const std::string_view key = "\"path\"";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1))
    {
        size_t next = at + key.size();
        while (next < json.size() && IsWordSeparator(static_cast<unsigned char>(json[next])))
            ++next;
        if (next >= json.size() || json[next] != ':')
            continue;
        ++next;
        while (next < json.size() && IsWordSeparator(static_cast<unsigned char>(json[next])))
            ++next;
        std::u16string text;
        if (ReadJsonString(json, next, text) && text.find(u'\0') == std::u16string::npos && NamesExistingPath(text))
        {
            folder = text.c_str();
            return true;
        }
    }
    return false;
}

bool DropboxFromLinuxClient(NString& folder)
{
    std::u16string path;
    if (ExistingUserFile(CSIDL_PROFILE, u".dropbox/info.json", path) && DropboxFromInfoJson(path, folder))
        return true;
    return ExistingUserFile(CSIDL_PROFILE, u".dropbox/host.db", path) && DropboxFromHostDb(path, folder);
}

// ---------------------------------------------------------------------------------------------
// Google Drive

constexpr size_t kDriveBufferBytes = 20480;
// The stored path follows this key; its last four bytes are the long-path prefix.
constexpr std::string_view kDriveMarker = "local_sync_root_pathvalue\\\\?\\";
constexpr size_t kDrivePathBytes = MAX_PATH - 1;

// Letters, digits, blanks, colons and separators. The bytes of non-ASCII characters are taken
// too: the ANSI code page here is UTF-8, and folder names are not only English.
bool IsDrivePathByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == ':' ||
           c == '\\' || c == '/' || c >= 0x80;
}

bool DriveFromDatabase(const std::string& data, NString& folder)
{
    std::string buffer(kDriveBufferBytes, '\0');
    std::memcpy(buffer.data(), data.data(), std::min(data.size(), kDriveBufferBytes));
    for (size_t at = buffer.find(kDriveMarker); at != std::string::npos; at = buffer.find(kDriveMarker, at + 1))
    {
        const size_t start = at + kDriveMarker.size();
        size_t end = start;
        while (end < buffer.size() && end - start < kDrivePathBytes &&
               IsDrivePathByte(static_cast<unsigned char>(buffer[end])))
            ++end;
        // A path that goes on past the buffer of its reader does not fit and is not cut.
        if (end - start == kDrivePathBytes && end < buffer.size() &&
            IsDrivePathByte(static_cast<unsigned char>(buffer[end])))
            continue;
        if (end == start)
            continue;
        WCHAR path[MAX_PATH];
        const int units = MultiByteToWideChar(CP_ACP, 0, buffer.data() + start, static_cast<int>(end - start), path,
                                              MAX_PATH - 1);
        if (units <= 0)
            continue;
        path[units] = 0;
        if (NamesExistingPath(std::u16string_view(path, static_cast<size_t>(units))))
        {
            folder = path;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// ownCloud

const WCHAR* const kOwnCloudKeys[] = {u"0\\Folders\\1\\localPath", u"0\\Folders\\ownCloud\\localPath"};

bool OwnCloudFromConfig(const std::u16string& path, NString& folder)
{
    for (const WCHAR* key : kOwnCloudKeys)
    {
        // One unit more than a path may hold tells a cut value from one that fits.
        WCHAR text[MAX_PATH + 1];
        const DWORD length = GetPrivateProfileStringW(u"Accounts", key, u"", text, MAX_PATH + 1, path.c_str());
        if (length >= MAX_PATH || !NamesExistingPath(std::u16string_view(text, length)))
            continue;
        std::u16string result(text, length);
        // The folder without its trailing separator; the root keeps its one.
        if (result.size() > 1 && result.back() == u'/')
            result.pop_back();
        folder = result.c_str();
        return true;
    }
    return false;
}
} // namespace

bool GetOneDriveFolder(NString& folder)
{
    return OneDriveFromRegistry(folder) || OneDriveFromLinuxClient(folder);
}

bool HasOneDriveFolder()
{
    NString folder;
    return GetOneDriveFolder(folder);
}

bool GetDropboxFolder(NString& folder)
{
    std::u16string hostDb;
    if (ExistingUserFile(CSIDL_APPDATA, u"Dropbox/host.db", hostDb) ||
        ExistingUserFile(CSIDL_LOCAL_APPDATA, u"Dropbox/host.db", hostDb))
    {
        if (DropboxFromHostDb(hostDb, folder))
            return true;
    }
    return DropboxFromLinuxClient(folder);
}

bool HasDropboxFolder()
{
    NString folder;
    return GetDropboxFolder(folder);
}

bool GetGoogleDriveFolder(NString& folder)
{
    std::u16string database;
    if (!ExistingUserFile(CSIDL_LOCAL_APPDATA, u"Google/Drive/user_default/sync_config.db", database))
        return false;
    // Read in place: a private copy is not needed here, since files are not locked against
    // readers, and a copy under a fixed name in the shared temporary folder could be planted.
    std::string data;
    if (!ReadFileStart(database, kDriveBufferBytes, data))
        return false;
    return DriveFromDatabase(data, folder);
}

bool HasGoogleDriveFolder()
{
    NString folder;
    return GetGoogleDriveFolder(folder);
}

bool GetOwnCloudFolder(NString& folder)
{
    // Where the Windows client keeps its file, then where the Linux clients of ownCloud and
    // Nextcloud keep theirs.
    struct Config
    {
        int csidl;
        const char16_t* name;
    };
    const Config configs[] = {
        {CSIDL_LOCAL_APPDATA, u"ownCloud/owncloud.cfg"},
        {CSIDL_APPDATA, u"ownCloud/owncloud.cfg"},
        {CSIDL_APPDATA, u"Nextcloud/nextcloud.cfg"},
    };
    for (const Config& config : configs)
    {
        std::u16string path;
        if (ExistingUserFile(config.csidl, config.name, path) && OwnCloudFromConfig(path, folder))
            return true;
    }
    return false;
}

bool HasOwnCloudFolder()
{
    NString folder;
    return GetOwnCloudFolder(folder);
}
