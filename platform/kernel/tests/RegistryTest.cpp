/*
 * Checks a registry kept in text hive files, from the text format through the Win32-style calls to
 * the sharing of one file between processes. The format tests turn a Key tree into text with
 * SerializeHive and back with ParseHive. The fixture tests work in a configuration folder of their
 * own, where a changed value reaches the file at RegFlushKey or at a normal process exit, so they
 * flush before they look at the file. Where a second process is needed, RunProbe starts one of the
 * Probe tests, which answers through its exit code. Messages from the registry arrive through a
 * hook in one global list.
 */
#include "platform/kernel/Registry.h"
#include "platform/kernel/RegistryHive.h"
#include "platform/kernel/WinError.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tvqtest;
using namespace tvq::registry;

namespace
{
const char16_t kKey[] = u"Software\\Orvanta\\Orvanta Vistrel Quelt 27";

// Guards g_reports. The list is shared by all tests of the process, so the fixture empties it
// before each test; otherwise the checks on the number of reports would count earlier ones.
std::mutex g_reportsMutex;
std::vector<std::u16string> g_reports;

void CollectReport(LPCWSTR text)
{
    // The text is copied into the list, so nothing depends on how long the caller keeps the
    // pointer valid.
    std::lock_guard guard(g_reportsMutex);
    g_reports.emplace_back(text);
}

// Every registry test owns a configuration folder; its hive is written out before the folder goes.
class RegistryTest : public ::testing::Test
{
protected:
    RegistryTest() : m_config("XDG_CONFIG_HOME", m_dir.Native("config"))
    {
        SetRegistryReportHook(CollectReport);
        std::lock_guard guard(g_reportsMutex);
        g_reports.clear();
    }
    // A destructor's body runs before its members are destroyed, so the flush still finds the
    // folder and the variable that points to it. The hook is removed after the flush, so that a
    // failure there still goes to CollectReport. The machine hive path is global too and must not
    // reach the next test.
    ~RegistryTest() override
    {
        RegFlushKey(HKEY_CURRENT_USER);
        SetRegistryReportHook(nullptr);
        SetMachineHivePathForTesting(nullptr);
    }
    std::string HivePath() const { return m_dir.Native("config/Orvanta/registry/hkcu.reg"); }
    std::vector<std::u16string> Reports()
    {
        // Returns a copy made under the lock, which the caller can then read without holding it.
        std::lock_guard guard(g_reportsMutex);
        return g_reports;
    }

    // The order of these two members matters. m_dir is built first because the initializer of
    // m_config asks it for a path, and it is destroyed last.
    TestFolder m_dir;
    ScopedEnv m_config;
};

HKEY Create(HKEY root, const std::u16string& path)
{
    // Missing levels of the path are created along the way, so one call can make
    // gamma\deep\deeper. The caller owns the returned key and has to close it.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value)
{
    // The status is passed on rather than checked here, because some tests expect a refusal such
    // as ERROR_ACCESS_DENIED.
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

LSTATUS SetText(HKEY key, const char16_t* name, const std::u16string& text, DWORD type = REG_SZ)
{
    // The size is in bytes and includes the terminator: "hello" gives (5 + 1) * 2 = 12.
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2));
}

// Returns nothing when the key or value is missing or the value is not a REG_DWORD. It opens the
// key anew on each call, and the tests with two processes rely on that: opening is the moment when
// changes made by another process are picked up.
std::optional<DWORD> GetDword(HKEY root, const std::u16string& path, const char16_t* name)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0, type = 0, size = 4;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return value;
}

// Builds a tree in memory, without any file, by passing Change records to Apply. It mixes ordinary
// values with data that does not fit its declared type, because the format must carry both without
// loss.
Key SampleHive()
{
    Key root;
    auto set = [&](const KeyPath& path, const std::u16string& name, DWORD type, std::vector<BYTE> data)
    {
        Change change{Change::kSetValue, path, {}};
        change.value.name = name;
        change.value.type = type;
        change.value.data = std::move(data);
        Apply(root, change, 0);
    };
    auto text = [](std::u16string t, bool terminator = true)
    {
        // Leaving out the terminator makes a REG_SZ whose bytes simply stop after the last
        // character, which the quoted text form cannot express.
        if (terminator)
            t.push_back(0);
        std::vector<BYTE> b;
        for (char16_t c : t)
        {
            // The low byte goes first: U+4E2D is stored as 2D 4E.
            b.push_back(static_cast<BYTE>(c & 0xFF));
            b.push_back(static_cast<BYTE>(c >> 8));
        }
        return b;
    };
    // Some of the values below are malformed on purpose. OddLength is a REG_SZ of one byte,
    // ShortDword has two bytes instead of four, and LoneSurrogate holds half of a surrogate pair.
    // The lists are built with an explicit length because a plain literal would end at its first
    // zero.
    KeyPath settings = {u"Software", u"Orvanta", u"Orvanta Vistrel Quelt 27"};
    set(settings, u"GeneralLanguageFile", REG_SZ, text(u"English.lng"));
    set(settings, u"Quote \"and\" back\\slash\n", REG_SZ, text(u"tab\there \u00e9\u4e2d \U0001F600"));
    set(settings, u"", REG_SZ, text(u"default value"));
    set(settings, u"Count", REG_DWORD, {0x2a, 0, 0, 0x80});
    set(settings, u"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
    set(settings, u"Expand", REG_EXPAND_SZ, text(u"%HOME%/x"));
    set(settings, u"List", REG_MULTI_SZ, text(std::u16string(u"a\0bc\0", 5)));
    set(settings, u"EmptyList", REG_MULTI_SZ, text(std::u16string(u"\0", 1)));
    set(settings, u"Rect", REG_BINARY, {0, 0, 0, 0, 0x10, 0, 0, 0, 0xff});
    set(settings, u"NoBytes", REG_BINARY, {});
    set(settings, u"Unterminated", REG_SZ, text(u"abc", false));
    set(settings, u"OddLength", REG_SZ, {0x41});
    set(settings, u"LoneSurrogate", REG_SZ, text(u"\xD800x"));
    set(settings, u"ShortDword", REG_DWORD, {1, 2});
    set(settings, u"BigEndian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 7});
    set(settings, u"Link", REG_LINK, text(u"target"));
    set(settings, u"Odd\u0001Name", 0x12345678u, {9});
    set({u"Software", u"Orvanta", u"Orvanta Vistrel Quelt 27", u"DlgPos", u"SaveAsDlg"}, u"DPI", REG_DWORD,
        {96, 0, 0, 0});
    // Brackets and the percent sign have a meaning of their own in the key lines of the file, so a
    // name containing them has to be escaped.
    Apply(root, Change{Change::kCreateKey, {u"Software", u"Empty [key] 100% \u00fc"}, {}}, 0);
    Apply(root, Change{Change::kCreateKey, {u"Software", u"ctl\u0007"}, {}}, 0);
    set({}, u"RootValue", REG_DWORD, {1, 0, 0, 0});
    return root;
}
} // namespace

TEST(RegistryHiveFormat, EveryTypeAndNameSurvivesTheRoundTrip)
{
    Key root = SampleHive();
    std::string text = SerializeHive(root);
    Key again;
    std::string reason;
    ASSERT_TRUE(ParseHive(text, again, &reason)) << reason << "\n" << text;
    // The two trees are compared through their text. That alone would miss something the writer
    // drops both times, so the checks below look into the parsed tree and the text as well.
    EXPECT_EQ(SerializeHive(again), text);
    // Lookup ignores case, while the file keeps the spelling that was given.
    const Key* settings = Resolve(again, {u"software", u"ORVANTA", u"Orvanta Vistrel Quelt 27"});
    ASSERT_NE(settings, nullptr);
    const Value* list = settings->FindValue(u"list");
    ASSERT_NE(list, nullptr);
    // The list is a, zero, b, c, zero and the added terminator: six units of two bytes make 12.
    EXPECT_EQ(list->data.size(), 12u);
    const Value* odd = settings->FindValue(u"OddLength");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->data, std::vector<BYTE>{0x41});
    EXPECT_NE(Resolve(again, {u"Software", u"ctl\u0007"}), nullptr);
    // The typed forms are used where they fit, and the file is plain readable text.
    EXPECT_NE(text.find("\"GeneralLanguageFile\"=sz:\"English.lng\"\n"), std::string::npos);
    // The bytes 2A 00 00 80 are read with the lowest first, which gives 8000002a.
    EXPECT_NE(text.find("\"Count\"=dword:8000002a\n"), std::string::npos);
    EXPECT_NE(text.find("\"List\"=multi_sz:\"a\",\"bc\"\n"), std::string::npos);
    // Without its terminator the value cannot be written as sz, so it falls back to raw bytes. The
    // 1 in parentheses is the number of REG_SZ, which keeps the type.
    EXPECT_NE(text.find("\"Unterminated\"=hex(1):61,00,62,00,63,00\n"), std::string::npos);
    EXPECT_NE(text.find("[Software\\Orvanta\\Orvanta Vistrel Quelt 27\\DlgPos\\SaveAsDlg]\n"),
              std::string::npos);
    EXPECT_NE(text.find("@=sz:\"default value\"\n"), std::string::npos);
    // The root key is written as an empty pair of brackets and comes directly after the header.
    EXPECT_EQ(text.rfind("TVQ registry hive 1\n[]\n", 0), 0u);
}

TEST(RegistryHiveFormat, DamagedFilesAreRefused)
{
    // A valid beginning, so that a case built on it can fail only through the text added to it.
    const std::string head = "TVQ registry hive 1\n[Software]\n";
    // Several cases sit just past a limit or differ only in case. A key name of 256 characters is
    // one too long, 4294967296 is one more than a 32-bit type can hold, and "a" and "A" name the
    // same value, as [Software] and [software] name the same key.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"another header", "REGEDIT4\n[Software]\nend\n"},
        {"no end line", head + "\"a\"=dword:00000001\n"},
        {"text after the end", head + "end\n\"a\"=dword:00000001\n"},
        {"value outside a key", "TVQ registry hive 1\n\"a\"=dword:00000001\nend\n"},
        {"value given twice", head + "\"a\"=dword:00000001\n\"A\"=dword:00000002\nend\n"},
        {"key given twice", head + "[software]\nend\n"},
        {"short dword", head + "\"a\"=dword:1\nend\n"},
        {"bad hex", head + "\"a\"=hex:0g\nend\n"},
        {"hex without commas", head + "\"a\"=hex:0102\nend\n"},
        {"bad escape", head + "\"a\"=sz:\"\\q\"\nend\n"},
        {"unterminated text", head + "\"a\"=sz:\"abc\nend\n"},
        {"text after the quote", head + "\"a\"=sz:\"abc\"x\nend\n"},
        {"unknown type", head + "\"a\"=float:1.0\nend\n"},
        {"type too large", head + "\"a\"=hex(4294967296):00\nend\n"},
        {"empty key name", "TVQ registry hive 1\n[Software\\\\x]\nend\n"},
        {"key too long", "TVQ registry hive 1\n[" + std::string(256, 'k') + "]\nend\n"},
        {"bad key escape", "TVQ registry hive 1\n[a%zz]\nend\n"},
        {"invalid UTF-8", head + "\"a\"=sz:\"\xff\"\nend\n"},
        {"empty multi_sz item", head + "\"a\"=multi_sz:\"\",\"b\"\nend\n"},
    };
    for (const auto& [name, text] : cases)
    {
        Key root;
        std::string reason;
        EXPECT_FALSE(ParseHive(text, root, &reason)) << name;
    }
    // The counterpart to the refusals: a comment line, blank lines, CR LF line ends and an empty
    // line after the end line are all accepted. The reason may be null.
    Key root;
    EXPECT_TRUE(ParseHive(head + "; a comment\n\r\n\"a\"=dword:00000001\r\nend\n\n", root, nullptr));
}

// A file cut anywhere is either refused or read whole: never read as a shorter hive.
TEST(RegistryHiveFormat, AFileCutAtAnyLengthIsRefusedOrComplete)
{
    // The closing end line makes this possible. A file cut before it has finished lacks the mark
    // of a complete hive, even when the cut falls neatly between two lines.
    std::string text = SerializeHive(SampleHive());
    size_t accepted = 0;
    for (size_t length = 0; length <= text.size(); ++length)
    {
        Key root;
        if (ParseHive(std::string_view(text).substr(0, length), root, nullptr))
        {
            EXPECT_EQ(SerializeHive(root), text) << "cut at " << length;
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, 2u); // the whole file, and the file without its last line end
}

TEST_F(RegistryTest, ValuesOfEveryTypeAreStoredAsGiven)
{
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(SetDword(key, u"Number", 42), ERROR_SUCCESS);
    ULONGLONG big = 0x0102030405060708ull;
    ASSERT_EQ(RegSetValueExW(key, u"Big", 0, REG_QWORD, reinterpret_cast<BYTE*>(&big), 8), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, u"Text", u"hello"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, u"Expand", u"%TEMP%", REG_EXPAND_SZ), ERROR_SUCCESS);
    // The literal adds its own zero after the one written here, so the list ends with two and
    // takes six units, or 12 bytes.
    const char16_t multi[] = u"a\0bc\0";
    ASSERT_EQ(RegSetValueExW(key, u"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), 12),
              ERROR_SUCCESS);
    const BYTE bytes[] = {1, 2, 3};
    ASSERT_EQ(RegSetValueExW(key, u"Bin", 0, REG_BINARY, bytes, 3), ERROR_SUCCESS);
    // A null name addresses the default value of the key.
    ASSERT_EQ(SetText(key, nullptr, u"default"), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // With no buffer the call reports only the type and the size needed, 12 bytes for "hello" and
    // its terminator.
    ASSERT_EQ(RegQueryValueExW(key, u"TEXT", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 12u);
    WCHAR buffer[8];
    // Four bytes are too few for the 12 stored, so the call fails but still puts the needed size
    // here. Since size is both input and output, it has to be set again before each read.
    size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buffer), u"hello");
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buffer), u"default");
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    ULONGLONG readBig = 0;
    size = 8;
    ASSERT_EQ(RegQueryValueExW(key, u"Big", nullptr, &type, reinterpret_cast<BYTE*>(&readBig), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_QWORD);
    EXPECT_EQ(readBig, big);

    // Values enumerate in the order they were first set; changing one keeps its place.
    ASSERT_EQ(SetDword(key, u"number", 7), ERROR_SUCCESS);
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i)
    {
        WCHAR name[64];
        // Goes in as the room in the buffer and comes back as the length of the name, so it must
        // be reset on every round.
        DWORD length = 64;
        LSTATUS status = RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        names.emplace_back(name, length);
    }
    // Setting "number" to 7 changed the existing value, so it stays first and keeps its original
    // spelling. The default value appears with an empty name.
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"Number", u"Big", u"Text", u"Expand", u"Multi", u"Bin", u""}));
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"NUMBER"), 7u);
    ASSERT_EQ(RegDeleteValueW(key, u"Number"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"Number"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, KeysEnumerateSortedAndDeleteOnlyWhenEmptyOrAsATree)
{
    HKEY root = Create(HKEY_CURRENT_USER, u"Software\\Test");
    // The nested path adds only gamma directly under root, which is why three subkeys are counted
    // below.
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma\\deep\\deeper"})
        RegCloseKey(Create(root, name));
    std::vector<std::u16string> names;
    WCHAR name[8];
    for (DWORD i = 0;; ++i)
    {
        DWORD length = 8;
        LSTATUS status = RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        names.emplace_back(name, length);
    }
    // Sorting ignores case.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    // "Alpha" needs five characters and a terminator, so room for three is not enough.
    DWORD tiny = 3;
    EXPECT_EQ(RegEnumKeyExW(root, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // The count of values starts at 9, so that the 0 expected below can come only from the call.
    DWORD subKeys = 0, longest = 0, values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    // The length is counted in characters without the terminator: both "Alpha" and "gamma" have
    // five.
    EXPECT_EQ(longest, 5u);
    EXPECT_EQ(values, 0u);

    // This handle stays open while its key is deleted with the tree above it. Later calls through
    // it must report ERROR_KEY_DELETED instead of reaching data that is gone.
    HKEY deep = nullptr;
    ASSERT_EQ(RegOpenKeyExW(root, u"GAMMA\\Deep", 0, KEY_READ, &deep), ERROR_SUCCESS);
    // gamma still has a subkey, so the plain deletion refuses it; only RegDeleteTreeW removes a
    // key together with what lies beneath it.
    EXPECT_EQ(RegDeleteKeyW(root, u"gamma"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(root, u"missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(root, u"beta"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(root, u"gamma"), ERROR_SUCCESS);
    DWORD type;
    EXPECT_EQ(RegQueryValueExW(deep, u"x", nullptr, &type, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(deep);
    // Without a subkey name everything below root goes, but root itself stays, and its handle
    // still answers the query that follows.
    EXPECT_EQ(RegDeleteTreeW(root, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    RegCloseKey(root);
}

TEST_F(RegistryTest, PathsHandlesAndAccessRights)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\None", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    DWORD disposition = 0;
    // One backslash at the end of a path is accepted. One at the start, or two in a row, is
    // refused further down with ERROR_BAD_PATHNAME.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The rights asked for here apply to the handle, even though the key was first created with
    // full access.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\NEW", 0, nullptr, 0, KEY_READ, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(SetDword(key, u"x", 1), ERROR_ACCESS_DENIED); // opened for reading only
    RegCloseKey(key);
    // Closing a key a second time is noticed and refused.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\\\New", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    // One character more than a key name may have, the same limit the hive parser applies.
    std::u16string tooLong = u"Software\\" + std::u16string(256, u'k');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
    HKEY remote;
    EXPECT_EQ(RegConnectRegistryW(u"\\\\server", HKEY_LOCAL_MACHINE, &remote), ERROR_BAD_NETPATH);
    // A null machine name means the local machine, and the result is the predefined key itself.
    EXPECT_EQ(RegConnectRegistryW(nullptr, HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
    EXPECT_EQ(remote, HKEY_LOCAL_MACHINE);

    // The classes root is the user's Software\Classes.
    HKEY cls = Create(HKEY_CLASSES_ROOT, u".jpg");
    ASSERT_EQ(SetText(cls, nullptr, u"Orvanta.tvq.jpg"), ERROR_SUCCESS);
    RegCloseKey(cls);
    // Opened through the other root and with another case, yet it is the key created above.
    HKEY same;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\.JPG", 0, KEY_READ, &same),
              ERROR_SUCCESS);
    RegCloseKey(same);
}

TEST_F(RegistryTest, MachineHiveIsReadOnly)
{
    // The file is written before its path is set, so the first opening of a machine key can
    // already find it.
    WriteBytes(m_dir.Native("hklm.reg"),
               "TVQ registry hive 1\n[Software\\Clients\\Mail]\n@=sz:\"Mailer\"\nend\n");
    SetMachineHivePathForTesting(m_dir.Wide("hklm.reg").c_str());
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Clients\\Mail", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    WCHAR text[16];
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"Mailer");
    EXPECT_EQ(SetDword(key, u"x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // Asking for write access fails at the opening itself, not only at the first change.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_ACCESS_DENIED);
    // None of the refused calls may have touched the file, so it is compared byte for byte.
    EXPECT_EQ(ReadBytes(m_dir.Native("hklm.reg")),
              "TVQ registry hive 1\n[Software\\Clients\\Mail]\n@=sz:\"Mailer\"\nend\n");
}

// Sets the value of argument 0 to the number of argument 1 and ends the process normally, so
// that the exit writes the hive.
TEST(Probe, RegistryWrite)
{
    // The probes are plain tests without the fixture, because the fixture would point them at a
    // new folder instead of the one their caller uses. In an ordinary run they are skipped.
    if (!IsProbe())
        GTEST_SKIP() << "runs only as a probe process";
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    std::u16string name = Utf8ToUtf16(ProbeArg(0));
    SetDword(key, name.c_str(), static_cast<DWORD>(std::stoul(ProbeArg(1))));
    RegCloseKey(key);
    std::exit(0);
}

// Ends with 0 when the value of argument 0 holds the number of argument 1.
TEST(Probe, RegistryRead)
{
    if (!IsProbe())
        GTEST_SKIP() << "runs only as a probe process";
    std::u16string name = Utf8ToUtf16(ProbeArg(0));
    // A missing value and a wrong number both end with 1, so a caller can also use this probe to
    // show that a value is gone. It leaves through _exit, which runs no exit handlers, so reading
    // does not write the hive.
    auto value = GetDword(HKEY_CURRENT_USER, kKey, name.c_str());
    ::_exit(value && *value == std::stoul(ProbeArg(1)) ? 0 : 1);
}

TEST_F(RegistryTest, AValueWrittenByOneProcessIsReadByTheNext)
{
    ASSERT_EQ(RunProbe("RegistryWrite", {"Handover", "1234"}), 0);
    EXPECT_EQ(RunProbe("RegistryRead", {"Handover", "1234"}), 0);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Handover"), 1234u);
    std::string text = ReadBytes(HivePath());
    // 1234 is 4d2 in hexadecimal, filled up to eight digits.
    EXPECT_NE(text.find("\"Handover\"=dword:000004d2\n"), std::string::npos) << text;
    struct stat st;
    ASSERT_EQ(::stat(HivePath().c_str(), &st), 0);
    // The mask leaves only the permission bits: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, TwoProcessesChangingDifferentValuesBothKeepTheirChanges)
{
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(SetDword(key, u"Mine", 1), ERROR_SUCCESS); // not yet written
    ASSERT_EQ(RunProbe("RegistryWrite", {"Theirs", "2"}), 0);
    // This process sees the other's value as soon as it opens a key...
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Theirs"), 2u);
    // Picking up the other's file must not drop the change still waiting here.
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Mine"), 1u);
    // ...and its own write keeps the other's.
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RunProbe("RegistryRead", {"Mine", "1"}), 0);
    EXPECT_EQ(RunProbe("RegistryRead", {"Theirs", "2"}), 0);
    // A deletion here and a change there merge as well.
    key = Create(HKEY_CURRENT_USER, kKey);
    // The deletion has to be remembered as a change of its own. The file still contains "Mine"
    // when the other process writes it again, so a flush that merely merged the values present
    // would bring it back.
    ASSERT_EQ(RegDeleteValueW(key, u"Mine"), ERROR_SUCCESS);
    ASSERT_EQ(RunProbe("RegistryWrite", {"Theirs", "3"}), 0);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RunProbe("RegistryRead", {"Theirs", "3"}), 0);
    EXPECT_EQ(RunProbe("RegistryRead", {"Mine", "1"}), 1);
}

// A writer killed at any byte of its write leaves the old hive readable and unchanged.
TEST_F(RegistryTest, AWriteInterruptedAtAnyPointLeavesTheOldHive)
{
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    for (int i = 0; i < 20; ++i)
        SetDword(key, (u"Old" + Utf8ToUtf16(std::to_string(i))).c_str(), static_cast<DWORD>(i));
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string old = ReadBytes(HivePath());
    // The header line is 19 characters and a line end, so 19, 20 and 21 cut just before, at and
    // just after its end.
    std::vector<rlim_t> cuts = {0, 1, 19, 20, 21, 100};
    // The new value adds a little over 1000 bytes to the old file. Running 4000 past the old size
    // therefore gives cuts inside the write as well as some that let it finish.
    for (rlim_t cut = 200; cut < old.size() + 4000; cut += 397)
        cuts.push_back(cut);
    int killed = 0, completed = 0;
    for (rlim_t cut : cuts)
    {
        SCOPED_TRACE(testing::Message() << "killed after " << cut << " bytes");
        pid_t child = ::fork();
        if (child == 0)
        {
            // SIGXFSZ would normally leave a core dump, so dumps are turned off in the child.
            rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            HKEY k = Create(HKEY_CURRENT_USER, kKey);
            std::u16string big(1000, u'n');
            SetText(k, u"New", big);
            // The limit is set only after the change has been made in memory, so that it strikes
            // while the flush is writing.
            rlimit limit = {cut, cut};
            ::setrlimit(RLIMIT_FSIZE, &limit); // the write dies with SIGXFSZ at this size
            RegFlushKey(HKEY_CURRENT_USER);
            ::_exit(0); // the whole file fitted
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::string now = ReadBytes(HivePath());
        if (WIFSIGNALED(status))
        {
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
            EXPECT_EQ(now, old);
            ++killed;
        }
        else
        {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_NE(now.find("\"New\"=sz:"), std::string::npos);
            // The next child must start from the old hive again; otherwise "New" would already be
            // there and a later comparison with the old text would fail.
            WriteBytes(HivePath(), old); // back to the old hive for the next cut
            ++completed;
        }
        // Checks the bytes read right after the child ended, before any restoring, so the hive
        // must be valid whether the child was killed or not.
        Key parsed;
        EXPECT_TRUE(ParseHive(now, parsed, nullptr));
        EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Old19"), 19u);
    }
    // Makes sure that both outcomes really occurred. The six smallest cuts alone are enough to
    // exceed five.
    EXPECT_GT(killed, 5);
    EXPECT_GT(completed, 0);
    // The next writer clears what the killed ones left behind.
    key = Create(HKEY_CURRENT_USER, kKey);
    SetDword(key, u"After", 1);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    RegCloseKey(key);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() / "config/Orvanta/registry"))
        left.push_back(entry.path().filename().string());
    // A directory lists its entries in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"hkcu.reg", "hkcu.reg.lock"}));
}

TEST_F(RegistryTest, ADamagedHiveIsSetAsideAndReported)
{
    std::filesystem::create_directories(m_dir.Path() / "config/Orvanta/registry");
    // The text stops in the middle of a number and has no end line.
    const std::string damaged = "TVQ registry hive 1\n[Software]\n\"a\"=dword:0000";
    WriteBytes(HivePath(), damaged);
    // Nothing of a damaged hive is used, not even the part before the damage.
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, u"Software", u"a"), std::nullopt);
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(Utf16ToUtf8(reports[0]).find("was damaged"), std::string::npos) << Utf16ToUtf8(reports[0]);
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() / "config/Orvanta/registry"))
        if (entry.path().filename().string().rfind("hkcu.reg.damaged-", 0) == 0)
            aside.push_back(entry.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), damaged); // kept byte for byte
    // The damaged file has given up its name, so the flush below can write a new hive in its
    // place.
    EXPECT_FALSE(Exists(HivePath()));
    HKEY key = Create(HKEY_CURRENT_USER, u"Software");
    ASSERT_EQ(SetDword(key, u"a", 5), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, u"Software", u"a"), 5u);
    // Reading and writing the new hive adds no further report.
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(RegistryTest, AFailedWriteIsReportedOnceAndKeepsTheChanges)
{
    // A file where the registry folder should be: nothing can be written.
    std::filesystem::create_directories(m_dir.Path() / "config/Orvanta");
    WriteBytes(m_dir.Native("config/Orvanta/registry"), "in the way");
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(SetDword(key, u"Kept", 9), ERROR_SUCCESS);
    EXPECT_NE(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // The second flush fails like the first and says so in its status, but the message is not
    // repeated.
    EXPECT_NE(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Kept"), 9u);
    // With the obstacle gone, the change kept in memory can be written, and the probe then
    // confirms it from another process.
    std::filesystem::remove(m_dir.Path() / "config/Orvanta/registry");
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RunProbe("RegistryRead", {"Kept", "9"}), 0);
}

namespace
{
TEST_F(RegistryTest, ChangesTheOldFolderDidNotTakeGoToTheNewOne)
{
    // A file where the registry folder should be: the old folder takes nothing.
    std::filesystem::create_directories(m_dir.Path() / "config/Orvanta");
    WriteBytes(m_dir.Native("config/Orvanta/registry"), "in the way");
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(SetDword(key, u"Kept", 9), ERROR_SUCCESS);
    EXPECT_NE(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    RegCloseKey(key);
    // The failed flush may already have reported something, so the check below looks for an
    // increase and not for a fixed number.
    const size_t reportsBefore = Reports().size();
    {
        ScopedEnv moved("XDG_CONFIG_HOME", m_dir.Native("moved"));
        // The new folder has no hive yet, so the 9 can come only from the change that the old
        // folder did not take.
        EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Kept"), 9u);
        EXPECT_GT(Reports().size(), reportsBefore) << "the failure is reported";
        EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
        EXPECT_TRUE(std::filesystem::exists(m_dir.Path() / "moved/Orvanta/registry/hkcu.reg"));
    }
    // The fixture's destructor flushes once more after this, and the folder can be written again
    // by then.
    std::filesystem::remove(m_dir.Path() / "config/Orvanta/registry");
}

// No hive stands behind HKEY_USERS: every call refuses it alike.
TEST_F(RegistryTest, HkeyUsersIsRefusedByEveryCall)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_USERS), ERROR_INVALID_HANDLE);
    HKEY remote = nullptr;
    EXPECT_EQ(RegConnectRegistryW(nullptr, HKEY_USERS, &remote), ERROR_INVALID_HANDLE);
    // Closing a predefined key that has a hive succeeds without ending its use: the fixture's
    // destructor still flushes it.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, EnumerationByIndexFollowsInsertionsAndDeletions)
{
    HKEY root = Create(HKEY_CURRENT_USER, u"Software\\Many");
    // Neither the order of creation nor a comparison by character code gives the expected list;
    // the latter would put "B" ahead of "a".
    const std::vector<std::u16string> created = {u"m", u"B", u"z", u"a", u"Y", u"c"};
    for (const std::u16string& name : created)
        RegCloseKey(Create(root, name));
    ASSERT_EQ(RegDeleteKeyW(root, u"Y"), ERROR_SUCCESS);
    RegCloseKey(Create(root, u"b2"));
    std::vector<std::u16string> names;
    WCHAR name[8];
    for (DWORD i = 0;; ++i)
    {
        DWORD length = 8;
        if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    // "Y" is gone and "b2" has moved in right after "B", so the indexes follow the present keys
    // without gaps.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"B", u"b2", u"c", u"m", u"z"}));
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, u"y", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    RegCloseKey(root);
}
} // namespace
