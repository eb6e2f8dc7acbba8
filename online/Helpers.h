#pragma once
// The small helpers every part of the online-services library shares: text conversions, the
// copies handed out through the C interface, boxes, the shell, folders, the registry and the
// query texts of every address the library builds.
#include "platform/kernel/WinTypes.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::app
{
// Ordered by plain byte comparison of the keys; setting a key again replaces its value.
using query_map = std::map<std::string, std::string>;

// Invalid units become U+FFFD, as the system conversion without flags does; never throw.
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);

// New arrays of the library's heap, released through cubra_FreeString and cubra_FreeWideString.
char* DuplicateNarrowString(std::string_view text);
char16_t* DuplicateWideString(std::u16string_view text);

// A box without owner and with one OK button: the error icon for kind 1, else information.
void ShowMessage(int kind, std::string_view title, std::string_view text);
void ShowErrorMessage(std::string_view title, std::string_view text);

// The shell's "open" verb, shown normally; the outcome is not reported. Only http and https
// addresses are opened: the library hands nothing else to the shell.
void OpenInShell(std::string_view url);
void OpenInShell(std::u16string_view url);

// The user's local application-data folder; throws std::runtime_error when there is none.
std::u16string LocalAppDataFolder();

// One registry text as 8-bit (UTF-8) bytes up to its first NUL; absent on any failure, for an
// empty text and for a text longer than the 520-byte buffer. A null value name reads the
// default value.
std::optional<std::string> ReadRegistryString(HKEY root, std::u16string_view subKey, const char16_t* valueName,
                                              DWORD extraAccess);

// What an 8-bit registry query gives: the value's type and its text converted to UTF-8, cut at
// the first NUL. Absent when the key or value is missing or when the UTF-8 text with its NUL
// does not fit into `bufferSize` bytes.
struct narrow_registry_value
{
    DWORD type = 0;
    std::string text;
};
std::optional<narrow_registry_value> QueryNarrowRegistryValue(HKEY root, std::u16string_view subKey,
                                                              const char16_t* valueName, DWORD access,
                                                              size_t bufferSize);

// The unreserved characters of RFC 3986 stay, every other byte becomes "%XX".
std::string PercentEncode(std::string_view bytes);
// "?k=v&k=v" over the non-empty values, in key order; empty when no value is left.
std::string BuildQuery(const query_map& parameters);
} // namespace orvanta::app
