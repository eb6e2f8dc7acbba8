/*
 * Reads and writes settings files through the profile calls, working on a parsed IniFile. Without
 * a batch, a read parses the file afresh, and a write loads it, changes it and saves it whole
 * under one lock. A ProfileBatch loads its file once and keeps it in a thread-local copy; reads
 * and writes of that file on the same thread then go to the copy, and Commit saves it. Changes not
 * committed are dropped when the batch ends.
 */
#include "platform/kernel/Ini.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/IniFile.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <memory>
#include <mutex>
#include <string>

using namespace tvq::ini;

namespace
{
// Larger files are not read as settings; a writer refuses them rather than lose their contents.
constexpr size_t kMaxIniFileSize = 64u << 20;

// A missing file counts as an empty one that a write may create. A failed load is kept apart,
// because saving over a file that could not be read would lose its contents.
enum class Loaded
{
    kOk,
    kMissing,
    kFailed,
};

// One thread's working copy of a file. It holds the writers' lock as long as it lives, so writers
// on other threads wait, whichever file they write.
struct Batch
{
    std::u16string fileName;
    std::string path;
    IniFile file;
    Loaded loaded = Loaded::kMissing;
    // The last error after loading, set again by later calls so that they report the same failure.
    DWORD loadError = ERROR_SUCCESS;
    bool changed = false;
    std::unique_lock<std::recursive_mutex> writersLock;
};

// Threads writing the same file must not lose each other's change between reading the file and
// replacing it.
std::recursive_mutex g_writers; // recursive: a thread holding a batch may still write other files
thread_local Batch* t_batch = nullptr;

// Two file names meet in a batch only when NativePath gives the same text for both. An empty path
// belongs to no batch.
Batch* BatchOf(const std::string& path)
{
    return t_batch && !path.empty() && t_batch->path == path ? t_batch : nullptr;
}

Loaded LoadFromDisk(const std::string& path, IniFile& file);

// The file as this thread sees it: the batch's copy, else `own` read from the disk.
Loaded Read(LPCWSTR fileName, IniFile& own, const IniFile*& file)
{
    std::string path = tvq::file::NativePath(fileName);
    if (Batch* batch = BatchOf(path))
    {
        // The pointer leads into the batch's copy, so lines found through it are valid only until
        // that copy is changed or deleted.
        file = &batch->file;
        SetLastError(batch->loadError);
        return batch->loaded;
    }
    file = &own;
    return LoadFromDisk(path, own);
}

// Parses the file. After a missing or failed load the last error says why, and `file` holds no
// settings if it came in empty, as it does from the callers here.
Loaded LoadFromDisk(const std::string& path, IniFile& file)
{
    std::string bytes;
    if (path.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return Loaded::kMissing;
    }
    if (!tvq::file::ReadWholeFile(path, bytes, kMaxIniFileSize))
    {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        {
            file = IniFile{};
            return Loaded::kMissing;
        }
        return Loaded::kFailed;
    }
    file = IniFile::Parse(bytes);
    return Loaded::kOk;
}

// Copies one text by the value rule: cut to size - 1 units.
DWORD CopyValue(std::u16string_view text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    // With a size of 4, "abcdef" becomes "abc" and a NUL, and the result is 3: the NUL is not
    // counted.
    size_t n = std::min<size_t>(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// Copies a list by the list rule: each text NUL-terminated, a second NUL at the end; a list that
// does not fit is cut and ended by two NULs, and the result is size - 2.
DWORD CopyList(const std::vector<std::u16string>& texts, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    std::u16string all;
    for (const auto& text : texts)
    {
        all += text;
        all.push_back(0);
    }
    // "ab" and "c" make five units with their NULs and need a size of 6; the result is 5, without
    // the final NUL. With a size of 5 the list is cut to "ab" and its NUL, two NULs follow, and
    // the result is 3.
    if (all.size() + 1 <= size)
    {
        all.copy(buffer, all.size());
        buffer[all.size()] = 0;
        // An empty list is a single NUL pair as well.
        if (all.empty() && size > 1)
            buffer[1] = 0;
        return static_cast<DWORD>(all.size());
    }
    // One unit has no room for the closing pair, and size - 2 would wrap around.
    if (size < 2)
    {
        buffer[0] = 0;
        return 0;
    }
    all.copy(buffer, size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// Takes off one pair of equal quote marks. A mark on one side, or two different ones, stay; the
// size check keeps a lone mark from counting as both ends.
std::u16string StripQuotes(const std::u16string& value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Cuts trailing blanks from the default; leading blanks and quotes stay.
std::u16string DefaultText(LPCWSTR defaultText)
{
    std::u16string text(U16View(defaultText));
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.pop_back();
    return text;
}

bool HasLineBreak(std::u16string_view text)
{
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

bool Save(LPCWSTR fileName, const IniFile& file)
{
    std::string bytes = file.Serialize();
    return SaveFileContents(fileName, bytes.data(), bytes.size()) != FALSE;
}

// RtlUnicodeStringToInteger with base 0, as the profile reader uses it.
INT ParseProfileInt(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    unsigned base = 10;
    // A prefix needs a unit after the zero, so "0" alone stays decimal, and so does "08", whose
    // second unit names no base. "0x1F" gives 31 and "0b101" gives 5.
    if (i + 1 < text.size() && text[i] == u'0')
    {
        char16_t prefix = text[i + 1];
        if (prefix == u'x' || prefix == u'X')
            base = 16;
        else if (prefix == u'o' || prefix == u'O')
            base = 8;
        else if (prefix == u'b' || prefix == u'B')
            base = 2;
        if (base != 10)
            i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i)
    {
        char16_t c = text[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        // Ends at the first unit that is no digit of the base: "12abc" gives 12 and "0b12" gives
        // 1. Text without any digit gives 0.
        if (digit >= base)
            break;
        value = value * base + digit; // wraps modulo 2^32, as the system routine does
    }
    // Negates in unsigned arithmetic, where no value overflows: "-0x10" turns 16 into 2^32 - 16,
    // which reads as -16.
    return static_cast<INT>(negative ? 0u - value : value);
}
} // namespace

// A null section lists the section names and a null key the keys of the section; both use the list
// rule. A single value uses the value rule and loses its surrounding quotes.
DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultText, LPWSTR returnedString,
                               DWORD size, LPCWSTR fileName)
{
    IniFile own;
    const IniFile* read;
    Loaded loaded = Read(fileName, own, read);
    const IniFile& file = *read;
    if (!appName)
        return CopyList(file.SectionNames(), returnedString, size);
    auto section = file.FindSection(U16View(appName));
    if (!keyName)
    {
        std::vector<std::u16string> names;
        if (section)
            for (const Line* line : file.Keys(*section))
                names.push_back(line->name);
        return CopyList(names, returnedString, size);
    }
    const Line* line = section ? file.FindKey(*section, U16View(keyName)) : nullptr;
    DWORD copied;
    // A key line that is no entry counts as absent, so the default is given for it.
    if (line && line->kind == Line::kEntry)
        copied = CopyValue(StripQuotes(line->value), returnedString, size);
    else
        copied = CopyValue(DefaultText(defaultText), returnedString, size);
    // Set last, so that a missing file can be told from a missing key although the default is
    // copied in both cases.
    SetLastError(loaded == Loaded::kMissing ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    return copied;
}

UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName)
{
    if (!appName || !keyName)
        return static_cast<UINT>(defaultValue);
    IniFile own;
    const IniFile* read;
    Read(fileName, own, read);
    const IniFile& file = *read;
    auto section = file.FindSection(U16View(appName));
    const Line* line = section ? file.FindKey(*section, U16View(keyName)) : nullptr;
    if (!line || line->kind != Line::kEntry)
        return static_cast<UINT>(defaultValue);
    std::u16string value = StripQuotes(line->value);
    // An empty value gives the default, but text that does not begin with a number gives 0.
    if (value.empty())
        return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(ParseProfileInt(value));
}

BOOL WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string, LPCWSTR fileName)
{
    if (!appName)
    {
        SetLastError(keyName || string ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
        return FALSE;
    }
    std::u16string_view section = U16View(appName);
    std::u16string_view key = U16View(keyName);
    std::u16string_view text = U16View(string);
    // Runs the key through the parser that also reads the lines of a file, so that it is stored
    // under the name a later read will see.
    std::u16string trimmedKey = ParseLine(std::u16string(key) + u"=").name;
    // Refuses text that would read back as something else: a line break would start a new line,
    // "]" would end the section header early, "=" would move the start of the value, and a leading
    // "[" or ";" would turn the key into a header or a comment.
    if (HasLineBreak(section) || section.find(u']') != std::u16string_view::npos ||
        (keyName && (HasLineBreak(key) || key.find(u'=') != std::u16string_view::npos || trimmedKey.empty() ||
                     trimmedKey[0] == u'[' || trimmedKey[0] == u';')) ||
        (string && HasLineBreak(text)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto change = [&](IniFile& file)
    {
        // The key is tested first: without one the whole section goes, whatever the string is. A
        // key without a string is removed.
        if (!keyName)
            file.RemoveSection(section);
        else if (!string)
            file.RemoveKey(section, trimmedKey);
        else
            file.Set(section, trimmedKey, text);
    };
    if (Batch* batch = BatchOf(tvq::file::NativePath(fileName)))
    {
        if (batch->loaded == Loaded::kFailed)
        {
            SetLastError(batch->loadError);
            return FALSE;
        }
        // Changes memory only. TRUE says nothing about the disk yet; Commit reports whether the
        // save worked.
        change(batch->file);
        batch->changed = true;
        return TRUE;
    }
    // Held from the load to the end of the save, so that another thread's change cannot fall in
    // between and be overwritten. Readers do not take it.
    std::lock_guard guard(g_writers);
    IniFile file;
    if (LoadFromDisk(tvq::file::NativePath(fileName), file) == Loaded::kFailed)
        return FALSE;
    change(file);
    return Save(fileName, file) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionW(LPCWSTR appName, LPWSTR returnedString, DWORD size, LPCWSTR fileName)
{
    IniFile own;
    const IniFile* read;
    Read(fileName, own, read);
    const IniFile& file = *read;
    std::vector<std::u16string> entries;
    if (auto section = appName ? file.FindSection(U16View(appName)) : std::nullopt)
    {
        // Entries come as "name=value" with their quotes kept, unlike a single value; other key
        // lines come as the name alone. A null or unknown section gives an empty list.
        for (const Line* line : file.Keys(*section))
            entries.push_back(line->kind == Line::kEntry ? line->name + u"=" + line->value : line->name);
    }
    return CopyList(entries, returnedString, size);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR returnBuffer, DWORD size, LPCWSTR fileName)
{
    IniFile own;
    const IniFile* read;
    Read(fileName, own, read);
    return CopyList(read->SectionNames(), returnBuffer, size);
}

ProfileBatch::ProfileBatch(LPCWSTR fileName)
{
    // A thread has one batch at a time. A second one made inside it owns nothing, and its Commit
    // fails with ERROR_INVALID_FUNCTION, while writes to the outer batch's file still reach the
    // outer copy.
    if (t_batch)
        return;
    auto batch = std::make_unique<Batch>();
    // Taken before the file is loaded, so that the copy cannot go stale through another thread's
    // write.
    batch->writersLock = std::unique_lock(g_writers);
    batch->fileName = U16View(fileName);
    batch->path = tvq::file::NativePath(fileName);
    batch->loaded = LoadFromDisk(batch->path, batch->file);
    batch->loadError = GetLastError();
    t_batch = batch.release();
    m_owner = true;
}

ProfileBatch::~ProfileBatch()
{
    if (!m_owner)
        return;
    // Also releases the writers' lock. The batch must therefore end on the thread that made it,
    // which owns both the lock and t_batch.
    delete t_batch;
    t_batch = nullptr;
}

BOOL ProfileBatch::Commit()
{
    Batch* batch = t_batch;
    // The owner test comes first because t_batch may be null when this object owns no batch.
    if (!m_owner || batch->path.empty() || batch->loaded == Loaded::kFailed)
    {
        SetLastError(m_owner ? batch->loadError : ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (!batch->changed)
        return TRUE;
    std::string bytes = batch->file.Serialize();
    if (SaveFileContents(batch->fileName.c_str(), bytes.data(), bytes.size()) == FALSE)
        return FALSE;
    // Cleared only after a successful save, so a failed Commit can be tried again. The batch and
    // its lock stay in force, and later writes need another Commit.
    batch->changed = false;
    return TRUE;
}
