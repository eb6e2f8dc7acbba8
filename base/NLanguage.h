#pragma once
// The loaded language file: every text the program shows, addressed by section and key.
//
// A language file is UTF-16 little-endian with a byte-order mark and CR LF line ends. Anything
// before the first "[" is preamble. "[name]" begins a section; "key=value" is an entry, and a line
// "key__D=text" directly after it gives the entry's default text (the source language's text),
// which lookups fall back to while the translation is empty. In values and default texts the
// two-character sequences \t, \r and \n stand for TAB, CR and LF. Texts are kept as they stand in
// the file; escapes are resolved and trailing white space trimmed at every lookup.
//
// No lock: Init, Load, Reset and the editing operations run on the UI thread only; lookups may run
// on other threads as long as no Load or Reset overlaps them.
#include "base/NString.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <vector>

class NLanguageSection
{
public:
    NString name;
    // Entry i is (keys[i], defaultTexts[i], values[i]); the three always have the same length.
    std::vector<NString> keys;
    std::vector<NString> defaultTexts;
    std::vector<NString> values;

    void ClearEntries();
};

class NLanguage
{
public:
    NLanguage() = default;
    ~NLanguage();
    NLanguage(const NLanguage&) = delete;
    NLanguage& operator=(const NLanguage&) = delete;

    // Lists the files "<folder>/<prefix>-*.<extension>" into availableCodes. A folder that does
    // not exist changes nothing.
    void Init(const WCHAR* folderPath, const WCHAR* filePrefix, const WCHAR* fileExtension);
    void Reset();
    // "<folder>/<prefix>-<code>.<extension>"; empty when not initialised.
    NString GetFilePath() const;
    // Reads the file of the code, or else the first available file of the same language part
    // that is no dialect ("platt"). True when a file was read, also when it held no section.
    bool Load(const WCHAR* languageCode);
    // Parses language-file units held in memory into sections, replacing the loaded ones.
    void LoadFromUnits(const char16_t* units, size_t count);

    NString GetText(const WCHAR* section, const WCHAR* key, bool useDefault) const;
    NString GetDefaultText(const WCHAR* section, const WCHAR* key) const;
    // The items of a "|"-separated text; the default text's items when it has more.
    void GetTextList(const WCHAR* section, const WCHAR* key, std::vector<NString>& list) const;

    bool SetText(const WCHAR* section, const WCHAR* key, const WCHAR* text);
    bool SetDefaultText(const WCHAR* section, const WCHAR* key, const WCHAR* text);
    bool HasSection(const WCHAR* section) const;
    // Looks only into the first section of that name.
    bool HasKey(const WCHAR* section, const WCHAR* key) const;
    // Appends the entry to every section of that name; creates no section.
    void AddKey(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText, const WCHAR* value);
    void ClearValues();
    void ClearDefaultTexts();
    void ClearSections();

    // Editor operations: start a language, write the file, merge another language into this one.
    bool AddHeaderSection(const WCHAR* languageCode, const WCHAR* languageName, const WCHAR* localName);
    bool SaveFile() const;
    bool MergeReference(const WCHAR* referenceCode, bool prune);
    bool UpdateDefaultTexts(const WCHAR* referenceCode, bool force);
    bool MergeTranslation(const WCHAR* otherCode, bool overwrite);

    // The stored form of a text: TAB, CR and LF as their escapes.
    static NString EscapeText(const WCHAR* text);
    // A stored text as a lookup shows it: escapes resolved, trailing white space removed.
    static NString ResolveText(const WCHAR* stored);
    // Splits at "|"; the unit after each "|" starts the next item unexamined, and the last item
    // is kept even when empty.
    static void SplitList(const WCHAR* text, std::vector<NString>& items);

    std::vector<NLanguageSection> sections;
    bool initialised = false;
    NString folder;
    NString prefix;
    NString extension;
    NString code;
    std::vector<NString> availableCodes;

private:
    const NLanguageSection* FindSection(const WCHAR* section) const;
    NLanguageSection* FindSection(const WCHAR* section);
    // The entry a lookup finds: the first key match in the sections of that name, in order.
    bool FindEntry(const WCHAR* section, const WCHAR* key, const NLanguageSection** found,
                   size_t* index) const;
    bool LoadOther(const WCHAR* otherCode, NLanguage& other) const;
};
