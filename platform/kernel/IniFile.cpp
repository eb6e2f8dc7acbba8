#include "platform/kernel/IniFile.h"

#include "platform/kernel/CodePage.h"
#include "platform/kernel/RegistryHive.h"
#include "platform/kernel/Utf.h"

namespace tvq::ini
{
namespace
{
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

std::u16string Trim(std::u16string_view text)
{
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return std::u16string(text.substr(start, end - start));
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && tvq::registry::FoldName(a) == tvq::registry::FoldName(b);
}

std::u16string Decode(std::string_view bytes, Encoding& encoding)
{
    auto utf16 = [&](size_t start, bool bigEndian)
    {
        std::u16string text;
        text.reserve((bytes.size() - start) / 2);
        for (size_t i = start; i + 1 < bytes.size(); i += 2)
        {
            auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            text.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
        }
        return text;
    };
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    {
        encoding = Encoding::kUtf16Le;
        return utf16(2, false);
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
    {
        encoding = Encoding::kUtf16Be;
        return utf16(2, true);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    {
        encoding = Encoding::kUtf8Bom;
        return Utf8ToUtf16(bytes.substr(3));
    }
    if (auto text = Utf8ToUtf16Strict(bytes))
    {
        encoding = Encoding::kUtf8;
        return std::move(*text);
    }
    encoding = Encoding::kCp1252;
    return Cp1252ToUtf16(bytes);
}
} // namespace

Line ParseLine(std::u16string text)
{
    Line line;
    line.text = std::move(text);
    std::u16string trimmed = Trim(line.text);
    if (trimmed.empty())
        line.kind = Line::kBlank;
    else if (trimmed[0] == u';')
        line.kind = Line::kComment;
    else if (trimmed[0] == u'[')
    {
        line.kind = Line::kSection;
        size_t close = trimmed.find(u']');
        line.name = Trim(std::u16string_view(trimmed).substr(
            1, close == std::u16string::npos ? std::u16string::npos : close - 1));
    }
    else
    {
        size_t equals = trimmed.find(u'=');
        if (equals == std::u16string::npos)
        {
            line.kind = Line::kBare;
            line.name = trimmed;
        }
        else
        {
            line.kind = Line::kEntry;
            line.name = Trim(std::u16string_view(trimmed).substr(0, equals));
            line.value = Trim(std::u16string_view(trimmed).substr(equals + 1));
        }
    }
    return line;
}

IniFile IniFile::Parse(std::string_view bytes)
{
    IniFile file;
    std::u16string text = Decode(bytes, file.encoding);
    size_t crlf = text.find(u"\r\n");
    size_t lf = text.find(u'\n');
    if (lf != std::u16string::npos && (crlf == std::u16string::npos || crlf > lf))
        file.lineEnd = u"\n";
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string::npos)
            end = text.size();
        file.lines.push_back(ParseLine(text.substr(pos, end - pos)));
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        pos = end + 1;
    }
    return file;
}

std::string IniFile::Serialize() const
{
    std::u16string text;
    for (const auto& line : lines)
    {
        text += line.text;
        text += lineEnd;
    }
    switch (encoding)
    {
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
    {
        bool big = encoding == Encoding::kUtf16Be;
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        bytes.reserve(2 + text.size() * 2);
        for (char16_t c : text)
        {
            char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            bytes.push_back(big ? hi : lo);
            bytes.push_back(big ? lo : hi);
        }
        return bytes;
    }
    case Encoding::kUtf8Bom:
        return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
    case Encoding::kUtf8:
    case Encoding::kCp1252:
        break;
    }
    return Utf16ToUtf8(text);
}

std::optional<Section> IniFile::FindSection(std::u16string_view name) const
{
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].kind != Line::kSection || !SameName(lines[i].name, name))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != Line::kSection)
            ++end;
        return Section{i, end};
    }
    return std::nullopt;
}

const Line* IniFile::FindKey(const Section& section, std::u16string_view key) const
{
    for (size_t i = section.header + 1; i < section.end; ++i)
    {
        const Line& line = lines[i];
        if ((line.kind == Line::kEntry || line.kind == Line::kBare) && SameName(line.name, key))
            return &line;
    }
    return nullptr;
}

std::vector<std::u16string> IniFile::SectionNames() const
{
    std::vector<std::u16string> names;
    for (const auto& line : lines)
        if (line.kind == Line::kSection)
            names.push_back(line.name);
    return names;
}

std::vector<const Line*> IniFile::Keys(const Section& section) const
{
    std::vector<const Line*> keys;
    for (size_t i = section.header + 1; i < section.end; ++i)
        if (lines[i].kind == Line::kEntry || lines[i].kind == Line::kBare)
            keys.push_back(&lines[i]);
    return keys;
}

void IniFile::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    auto found = FindSection(section);
    if (!found)
    {
        if (!lines.empty() && lines.back().kind != Line::kBlank)
            lines.push_back(ParseLine(u""));
        lines.push_back(ParseLine(u"[" + std::u16string(section) + u"]"));
        lines.push_back(ParseLine(std::u16string(key) + u"=" + std::u16string(value)));
        return;
    }
    for (size_t i = found->header + 1; i < found->end; ++i)
    {
        Line& line = lines[i];
        if ((line.kind == Line::kEntry || line.kind == Line::kBare) && SameName(line.name, key))
        {
            // The key keeps the spelling it has in the file.
            line = ParseLine(line.name + u"=" + std::u16string(value));
            return;
        }
    }
    size_t at = found->end;
    while (at > found->header + 1 && lines[at - 1].kind == Line::kBlank)
        --at;
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(at),
                 ParseLine(std::u16string(key) + u"=" + std::u16string(value)));
}

void IniFile::RemoveKey(std::u16string_view section, std::u16string_view key)
{
    auto found = FindSection(section);
    if (!found)
        return;
    for (size_t i = found->header + 1; i < found->end; ++i)
    {
        if ((lines[i].kind == Line::kEntry || lines[i].kind == Line::kBare) && SameName(lines[i].name, key))
        {
            lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

void IniFile::RemoveSection(std::u16string_view section)
{
    auto found = FindSection(section);
    if (!found)
        return;
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(found->header),
                lines.begin() + static_cast<ptrdiff_t>(found->end));
}
} // namespace tvq::ini
