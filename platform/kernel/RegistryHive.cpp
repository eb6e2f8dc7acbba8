/*
 * Converts a registry hive between a tree of keys and a line-based text, and applies single
 * changes to such a tree. SerializeHive walks the tree through AppendKey and AppendValue;
 * ParseHive goes the other way line by line, using ParseKeyName and ParseValue and rebuilding keys
 * with Key::Child. The writing and parsing helpers mirror each other, so a new escape or value
 * form must be added on both sides. Lookups are binary searches over sub-keys sorted by folded
 * name, an order that insertion has to keep.
 */
#include "platform/kernel/RegistryHive.h"

#include "platform/kernel/Utf.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tvq::registry
{
namespace
{
constexpr std::string_view kHeader = "TVQ registry hive 1";
constexpr std::string_view kEnd = "end";
const char kHex[] = "0123456789abcdef";

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUnitEscape(std::string& out, char lead, char16_t c)
{
    out.push_back(lead);
    if (lead == '\\')
        out.push_back('u');
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kHex[(c >> shift) & 15]);
}

// Writes text as UTF-8, escaping through escape() the units it names; a well-formed surrogate
// pair is always written as its character.
template <class Escape> void AppendText(std::string& out, std::u16string_view text, Escape escape)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        char16_t c = text[i];
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1]))
        {
            out += Utf16ToUtf8(text.substr(i, 2));
            // The low half was written with its partner; without this step it would be handled
            // again as a lone surrogate.
            ++i;
        }
        else if (!escape(out, c))
            out += Utf16ToUtf8(std::u16string_view(&c, 1));
    }
}

// Brackets and the percent sign have a meaning in key lines, so they are escaped: a[b is written
// as a%005bb. A backslash is not escaped, since it separates the levels of a path; names must not
// contain one.
void AppendKeyName(std::string& out, std::u16string_view name)
{
    AppendText(out, name,
               [](std::string& o, char16_t c)
               {
                   if (c < 0x20 || c == 0x7F || c == u'%' || c == u'[' || c == u']' || IsHigh(c) || IsLow(c))
                   {
                       AppendUnitEscape(o, '%', c);
                       return true;
                   }
                   return false;
               });
}

// Line breaks have to be escaped here because ParseHive splits the file at line feeds before it
// looks at quotes.
void AppendQuoted(std::string& out, std::u16string_view text)
{
    out.push_back('"');
    AppendText(out, text,
               [](std::string& o, char16_t c)
               {
                   switch (c)
                   {
                   case u'\\':
                       o += "\\\\";
                       return true;
                   case u'"':
                       o += "\\\"";
                       return true;
                   case u'\n':
                       o += "\\n";
                       return true;
                   case u'\r':
                       o += "\\r";
                       return true;
                   case u'\t':
                       o += "\\t";
                       return true;
                   default:
                       break;
                   }
                   // Pairs are consumed by AppendText before this is called, so a surrogate seen
                   // here is a lone one, which has no valid UTF-8 form and would fail the strict
                   // conversion on reading.
                   if (c < 0x20 || c == 0x7F || IsHigh(c) || IsLow(c))
                   {
                       AppendUnitEscape(o, '\\', c);
                       return true;
                   }
                   return false;
               });
    out.push_back('"');
}

// Joins bytes into units low byte first, whatever the host's byte order. An odd last byte would be
// dropped, so callers check for an even size beforehand.
std::u16string Units(const std::vector<BYTE>& data)
{
    std::u16string units(data.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return units;
}

std::vector<BYTE> Bytes(std::u16string_view units)
{
    std::vector<BYTE> data;
    data.reserve(units.size() * 2);
    for (char16_t c : units)
    {
        data.push_back(static_cast<BYTE>(c & 0xFF));
        data.push_back(static_cast<BYTE>(c >> 8));
    }
    return data;
}

// A text with its terminator and no other NUL: the form sz and expand_sz can carry.
bool AsPlainText(const std::vector<BYTE>& data, std::u16string& text)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    std::u16string units = Units(data);
    // The first NUL must also be the last unit. The units a, NUL pass and give a; the units a,
    // NUL, b, NUL are refused, and AppendValue then stores them as hex so that nothing is lost.
    if (units.back() != 0 || units.find(u'\0') != units.size() - 1)
        return false;
    units.pop_back();
    text = std::move(units);
    return true;
}

// Each text gets its own NUL and the list one more: a and b become a, NUL, b, NUL, NUL, which is
// 10 bytes.
std::vector<BYTE> MultiTextBytes(const std::vector<std::u16string>& texts)
{
    std::u16string units;
    for (const auto& text : texts)
    {
        units += text;
        units.push_back(0);
    }
    units.push_back(0);
    if (texts.empty())
        units.push_back(0); // the empty list is two NULs
    return Bytes(units);
}

// Splits a list into its texts, and succeeds only if the list can be rebuilt from them byte for
// byte.
bool AsMultiText(const std::vector<BYTE>& data, std::vector<std::u16string>& texts)
{
    if (data.size() < 4 || data.size() % 2 != 0)
        return false;
    std::u16string units = Units(data);
    texts.clear();
    if (units.size() > 2)
    {
        // Drops the NUL that closes the list, leaving texts that each end in their own NUL. The
        // dropped unit is not looked at here; the comparison at the end catches a wrong one.
        std::u16string body = units.substr(0, units.size() - 1);
        size_t start = 0;
        while (start < body.size())
        {
            size_t nul = body.find(u'\0', start);
            // A NUL right at the start of a text means an empty text, which the quoted list form
            // does not carry; ParseValue refuses one as well.
            if (nul == std::u16string::npos || nul == start)
                return false;
            texts.push_back(body.substr(start, nul - start));
            start = nul + 1;
        }
    }
    // Rebuilding and comparing covers what the loop leaves unchecked, such as two units that are
    // not both NUL or a last unit other than NUL.
    return MultiTextBytes(texts) == data;
}

void AppendHex(std::string& out, const std::vector<BYTE>& data)
{
    for (size_t i = 0; i < data.size(); ++i)
    {
        if (i)
            out.push_back(',');
        out.push_back(kHex[data[i] >> 4]);
        out.push_back(kHex[data[i] & 15]);
    }
}

// Picks the readable form only where the data fits it exactly, and otherwise writes the raw bytes
// with the type number. A REG_DWORD holding 3 bytes therefore becomes hex(4): with three bytes,
// and reads back with the same type and size.
void AppendValue(std::string& out, const Value& value)
{
    if (value.name.empty())
        out.push_back('@');
    else
        AppendQuoted(out, value.name);
    out.push_back('=');
    std::u16string text;
    std::vector<std::u16string> texts;
    char number[32];
    if (value.type == REG_DWORD && value.data.size() == 4)
    {
        // The bytes are stored low byte first: 01 00 00 00 is written as dword:00000001. The top
        // byte is widened to unsigned before its shift, because as an int it could reach the sign
        // bit.
        uint32_t v =
            value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) | (uint32_t(value.data[3]) << 24);
        std::snprintf(number, sizeof number, "dword:%08x", v);
        out += number;
    }
    else if (value.type == REG_QWORD && value.data.size() == 8)
    {
        unsigned long long v = 0;
        // Starts at the last byte, the most significant one, so that each shift makes room for the
        // next lower byte.
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | value.data[i];
        std::snprintf(number, sizeof number, "qword:%016llx", v);
        out += number;
    }
    else if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && AsPlainText(value.data, text))
    {
        out += value.type == REG_SZ ? "sz:" : "expand_sz:";
        AppendQuoted(out, text);
    }
    else if (value.type == REG_MULTI_SZ && AsMultiText(value.data, texts))
    {
        out += "multi_sz:";
        for (size_t i = 0; i < texts.size(); ++i)
        {
            if (i)
                out.push_back(',');
            AppendQuoted(out, texts[i]);
        }
    }
    else
    {
        if (value.type == REG_BINARY)
            out += "hex:";
        else
        {
            std::snprintf(number, sizeof number, "hex(%u):", static_cast<unsigned>(value.type));
            out += number;
        }
        AppendHex(out, value.data);
    }
    out.push_back('\n');
}

// Writes a key, its values and then its sub-keys, recursively. A key without values still gets its
// line, or it would vanish on the next load; the root is left out when it has no values, as it
// exists anyway. Children come in folded-name order, so the order in which they were created does
// not affect the text.
void AppendKey(std::string& out, const Key& key, const std::string& path, bool root)
{
    if (!root || !key.values.empty())
    {
        out += "[" + path + "]\n";
        for (const auto& value : key.values)
            AppendValue(out, value);
    }
    for (const auto& [folded, child] : key.subkeys)
    {
        std::string childPath = path;
        // A separator at the root would make the path start with a backslash, which ParseHive
        // reads as an empty first name and refuses.
        if (!root)
            childPath.push_back('\\');
        AppendKeyName(childPath, child->name);
        AppendKey(out, *child, childPath, false);
    }
}

// --- parsing -------------------------------------------------------------------------------

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads four hex digits at the given position. Too few characters or a bad digit give false and
// leave the unit unset.
bool ParseUnit(std::string_view s, size_t at, char16_t& unit)
{
    if (at + 4 > s.size())
        return false;
    unsigned v = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        int d = HexDigit(s[at + i]);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<unsigned>(d);
    }
    unit = static_cast<char16_t>(v);
    return true;
}

// Converts the UTF-8 bytes gathered so far in one go, since a character may span several bytes. It
// must run before an escaped unit is appended, or the unit would land ahead of the text that
// precedes it. Invalid UTF-8 gives false.
bool FlushRaw(std::string& raw, std::u16string& out)
{
    if (raw.empty())
        return true;
    auto converted = Utf8ToUtf16Strict(raw);
    if (!converted)
        return false;
    out += *converted;
    raw.clear();
    return true;
}

// Undoes AppendKeyName for one level of a path. For a%005bb it flushes a, reads the unit 005b as
// an opening bracket, and carries on at the last b.
bool ParseKeyName(std::string_view s, std::u16string& name)
{
    name.clear();
    std::string raw;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '%')
        {
            char16_t unit;
            if (!FlushRaw(raw, name) || !ParseUnit(s, i + 1, unit))
                return false;
            name.push_back(unit);
            // Moves to the last hex digit; the loop's own step then passes it.
            i += 4;
        }
        else if (s[i] == '[' || s[i] == ']' || static_cast<unsigned char>(s[i]) < 0x20)
            return false;
        else
            raw.push_back(s[i]);
    }
    // The length is measured in decoded UTF-16 units, not in bytes or escapes. Refusing an empty
    // name also refuses doubled, leading and trailing backslashes in a path.
    return FlushRaw(raw, name) && !name.empty() && name.size() <= kMaxKeyNameLength;
}

// A quoted text at s[pos] (the opening quote); pos ends after the closing quote.
bool ParseQuoted(std::string_view s, size_t& pos, std::u16string& text, size_t limit)
{
    if (pos >= s.size() || s[pos] != '"')
        return false;
    ++pos;
    text.clear();
    std::string raw;
    while (pos < s.size())
    {
        char c = s[pos];
        if (c == '"')
        {
            ++pos;
            return FlushRaw(raw, text) && text.size() <= limit;
        }
        if (c == '\\')
        {
            // The text before the escape goes out first to keep the order, and a backslash at the
            // very end of the line has nothing to escape.
            if (pos + 1 >= s.size() || !FlushRaw(raw, text))
                return false;
            char e = s[pos + 1];
            pos += 2;
            switch (e)
            {
            case '\\':
                text.push_back(u'\\');
                break;
            case '"':
                text.push_back(u'"');
                break;
            case 'n':
                text.push_back(u'\n');
                break;
            case 'r':
                text.push_back(u'\r');
                break;
            case 't':
                text.push_back(u'\t');
                break;
            case 'u':
            {
                char16_t unit;
                if (!ParseUnit(s, pos, unit))
                    return false;
                text.push_back(unit);
                pos += 4;
                break;
            }
            default:
                return false;
            }
        }
        else
        {
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            raw.push_back(c);
            ++pos;
        }
        // Stops an overlong text early. A UTF-16 unit takes at most 3 UTF-8 bytes, so a third of
        // the pending bytes never overstates their units and no text within the limit is refused
        // here. The exact check is made at the closing quote.
        if (text.size() + raw.size() / 3 > limit + 1)
            return false;
    }
    // The line ended before a closing quote.
    return false;
}

// The digit count must match exactly, so a shortened number is refused rather than read as a
// smaller one. Callers ask for at most 16 digits, which fit the 64-bit result.
bool ParseHexNumber(std::string_view s, size_t digits, unsigned long long& value)
{
    if (s.size() != digits)
        return false;
    value = 0;
    for (char c : s)
    {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        value = (value << 4) | static_cast<unsigned>(d);
    }
    return true;
}

bool ParseBytes(std::string_view s, std::vector<BYTE>& data)
{
    data.clear();
    if (s.empty())
        return true;
    // A list of n bytes takes 3n - 1 characters: 0a,ff has 5, and (5 + 1) / 3 gives 2. This also
    // refuses a trailing comma, and it bounds the size before memory is reserved.
    if ((s.size() + 1) % 3 != 0 || (s.size() + 1) / 3 > kMaxValueSize)
        return false;
    data.reserve((s.size() + 1) / 3);
    for (size_t i = 0; i < s.size(); i += 3)
    {
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        // The last byte has no comma after it, hence the range check before looking for one.
        if (hi < 0 || lo < 0 || (i + 2 < s.size() && s[i + 2] != ','))
            return false;
        data.push_back(static_cast<BYTE>((hi << 4) | lo));
    }
    return true;
}

// Reads a line of the form name=tag:payload back into the type and bytes that AppendValue was
// given. On failure the value may be partly filled and must not be used.
bool ParseValue(std::string_view line, Value& value)
{
    size_t pos = 0;
    if (line.empty())
        return false;
    // The unnamed value is spelled @ and nothing else; a quoted empty name is refused below.
    if (line[0] == '@')
    {
        value.name.clear();
        pos = 1;
    }
    else if (!ParseQuoted(line, pos, value.name, kMaxValueNameLength) || value.name.empty())
        return false;
    if (pos >= line.size() || line[pos] != '=')
        return false;
    std::string_view rest = line.substr(pos + 1);
    // The tags contain no colon, so the first one ends the tag and later ones belong to the
    // payload, as in sz:"a:b".
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view tag = rest.substr(0, colon);
    std::string_view payload = rest.substr(colon + 1);
    unsigned long long number;
    if (tag == "dword" || tag == "qword")
    {
        // The width is in bytes with two hex digits each: 8 digits for a dword, 16 for a qword.
        size_t width = tag == "dword" ? 4 : 8;
        if (!ParseHexNumber(payload, width * 2, number))
            return false;
        value.type = tag == "dword" ? REG_DWORD : REG_QWORD;
        value.data.resize(width);
        for (size_t i = 0; i < width; ++i)
            value.data[i] = static_cast<BYTE>((number >> (8 * i)) & 0xFF);
        return true;
    }
    if (tag == "sz" || tag == "expand_sz")
    {
        size_t at = 0;
        std::u16string text;
        // After the closing quote nothing may follow, so the quoted text has to reach the end of
        // the payload.
        if (!ParseQuoted(payload, at, text, kMaxValueSize / 2) || at != payload.size())
            return false;
        // AsPlainText took the terminator off before writing, so it is put back here.
        text.push_back(0);
        value.type = tag == "sz" ? REG_SZ : REG_EXPAND_SZ;
        value.data = Bytes(text);
        return true;
    }
    if (tag == "multi_sz")
    {
        std::vector<std::u16string> texts;
        size_t at = 0, total = 0;
        // An empty payload skips the loop and gives the empty list. After a comma another text
        // must follow, so a trailing comma fails in ParseQuoted.
        while (at < payload.size())
        {
            if (!texts.empty())
            {
                if (payload[at] != ',')
                    return false;
                ++at;
            }
            std::u16string text;
            if (!ParseQuoted(payload, at, text, kMaxValueSize / 2) || text.empty())
                return false;
            // Counts each text with its NUL, so that many short texts together are limited as well
            // as one long one.
            total += text.size() + 1;
            if (total > kMaxValueSize / 2)
                return false;
            texts.push_back(std::move(text));
        }
        value.type = REG_MULTI_SZ;
        value.data = MultiTextBytes(texts);
        return true;
    }
    if (tag == "hex")
    {
        value.type = REG_BINARY;
        return ParseBytes(payload, value.data);
    }
    if (tag.size() > 5 && tag.substr(0, 4) == "hex(" && tag.back() == ')')
    {
        // Cuts off the 4 characters of hex( and the closing bracket: a tag of 7 characters,
        // hex(11), leaves the 2 digits 11.
        std::string_view digits = tag.substr(4, tag.size() - 5);
        // Ten decimal digits are enough for the largest DWORD and cannot overflow the 64-bit sum;
        // the exact range is checked after the loop.
        if (digits.empty() || digits.size() > 10)
            return false;
        unsigned long long type = 0;
        for (char c : digits)
        {
            if (c < '0' || c > '9')
                return false;
            type = type * 10 + static_cast<unsigned>(c - '0');
        }
        if (type > 0xFFFFFFFFull)
            return false;
        value.type = static_cast<DWORD>(type);
        return ParseBytes(payload, value.data);
    }
    return false;
}

// Returns false in every case, so that ParseHive can report and leave in one statement. The reason
// may be null when the caller does not want it.
bool Fail(std::string* reason, const std::string& text, size_t line)
{
    if (reason)
        *reason = text + " (line " + std::to_string(line) + ")";
    return false;
}
} // namespace

namespace
{
// Upper-cases ASCII and Latin-1 letters, which lie 0x20 above their capitals: 0xE9 becomes 0xC9.
// 0xF7 is the division sign, not a letter. 0xFF has its capital outside Latin-1, at 0x178. Other
// units stay as they are, so the result does not depend on the locale.
char16_t FoldUnit(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    return c;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    // Folding maps one unit to one unit, so names of different lengths cannot match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldUnit(a[i]) != FoldUnit(b[i]))
            return false;
    return true;
}
} // namespace

std::u16string FoldName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = FoldUnit(c);
    return folded;
}

namespace
{
// Finds the first entry not less than the folded name, which is either the match or the place to
// insert it. The list must be sorted by folded name; being a template lets both const and
// non-const lists use it.
template <typename List> auto LowerBound(List& subkeys, const std::u16string& folded)
{
    return std::lower_bound(subkeys.begin(), subkeys.end(), folded,
                            [](const auto& entry, const std::u16string& name) { return entry.first < name; });
}
} // namespace

std::vector<std::pair<std::u16string, std::unique_ptr<Key>>>::iterator
Key::SubKeyAt(const std::u16string& folded)
{
    return LowerBound(subkeys, folded);
}

std::vector<std::pair<std::u16string, std::unique_ptr<Key>>>::const_iterator
Key::SubKeyAt(const std::u16string& folded) const
{
    return LowerBound(subkeys, folded);
}

// Lower bound may land on the next larger name, so equality is checked as well. The tree keeps
// ownership of the returned key, and the pointer dies when that key or one above it is deleted.
Key* Key::Find(std::u16string_view child) const
{
    const std::u16string folded = FoldName(child);
    auto it = SubKeyAt(folded);
    return it == subkeys.end() || it->first != folded ? nullptr : it->second.get();
}

// Finds a sub-key or, if asked, adds it. An existing key keeps the spelling it was created with:
// after Foo, asking for FOO returns Foo and reports nothing created.
Key* Key::Child(const std::u16string& child, bool create, bool* created)
{
    if (created)
        *created = false;
    std::u16string folded = FoldName(child);
    auto it = SubKeyAt(folded);
    if (it != subkeys.end() && it->first == folded)
        return it->second.get();
    if (!create)
        return nullptr;
    auto key = std::make_unique<Key>();
    key->name = child;
    Key* raw = key.get();
    // Inserting at the position found keeps the list sorted, which later binary searches rely on.
    subkeys.emplace(it, std::move(folded), std::move(key));
    if (created)
        *created = true;
    return raw;
}

// Searches in sequence because values stay in the order they were set, not sorted. The pointer
// refers into the key's own values, so do not hold it across adding or removing one.
Value* Key::FindValue(std::u16string_view valueName)
{
    for (auto& value : values)
        if (SameName(value.name, valueName))
            return &value;
    return nullptr;
}

const Value* Key::FindValue(std::u16string_view valueName) const
{
    return const_cast<Key*>(this)->FindValue(valueName);
}

// Walks down without creating anything. An empty path gives the root itself, and the first missing
// part gives null.
Key* Resolve(Key& root, const KeyPath& path)
{
    Key* key = &root;
    for (const auto& part : path)
    {
        key = key->Find(part);
        if (!key)
            return nullptr;
    }
    return key;
}

// Carries out one change and tells whether it could be applied. Creating or setting makes missing
// keys along the path and answers true even if the key was there; deleting or clearing something
// that does not exist answers false and leaves the tree as it was.
bool Apply(Key& root, const Change& change, ULONGLONG now)
{
    switch (change.kind)
    {
    case Change::kCreateKey:
    case Change::kSetValue:
    {
        Key* key = &root;
        for (const auto& part : change.path)
        {
            bool created = false;
            Key* next = key->Child(part, true, &created);
            // A key on the path is stamped only when it gains a sub-key; passing through existing
            // keys leaves their times alone.
            if (created)
                key->lastWrite = now;
            key = next;
        }
        if (change.kind == Change::kSetValue)
        {
            // Overwriting in place keeps the value's position and its original spelling, so
            // enumeration order does not shift.
            if (Value* existing = key->FindValue(change.value.name))
            {
                existing->type = change.value.type;
                existing->data = change.value.data;
            }
            else
                key->values.push_back(change.value);
            key->lastWrite = now;
        }
        return true;
    }
    case Change::kDeleteValue:
    {
        Key* key = Resolve(root, change.path);
        if (!key)
            return false;
        auto it = std::find_if(key->values.begin(), key->values.end(),
                               [&](const Value& v) { return SameName(v.name, change.value.name); });
        if (it == key->values.end())
            return false;
        key->values.erase(it);
        key->lastWrite = now;
        return true;
    }
    case Change::kDeleteKey:
    case Change::kDeleteTree:
    {
        // An empty path means the root, which has no parent to be removed from; kClearKey can
        // empty it instead.
        if (change.path.empty())
            return false;
        KeyPath parentPath(change.path.begin(), change.path.end() - 1);
        Key* parent = Resolve(root, parentPath);
        if (!parent)
            return false;
        const std::u16string folded = FoldName(change.path.back());
        auto it = parent->SubKeyAt(folded);
        if (it == parent->subkeys.end() || it->first != folded)
            return false;
        // A plain delete refuses a key that still has sub-keys, while kDeleteTree goes on to
        // remove them too.
        if (change.kind == Change::kDeleteKey && !it->second->subkeys.empty())
            return false;
        // The entry owns its key, so everything below it is destroyed with it.
        parent->subkeys.erase(it);
        parent->lastWrite = now;
        return true;
    }
    // Empties the key of sub-keys and values but keeps the key itself.
    case Change::kClearKey:
    {
        Key* key = Resolve(root, change.path);
        if (!key)
            return false;
        key->subkeys.clear();
        key->values.clear();
        key->lastWrite = now;
        return true;
    }
    }
    return false;
}

// The end line goes last because ParseHive takes its absence as a sign that the file was cut
// short.
std::string SerializeHive(const Key& root)
{
    std::string out(kHeader);
    out.push_back('\n');
    AppendKey(out, root, "", true);
    out += kEnd;
    out.push_back('\n');
    return out;
}

bool ParseHive(std::string_view text, Key& root, std::string* reason)
{
    root = Key{};
    if (text.size() > kMaxHiveFileSize)
        return Fail(reason, "too large", 0);
    Key* current = nullptr;
    // Remembers keys that had a line of their own, as opposed to parents made on the way: [A\B]
    // followed by [A] is fine, a second [A] is not. The addresses stay put while siblings are
    // inserted, because each key is held through a unique_ptr.
    std::set<const Key*> declared;
    std::set<std::u16string> currentNames; // folded value names of the current key
    bool ended = false;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        // A last line without a line feed is still read; pos then passes the end and the loop
        // stops.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (lineNumber == 1)
        {
            if (line != kHeader)
                return Fail(reason, "not a registry hive", lineNumber);
            continue;
        }
        // Tested before the end mark, so blank lines and comments may also follow the end line.
        if (line.empty() || line[0] == ';')
            continue;
        if (ended)
            return Fail(reason, "text after the end line", lineNumber);
        if (line == kEnd)
        {
            ended = true;
            continue;
        }
        if (line[0] == '[')
        {
            if (line.back() != ']')
                return Fail(reason, "bad key line", lineNumber);
            std::string_view path = line.substr(1, line.size() - 2);
            Key* key = &root;
            size_t depth = 0;
            size_t at = 0;
            // The comparison includes the end so that a trailing backslash yields one more, empty
            // name and is refused. For A\B the position goes 0, 2, 4 and the loop ends after two
            // names.
            while (!path.empty() && at <= path.size())
            {
                size_t slash = path.find('\\', at);
                if (slash == std::string_view::npos)
                    slash = path.size();
                std::u16string name;
                // The depth limit also bounds how deep AppendKey recurses when a loaded tree is
                // written again.
                if (!ParseKeyName(path.substr(at, slash - at), name) || ++depth > kMaxDepth)
                    return Fail(reason, "bad key name", lineNumber);
                key = key->Child(name, true);
                at = slash + 1;
            }
            if (!declared.insert(key).second)
                return Fail(reason, "key given twice", lineNumber);
            current = key;
            currentNames.clear();
            continue;
        }
        if (!current)
            return Fail(reason, "value outside a key", lineNumber);
        Value value;
        if (!ParseValue(line, value))
            return Fail(reason, "bad value", lineNumber);
        // Names are compared folded, so Path and PATH clash. The value is appended directly,
        // without FindValue, and a duplicate would remain in the list but never be found.
        if (!currentNames.insert(FoldName(value.name)).second)
            return Fail(reason, "value given twice", lineNumber);
        current->values.push_back(std::move(value));
    }
    if (lineNumber == 0)
        return Fail(reason, "empty", 0);
    if (!ended)
        return Fail(reason, "cut short", lineNumber);
    return true;
}
} // namespace tvq::registry
