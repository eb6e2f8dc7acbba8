/*
 * Reads and writes settings in the registry below m_rootKey or, with iniMode set, in one section
 * of an INI file. ReadString, WriteString, ReadInt and WriteInt choose between the two, and the
 * scrambled pair builds on the first two. QueryValue, SetValue, DeleteKey and
 * CountSubKeysAndValues pass m_rootKey to the free functions at the end, which close the keys they
 * open but leave the root open. Reads that take a default give it back for a missing setting, so
 * absence is not reported as an error.
 */
#include "base/NRegistry.h"
#include "base/NString.h"

#include "base/NLogMessage.h"

#include "platform/kernel/Ini.h"
#include "platform/kernel/Utf.h"

#include <mutex>
#include <vector>

namespace
{
// The scramble of stored paths: an involution that fixes NUL (a scrambled text gains no
// terminator), tab, line feed, carriage return, space and both quotation marks (the text keeps
// its blanks, line breaks and enclosing quotes, which the INI reader treats specially), and maps
// the high and the low surrogate bytes among themselves (a valid text stays valid UTF-16).
// Stored data: never change it.
constexpr BYTE kScramble[256] = {
    0x00, 0x89, 0x31, 0x4E, 0x1D, 0xE4, 0xFD, 0x1C, 0x4D, 0x09, 0x0A, 0x8A, 0x18, 0x0D, 0x78, 0x6D,
    0x75, 0xBE, 0x4A, 0x3C, 0x21, 0xC3, 0xAF, 0xE7, 0x0C, 0xB6, 0xA5, 0xCD, 0x07, 0x04, 0x69, 0x41,
    0x20, 0x14, 0x22, 0xA7, 0x43, 0xF5, 0x5A, 0x27, 0x3F, 0x4F, 0xD2, 0xD5, 0x9A, 0x38, 0x58, 0x6E,
    0xBD, 0x02, 0xF3, 0xAE, 0x49, 0xB1, 0xEE, 0x7F, 0x2D, 0x94, 0xE3, 0x74, 0x13, 0x82, 0x8F, 0x28,
    0xC4, 0x1F, 0x70, 0x24, 0x9B, 0xCB, 0xBF, 0x51, 0xA8, 0x34, 0x12, 0xAA, 0x8D, 0x08, 0x03, 0x29,
    0x7A, 0x47, 0xF8, 0xCA, 0xCE, 0x8C, 0xFA, 0xD3, 0x2E, 0xA2, 0x26, 0xB8, 0x67, 0x60, 0xEC, 0xBB,
    0x5D, 0xC8, 0x96, 0x81, 0x83, 0x7D, 0xE0, 0x5C, 0xBA, 0x1E, 0x6B, 0x6A, 0x9E, 0x0F, 0x2F, 0xEA,
    0x42, 0xCF, 0xB5, 0xEF, 0x3B, 0x10, 0xB9, 0xD4, 0x0E, 0xB4, 0x50, 0xC6, 0xC9, 0x65, 0xF9, 0x37,
    0xE1, 0x63, 0x3D, 0x64, 0xAC, 0xE5, 0xB7, 0xF2, 0xEB, 0x01, 0x0B, 0xD6, 0x55, 0x4C, 0xAB, 0x3E,
    0xA3, 0xF6, 0xFE, 0x97, 0x39, 0xD7, 0x62, 0x93, 0xA1, 0xA9, 0x2C, 0x44, 0xED, 0xFC, 0x6C, 0xC5,
    0xBC, 0x98, 0x59, 0x90, 0xF0, 0x1A, 0xE8, 0x23, 0x48, 0x99, 0x4B, 0x8E, 0x84, 0xC1, 0x33, 0x16,
    0xD1, 0x35, 0xFB, 0xF4, 0x79, 0x72, 0x19, 0x86, 0x5B, 0x76, 0x68, 0x5F, 0xA0, 0x30, 0x11, 0x46,
    0xD0, 0xAD, 0xE9, 0x15, 0x40, 0x9F, 0x7B, 0xE6, 0x61, 0x7C, 0x53, 0x45, 0xF1, 0x1B, 0x54, 0x71,
    0xC0, 0xB0, 0x2A, 0x57, 0x77, 0x2B, 0x8B, 0x95, 0xDB, 0xDA, 0xD9, 0xD8, 0xDF, 0xDE, 0xDD, 0xDC,
    0x66, 0x80, 0xF7, 0x3A, 0x05, 0x85, 0xC7, 0x17, 0xA6, 0xC2, 0x6F, 0x88, 0x5E, 0x9C, 0x36, 0x73,
    0xA4, 0xCC, 0x87, 0x32, 0xB3, 0x25, 0x91, 0xE2, 0x52, 0x7E, 0x56, 0xB2, 0x9D, 0x06, 0x92, 0xFF,
};

// Evaluated at compile time, so an edit of the table that breaks the round trip stops the build.
// ScrambleText depends on this, as the same call both scrambles and restores.
constexpr bool IsInvolution()
{
    for (int i = 0; i < 256; ++i)
        if (kScramble[kScramble[i]] != i)
            return false;
    return kScramble[0] == 0;
}
static_assert(IsInvolution(), "the scramble must undo itself and keep NUL");

// The INI functions' work buffer: longer values are cut there.
constexpr int kIniBufferUnits = 4096;

// The text goes in as an argument and not as the format, so a percent sign in a reported path is
// printed as it is.
void ReportToLog(LPCWSTR text)
{
    WriteNLogMessage(u"%s", text);
}

} // namespace

void ReportRegistryToLibraryLog()
{
    SetRegistryReportHook(ReportToLog);
}

// The first instance built in the process installs the report hook; call_once keeps this to a
// single time even when several threads construct at once.
NRegistry::NRegistry(HKEY rootKey) : m_rootKey(rootKey)
{
    static std::once_flag reporting;
    std::call_once(reporting, ReportRegistryToLibraryLog);
}

NRegistry::NRegistry(const NRegistry& other) : NRegistry(other.m_rootKey) {}

NRegistry::~NRegistry() = default;

// Closes neither key. The old root is handed back so that the caller can restore it or close it.
HKEY NRegistry::SetRootKey(HKEY rootKey)
{
    HKEY old = m_rootKey;
    m_rootKey = rootKey;
    return old;
}

BYTE NRegistry::ScrambleByte(BYTE value)
{
    return kScramble[value];
}

// Permutes the two bytes of each unit separately, so the length stays the same and a high byte of
// 0 stays 0. Applying it twice gives back the original text.
void NRegistry::ScrambleText(NString& text)
{
    int length = text.GetLength();
    for (int i = 0; i < length; ++i)
    {
        WCHAR c = text.GetAt(i);
        text.SetAt(i, static_cast<WCHAR>(kScramble[c & 0xFF] | (kScramble[c >> 8] << 8)));
    }
}

void NRegistry::ReadString(const WCHAR* subKey, const WCHAR* name, const WCHAR* defaultText, NString& text)
{
    if (iniMode)
    {
        // Without a section or a name the reader would list names instead of reading a value.
        if (!iniSection || !name)
        {
            text = OrEmpty(defaultText);
            return;
        }
        // The reader stores a terminator too, so at most 4095 units of a value arrive; n counts
        // them without it.
        std::vector<WCHAR> work(kIniBufferUnits);
        DWORD n = GetPrivateProfileStringW(iniSection, name, OrEmpty(defaultText), work.data(),
                                           kIniBufferUnits, OrEmpty(iniFilePath));
        text.AssignCopy(static_cast<int>(n), work.data());
        return;
    }
    // Starts out holding the default. When the key or the value is missing, the query leaves the
    // record untouched, and GetString then reads the default from it.
    NRegistryValue value(defaultText);
    QueryValue(subKey, name, value);
    // A wrong type, and a buffer emptied by a failed read, give the default.
    if (value.GetSize() == 0 || !value.GetString(text))
        text = OrEmpty(defaultText);
}

void NRegistry::ReadStringToBuffer(const WCHAR* subKey, const WCHAR* name, const WCHAR* defaultText,
                                   WCHAR* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    NString text;
    ReadString(subKey, name, defaultText, text);
    std::u16string_view view = U16View(text);
    // One unit is reserved for the NUL: "abcdef" into a buffer of size 4 copies min(6, 3) = 3
    // units and gives "abc".
    size_t n = std::min<size_t>(view.size(), static_cast<size_t>(size - 1));
    view.copy(buffer, n);
    buffer[n] = 0;
}

// Success is the same bool for both stores; the registry functions answer 1 or 0, hence the
// comparison.
bool NRegistry::WriteString(const WCHAR* subKey, const WCHAR* name, const WCHAR* text)
{
    if (iniMode)
        return iniSection && name && WritePrivateProfileStringW(iniSection, name, text, OrEmpty(iniFilePath));
    return WriteRegString(subKey, name, text) == 1;
}

int NRegistry::ReadInt(const WCHAR* subKey, const WCHAR* name, int defaultValue)
{
    if (iniMode)
    {
        if (!iniSection || !name)
            return defaultValue;
        // The INI function returns an unsigned number; the cast restores a negative default, such
        // as -1 returned as 0xFFFFFFFF.
        return static_cast<int>(GetPrivateProfileIntW(iniSection, name, defaultValue, OrEmpty(iniFilePath)));
    }
    // Holds the default beforehand, as in ReadString; a stored value that GetDword rejects also
    // gives the default.
    NRegistryValue value(defaultValue);
    QueryValue(subKey, name, value);
    int result;
    return value.GetDword(result) ? result : defaultValue;
}

// An INI file holds only text, so the number is stored in decimal, the form ReadInt has the INI
// reader parse. The registry receives a real DWORD.
bool NRegistry::WriteInt(const WCHAR* subKey, const WCHAR* name, int value)
{
    if (iniMode)
    {
        NString text;
        text.Format(u"%d", value);
        return WriteString(subKey, name, text);
    }
    return WriteDword(subKey, name, value) == 1;
}

void NRegistry::ReadStringScrambled(const WCHAR* subKey, const WCHAR* name, const WCHAR* defaultText,
                                    NString& text)
{
    ReadString(subKey, name, defaultText, text);
    // A missing value yields the default, which was never scrambled.
    if (scramble && U16View(text) != U16View(defaultText))
        ScrambleText(text);
}

// A null text skips the scrambling and reaches WriteString as null, so that removing a key in INI
// mode still works. Otherwise a copy is scrambled and the caller's text stays as it was.
bool NRegistry::WriteStringScrambled(const WCHAR* subKey, const WCHAR* name, const WCHAR* text)
{
    if (!scramble || !text)
        return WriteString(subKey, name, text);
    NString scrambled(text);
    ScrambleText(scrambled);
    return WriteString(subKey, name, scrambled);
}

int NRegistry::QueryValue(const WCHAR* subKey, const WCHAR* name, NRegistryValue& value)
{
    return RegQueryValueRecord(m_rootKey, subKey, name, value);
}

int NRegistry::SetValue(const WCHAR* subKey, const WCHAR* name, const NRegistryValue& value)
{
    return RegSetValueRecord(m_rootKey, subKey, name, value);
}

// False when the value is missing or GetDword refuses it; unlike ReadInt there is no default, so
// the caller must test the answer.
bool NRegistry::ReadDword(const WCHAR* subKey, const WCHAR* name, int& value)
{
    NRegistryValue buffer;
    return QueryValue(subKey, name, buffer) == 1 && buffer.GetDword(value);
}

bool NRegistry::ReadBinary(const WCHAR* subKey, const WCHAR* name, void* buffer, DWORD size)
{
    NRegistryValue value;
    return QueryValue(subKey, name, value) == 1 && value.GetBinary(buffer, size);
}

int NRegistry::WriteDword(const WCHAR* subKey, const WCHAR* name, int value)
{
    return SetValue(subKey, name, NRegistryValue(value));
}

int NRegistry::WriteBinary(const WCHAR* subKey, const WCHAR* name, const void* data, DWORD size)
{
    return SetValue(subKey, name, NRegistryValue(data, size));
}

int NRegistry::WriteRegString(const WCHAR* subKey, const WCHAR* name, const WCHAR* text)
{
    return SetValue(subKey, name, NRegistryValue(OrEmpty(text)));
}

int NRegistry::DeleteKey(const WCHAR* subKey, const WCHAR* name)
{
    return RegDeleteKeyRecursive(subKey, name, m_rootKey);
}

bool NRegistry::CountSubKeysAndValues(const WCHAR* subKey, DWORD& subKeys, DWORD& values)
{
    return RegCountSubKeysAndValues(m_rootKey, subKey, subKeys, values);
}

// On success the remote key becomes the root for every later registry call of this object; on
// failure the root stays as it was.
int NRegistry::ConnectRemote(const WCHAR* machineName, HKEY predefinedKey)
{
    HKEY remote = nullptr;
    if (RegConnectRegistryW(machineName, predefinedKey, &remote) != ERROR_SUCCESS)
        return 0;
    m_rootKey = remote;
    return 1;
}

// Asks twice: first for the size alone, then for the data into a record allocated to that size. A
// failure before the allocation leaves the caller's record untouched, which is how ReadString and
// ReadInt keep their default; a later one clears it. A value that grows between the two calls no
// longer fits and counts as a failed read.
int RegQueryValueRecord(HKEY rootKey, const WCHAR* subKey, const WCHAR* name, NRegistryValue& value)
{
    HKEY key;
    if (RegOpenKeyExW(rootKey, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    {
        RegCloseKey(key);
        return 0;
    }
    DWORD got = size;
    if (!value.Allocate(size) ||
        RegQueryValueExW(key, name, nullptr, &type, value.GetData(), &got) != ERROR_SUCCESS)
    {
        value.Clear();
        RegCloseKey(key);
        return 0;
    }
    // Set only once the data has arrived, so a failed read never gets a type that suits missing
    // bytes.
    value.SetType(type);
    RegCloseKey(key);
    return 1;
}

// Creates the sub-key when it does not exist yet, so writing a first setting needs no preparation.
// A null sub-key writes directly into the root.
int RegSetValueRecord(HKEY rootKey, const WCHAR* subKey, const WCHAR* name, const NRegistryValue& value)
{
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExW(rootKey, OrEmpty(subKey), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &key, &disposition) != ERROR_SUCCESS)
        return 0;
    LSTATUS status = RegSetValueExW(key, name, 0, value.GetType(), value.GetData(), value.GetSize());
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 1 : 0;
}

// False covers an existing but empty key as well as one that cannot be opened or queried; in all
// these cases both counts are 0.
bool RegCountSubKeysAndValues(HKEY rootKey, const WCHAR* subKey, DWORD& subKeys, DWORD& values)
{
    subKeys = 0;
    values = 0;
    HKEY key;
    if (RegOpenKeyExW(rootKey, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    {
        subKeys = 0;
        values = 0;
    }
    RegCloseKey(key);
    return subKeys != 0 || values != 0;
}

// Without a name it empties the key depth first, since RegDeleteKeyW does not remove a key that
// still has sub-keys. A null or empty sub-key means rootKey itself, so without a name such a call
// would clear everything below the root. The first failure ends the work with 0, and what was
// deleted by then stays deleted.
int RegDeleteKeyRecursive(const WCHAR* subKey, const WCHAR* name, HKEY rootKey)
{
    HKEY key;
    if (RegOpenKeyExW(rootKey, OrEmpty(subKey), 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return 0;
    if (name)
    {
        // The root stays open: it belongs to the caller.
        LSTATUS status = RegDeleteValueW(key, name);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? 1 : 0;
    }
    std::u16string previous;
    for (;;)
    {
        // Asked anew on each turn because every deletion shifts the list. With children A, B and
        // C, index 0 is A, then B, then C, and a count of 0 ends the loop; an advancing index
        // would skip some.
        DWORD count = 0, longest = 0;
        if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        {
            RegCloseKey(key);
            return 0;
        }
        if (count == 0)
            break;
        // The reported longest name does not count the terminator, hence one unit more.
        std::vector<WCHAR> child(longest + 1);
        DWORD length = longest + 1;
        if (RegEnumKeyExW(key, 0, child.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        {
            RegCloseKey(key);
            return 0;
        }
        std::u16string childName(child.data(), length);
        // A sub-key that comes back after its deletion would make this loop endless.
        if (childName == previous || !RegDeleteKeyRecursive(childName.c_str(), nullptr, key))
        {
            RegCloseKey(key);
            return 0;
        }
        previous = childName;
    }
    // The handle is released before the key itself, now without sub-keys, is deleted through its
    // parent.
    RegCloseKey(key);
    return RegDeleteKeyW(rootKey, OrEmpty(subKey)) == ERROR_SUCCESS ? 1 : 0;
}
