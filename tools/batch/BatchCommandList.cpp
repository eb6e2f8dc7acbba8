// The batch command-list file: the section "TVQBatchProcessCommands1" of an initialization file,
// a "CommandsCount" key and, per command, keys "cmdNN<field>" with NN its index ("cmd100ID" from
// 100 on).
#include "tools/batch/BatchProcess.h"

#include "platform/kernel/File.h"
#include "platform/kernel/IniFile.h"
#include "platform/kernel/SafeSave.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{
constexpr char16_t kListSection[] = u"TVQBatchProcessCommands1";
// A list file of a thousand commands with long texts stays far below this; a larger file is
// nothing the program wrote.
constexpr LONGLONG kMaxListFileBytes = 32LL << 20;
// Texts are read into buffers of 260 units, as the lists have always been read.
constexpr size_t kListMaxTextUnits = 259;

std::u16string ListAscii(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string ListCommandKey(size_t index, std::u16string_view field)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "cmd%2.2zu", index);
    return ListAscii(prefix) + std::u16string(field);
}

std::u16string ListItemField(const char* list, size_t item)
{
    char field[40];
    std::snprintf(field, sizeof field, "%s%2.2zu", list, item);
    return ListAscii(field);
}

std::u16string ListNumber(int64_t value)
{
    return ListAscii(std::to_string(value).c_str());
}

// Line breaks would end the value and start keys of their own when the file is read again.
std::u16string ListOneLine(std::u16string_view text)
{
    std::u16string line(text);
    for (char16_t& unit : line)
        if (unit == u'\r' || unit == u'\n')
            unit = u' ';
    return line;
}

// The keys of the file's section, looked up once each: names compare ignoring case and the first
// of equal keys counts, as for every initialization file.
class ListReader
{
public:
    ListReader(const tvq::ini::IniFile& file, const tvq::ini::Section& section)
    {
        for (const tvq::ini::Line* line : file.Keys(section))
            if (line->kind == tvq::ini::Line::kEntry)
                values.emplace(ListFolded(line->name), &line->value);
    }

    // A signed decimal number: blanks, a sign and digits up to the first other character; beyond
    // the 32-bit range it stops at the nearest end. A missing key or one without digits gives the
    // default.
    int32_t Int(const std::u16string& key, int32_t fallback = 0) const
    {
        const std::u16string* found = Find(key);
        if (!found)
            return fallback;
        const std::u16string& text = *found;
        size_t at = 0;
        while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
            negative = text[at++] == u'-';
        if (at >= text.size() || text[at] < u'0' || text[at] > u'9')
            return fallback;
        int64_t value = 0;
        for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
            if (value <= INT64_C(1) << 32)
                value = value * 10 + (text[at] - u'0');
        value = negative ? -value : value;
        if (value > INT32_MAX)
            return INT32_MAX;
        if (value < INT32_MIN)
            return INT32_MIN;
        return static_cast<int32_t>(value);
    }

    // The text cut to what the buffers of the lists hold; "Unknown" for a missing key.
    NString Text(const std::u16string& key) const
    {
        const std::u16string* found = Find(key);
        if (!found)
            return u"Unknown";
        return std::u16string(found->substr(0, kListMaxTextUnits)).c_str();
    }

private:
    static std::u16string ListFolded(std::u16string_view name)
    {
        std::u16string folded(name);
        for (char16_t& unit : folded)
            if (unit >= u'A' && unit <= u'Z')
                unit = static_cast<char16_t>(unit - u'A' + u'a');
        return folded;
    }
    const std::u16string* Find(const std::u16string& key) const
    {
        const auto found = values.find(ListFolded(key));
        return found == values.end() ? nullptr : found->second;
    }

    std::unordered_map<std::u16string, const std::u16string*> values;
};

bool ListReadFile(const WCHAR* path, std::string& bytes)
{
    HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(handle, &size) && size.QuadPart >= 0 && size.QuadPart <= kMaxListFileBytes;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = bytes.empty() ||
             (ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
              read == bytes.size());
    }
    CloseHandle(handle);
    return ok;
}

void ListRefuse(NString* reason, const WCHAR* text)
{
    if (reason)
        *reason = text;
}
} // namespace

bool NBatchProcess::WriteCommandList(const WCHAR* path, const std::vector<BatchCommand>& list) const
{
    if (!path || !*path)
        return false;
    // A new file from scratch: no key of an older list survives.
    tvq::ini::IniFile file;
    file.encoding = tvq::ini::Encoding::kUtf8;
    file.lines.push_back(tvq::ini::ParseLine(u"[" + std::u16string(kListSection) + u"]"));
    auto set = [&file](const std::u16string& key, const std::u16string& value)
    { file.lines.push_back(tvq::ini::ParseLine(key + u"=" + value)); };
    set(u"CommandsCount", ListNumber(static_cast<int64_t>(list.size())));
    for (size_t i = 0; i < list.size(); ++i)
    {
        const BatchCommand& command = list[i];
        set(ListCommandKey(i, u"ID"), ListNumber(command.ID));
        set(ListCommandKey(i, u"Option"), ListNumber(command.Option));
        set(ListCommandKey(i, u"Desc"), ListOneLine(U16View(command.Desc)));
        set(ListCommandKey(i, u"Value"), ListNumber(command.Value));
        set(ListCommandKey(i, u"ValueMin"), ListNumber(command.ValueMin));
        set(ListCommandKey(i, u"ValueMax"), ListNumber(command.ValueMax));
        set(ListCommandKey(i, u"ComplexIntCount"),
            ListNumber(static_cast<int64_t>(command.ComplexInt.size())));
        for (size_t j = 0; j < command.ComplexInt.size(); ++j)
            set(ListCommandKey(i, ListItemField("ComplexInt", j)), ListNumber(command.ComplexInt[j]));
        set(ListCommandKey(i, u"ComplexStrCount"),
            ListNumber(static_cast<int64_t>(command.ComplexStr.size())));
        for (size_t j = 0; j < command.ComplexStr.size(); ++j)
            set(ListCommandKey(i, ListItemField("ComplexStr", j)),
                ListOneLine(U16View(command.ComplexStr[j])));
    }
    const std::string bytes = file.Serialize();
    return SaveFileContents(path, bytes.data(), bytes.size()) != FALSE;
}

bool NBatchProcess::ReadCommandList(const WCHAR* path, std::vector<BatchCommand>& list, NString* reason) const
{
    std::string bytes;
    if (!path || !ListReadFile(path, bytes))
    {
        ListRefuse(reason, u"The command list cannot be read.");
        return false;
    }
    const tvq::ini::IniFile file = tvq::ini::IniFile::Parse(bytes);
    std::vector<BatchCommand> read;
    const std::optional<tvq::ini::Section> section = file.FindSection(kListSection);
    const int32_t count = section ? ListReader(file, *section).Int(u"CommandsCount") : 0;
    if (count > kBatchListLimit)
    {
        ListRefuse(reason, u"The command list holds more commands than the program takes.");
        return false;
    }
    if (section)
    {
        const ListReader keys(file, *section);
        for (int32_t i = 0; i < count; ++i)
        {
            const size_t index = static_cast<size_t>(i);
            BatchCommand command;
            command.Reset();
            command.ID = keys.Int(ListCommandKey(index, u"ID"));
            command.Option = keys.Int(ListCommandKey(index, u"Option"));
            command.Desc = keys.Text(ListCommandKey(index, u"Desc"));
            command.Value = keys.Int(ListCommandKey(index, u"Value"));
            command.ValueMin = keys.Int(ListCommandKey(index, u"ValueMin"));
            command.ValueMax = keys.Int(ListCommandKey(index, u"ValueMax"));
            const int32_t ints = keys.Int(ListCommandKey(index, u"ComplexIntCount"));
            const int32_t texts = keys.Int(ListCommandKey(index, u"ComplexStrCount"));
            if (ints > kBatchListLimit || texts > kBatchListLimit)
            {
                ListRefuse(reason, u"A command of the list holds more values than the program takes.");
                return false;
            }
            for (int32_t j = 0; j < ints; ++j)
                command.ComplexInt.push_back(
                    keys.Int(ListCommandKey(index, ListItemField("ComplexInt", static_cast<size_t>(j)))));
            for (int32_t j = 0; j < texts; ++j)
                command.ComplexStr.push_back(
                    keys.Text(ListCommandKey(index, ListItemField("ComplexStr", static_cast<size_t>(j)))));
            read.push_back(std::move(command));
        }
    }
    // Only a whole list replaces the user's.
    list = std::move(read);
    if (reason)
        *reason = u"";
    return true;
}
