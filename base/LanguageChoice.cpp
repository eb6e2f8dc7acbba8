/*
 * Turns a Windows locale into a code such as "de-at" and picks the language file that belongs to
 * it. LoadProgramLanguage points the application's NLanguage at the "lang" folder, fills the
 * stored code on the first start and then loads that code or the fallback. The two Choose
 * functions only answer a code and load nothing. Files are named folder/prefix-code.extension
 * throughout, and the code's part before the "-" decides whether two codes share a language.
 */
#include "base/LanguageChoice.h"
#include "base/NString.h"

#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "base/NLogMessage.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/WStr.h"

#include <string_view>

namespace
{
constexpr const WCHAR* kFallbackCode = u"en-us";


// A code without "-" is returned whole, since find then answers npos. The view points into the
// caller's text and must not outlive it.
std::u16string_view LanguagePart(const WCHAR* code)
{
    std::u16string_view view(OrEmpty(code));
    return view.substr(0, view.find(u'-'));
}

// Compares unit by unit, so "HE-IL" does not match "he-il". A null code is in no list.
bool IsOneOf(const WCHAR* code, std::initializer_list<const WCHAR*> codes)
{
    if (code == nullptr)
        return false;
    for (const WCHAR* c : codes)
        if (u16cmp(code, c) == 0)
            return true;
    return false;
}

NString LanguageFilePath(const WCHAR* folder, const WCHAR* prefix, const WCHAR* code, const WCHAR* extension)
{
    NString path;
    path.Format(u"%s/%s-%s.%s", OrEmpty(folder), OrEmpty(prefix), OrEmpty(code), OrEmpty(extension));
    return path;
}

bool FileExists(const NString& path)
{
    DWORD attributes = GetFileAttributesW(path);
    // A folder that happens to have the file's name does not count.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A text of the locale into the buffer; the units written without the terminator, 0 on failure.
int LocaleText(LCID locale, LCTYPE type, WCHAR* buffer, int count)
{
    if (count <= 0)
        return 0;
    int written = GetLocaleInfoW(locale, type, buffer, count);
    if (written <= 0)
    {
        // Keeps the buffer a valid empty text after a failure.
        buffer[0] = u'\0';
        return 0;
    }
    // GetLocaleInfoW counts the terminator, so "de" is reported as 3 and answered as 2.
    return written - 1;
}
} // namespace

NString LcidToLanguageCode(LCID locale)
{
    WCHAR buffer[32] = {};
    int length = LocaleText(locale, LOCALE_SISO639LANGNAME, buffer, 32);
    if (length == 0)
    {
        // Without an ISO name the Windows abbreviation stands in, cut to its first two letters:
        // "DEU" becomes "DE".
        length = LocaleText(locale, LOCALE_SABBREVLANGNAME, buffer, 32);
        if (length > 2)
            length = 2;
    }
    // Overwrites the terminator, so the country is written directly behind the dash. For "de" the
    // length becomes 3 and "AT" lands at index 3.
    buffer[length++] = u'-';
    int country = LocaleText(locale, LOCALE_SISO3166CTRYNAME, buffer + length, 32 - length);
    if (country == 0)
    {
        country = LocaleText(locale, LOCALE_SABBREVCTRYNAME, buffer + length, 32 - length);
        // Only a two-letter abbreviation is accepted as a country. A longer one stays in the
        // buffer but is cut off by the length given to AssignCopy.
        if (country != 2)
            country = 0;
    }
    if (country == 0)
        --length; // nothing followed the "-"
    NString code;
    // "de-AT" is copied with 3 + 2 units; "de-" without a country with 2 + 0. If neither part was
    // found, the code is empty.
    code.AssignCopy(length + country, buffer);
    code.MakeLower();
    return code;
}

bool IsRightToLeftLanguage(const WCHAR* languageCode)
{
    return IsOneOf(languageCode, {u"he-il", u"ar-sa", u"fa-ir"});
}

bool IsLatinScriptLanguage(const WCHAR* languageCode)
{
    // A list of exceptions: an unknown code and a null one both count as Latin.
    return !IsOneOf(languageCode, {u"zh-cn", u"zh-tw", u"uk-ua", u"ru-ru", u"ko-kr", u"hy-am", u"he-il",
                                   u"el-gr", u"bg-bg", u"ar-sa", u"fa-ir"});
}

void LoadProgramLanguage()
{
    NAppServices* app = NGetApp();
    if (app == nullptr)
        return;
    NLanguage& language = app->GetLanguage();
    NString folder = app->GetProgramFolder();
    folder += u"/lang";
    // Must come before Load, because it tells the language object the folder, prefix and
    // extension.
    language.Init(folder, u"TVQ", u"parovex");

    if (AppSettings.GeneralDetectedLanguage == 0)
    {
        // Only the first start asks the system; later starts keep the stored code.
        NString detected = LcidToLanguageCode(GetSystemDefaultLCID());
        u16ncpy(AppSettings.GeneralLanguageFile, kSettingsLanguageUnits, detected);
        // Set even if the detected code has no file. The fallback below then loads, while the
        // settings keep the detected code.
        AppSettings.GeneralDetectedLanguage = 1;
    }
    if (language.Load(AppSettings.GeneralLanguageFile))
        return;
    if (language.Load(kFallbackCode))
        return;
    ShowNLogMessage(u"%s", u"Failed load en-us fall-back language?!?");
}

void UnloadProgramLanguage()
{
    if (NAppServices* app = NGetApp())
        app->GetLanguage().Reset();
}

NString ChooseLanguageCode()
{
    NString system = LcidToLanguageCode(GetSystemDefaultLCID());
    NAppServices* app = NGetApp();
    if (app == nullptr)
        return NString(kFallbackCode);
    const NLanguage& language = app->GetLanguage();
    if (FileExists(LanguageFilePath(language.folder, language.prefix, system, language.extension)))
        return system;
    // Takes the first available code of the same language, so "de-at" can end up with "de-de".
    for (const NString& available : language.availableCodes)
        if (LanguagePart(available) == LanguagePart(system))
            return available;
    return NString(kFallbackCode);
}

NString ChooseStoredLanguageCode(const WCHAR* folder, const WCHAR* prefix, const WCHAR* extension,
                                 const WCHAR* storedCode)
{
    // The stored code is tried before the system is asked at all.
    if (storedCode != nullptr && storedCode[0] != u'\0' &&
        FileExists(LanguageFilePath(folder, prefix, storedCode, extension)))
        return NString(storedCode);
    NString system = LcidToLanguageCode(GetSystemDefaultLCID());
    if (FileExists(LanguageFilePath(folder, prefix, system, extension)))
        return system;

    NString pattern;
    pattern.Format(u"%s/%s-*.%s", OrEmpty(folder), OrEmpty(prefix), OrEmpty(extension));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    NString chosen(kFallbackCode);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            NString candidate(found.cFileName);
            // A found file has the form prefix-code.extension, so removing the part through the
            // dash and the part from the dot leaves the code.
            candidate.DeleteThroughChar(u'-');
            candidate.TruncateAtChar(u'.');
            if (LanguagePart(candidate) == LanguagePart(system))
            {
                // The first match in the order of the file search wins.
                chosen = candidate;
                break;
            }
        } while (FindNextFileW(find, &found));
        // Reached after the break as well as after the last file, so the search handle is closed
        // on both ways out.
        FindClose(find);
    }
    return chosen;
}
