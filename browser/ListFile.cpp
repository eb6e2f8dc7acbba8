#include "browser/ListFile.h"

#include "platform/kernel/CodePage.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

namespace
{
constexpr size_t kPathUnits = 259;

// The text of the bytes, cut to the longest path; with whole set a text longer than that gives
// none, as a cut path would name another file.
std::u16string FromAnsi(std::string_view bytes, bool whole = false)
{
    if (bytes.empty())
        return {};
    // Bounded before the conversion: no character takes fewer than one byte.
    bytes = bytes.substr(0, std::min<size_t>(bytes.size(), kPathUnits * 4));
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (units <= 0)
        return {};
    std::u16string text(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), units);
    if (text.size() > kPathUnits)
    {
        if (whole)
            return {};
        text.resize(kPathUnits);
    }
    return text;
}

// The index i of a key "File%0.4d": "file" in any case, then decimal digits that are i written with
// at least four digits (so four digits with zeros in front, or more without). -1 for any other key.
long long FileKeyIndex(std::u16string_view key)
{
    static constexpr std::u16string_view kFile = u"file";
    if (key.size() < kFile.size() + 4 || key.size() > kFile.size() + 10)
        return -1;
    for (size_t i = 0; i < kFile.size(); ++i)
        if ((key[i] | 0x20) != kFile[i])
            return -1;
    const std::u16string_view digits = key.substr(kFile.size());
    if (digits.size() > 4 && digits[0] == u'0')
        return -1;
    long long index = 0;
    for (char16_t c : digits)
    {
        if (c < u'0' || c > u'9')
            return -1;
        index = index * 10 + (c - u'0');
    }
    return index;
}

std::u16string FileKey(long long index)
{
    std::u16string digits;
    do
    {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + index % 10));
        index /= 10;
    } while (index > 0);
    while (digits.size() < 4)
        digits.insert(digits.begin(), u'0');
    return u"File" + digits;
}

// The key names of the section, as the profile functions list them.
std::vector<std::u16string> SectionKeys(const WCHAR* section, const WCHAR* file)
{
    std::u16string buffer(4096, u'\0');
    for (;;)
    {
        const DWORD got = GetPrivateProfileStringW(section, nullptr, u"", buffer.data(),
                                                   static_cast<DWORD>(buffer.size()), file);
        if (got + 2 < buffer.size() || buffer.size() >= (1u << 26))
        {
            buffer.resize(got);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::vector<std::u16string> keys;
    size_t start = 0;
    while (start < buffer.size())
    {
        size_t end = buffer.find(u'\0', start);
        if (end == std::u16string::npos)
            end = buffer.size();
        if (end > start)
            keys.emplace_back(buffer, start, end - start);
        start = end + 1;
    }
    return keys;
}
} // namespace

std::vector<std::u16string> M3uListPaths(std::string_view text)
{
    std::vector<std::u16string> paths;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::u16string path = FromAnsi(line, true);
        // A NUL inside a line ends the path the program can name.
        path.resize(std::min(path.size(), path.find(u'\0')));
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::u16string> SlideShowListPaths(const std::u16string& listFile)
{
    const WCHAR* file = listFile.c_str();
    ProfileBatch batch(file); // one reading of the file for all the keys
    const long long count = static_cast<INT>(GetPrivateProfileIntW(u"FILES", u"Count", 0, file));
    if (count <= 0)
        return {};
    // Only the keys the list holds are looked up: a count of two thousand million costs nothing.
    std::map<long long, std::u16string> byIndex;
    for (const std::u16string& key : SectionKeys(u"FILES", file))
    {
        const long long index = FileKeyIndex(key);
        if (index < 0 || index >= count || byIndex.count(index))
            continue;
        WCHAR value[kPathUnits + 1] = {};
        GetPrivateProfileStringW(u"FILES", FileKey(index).c_str(), u"", value, kPathUnits + 1, file);
        if (value[0] != u'\0')
            byIndex.emplace(index, value);
    }
    std::vector<std::u16string> paths;
    paths.reserve(byIndex.size());
    for (auto& [index, path] : byIndex)
        paths.push_back(std::move(path));
    return paths;
}

std::vector<std::u16string> ListFilePaths(const std::u16string& listFile,
                                          const std::function<bool(const std::u16string&)>& exists)
{
    std::vector<std::u16string> paths;
    if (listFile.find(u".m3u") != std::u16string::npos)
    {
        std::ifstream in(Utf16ToUtf8(listFile), std::ios::binary);
        if (!in)
            return {};
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        paths = M3uListPaths(text);
    }
    // A name that holds both is read both ways.
    if (listFile.find(u".qsllist") != std::u16string::npos)
    {
        std::vector<std::u16string> listed = SlideShowListPaths(listFile);
        paths.insert(paths.end(), listed.begin(), listed.end());
    }
    const auto missing = [&](const std::u16string& path)
    {
        if (exists)
            return !exists(path);
        return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    };
    paths.erase(std::remove_if(paths.begin(), paths.end(), missing), paths.end());
    return paths;
}

namespace
{
std::string ToAnsi(const std::u16string& text)
{
    if (text.empty())
        return {};
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

// The whole text replaces the file at once: the old list stays until the new one is complete.
bool SaveText(const std::u16string& path, const std::string& text)
{
    return !path.empty() && SaveFileContents(path.c_str(), text.data(), text.size()) != FALSE;
}
} // namespace

std::string SlideShowListText(const std::vector<std::u16string>& paths, const std::u16string& creator)
{
    std::string text = "[QSLLIST]\r\nVersion=1.0\r\nCreator=" + ToAnsi(creator) +
                       "\r\nStartInPresentationMode=0\r\nDelay=3000\r\nDirection=0\r\nPlayOnlyOnce=0\r\n"
                       "RelativePaths=0\r\nUseTransitions=0\r\nTransitionTypes=0\r\nUseBackgroundMusic=0\r\n"
                       "[FILES]\r\nCount=" +
                       std::to_string(paths.size()) + "\r\n";
    for (size_t i = 0; i < paths.size(); ++i)
    {
        char key[32];
        std::snprintf(key, sizeof key, "File%.4zu=", i);
        text += key + ToAnsi(paths[i]) + "\r\n";
    }
    return text;
}

std::string M3uListText(const std::vector<std::u16string>& paths)
{
    std::string text;
    for (const std::u16string& path : paths)
        text += ToAnsi(path) + "\r\n";
    return text;
}

bool WriteSlideShowList(const std::u16string& listFile, const std::vector<std::u16string>& paths,
                        const std::u16string& creator)
{
    return SaveText(listFile, SlideShowListText(paths, creator));
}

bool WriteM3uList(const std::u16string& listFile, const std::vector<std::u16string>& paths)
{
    return SaveText(listFile, M3uListText(paths));
}
