#include "ui/CloudFolders.h"

#include "base/NRegistry.h"
#include "base/TextConversions.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

using namespace tvqtest;

namespace
{
namespace fs = std::filesystem;

// Each test has its own home, configuration and data folders. The root's name holds letters
// and digits only, so that a Google Drive path below it is not cut.
class CloudFolders : public ::testing::Test
{
protected:
    CloudFolders()
        : m_root(MakeRoot()), m_home("HOME", m_root + "/home"), m_config("XDG_CONFIG_HOME", m_root + "/config"),
          m_data("XDG_DATA_HOME", m_root + "/data")
    {
        fs::create_directories(m_root + "/home");
    }
    ~CloudFolders() override
    {
        RegFlushKey(HKEY_CURRENT_USER);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    static std::string MakeRoot()
    {
        std::string pattern = "/tmp/tvqcloudXXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        return pattern;
    }

    // A folder below the root, made.
    std::string Folder(const std::string& name)
    {
        const std::string path = m_root + "/" + name;
        fs::create_directories(path);
        return path;
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = fs::path(m_root) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string B64(const std::string& text) { return Base64Encode(text.data(), text.size()); }

    struct Found
    {
        bool has;
        bool got;
        std::string folder;
    };
    // Both functions of a client, and the result string (left "untouched" when not found).
    static Found Ask(bool (*has)(), bool (*get)(NString&))
    {
        NString folder(u"untouched");
        const bool got = get(folder);
        return {has(), got, Utf16ToUtf8(std::u16string(U16View(folder)))};
    }
    static void ExpectFound(const Found& found, const std::string& folder)
    {
        EXPECT_TRUE(found.has);
        EXPECT_TRUE(found.got);
        EXPECT_EQ(found.folder, folder);
    }
    static void ExpectMissing(const Found& found)
    {
        EXPECT_FALSE(found.has);
        EXPECT_FALSE(found.got);
        EXPECT_EQ(found.folder, "untouched");
    }
    static Found OneDrive() { return Ask(HasOneDriveFolder, GetOneDriveFolder); }
    static Found Dropbox() { return Ask(HasDropboxFolder, GetDropboxFolder); }
    static Found Drive() { return Ask(HasGoogleDriveFolder, GetGoogleDriveFolder); }
    static Found OwnCloud() { return Ask(HasOwnCloudFolder, GetOwnCloudFolder); }

    std::string m_root;

private:
    ScopedEnv m_home, m_config, m_data;
};

const WCHAR* const kOneDriveKeys[] = {
    u"Software\\Microsoft\\OneDrive",
    u"Software\\Microsoft\\Windows\\CurrentVersion\\OneDrive",
    u"Software\\Microsoft\\SkyDrive",
    u"Software\\Microsoft\\Windows\\CurrentVersion\\SkyDrive",
};

void SetUserFolder(const WCHAR* key, const std::string& path)
{
    NRegistry registry(HKEY_CURRENT_USER);
    ASSERT_EQ(registry.WriteRegString(key, u"UserFolder", Utf8ToUtf16(path).c_str()), 1);
}

void ClearUserFolders()
{
    NRegistry registry(HKEY_CURRENT_USER);
    for (const WCHAR* key : kOneDriveKeys)
        registry.DeleteKey(key, nullptr);
}

TEST_F(CloudFolders, NothingInstalledFindsNothing)
{
    ExpectMissing(OneDrive());
    ExpectMissing(Dropbox());
    ExpectMissing(Drive());
    ExpectMissing(OwnCloud());
}

TEST_F(CloudFolders, OneDriveRegistryValuesAreTriedInOrder)
{
    const std::string folder = Folder("One Drive");
    for (const WCHAR* key : kOneDriveKeys)
    {
        SCOPED_TRACE(Utf16ToUtf8(key));
        ClearUserFolders();
        SetUserFolder(key, folder);
        ExpectFound(OneDrive(), folder);
    }
    // The first value set counts, even when its folder is gone.
    ClearUserFolders();
    SetUserFolder(kOneDriveKeys[1], m_root + "/gone");
    SetUserFolder(kOneDriveKeys[3], folder);
    ExpectMissing(OneDrive());
    // A relative text is not a recorded folder, whatever the current folder holds.
    ClearUserFolders();
    SetUserFolder(kOneDriveKeys[0], ".");
    ExpectMissing(OneDrive());
}

TEST_F(CloudFolders, OneDriveLinuxClientConfiguration)
{
    // The client's folder without a configuration file: its default folder.
    Folder("config/onedrive");
    ExpectMissing(OneDrive());
    const std::string standard = Folder("home/OneDrive");
    ExpectFound(OneDrive(), standard);
    const std::string chosen = Folder("home/Cloud Files");
    Write("config/onedrive/config", "# sync_dir = \"~/Other\"\n"
                                    "skip_file = \"~*|.~*\"\n"
                                    "  sync_dir = \"~/Cloud Files\"  \r\n");
    ExpectFound(OneDrive(), chosen);
    const std::string absolute = Folder("elsewhere");
    Write("config/onedrive/config", "sync_dir=" + absolute + "\n");
    ExpectFound(OneDrive(), absolute);
    // A registry value comes first.
    const std::string recorded = Folder("recorded");
    SetUserFolder(kOneDriveKeys[2], recorded);
    ExpectFound(OneDrive(), recorded);
}

TEST_F(CloudFolders, DropboxHostDbWordsInBase64)
{
    const std::string folder = Folder("Dropbox Files");
    const std::string other = Folder("Roaming Dropbox");
    // Only under the local application data: found there. The first word decodes to no path.
    Write("data/Dropbox/host.db", "8f3a0c51d2e94b7aa0ce\n" + B64(folder) + "\n");
    ExpectFound(Dropbox(), folder);
    // The roaming file comes first.
    Write("config/Dropbox/host.db", B64(m_root + "/gone") + " " + B64(other));
    ExpectFound(Dropbox(), other);
    // Decoding stops at the first character outside the alphabet.
    Write("config/Dropbox/host.db", B64(other) + "!trailing*junk\n");
    ExpectFound(Dropbox(), other);
    // A roaming file without a folder gives false, though the local one has one.
    Write("config/Dropbox/host.db", B64(m_root + "/gone"));
    ExpectMissing(Dropbox());
}

TEST_F(CloudFolders, DropboxHostileHostDb)
{
    const std::string folder = Folder("Box");
    std::mt19937 random(43);
    std::string garbage(20000, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"blanks only", " \n\t\r\n  "},
        {"invalid Base64", "!!!! **** ==== A = %%%%"},
        {"a relative path", B64(".") + " " + B64("home")},
        {"binary garbage", garbage},
        // A word longer than a word may be is passed over whole: its start, read as a word of
        // its own, would name the folder.
        {"overlong word", B64(folder) + "!" + std::string(100000, 'Q')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Write("data/Dropbox/host.db", c.bytes);
        ExpectMissing(Dropbox());
        // The same words followed by a good one: the good one is found.
        Write("data/Dropbox/host.db", c.bytes + "\n" + B64(folder) + "\n");
        ExpectFound(Dropbox(), folder);
    }
}

TEST_F(CloudFolders, DropboxLinuxClientFiles)
{
    const std::string personal = Folder("home/Dropbox (Caf\xc3\xa9)");
    const std::string business = Folder("home/Dropbox (Work)");
    // JSON escapes: "\/" and a \u escape for the accented letter.
    std::string escaped = personal;
    escaped.replace(escaped.find("Caf\xc3\xa9"), 5, "Caf\\u00e9");
    for (size_t at = escaped.find('/'); at != std::string::npos; at = escaped.find('/', at + 2))
        escaped.replace(at, 1, "\\/");
    Write("home/.dropbox/info.json",
          "{\"personal\": {\"path\": \"" + escaped + "\", \"host\": 4242, \"is_team\": false}, "
          "\"business\": {\"path\": \"" + business + "\"}}");
    ExpectFound(Dropbox(), personal);
    Write("home/.dropbox/info.json", "{\"personal\": {\"path\": \"" + m_root + "/gone\"}, \"business\": {\"path\" : \"" +
                                         business + "\"}}");
    ExpectFound(Dropbox(), business);

    // Hostile info.json texts; then the Linux host.db is asked.
    const std::string hostile[] = {
        "{\"path\": \"" + business,                     // unended string
        "{\"path\": \"\\u12\"}",                        // short escape
        "{\"path\": \"\\uZZZZ\"}",                      // not hexadecimal
        "{\"path\": \"" + business + "\\u0000x\"}",     // a NUL inside
        "{\"path\" 5 \"path\": 7, \"path\":",           // no string at all
        std::string(50000, '{') + "\"path\":\"\\",      // nested and cut in an escape
    };
    for (const std::string& json : hostile)
    {
        SCOPED_TRACE(json.substr(0, 60));
        Write("home/.dropbox/info.json", json);
        ExpectMissing(Dropbox());
    }
    Write("home/.dropbox/host.db", "ignored\n" + B64(personal) + "\n");
    ExpectFound(Dropbox(), personal);
}

std::string DriveRecord(const std::string& path)
{
    return std::string("\x01\x02local_sync_root_pathvalue\\\\?\\") + path;
}

TEST_F(CloudFolders, GoogleDriveMarkerAndCut)
{
    const std::string drive = Folder("My Drive 2");
    const std::string db = "data/Google/Drive/user_default/sync_config.db";
    Write(db, "SQLite format 3" + std::string(100, '\0') + DriveRecord(drive) + "\x05rest");
    ExpectFound(Drive(), drive);

    // The path ends at a full stop or a hyphen; a cut path that exists is the answer.
    const std::string cut = Folder("Sync");
    Write(db, DriveRecord(cut + ".backup") + "\n");
    ExpectFound(Drive(), cut);
    // A cut path that does not exist passes to the next occurrence.
    Write(db, DriveRecord(m_root + "/Nowhere-2") + "\x07" + DriveRecord(drive) + "\x07");
    ExpectFound(Drive(), drive);
    Write(db, DriveRecord(m_root + "/Nowhere-2") + "\x07" + DriveRecord(m_root + "/None.x"));
    ExpectMissing(Drive());
    // A relative text is not a folder.
    Folder("data/Google/Drive/user_default/rel");
    Write(db, DriveRecord("rel"));
    ExpectMissing(Drive());
}

TEST_F(CloudFolders, GoogleDriveReadsOnlyTheFirstBytes)
{
    const std::string drive = Folder("Drive");
    const std::string db = "data/Google/Drive/user_default/sync_config.db";
    Write(db, std::string(20480, 'z') + DriveRecord(drive));
    ExpectMissing(Drive());
    // A marker that ends right at the limit has no path bytes.
    Write(db, std::string(20480 - 29, 'z') + DriveRecord(drive).substr(2));
    ExpectMissing(Drive());
    Write(db, std::string(20480 - 200, 'z') + DriveRecord(drive) + "\x03" + std::string(50000, 'y'));
    ExpectFound(Drive(), drive);
}

TEST_F(CloudFolders, GoogleDriveHostileDatabase)
{
    const std::string db = "data/Google/Drive/user_default/sync_config.db";
    std::mt19937 random(7);
    std::string garbage(30000, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    const std::string cases[] = {
        "",
        garbage,
        DriveRecord(""),
        DriveRecord(std::string(5000, 'a')),  // past the 259 bytes a path may hold
        DriveRecord("/" + std::string(100, '\xe9')),  // bytes that are not UTF-8
        std::string(3000, '\0') + DriveRecord("") + DriveRecord("") + garbage,
    };
    for (const std::string& bytes : cases)
    {
        Write(db, bytes);
        ExpectMissing(Drive());
    }
    // A path that runs past the 259 bytes is refused rather than cut to a folder that exists.
    const std::string prefix = Folder("P" + std::string(259 - m_root.size() - 2, 'q'));
    ASSERT_EQ(prefix.size(), 259u);
    Write(db, DriveRecord(prefix + "more"));
    ExpectMissing(Drive());
    Write(db, DriveRecord(prefix));
    ExpectFound(Drive(), prefix);
}

TEST_F(CloudFolders, OwnCloudKeysAndSlashes)
{
    const std::string folder = Folder("own/Cloud");
    const std::string second = Folder("own/Second");
    // Found with "/" separators and a trailing "/", answered without the trailing one.
    Write("data/ownCloud/owncloud.cfg", "[General]\nx=1\n[Accounts]\n0\\Folders\\1\\localPath=" + folder + "/\n");
    ExpectFound(OwnCloud(), folder);
    // The second key when the first names nothing.
    Write("data/ownCloud/owncloud.cfg", "[Accounts]\n0\\Folders\\1\\localPath=" + m_root +
                                            "/gone/\n0\\Folders\\ownCloud\\localPath=" + second + "\n");
    ExpectFound(OwnCloud(), second);
    // The root keeps its separator.
    Write("data/ownCloud/owncloud.cfg", "[Accounts]\n0\\Folders\\1\\localPath=/\n");
    ExpectFound(OwnCloud(), "/");
    Write("data/ownCloud/owncloud.cfg", "[Other]\n0\\Folders\\1\\localPath=" + folder + "\n");
    ExpectMissing(OwnCloud());
}

TEST_F(CloudFolders, OwnCloudAndNextcloudLinuxClients)
{
    const std::string own = Folder("home/ownCloud");
    const std::string next = Folder("home/Nextcloud");
    Write("config/Nextcloud/nextcloud.cfg", "[Accounts]\n0\\Folders\\1\\localPath=" + next + "/\n");
    ExpectFound(OwnCloud(), next);
    Write("config/ownCloud/owncloud.cfg", "[Accounts]\n0\\Folders\\1\\localPath=" + own + "/\n");
    ExpectFound(OwnCloud(), own);
}

TEST_F(CloudFolders, OwnCloudHostileConfiguration)
{
    const std::string folder = Folder("Own");
    std::mt19937 random(11);
    std::string garbage(20000, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    const std::string cases[] = {
        garbage,
        "[Accounts]\n0\\Folders\\1\\localPath=" + garbage.substr(0, 500) + "\n",
        "[Accounts]\n0\\Folders\\1\\localPath=relative/Own\n",
        // A value longer than a path may be is refused, though its start names a folder.
        "[Accounts]\n0\\Folders\\1\\localPath=" + folder + "/" + std::string(400, 'x') + "\n",
    };
    for (const std::string& text : cases)
    {
        Write("data/ownCloud/owncloud.cfg", text);
        ExpectMissing(OwnCloud());
    }
}

TEST_F(CloudFolders, ConfigurationPathsTooLongForTheBufferAreRefused)
{
    // The data folder's path and a file's name do not fit MAX_PATH together: the file is not
    // read, and neither is the file that the name cut to MAX_PATH - 1 units would give.
    const std::string folder = Folder("Box");
    struct Case
    {
        size_t dataLength;
        const char* file;
        std::string contents;
        std::function<Found()> ask;
    };
    const Case cases[] = {
        {225, "/Dropbox/host.db", B64(folder), [] { return Dropbox(); }},
        {205, "/Google/Drive/user_default/sync_config.db", DriveRecord(folder), [] { return Drive(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string longName = "long" + std::to_string(c.dataLength) + std::string(c.dataLength - 7, 'd');
        ScopedEnv data("XDG_DATA_HOME", m_root + "/" + longName);
        const std::string name = longName + c.file;
        ASSERT_GT(m_root.size() + 1 + name.size(), 259u);
        const std::string cut = name.substr(0, 259 - m_root.size() - 1);
        ASSERT_NE(cut.back(), '/');
        Write(name, c.contents);
        Write(cut, c.contents);
        ExpectMissing(c.ask());
    }
}
} // namespace
