/*
 * Loads, looks up, edits and writes language files, held as sections of three parallel lists. Init
 * sets folder, prefix and extension and must come before Load, which picks a file, reads it whole
 * and hands its units to LoadFromUnits; a line reader there fills the sections. Texts stay in
 * their stored, escaped form: GetText and its relatives resolve them, SetText and SetDefaultText
 * escape them again. The merge operations load a second language from the same folder into a
 * temporary object and copy from it. SaveFile writes the sections to the path that the current
 * code gives.
 */
#include "base/NLanguage.h"
#include "base/NString.h"

#include "base/NFile.h"
#include "base/NLogMessage.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/WStr.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

namespace
{
// A language file is a few hundred kilobytes; anything near this is not one.
constexpr ULONGLONG kMaxFileBytes = 64ull << 20;

// A null on either side matches nothing, not even another null, so a search for a null name or key
// fails without a check of its own.
bool SameText(const WCHAR* a, const WCHAR* b)
{
    return a != nullptr && b != nullptr && u16cmp(a, b) == 0;
}


// The length goes along with the pointer because a view into the file data has no terminator at
// its end.
NString FromView(std::u16string_view view)
{
    NString text;
    text.AssignCopy(static_cast<int>(view.size()), view.data());
    return text;
}

// The language part of a code: everything before its first "-".
std::u16string_view LanguagePart(const WCHAR* code)
{
    std::u16string_view view(OrEmpty(code));
    // Without a "-" the search gives npos and substr keeps the whole code: "de-AT" and "de" both
    // give "de".
    return view.substr(0, view.find(u'-'));
}

bool FileExists(const NString& path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A stored value of a CR alone is the rest of an empty "key=" line.
bool IsEmptyValue(std::u16string_view value)
{
    return value.empty() || value == u"\r";
}

// "Hallo\r", as a line of a CR LF file is kept, gives "Hallo". Without this SaveFile would put its
// own CR LF after the old CR and every load and save would add one more.
std::u16string_view TrimLineEnd(std::u16string_view text)
{
    while (!text.empty() && text.back() == u'\r')
        text.remove_suffix(1);
    while (!text.empty() && text.back() == u'\n')
        text.remove_suffix(1);
    return text;
}

// Reads language-file units line by line. Every line is a view into the data.
class LineReader
{
public:
    // Only a view is kept, so the units must stay in place as long as the reader or a line taken
    // from it is in use.
    LineReader(const char16_t* units, size_t count) : data_(units, count) {}

    bool AtEnd() const { return pos_ >= data_.size(); }
    bool AtSectionStart() const { return !AtEnd() && data_[pos_] == u'['; }
    // Call only while AtEnd is false; there is no bounds check here.
    char16_t Peek() const { return data_[pos_]; }
    void Skip() { ++pos_; }

    // The units up to "]" or LF, neither included; false when the data ends first.
    bool SectionName(std::u16string_view& name)
    {
        // The LF bounds a name whose "]" is missing: "[Main" before a CR LF gives the name
        // "Main\r", and the lines below it are still read as entries.
        size_t end = data_.find_first_of(u"]\n", pos_);
        if (end == std::u16string_view::npos)
        {
            name = data_.substr(pos_);
            pos_ = data_.size();
            return false;
        }
        name = data_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }

    // Up to the next LF (not included; a CR before it stays).
    std::u16string_view Line()
    {
        size_t end = data_.find(u'\n', pos_);
        if (end == std::u16string_view::npos)
            end = data_.size();
        std::u16string_view line = data_.substr(pos_, end - pos_);
        // Steps over the LF, so an empty line also moves the position forward and a loop over
        // lines comes to an end. The last line may lack its LF; the position then stops at the
        // data's end.
        pos_ = end < data_.size() ? end + 1 : end;
        return line;
    }

    size_t Position() const { return pos_; }
    // Takes back a look-ahead; the position must come from Position on the same reader.
    void Rewind(size_t position) { pos_ = position; }

private:
    std::u16string_view data_;
    size_t pos_ = 0;
};

// Together with IsDefaultLine this divides the lines that have an "=": each is one or the other,
// never both. Lines without "=", such as blank ones, are neither and get dropped.
bool IsEntryLine(std::u16string_view line)
{
    return line.find(u'=') != std::u16string_view::npos && line.find(u"__D") == std::u16string_view::npos;
}

bool IsDefaultLine(std::u16string_view line)
{
    return line.find(u'=') != std::u16string_view::npos && line.find(u"__D") != std::u16string_view::npos;
}

// Starts just behind the "]" of the section name. The rest of that line comes out as a first line,
// normally a lone CR, and is dropped for want of an "=". A "[" ends the section only at the start
// of a line, so values may contain one.
void ParseSectionLines(LineReader& reader, NLanguageSection& section)
{
    while (!reader.AtEnd() && !reader.AtSectionStart())
    {
        std::u16string_view line = reader.Line();
        if (!IsEntryLine(line))
            continue;
        // The first "=" divides the line, so a value may hold more of them: "sum=a=b" has the key
        // "sum" and the value "a=b".
        size_t equals = line.find(u'=');
        std::u16string_view value = line.substr(equals + 1);
        section.keys.push_back(FromView(line.substr(0, equals)));
        // The CR of a CR LF line end stays on a filled value until ResolveText trims it. A value
        // of CR alone must become truly empty here, because GetText tests the stored value when it
        // decides on the default text.
        section.values.push_back(IsEmptyValue(value) ? FromView({}) : FromView(value));

        // The default-text line must follow directly; any other line is read again as usual.
        NString defaultText = FromView({});
        // A "[" here already opens the next section and must be left for LoadFromUnits.
        if (!reader.AtEnd() && !reader.AtSectionStart())
        {
            size_t next = reader.Position();
            std::u16string_view candidate = reader.Line();
            if (IsDefaultLine(candidate))
                defaultText = FromView(candidate.substr(candidate.find(u'=') + 1));
            else
                reader.Rewind(next);
        }
        // Pushed even when empty, since the three lists are read with one shared index.
        section.defaultTexts.push_back(std::move(defaultText));
    }
}

void AppendLine(std::u16string& out, std::u16string_view a, std::u16string_view b = {},
                std::u16string_view c = {})
{
    out.append(a).append(b).append(c).append(u"\r\n");
}

// Puts one entry into all three lists at the same place. The texts must already be in stored form.
void InsertEntry(NLanguageSection& section, size_t index, const NString& key, const NString& defaultText,
                 const NString& value)
{
    // The index comes from another file's order and may lie past this section's end: 7 in a
    // section of 3 keys becomes 3 and appends.
    index = std::min(index, section.keys.size());
    section.keys.insert(section.keys.begin() + static_cast<std::ptrdiff_t>(index), key);
    section.defaultTexts.insert(section.defaultTexts.begin() + static_cast<std::ptrdiff_t>(index),
                                defaultText);
    section.values.insert(section.values.begin() + static_cast<std::ptrdiff_t>(index), value);
}

// Gives the first match, so of two equal keys the later one is never found. The number of keys is
// the answer for "not found", and callers must compare with it before they index.
size_t FindKey(const NLanguageSection& section, const WCHAR* key)
{
    for (size_t i = 0; i < section.keys.size(); ++i)
        if (SameText(section.keys[i], key))
            return i;
    return section.keys.size();
}
} // namespace

// The name stays; all three lists are emptied together to keep their lengths equal.
void NLanguageSection::ClearEntries()
{
    keys = {};
    defaultTexts = {};
    values = {};
}

NLanguage::~NLanguage()
{
    Reset();
}

void NLanguage::Init(const WCHAR* folderPath, const WCHAR* filePrefix, const WCHAR* fileExtension)
{
    DWORD attributes = GetFileAttributesW(OrEmpty(folderPath));
    // A null folder is asked about as an empty path, then rejected here. Returning before Reset
    // keeps the former folder, codes and sections usable.
    if (folderPath == nullptr || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return;
    // The arguments may be this object's own texts, which Reset empties.
    NString newFolder(folderPath), newPrefix(OrEmpty(filePrefix)), newExtension(OrEmpty(fileExtension));
    Reset();
    folder = newFolder;
    prefix = newPrefix;
    extension = newExtension;

    NString pattern;
    pattern.Format(u"%s/%s-*.%s", static_cast<const WCHAR*>(folder), static_cast<const WCHAR*>(prefix),
                   static_cast<const WCHAR*>(extension));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            // The code is what stands between the "-" and the ".": with the prefix "ui",
            // "ui-de.lng" is listed as "de".
            NString name(found.cFileName);
            name.DeleteThroughChar(u'-');
            name.TruncateAtChar(u'.');
            availableCodes.push_back(name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    // Set even when no file matched, so that AddHeaderSection and SaveFile can start the first
    // language in an empty folder.
    initialised = true;
}

void NLanguage::Reset()
{
    // Without a successful Init nothing is cleared, so sections filled through LoadFromUnits alone
    // outlast a Reset; ClearSections removes those.
    if (!initialised)
        return;
    initialised = false;
    folder = u"";
    prefix = u"";
    extension = u"";
    code = u"";
    availableCodes = {};
    ClearSections();
}

void NLanguage::ClearSections()
{
    // Pointers and indexes obtained from FindSection or FindEntry are invalid after this.
    sections = {};
}

// Depends on the current code, so Load and AddHeaderSection set the code before the path is asked
// for.
NString NLanguage::GetFilePath() const
{
    NString path;
    if (!initialised)
        return path;
    path.Format(u"%s/%s-%s.%s", static_cast<const WCHAR*>(folder), static_cast<const WCHAR*>(prefix),
                OrEmpty(code), static_cast<const WCHAR*>(extension));
    return path;
}

bool NLanguage::Load(const WCHAR* languageCode)
{
    if (!initialised || languageCode == nullptr || languageCode[0] == u'\0')
        return false;
    // The argument may point into this object's own code, which is overwritten below, so it is
    // copied first.
    NString requested(languageCode);
    // The old texts go before the new file is looked for. A Load that fails from here on leaves no
    // sections, and the code already changed.
    ClearSections();
    code = requested;

    NString path = GetFilePath();
    if (!FileExists(path))
    {
        // This view points into code, so code must not change until the loop is done.
        std::u16string_view language = LanguagePart(code);
        const NString* match = nullptr;
        for (const NString& available : availableCodes)
        {
            // A request for "de-AT" without a file of its own passes over "de-platt" and takes
            // "de-DE". Among several candidates the first in the order of the directory listing
            // wins.
            if (available.Find(u"platt") < 0 && LanguagePart(available) == language)
            {
                match = &available;
                break;
            }
        }
        if (match == nullptr)
            return false;
        // The code now names the file really read, so a later SaveFile writes to that file and not
        // to one for the requested code.
        code = *match;
        path = GetFilePath();
    }

    std::u16string units;
    {
        NFile file;
        if (!file.Open(path, NFile::kRead | NFile::kShareRead))
            return false;
        ULONGLONG size = file.GetLength();
        // Checked before the buffer is made; the limit also lets the byte count fit the DWORD that
        // Read takes.
        if (size > kMaxFileBytes)
            return false;
        try
        {
            units.resize(static_cast<size_t>(size / 2));
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        // An odd last byte is ignored.
        auto* bytes = reinterpret_cast<unsigned char*>(units.data());
        size_t wanted = units.size() * 2, got = 0;
        // One Read may deliver less than asked, so the loop goes on from what it has. A result of
        // 0 ends it, and the units received until then are still parsed.
        while (got < wanted)
        {
            DWORD read = file.Read(bytes + got, static_cast<DWORD>(wanted - got));
            if (read == 0)
                break;
            got += read;
        }
        units.resize(got / 2);
        file.Close();
    }
    LoadFromUnits(units.data(), units.size());
    return true;
}

// Needs no Init and leaves the code alone. Null units count as empty data, which leaves no
// sections.
void NLanguage::LoadFromUnits(const char16_t* units, size_t count)
{
    ClearSections();
    LineReader reader(units, units != nullptr ? count : 0);
    while (!reader.AtEnd())
    {
        // Outside a section everything but "[" is passed over: the byte-order mark and the preamble.
        if (reader.Peek() != u'[')
        {
            reader.Skip();
            continue;
        }
        reader.Skip();
        // ParseSectionLines stops only at a line that starts with "[" or at the end, so after the
        // first section this loop goes from one "[" straight to the next.
        NLanguageSection section;
        std::u16string_view name;
        // A name cut off by the end of the data still makes a section, one without entries.
        bool closed = reader.SectionName(name);
        section.name = FromView(name);
        if (closed)
            ParseSectionLines(reader, section);
        // Equal names are not joined: each stays a section of its own, in file order.
        sections.push_back(std::move(section));
    }
}

// The pointer leads into the sections vector and is lost when a section is inserted or erased.
const NLanguageSection* NLanguage::FindSection(const WCHAR* section) const
{
    for (const NLanguageSection& s : sections)
        if (SameText(s.name, section))
            return &s;
    return nullptr;
}

NLanguageSection* NLanguage::FindSection(const WCHAR* section)
{
    return const_cast<NLanguageSection*>(static_cast<const NLanguage*>(this)->FindSection(section));
}

// If the first "Main" section lacks the key, a second "Main" is searched too, unlike in HasKey.
// The two results are written only when the answer is true.
bool NLanguage::FindEntry(const WCHAR* section, const WCHAR* key, const NLanguageSection** found,
                          size_t* index) const
{
    if (section == nullptr || key == nullptr)
        return false;
    for (const NLanguageSection& s : sections)
    {
        if (!SameText(s.name, section))
            continue;
        size_t i = FindKey(s, key);
        if (i < s.keys.size())
        {
            *found = &s;
            *index = i;
            return true;
        }
    }
    return false;
}

// Escapes are resolved before the trim, so line breaks written as escapes at the end are removed
// as well, together with a CR left from the file's line end.
NString NLanguage::ResolveText(const WCHAR* stored)
{
    NString text(stored);
    text.Replace(u"\\t", u"\t");
    text.Replace(u"\\r", u"\r");
    text.Replace(u"\\n", u"\n");
    text.TrimRight();
    return text;
}

// Keeps a text on one line of the file, which the line-by-line parser needs. A TAB between "a" and
// "b" becomes the four units "a\tb".
NString NLanguage::EscapeText(const WCHAR* text)
{
    NString stored(text);
    stored.Replace(u"\t", u"\\t");
    stored.Replace(u"\r", u"\\r");
    stored.Replace(u"\n", u"\\n");
    return stored;
}

// A missing entry and an empty text both give an empty string; HasKey tells them apart. The
// fallback looks at the stored value, so a value of blanks alone does not bring in the default
// although it resolves to nothing.
NString NLanguage::GetText(const WCHAR* section, const WCHAR* key, bool useDefault) const
{
    const NLanguageSection* s = nullptr;
    size_t i = 0;
    if (!FindEntry(section, key, &s, &i))
        return NString(u"");
    const NString& value = s->values[i];
    return ResolveText(useDefault && value.IsEmpty() ? s->defaultTexts[i] : value);
}

NString NLanguage::GetDefaultText(const WCHAR* section, const WCHAR* key) const
{
    const NLanguageSection* s = nullptr;
    size_t i = 0;
    if (!FindEntry(section, key, &s, &i))
        return NString(u"");
    return ResolveText(s->defaultTexts[i]);
}

// "a|b" gives "a" and "b", "a|" gives "a" and an empty item, and an empty or null text gives one
// empty item. The text must not belong to the items list, which is cleared first.
void NLanguage::SplitList(const WCHAR* text, std::vector<NString>& items)
{
    items.clear();
    std::u16string_view view(OrEmpty(text));
    std::u16string item;
    for (size_t i = 0; i < view.size(); ++i)
    {
        if (view[i] != u'|')
        {
            item.push_back(view[i]);
            continue;
        }
        items.push_back(FromView(item));
        item.clear();
        // Takes the unit after the separator without a test, which lets an item begin with "|":
        // "a||b" gives "a" and "|b", not three items.
        if (i + 1 < view.size())
            item.push_back(view[++i]);
    }
    items.push_back(FromView(item));
}

void NLanguage::GetTextList(const WCHAR* section, const WCHAR* key, std::vector<NString>& list) const
{
    list.clear();
    NString text = GetText(section, key, true);
    // An unknown key ends here too: the message is logged and shown to the user, and the list
    // stays empty.
    if (text.IsEmpty())
    {
        ShowNLogMessage(u"No text? %s %s", OrEmpty(section), OrEmpty(key));
        return;
    }
    SplitList(text, list);
    NString defaultText = GetDefaultText(section, key);
    if (defaultText.IsEmpty())
        return;
    // A translation that lost items still fills every slot of a list.
    std::vector<NString> defaults;
    SplitList(defaultText, defaults);
    // The whole list is exchanged, not just its missing end: "Ja|Nein" with the default
    // "Yes|No|Cancel" gives the three default items.
    if (defaults.size() > list.size())
        list = std::move(defaults);
}

// Changes an existing entry only; false means the key is not there, and AddKey has to create it. A
// null text is stored as empty.
bool NLanguage::SetText(const WCHAR* section, const WCHAR* key, const WCHAR* text)
{
    const NLanguageSection* s = nullptr;
    size_t i = 0;
    if (!FindEntry(section, key, &s, &i))
        return false;
    // FindEntry hands out const pointers, but the section belongs to this object, which is not
    // const here, so writing through the cast is allowed.
    const_cast<NLanguageSection*>(s)->values[i] = EscapeText(OrEmpty(text));
    return true;
}

bool NLanguage::SetDefaultText(const WCHAR* section, const WCHAR* key, const WCHAR* text)
{
    const NLanguageSection* s = nullptr;
    size_t i = 0;
    if (!FindEntry(section, key, &s, &i))
        return false;
    const_cast<NLanguageSection*>(s)->defaultTexts[i] = EscapeText(OrEmpty(text));
    return true;
}

bool NLanguage::HasSection(const WCHAR* section) const
{
    return FindSection(section) != nullptr;
}

bool NLanguage::HasKey(const WCHAR* section, const WCHAR* key) const
{
    const NLanguageSection* s = FindSection(section);
    return s != nullptr && key != nullptr && FindKey(*s, key) < s->keys.size();
}

// Stores the texts just as given, unlike SetText, so TAB, CR and LF must arrive as escapes. The
// key is not looked for first; a repeated one is appended behind the entry that lookups find.
void NLanguage::AddKey(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText, const WCHAR* value)
{
    for (NLanguageSection& s : sections)
    {
        if (!SameText(s.name, section))
            continue;
        s.keys.emplace_back(OrEmpty(key));
        s.defaultTexts.emplace_back(OrEmpty(defaultText));
        s.values.emplace_back(OrEmpty(value));
    }
}

// Keys and defaults stay, so GetText with useDefault shows the default texts afterwards.
void NLanguage::ClearValues()
{
    for (NLanguageSection& s : sections)
        for (NString& value : s.values)
            value = u"";
}

void NLanguage::ClearDefaultTexts()
{
    for (NLanguageSection& s : sections)
        for (NString& text : s.defaultTexts)
            text = u"";
}

// Begins a language in memory in place of the loaded one; no file is touched before SaveFile.
bool NLanguage::AddHeaderSection(const WCHAR* languageCode, const WCHAR* languageName, const WCHAR* localName)
{
    if (!initialised || languageCode == nullptr || languageCode[0] == u'\0')
        return false;
    NString newCode(languageCode);
    ClearSections();
    code = newCode;
    NLanguageSection header;
    header.name = u"Header";
    // The two names are filled in as value and default alike. The other rows have only a default,
    // which shows as a prompt until a value is set.
    const struct
    {
        const WCHAR* key;
        const WCHAR* defaultText;
        const WCHAR* value;
    } entries[] = {
        {u"LanguageName", OrEmpty(languageName), OrEmpty(languageName)},
        {u"LanguageNameLocal", OrEmpty(localName), OrEmpty(localName)},
        {u"Application", u"Application Name", u""},
        {u"Author", u"Your Name", u""},
        {u"Email", u"Your Email", u""},
        {u"Comment", u"Your Comment", u""},
    };
    for (const auto& entry : entries)
    {
        header.keys.emplace_back(entry.key);
        header.defaultTexts.emplace_back(entry.defaultText);
        header.values.emplace_back(entry.value);
    }
    sections.push_back(std::move(header));
    return true;
}

bool NLanguage::SaveFile() const
{
    NString path = GetFilePath();
    if (path.IsEmpty())
        return false;
    std::u16string out;
    out.push_back(u'\xFEFF');
    AppendLine(out, u"; UTF-16 little endian encoded!");
    AppendLine(out, u"; Created with ParovexEditor.");
    AppendLine(out, u"");
    for (const NLanguageSection& s : sections)
    {
        // A name read from a line without "]" may still end in a CR, which would otherwise land
        // before the bracket.
        AppendLine(out, u"[", TrimLineEnd(OrEmpty(s.name)), u"]");
        for (size_t i = 0; i < s.keys.size(); ++i)
        {
            std::u16string_view key(OrEmpty(s.keys[i]));
            AppendLine(out, key, u"=", TrimLineEnd(OrEmpty(s.values[i])));
            std::u16string_view defaultText = TrimLineEnd(OrEmpty(s.defaultTexts[i]));
            // An empty default gets no line; the parser gives such an entry an empty default again
            // when it loads the file.
            if (!defaultText.empty())
                AppendLine(out, key, u"__D=", defaultText);
        }
        AppendLine(out, u"");
        AppendLine(out, u"");
    }
    // The units are written little-endian whatever the host order.
    std::string bytes;
    bytes.reserve(out.size() * 2);
    for (char16_t unit : out)
    {
        // The low byte goes first: the mark 0xFEFF becomes the bytes FF FE, and "A" becomes 41 00.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    // A failed write must not leave a half-written language file in place of the old one.
    return NFile::SaveFileSafely(path, bytes.data(), bytes.size());
}

// Uses this object's folder, prefix and extension, so both languages come from one set of files.
// Load's search for a related code applies here too.
bool NLanguage::LoadOther(const WCHAR* otherCode, NLanguage& other) const
{
    other.Init(folder, prefix, extension);
    return other.Load(otherCode);
}

// Brings this language in line with a reference. With prune, entries unknown to the reference are
// dropped and changed source texts reset the translation; without it, entries are only added and
// empty defaults filled. The reference is loaded first, so a failure leaves this object as it was.
bool NLanguage::MergeReference(const WCHAR* referenceCode, bool prune)
{
    NLanguage reference;
    if (!LoadOther(referenceCode, reference))
        return false;
    if (prune)
    {
        std::erase_if(sections, [&](const NLanguageSection& s) { return !reference.HasSection(s.name); });
        for (NLanguageSection& s : sections)
        {
            // Runs backwards because an erase moves the later entries down; the ones still to be
            // checked keep their index. The test before the decrement ends the loop at 0 without
            // wrapping round.
            for (size_t i = s.keys.size(); i-- > 0;)
            {
                if (reference.HasKey(s.name, s.keys[i]))
                    continue;
                s.keys.erase(s.keys.begin() + static_cast<std::ptrdiff_t>(i));
                s.defaultTexts.erase(s.defaultTexts.begin() + static_cast<std::ptrdiff_t>(i));
                s.values.erase(s.values.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    for (size_t r = 0; r < reference.sections.size(); ++r)
    {
        const NLanguageSection& ref = reference.sections[r];
        // The header describes its own file, so the reference's entries are not copied into it.
        if (SameText(ref.name, u"Header"))
            continue;
        // Looked up anew in each round, since an insertion into sections may move them all.
        NLanguageSection* own = FindSection(ref.name);
        if (own == nullptr)
        {
            // A new section: the reference's texts become the defaults, every text awaits translation.
            NLanguageSection copy = ref;
            for (size_t i = 0; i < copy.keys.size(); ++i)
            {
                if (!copy.values[i].IsEmpty())
                    copy.defaultTexts[i] = copy.values[i];
                copy.values[i] = u"";
            }
            // The section takes the place it has in the reference, or the end when this file has
            // fewer sections.
            sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(std::min(r, sections.size())),
                            std::move(copy));
            continue;
        }
        for (size_t j = 0; j < ref.keys.size(); ++j)
        {
            // The default text comes first; the reference's own value serves where it has none.
            // Both are resolved, so they need EscapeText before they are stored.
            NString text = reference.GetDefaultText(ref.name, ref.keys[j]);
            if (text.IsEmpty())
                text = reference.GetText(ref.name, ref.keys[j], true);
            size_t i = FindKey(*own, ref.keys[j]);
            if (i == own->keys.size())
            {
                InsertEntry(*own, j, ref.keys[j], EscapeText(text), NString(u""));
                continue;
            }
            if (prune)
            {
                // A changed source text makes the translation obsolete.
                if (ResolveText(own->defaultTexts[i]).Compare(text) != 0)
                {
                    own->defaultTexts[i] = EscapeText(text);
                    own->values[i] = u"";
                }
            }
            else if (own->defaultTexts[i].IsEmpty())
            {
                own->defaultTexts[i] = EscapeText(text);
            }
        }
    }
    return true;
}

// Touches defaults only, and only for keys this language already has; SetDefaultText's false for
// the others is ignored. With force the reference's value goes before its default. An empty result
// is written too and clears the default.
bool NLanguage::UpdateDefaultTexts(const WCHAR* referenceCode, bool force)
{
    NLanguage reference;
    if (!LoadOther(referenceCode, reference))
        return false;
    for (const NLanguageSection& ref : reference.sections)
    {
        if (SameText(ref.name, u"Header") || !HasSection(ref.name))
            continue;
        for (const NString& key : ref.keys)
        {
            NString text = reference.GetDefaultText(ref.name, key);
            if (text.IsEmpty() || force)
                text = reference.GetText(ref.name, key, true);
            SetDefaultText(ref.name, key, text);
        }
    }
    return true;
}

// Takes over another language's texts as values. Unlike the reference merge it includes the
// "Header" section.
bool NLanguage::MergeTranslation(const WCHAR* otherCode, bool overwrite)
{
    NLanguage other;
    if (!LoadOther(otherCode, other))
        return false;
    for (size_t r = 0; r < other.sections.size(); ++r)
    {
        const NLanguageSection& theirs = other.sections[r];
        NLanguageSection* own = FindSection(theirs.name);
        if (own == nullptr)
        {
            NLanguageSection copy = theirs;
            // An entry the other language left untranslated brings its default along as the value.
            for (size_t i = 0; i < copy.keys.size(); ++i)
                if (copy.values[i].IsEmpty())
                    copy.values[i] = copy.defaultTexts[i];
            sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(std::min(r, sections.size())),
                            std::move(copy));
            continue;
        }
        for (size_t j = 0; j < theirs.keys.size(); ++j)
        {
            const NString& key = theirs.keys[j];
            NString text =
                ResolveText(theirs.values[j].IsEmpty() ? theirs.defaultTexts[j] : theirs.values[j]);
            size_t i = FindKey(*own, key);
            if (i == own->keys.size())
            {
                // The default is already in stored form and goes in unchanged, while the text was
                // resolved above and must be escaped again.
                InsertEntry(*own, j, key, theirs.defaultTexts[j], EscapeText(text));
                continue;
            }
            // Without overwrite a default text counts as filled: an entry with an empty value and
            // the default "Open" stays as it is, and only one with neither takes the other text.
            if (overwrite || GetText(theirs.name, key, true).IsEmpty())
                own->values[i] = EscapeText(text);
        }
    }
    return true;
}
