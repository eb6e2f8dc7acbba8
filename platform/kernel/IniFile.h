#pragma once
// An initialization file held as its lines, for the profile functions (platform/Ini.h): reading
// keeps every line (comments, blank lines, lines outside any section) so that a change rewrites
// only the line it concerns.
//
// Files are read as UTF-16 when they begin with a byte-order mark (little or big endian), as
// UTF-8 when they begin with its mark or are valid UTF-8, else as Windows-1252. They are written
// back as UTF-16 when they were UTF-16, else as UTF-8 (with the mark when they had it), with the
// line ends they had (CR LF for a new file).
#include "platform/kernel/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvq::ini
{
enum class Encoding
{
    kUtf8,
    kUtf8Bom,
    kUtf16Le,
    kUtf16Be,
    kCp1252,
};

struct Line
{
    enum Kind
    {
        kBlank,
        kComment, // first character after blanks is ';'
        kSection, // "[name]"
        kEntry,   // "key=value"
        kBare,    // a key without "=": listed, but without a value
    };
    Kind kind = kBlank;
    std::u16string text;  // the line as it stands in the file
    std::u16string name;  // section or key name, without the blanks around it
    std::u16string value; // the text after "=", without the blanks around it
};

struct Section
{
    size_t header; // index of the section line
    size_t end;    // index after its last line
};

class IniFile
{
public:
    static IniFile Parse(std::string_view bytes);
    std::string Serialize() const;

    // The first section of that name (compared ignoring case) and its extent.
    std::optional<Section> FindSection(std::u16string_view name) const;
    // The first entry or bare key of that name in the section.
    const Line* FindKey(const Section& section, std::u16string_view key) const;
    std::vector<std::u16string> SectionNames() const;
    std::vector<const Line*> Keys(const Section& section) const;

    // Sets the key's value: in place when it exists, else after the section's last non-blank line;
    // a missing section is added at the end.
    void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    void RemoveKey(std::u16string_view section, std::u16string_view key);
    void RemoveSection(std::u16string_view section);

    Encoding encoding = Encoding::kUtf8;
    std::u16string lineEnd = u"\r\n";
    std::vector<Line> lines;
};

// Classifies one line of text.
Line ParseLine(std::u16string text);
} // namespace tvq::ini
