/*
 * Converts between UTF-8 and UTF-16 one code point at a time: a decoder reads at an index and
 * moves it on, an appender writes the code point in the other encoding. The public functions share
 * this loop and differ only in what they do when the decoder refuses: the strict forms give up,
 * the lenient ones put U+FFFD, and the path forms carry the offending byte through as a lone
 * surrogate. The decoders move on even when they fail, so the loops always end, but they need an
 * index inside the text.
 */
#include "platform/kernel/Utf.h"

namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// The code point must be one a decoder accepted or kReplacement; surrogates and values above
// 0x10FFFF are not checked here.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000)
        out.push_back(static_cast<char16_t>(cp));
    else
    {
        // For U+1F600 the rest is 0xF600: its upper bits, 0x3D, give 0xD83D and its lower ten,
        // 0x200, give 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one code point at i; returns false (and advances one byte) on a bad sequence.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp)
{
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
    {
        cp = b0;
        ++i;
        return true;
    }
    int extra;
    char32_t min;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms, as 0xF5 and above
    // could only lead past 0x10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF)
    {
        extra = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    }
    else if (b0 >= 0xE0 && b0 <= 0xEF)
    {
        extra = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    }
    else if (b0 >= 0xF0 && b0 <= 0xF4)
    {
        extra = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    }
    else
    {
        ++i;
        return false;
    }
    // The whole sequence must lie inside the text before its bytes are read.
    if (s.size() - i <= static_cast<size_t>(extra))
    {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k)
    {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
        {
            // Only the lead byte is skipped, so a good character inside a broken sequence is not
            // lost: E2 82 41 fails twice and then yields "A".
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    {
        ++i;
        return false;
    }
    i += extra + 1;
    return true;
}

// Decodes one code point at i; returns false (and advances one unit) on an unpaired surrogate.
bool DecodeUtf16(std::u16string_view s, size_t& i, char32_t& cp)
{
    char16_t u = s[i];
    if (u < 0xD800 || u > 0xDFFF)
    {
        cp = u;
        ++i;
        return true;
    }
    if (u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
    {
        cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        i += 2;
        return true;
    }
    ++i;
    return false;
}
} // namespace

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        char32_t cp;
        if (!DecodeUtf16(text, i, cp))
            return std::nullopt;
        AppendUtf8(out, cp);
    }
    return out;
}

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        char32_t cp;
        if (!DecodeUtf8(bytes, i, cp))
            return std::nullopt;
        AppendUtf16(out, cp);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        char32_t cp;
        // The decoder leaves cp unset when it fails, so cp is used only on success.
        AppendUtf8(out, DecodeUtf16(text, i, cp) ? cp : kReplacement);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        char32_t cp;
        AppendUtf16(out, DecodeUtf8(bytes, i, cp) ? cp : kReplacement);
    }
    return out;
}

std::u16string_view U16View(const char16_t* text)
{
    // The view refers to the caller's text, which must outlive it.
    return text ? std::u16string_view(text) : std::u16string_view();
}

std::u16string PathBytesToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        // The decoder moves i even on failure, so the position of the bad byte is kept. Bytes
        // below 0x80 always decode, hence the unit made from a bad one lies in 0xDC80 to 0xDCFF.
        const size_t at = i;
        char32_t cp;
        if (DecodeUtf8(bytes, i, cp))
            AppendUtf16(out, cp);
        else
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[at])));
    }
    return out;
}

std::string Utf16ToPathBytes(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const size_t at = i;
        char32_t cp;
        // Pairs are tried first, so a low surrogate in the byte range stands for a byte only when
        // no high surrogate precedes it. Other lone surrogates have no byte to return to and
        // become U+FFFD.
        if (DecodeUtf16(text, i, cp))
            AppendUtf8(out, cp);
        else if (text[at] >= 0xDC80 && text[at] <= 0xDCFF)
            out.push_back(static_cast<char>(text[at] - 0xDC00));
        else
            AppendUtf8(out, kReplacement);
    }
    return out;
}
