// The names of languages from the system's iso-codes tables.
#include "platform/kernel/LanguageNames.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"

#include <cctype>

namespace tvq::kernel
{
namespace
{
constexpr char kTablePath[] = "/usr/share/iso-codes/json/iso_639-2.json";
// The table is some 40 KB; a file far larger is not the table.
constexpr size_t kTableLimit = 4u << 20;

// A JSON string starting at the quote at pos; pos moves past it. Escapes are kept as the escaped
// character (the table's names use none beyond quotes and backslashes).
bool ReadString(std::string_view json, size_t& pos, std::string& out)
{
    out.clear();
    if (pos >= json.size() || json[pos] != '"')
        return false;
    for (++pos; pos < json.size(); ++pos)
    {
        const char c = json[pos];
        if (c == '"')
        {
            ++pos;
            return true;
        }
        if (c == '\\')
        {
            if (++pos >= json.size())
                return false;
            out += json[pos];
        }
        else
            out += c;
    }
    return false;
}

void SkipSpace(std::string_view json, size_t& pos)
{
    while (pos < json.size() && std::isspace(static_cast<unsigned char>(json[pos])))
        ++pos;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One flat object of string members from the brace at pos; pos moves past its end.
void ReadEntry(std::string_view json, size_t& pos, std::map<std::string, std::u16string>& names)
{
    ++pos;
    std::string key, value, name;
    std::string codes[3];
    int codeCount = 0;
    for (;;)
    {
        SkipSpace(json, pos);
        if (pos >= json.size())
            return;
        if (json[pos] == '}')
        {
            ++pos;
            break;
        }
        if (json[pos] == ',')
        {
            ++pos;
            continue;
        }
        if (!ReadString(json, pos, key))
            return;
        SkipSpace(json, pos);
        if (pos >= json.size() || json[pos] != ':')
            return;
        ++pos;
        SkipSpace(json, pos);
        if (!ReadString(json, pos, value))
            return;
        if (key == "name")
            name = value;
        else if ((key == "alpha_2" || key == "alpha_3" || key == "bibliographic") && codeCount < 3)
            codes[codeCount++] = Lower(value);
    }
    if (name.empty())
        return;
    const std::u16string wide = Utf8ToUtf16(name);
    for (int i = 0; i < codeCount; ++i)
        if (!codes[i].empty())
            names.emplace(codes[i], wide);
}

const std::map<std::string, std::u16string>& SystemTable()
{
    static const std::map<std::string, std::u16string> table = []
    {
        std::string bytes;
        if (!tvq::file::ReadWholeFile(kTablePath, bytes, kTableLimit))
            return std::map<std::string, std::u16string>();
        return ParseLanguageNames(bytes);
    }();
    return table;
}
} // namespace

std::map<std::string, std::u16string> ParseLanguageNames(std::string_view json)
{
    std::map<std::string, std::u16string> names;
    // The entries are the objects inside the top object's array.
    size_t pos = json.find('[');
    if (pos == std::string_view::npos)
        return names;
    for (++pos; pos < json.size();)
    {
        SkipSpace(json, pos);
        if (pos >= json.size() || json[pos] == ']')
            break;
        if (json[pos] == '{')
        {
            const size_t before = pos;
            ReadEntry(json, pos, names);
            if (pos <= before)
                break;
        }
        else
            ++pos;
    }
    return names;
}

std::u16string LanguageNameOfTag(std::u16string_view tag)
{
    std::string primary;
    for (char16_t c : tag)
    {
        if (c == u'-' || c == u'_')
            break;
        if (c > 0x7F || primary.size() >= 8)
            return {};
        primary += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (primary.size() < 2 || primary.size() > 3)
        return {};
    const auto& table = SystemTable();
    const auto found = table.find(primary);
    return found == table.end() ? std::u16string() : found->second;
}
} // namespace tvq::kernel
