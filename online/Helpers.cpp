/*
 * Converts and copies texts, shows messages, opens web addresses, reads registry values and builds
 * query strings for the rest of the library. Inside, texts are mostly UTF-8; they are widened just
 * before a system call and narrowed after it. The two Duplicate functions make the heap copies
 * that leave the library and are released by the exports. Address parameters pass through
 * PercentEncode inside BuildQuery, and both OpenInShell overloads share one check of the scheme.
 */
#include "online/Helpers.h"

#include "platform/kernel/Registry.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/MessageBox.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace orvanta::app
{
namespace
{
constexpr int kShowNormal = 1;

bool IsWebAddress(std::string_view url)
{
    auto startsWith = [&](std::string_view prefix) {
        return url.size() > prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), url.begin(),
                          [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); });
    };
    return startsWith("https://") || startsWith("http://");
}
} // namespace

std::u16string Utf8ToWide(std::string_view text)
{
    return text.empty() ? std::u16string() : Utf8ToUtf16(text);
}

std::string WideToUtf8(std::u16string_view text)
{
    return text.empty() ? std::string() : Utf16ToUtf8(text);
}

char* DuplicateNarrowString(std::string_view text)
{
    // One element more than the text, for the terminator; an empty text still gives an allocated
    // "".
    char* copy = new char[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = '\0';
    return copy;
}

char16_t* DuplicateWideString(std::u16string_view text)
{
    char16_t* copy = new char16_t[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = u'\0';
    return copy;
}

void ShowMessage(int kind, std::string_view title, std::string_view text)
{
    std::u16string wideTitle = Utf8ToWide(title);
    std::u16string wideText = Utf8ToWide(text);
    // Kind 1 shows the error icon, any other value the information icon.
    MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), MB_OK | (kind == 1 ? MB_ICONERROR : MB_ICONINFORMATION));
}

void ShowErrorMessage(std::string_view title, std::string_view text)
{
    ShowMessage(1, title, text);
}

void OpenInShell(std::string_view url)
{
    // The addresses come from the library's own builders; anything else (a file, a program,
    // another scheme) is never handed to the shell.
    if (!IsWebAddress(url))
        return;
    std::u16string wide = Utf8ToWide(url);
    ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, kShowNormal);
}

void OpenInShell(std::u16string_view url)
{
    // Goes through the UTF-8 overload so that the scheme check exists only once.
    OpenInShell(WideToUtf8(url));
}

std::u16string LocalAppDataFolder()
{
    char16_t path[MAX_PATH] = {};
    // An empty path counts as a failure too; otherwise callers would build paths without a folder
    // in front.
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK || path[0] == 0)
        throw std::runtime_error("Failed to retrieve LocalAppData path.");
    return path;
}

std::optional<narrow_registry_value> QueryNarrowRegistryValue(HKEY root, std::u16string_view subKey,
                                                              const char16_t* valueName, DWORD access,
                                                              size_t bufferSize)
{
    std::u16string keyName(subKey);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyName.c_str(), 0, access, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<narrow_registry_value> result;
    DWORD type = 0;
    DWORD size = 0;
    // Asked without a buffer first, which yields only the size in bytes.
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
    {
        // Two zero bytes more than reported, as registry strings may be stored without a
        // terminator.
        std::vector<BYTE> data(size + 2, 0);
        DWORD got = size;
        if (RegQueryValueExW(key, valueName, nullptr, &type, data.data(), &got) == ERROR_SUCCESS)
        {
            std::string text;
            if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
            {
                // The 8-bit call gives the text in the platform's code page, UTF-8.
                std::u16string wide(got / 2, u'\0');
                std::memcpy(wide.data(), data.data(), wide.size() * 2);
                // Cut at the first NUL, so a REG_MULTI_SZ gives only its first string.
                text = WideToUtf8(wide.substr(0, wide.find(u'\0')));
            }
            else
            {
                // Other types are taken as raw bytes up to the first zero byte: 31 32 00 00
                // becomes "12".
                text.assign(reinterpret_cast<const char*>(data.data()), got);
                text = text.substr(0, text.find('\0'));
            }
            // The limit includes a terminator: with 520, a text of 519 bytes is returned and one
            // of 520 gives no value.
            if (text.size() + 1 <= bufferSize)
                result = narrow_registry_value{type, std::move(text)};
        }
    }
    RegCloseKey(key);
    return result;
}

std::optional<std::string> ReadRegistryString(HKEY root, std::u16string_view subKey, const char16_t* valueName,
                                              DWORD extraAccess)
{
    auto value = QueryNarrowRegistryValue(root, subKey, valueName, KEY_READ | extraAccess, 520);
    // An empty value is treated like a missing one.
    if (!value || value->text.empty())
        return std::nullopt;
    return std::move(value->text);
}

std::string PercentEncode(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    // Unsigned, so that bytes from 0x80 up give valid indexes into digits below.
    for (unsigned char c : bytes)
    {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved)
        {
            encoded += static_cast<char>(c);
        }
        else
        {
            encoded += '%';
            // High half first: a space (0x20) becomes "%20", and the UTF-8 bytes C3 A9 become
            // "%C3%A9".
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        }
    }
    return encoded;
}

std::string BuildQuery(const query_map& parameters)
{
    std::string query;
    for (const auto& [key, value] : parameters)
    {
        // Parameters without a value are left out entirely, name included.
        if (value.empty())
            continue;
        query += '&';
        // Keys are added as they are; only values are encoded, so a key must not hold reserved
        // characters.
        query += key;
        query += '=';
        query += PercentEncode(value);
    }
    // Each pair was added with a leading '&'; the first one turns into '?'. With a="x y" and an
    // empty b the result is "?a=x%20y", and with no values it stays empty.
    if (!query.empty())
        query[0] = '?';
    return query;
}
} // namespace orvanta::app
