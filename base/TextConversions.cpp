/*
 * Converts text between UTF-16 and 8-bit forms and packs bytes as Base64. The UTF-8 test runs a
 * table-driven automaton over the bytes, while the UTF-8 conversions rely on the strict platform
 * helpers and differ on failure: decoding empties the result, encoding leaves it alone.
 * Base64DecodeString chains the pieces: UTF-16 to ANSI, Base64 to bytes, then ANSI back to UTF-16.
 * The functions share no changing state, so they can be called in any order.
 */
#include "base/TextConversions.h"

#include "platform/kernel/CodePage.h"
#include "platform/kernel/Utf.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace
{
// Björn Höhrmann's UTF-8 decoder automaton: byte classes, then 9 states of 16 classes.
// State 0 accepts, state 1 rejects.
// clang-format off
constexpr uint8_t kUtf8Class[256] = {
    0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 00
    0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 20
    0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 40
    0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 60
    1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, // 80
    7,  7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, // A0
    8,  8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // C0
    10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 11, 6, 6, 6, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, // E0
};

// The row is the current state and the column the class of the byte read; the entry is the next
// state.
constexpr uint8_t kUtf8Transition[9 * 16] = {
    0, 1, 2, 3, 5, 8, 7, 1, 1, 1, 4, 6, 1, 1, 1, 1, // 0: accept
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 1: reject
    1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, // 2: one continuation byte to come
    1, 2, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1, // 3: two to come
    1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, // 4: after E0, A0..BF
    1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, // 5: after ED, 80..9F
    1, 1, 1, 1, 1, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1, // 6: after F0, 90..BF
    1, 3, 1, 1, 1, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1, // 7: after F1..F3
    1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 8: after F4, 80..8F
};
// clang-format on
constexpr uint8_t kUtf8Reject = 1;

// Set up before main: a constant expression.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64Alphabet: 0 to 63 for a digit, -1 for anything else, "=" included, which
// is what ends the decoding loop.
int Base64Position(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Both through the ANSI code page, with its NUL-terminated forms.
std::string ToAnsi(const WCHAR* text)
{
    // A length of -1 makes the call run to the terminator and count it, so the size is one more
    // than the text needs. The buffer must hold that extra byte during the second call; the resize
    // then drops it.
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(size) - 1);
    return bytes;
}

std::u16string FromAnsi(const char* text)
{
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size <= 0)
        return {};
    std::u16string units(static_cast<size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, units.data(), size);
    units.resize(static_cast<size_t>(size) - 1);
    return units;
}
} // namespace

bool IsValidUtf8(const char* bytes, size_t length)
{
    if (length <= 2 || !bytes)
        return false;
    uint8_t state = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // For C3 A9, C3 has class 2 and leads from state 0 to state 2; A9 has class 7 and leads
        // from there back to 0, a complete character.
        state = kUtf8Transition[16 * state + kUtf8Class[static_cast<unsigned char>(bytes[i])]];
        if (state == kUtf8Reject)
            return false;
    }
    return true;
}

void Utf8ToNString(const char* text, NString& result)
{
    Utf8ToNString(std::string(text ? text : ""), result);
}

void Utf8ToNString(const std::string& bytes, NString& result)
{
    std::optional<std::u16string> text = Utf8ToUtf16Strict(bytes);
    result = text ? text->c_str() : u"";
}

void NStringToUtf8(const NString& text, std::string& result)
{
    if (std::optional<std::string> bytes = Utf16ToUtf8Strict(U16View(text)))
        result = std::move(*bytes);
}

std::string Base64Encode(const void* bytes, size_t length)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    if (!in)
        return out;
    // Four characters for each full or begun group of three bytes: 4 bytes give (4 + 2) / 3 * 4 =
    // 8.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3)
    {
        uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kBase64Alphabet[group >> 18];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += kBase64Alphabet[(group >> 6) & 63];
        out += kBase64Alphabet[group & 63];
    }
    if (size_t rest = length - i)
    {
        // One or two bytes remain, and the absent ones count as zero bits. The single byte 4D
        // gives the group 4D0000, whose first two digits are 19 and 16, so the output is "TQ==".
        uint32_t group = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        out += kBase64Alphabet[group >> 18];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    int p[4];
    int filled = 0;
    for (unsigned char c : text)
    {
        int position = Base64Position(c);
        if (position < 0)
            break;
        // Digits gather here until four of them, 24 bits, make three bytes.
        p[filled++] = position;
        if (filled == 4)
        {
            out += static_cast<char>((p[0] << 2) | (p[1] >> 4));
            out += static_cast<char>(((p[1] & 15) << 4) | (p[2] >> 2));
            out += static_cast<char>(((p[2] & 3) << 6) | p[3]);
            filled = 0;
        }
    }
    for (int k = filled; k < 4; ++k)
        p[k] = 0;
    // An unfinished group gives one byte less than it has digits. "TWE=" stops with 19, 22 and 4,
    // which give 77 and 97, "Ma". A lone digit holds just 6 bits and gives nothing.
    if (filled >= 2)
        out += static_cast<char>((p[0] << 2) | (p[1] >> 4));
    if (filled >= 3)
        out += static_cast<char>(((p[1] & 15) << 4) | (p[2] >> 2));
    return out;
}

bool Base64DecodeString(const NString& text, NString& result)
{
    // This early return leaves the result as it was; past this point it is overwritten, even when
    // the decoded text is empty.
    if (text.IsEmpty())
        return false;
    std::string bytes = Base64Decode(ToAnsi(text));
    // The decoded bytes are a C text: only what comes before the first NUL counts.
    result = FromAnsi(bytes.c_str()).c_str();
    return !result.IsEmpty();
}
