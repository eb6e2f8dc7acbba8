/*
 * Converts text between UTF-16 and 8-bit code pages, with UTF-8 left to the Utf helpers and
 * Windows-1252 done through the table below. The two Windows-style functions share one path:
 * refuse bad arguments, turn the count into a view, build the whole converted string in memory,
 * then let Deliver report its size or copy it out. Failures pass through Fail, which sets the last
 * error and returns 0. The two string functions at the end skip that protocol and use the 1252
 * routines directly.
 */
#include "platform/kernel/CodePage.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <climits>
#include <cstring>
#include <optional>

namespace
{
// Windows-1252 bytes 0x80 to 0x9F; the unassigned ones keep their C1 control values.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only 0x80 to 0x9F need the table; every other byte equals its Unicode value. So 0x80 gives
// U+20AC while 0xE9 stays U+00E9.
char16_t From1252(unsigned char b)
{
    return b >= 0x80 && b <= 0x9F ? kHigh1252[b - 0x80] : b;
}

// The byte for a unit, or -1 when 1252 has none.
int To1252(char16_t c)
{
    // U+0080 to U+009F are left to the table search, where only the unassigned bytes' values
    // match: U+0081 gives 0x81, but U+0080 gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The index is the byte's distance from 0x80, so U+0178 at index 31 gives 0x9F.
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == c)
            return 0x80 + i;
    return -1;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool HasUnpairedSurrogate(std::u16string_view s)
{
    for (size_t i = 0; i < s.size(); ++i)
    {
        // The extra step passes over the low half, which would otherwise count as unpaired in the
        // next round. A high surrogate at the very end fails the bound test and is reported below.
        if (IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]))
            ++i;
        else if (IsHighSurrogate(s[i]) || IsLowSurrogate(s[i]))
            return true;
    }
    return false;
}

std::string EncodeCp1252(std::u16string_view text, char defaultChar, bool* usedDefault)
{
    std::string out;
    // Each unit yields at most one byte, so this never has to grow.
    out.reserve(text.size());
    bool used = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        int b = To1252(text[i]);
        if (b < 0)
        {
            used = true;
            b = static_cast<unsigned char>(defaultChar);
            if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                ++i;
        }
        out.push_back(static_cast<char>(b));
    }
    // Null is allowed for callers that don't need to know, such as Utf16ToCp1252.
    if (usedDefault)
        *usedDefault = used;
    return out;
}

int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

// Hands a converted text to the caller's buffer, or its size when the buffer count is 0.
template <class C> int Deliver(const std::basic_string<C>& converted, C* out, int outCount)
{
    // The result count is an int, and UTF-8 can need three bytes for one UTF-16 unit, so even an
    // input whose count fits may grow past INT_MAX.
    if (converted.size() > static_cast<size_t>(INT_MAX))
        return Fail(ERROR_INVALID_PARAMETER);
    int n = static_cast<int>(converted.size());
    // The size query is answered before the buffer is looked at, so the buffer may be null here.
    if (outCount == 0)
        return n;
    if (n > outCount)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // No terminator is added. One is present only if the input view held it: "abc" gives 4 for a
    // count of -1 but 3 for a count of 3.
    std::memcpy(out, converted.data(), converted.size() * sizeof(C));
    return n;
}
} // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar)
{
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
        return Fail(ERROR_INVALID_PARAMETER);
    // The added 1 takes the terminator into the view, so it is converted like any other character.
    size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::string_view bytes(lpMultiByteStr, length);
    std::u16string converted;
    if (CodePage == CP_UTF8 || CodePage == CP_ACP)
    {
        if (dwFlags & MB_ERR_INVALID_CHARS)
        {
            std::optional<std::u16string> strict = Utf8ToUtf16Strict(bytes);
            if (!strict)
                return Fail(ERROR_NO_UNICODE_TRANSLATION);
            converted = std::move(*strict);
        }
        else
            converted = Utf8ToUtf16(bytes);
    }
    else if (CodePage == 1252)
        converted = Cp1252ToUtf16(bytes);
    else
        return Fail(ERROR_INVALID_PARAMETER);
    return Deliver(converted, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar)
{
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))
        return Fail(ERROR_INVALID_PARAMETER);
    size_t length = cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1
                                      : static_cast<size_t>(cchWideChar);
    std::u16string_view text(lpWideCharStr, length);
    std::string converted;
    bool used = false;
    if (CodePage == CP_UTF8 || CodePage == CP_ACP)
    {
        if (CodePage == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))
            return Fail(ERROR_INVALID_PARAMETER);
        if (dwFlags & WC_ERR_INVALID_CHARS)
        {
            std::optional<std::string> strict = Utf16ToUtf8Strict(text);
            if (!strict)
                return Fail(ERROR_NO_UNICODE_TRANSLATION);
            converted = std::move(*strict);
        }
        else
        {
            converted = Utf16ToUtf8(text);
            // The conversion returns only the text, so replacements are found by a second scan,
            // made only when the caller asks for the flag.
            used = lpUsedDefaultChar && HasUnpairedSurrogate(text);
        }
    }
    else if (CodePage == 1252)
        converted = EncodeCp1252(text, lpDefaultChar ? *lpDefaultChar : '?', &used);
    else
        return Fail(ERROR_INVALID_PARAMETER);
    int n = Deliver(converted, lpMultiByteStr, cbMultiByte);
    // The input holds at least one unit, so 0 means failure, and the caller's flag then keeps its
    // old value. A size query sets it too.
    if (n && lpUsedDefaultChar)
        *lpUsedDefaultChar = used ? TRUE : FALSE;
    return n;
}

std::u16string Cp1252ToUtf16(std::string_view bytes)
{
    // Every byte gives exactly one unit, so the length is known beforehand.
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = From1252(static_cast<unsigned char>(bytes[i]));
    return out;
}

std::string Utf16ToCp1252(std::u16string_view text)
{
    return EncodeCp1252(text, '?', nullptr);
}
