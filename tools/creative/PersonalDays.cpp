// The personal-days file's reader and writer and the editor's date labels.
#include "tools/creative/PersonalDays.h"

#include "base/NFile.h"
#include "base/TextConversions.h"

#include <cctype>
#include <cstdio>

namespace
{
// A personal-days file is a few kilobytes; anything much larger is not one.
constexpr DWORD kMaxFileBytes = 1 << 20;

// A reader over the bytes: the steps of one record, each false where the record is not whole.
class RecordReader
{
public:
    // The reader keeps a view and not a copy, so the bytes must outlive it.
    explicit RecordReader(std::string_view bytes) : bytes(bytes) {}

    bool AtEnd()
    {
        // The cast matters: a byte above 127 may be a negative char, which isspace must not be
        // given. Line ends count as space, so blank lines between records disappear here.
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        return pos >= bytes.size();
    }
    // An integer after optional blanks on the same line, at most a few digits.
    bool Number(int& value)
    {
        while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t'))
            ++pos;
        bool negative = false;
        if (pos < bytes.size() && (bytes[pos] == '-' || bytes[pos] == '+'))
            negative = bytes[pos++] == '-';
        size_t digits = 0;
        long n = 0;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])))
        {
            // Nine digits reach at most 999,999,999, which fits a 32-bit long. A tenth makes the
            // number fail before it is taken, and the caller then skips the line.
            if (++digits > 9)
                return false;
            n = n * 10 + (bytes[pos++] - '0');
        }
        value = static_cast<int>(negative ? -n : n);
        // With no digits the value has already been set to 0, so the result must be checked before
        // the value is used.
        return digits > 0;
    }
    bool Separator()
    {
        if (pos >= bytes.size() || bytes[pos] != ';')
            return false;
        ++pos;
        return true;
    }
    // The text up to the next ";", a line end or the end; the ";" is taken.
    std::string_view TextField()
    {
        const size_t start = pos;
        while (pos < bytes.size() && bytes[pos] != ';' && bytes[pos] != '\r' && bytes[pos] != '\n')
            ++pos;
        std::string_view text = bytes.substr(start, pos - start);
        if (pos < bytes.size() && bytes[pos] == ';')
            ++pos;
        return text;
    }
    void SkipLine()
    {
        // Stops on the line feed and not after it; AtEnd takes it as space before the next record.
        while (pos < bytes.size() && bytes[pos] != '\n')
            ++pos;
    }

private:
    std::string_view bytes;
    size_t pos = 0;
};
} // namespace

std::string FormatPersonalDaysText(const std::vector<PersonalDay>& days)
{
    std::string out;
    for (const PersonalDay& entry : days)
    {
        char head[32];
        // March 7 becomes "03 07;". Even two ten-digit negative numbers need only 25 bytes with
        // the terminator, so 32 are enough.
        std::snprintf(head, sizeof head, "%.2d %.2d;", entry.month, entry.day);
        std::string text;
        NStringToUtf8(entry.text, text);
        out += head;
        out += text;
        out += ";\r\n";
    }
    return out;
}

size_t ParsePersonalDaysText(std::string_view bytes, std::vector<PersonalDay>& days)
{
    RecordReader reader(bytes);
    size_t added = 0;
    while (!reader.AtEnd())
    {
        // For "03 07;Party;" the two Number calls give 3 and 7, Separator takes the first ";", and
        // TextField returns "Party". SkipLine then drops whatever follows on the line.
        PersonalDay entry;
        if (!reader.Number(entry.month) || !reader.Number(entry.day) || !reader.Separator())
        {
            reader.SkipLine();
            continue;
        }
        const std::string_view text = reader.TextField();
        reader.SkipLine();
        Utf8ToNString(std::string(text), entry.text);
        if (entry.text.GetLength() > static_cast<int>(kPersonalDayTextUnits))
            entry.text = entry.text.Left(static_cast<int>(kPersonalDayTextUnits));
        // The limit counts entries that were in the list before the call too. Once it is reached,
        // the remaining lines are still read but neither stored nor counted.
        if (days.size() >= kMaxPersonalDays)
            continue;
        days.push_back(std::move(entry));
        ++added;
    }
    return added;
}

bool ExportPersonalDays(const WCHAR* path, const std::vector<PersonalDay>& days)
{
    const std::string bytes = FormatPersonalDaysText(days);
    return path && NFile::SaveFileSafely(path, bytes.data(), bytes.size());
}

bool ImportPersonalDays(const WCHAR* path, std::vector<PersonalDay>& days)
{
    NFile file;
    if (!path || !file.Open(path, NFile::kRead | NFile::kShareRead))
        return false;
    // At most the first 1,048,576 bytes are read, and the buffer is then cut to what was really
    // read, so that no padding zeros reach the parser.
    std::string bytes(kMaxFileBytes, '\0');
    const DWORD read = file.Read(bytes.data(), kMaxFileBytes);
    bytes.resize(read);
    ParsePersonalDaysText(bytes, days);
    return true;
}

NString PersonalDayLabel(int month, int day, const WCHAR* languageCode)
{
    NString code(languageCode);
    NString label;
    // March 7 reads "07.03" in German and "03-07" otherwise.
    if (code.CompareNoCase(u"de-de") == 0)
        label.Format(u"%.2d.%.2d", day, month);
    else
        label.Format(u"%.2d-%.2d", month, day);
    return label;
}
