#pragma once
// Strict conversions between UTF-16 and UTF-8. The code-page functions, the path
// conversions and the text helpers of the program all rest on these two.
#include <optional>
#include <string>
#include <string_view>

// UTF-16 to UTF-8; nullopt when the text holds an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);
// UTF-8 to UTF-16; nullopt for malformed, overlong or surrogate-encoding input.
std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view bytes);

// Lenient forms for paths and diagnostics: invalid units become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);

// A NUL-terminated UTF-16 text as a view; a null pointer is the empty text.
std::u16string_view U16View(const char16_t* text);

// Paths: bytes of a file name that are not UTF-8 become the lone surrogates U+DC80..U+DCFF, and
// those turn back into their bytes, so that every name the file system holds has a UTF-16
// spelling that names the same file again.
std::u16string PathBytesToUtf16(std::string_view bytes);
std::string Utf16ToPathBytes(std::u16string_view text);
