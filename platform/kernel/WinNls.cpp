/*
 * Answers locale questions from the process's environment and compares or changes the case of
 * UTF-16 text with ICU. Both GetLocaleInfoW and CompareStringW go through CurrentLocale, which
 * parses the environment setting afresh, so a changed variable takes effect at the next call.
 * Comparison turns the result into an ICU locale name and asks a per-thread cache for a matching
 * collator. CharLowerW and CharUpperW use neither the setting nor a collator.
 */
#include "platform/kernel/WinNls.h"

#include "platform/kernel/WinError.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
struct LocaleName
{
    std::string language;  // lower case, empty when the setting names none
    std::string territory; // upper case, may be empty
};

// The view points into the environment's own memory, so it must be used up before the environment
// is changed.
std::string_view MessageLocaleSetting()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return {};
}

// Tests the ranges directly, so the C library's current locale has no influence on how a setting
// is parsed.
bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only letters count: a setting such as a file path ("/usr/share/...") names no language.
bool TakeLetters(std::string_view part, std::string& out, char (*caseOf)(char))
{
    if (part.empty() || part.size() > 8)
        return false;
    for (char c : part)
    {
        if (!IsAsciiLetter(c))
            return false;
        // Letters before a bad character are already in out when this fails: "A1" leaves one
        // behind. Callers must discard out on failure.
        out.push_back(caseOf(c));
    }
    return true;
}

LocaleName CurrentLocale()
{
    std::string_view setting = MessageLocaleSetting();
    // Cuts codeset and modifier: "de_AT.UTF-8" becomes "de_AT", and "C.UTF-8" becomes "C", which
    // the next test then recognises. Without either mark, find_first_of gives npos and the whole
    // text stays.
    setting = setting.substr(0, setting.find_first_of(".@"));
    if (setting.empty() || setting == "C" || setting == "POSIX")
        return {"en", "US"};

    LocaleName name;
    size_t underscore = setting.find('_');
    if (!TakeLetters(setting.substr(0, underscore), name.language, Lower))
        return {};
    if (underscore != std::string_view::npos)
    {
        // A script between language and territory ("sr_Latn_RS") is passed over.
        std::string_view rest = setting.substr(underscore + 1);
        if (size_t last = rest.rfind('_'); last != std::string_view::npos)
            rest = rest.substr(last + 1);
        if (!TakeLetters(rest, name.territory, Upper))
            name.territory.clear();
    }
    return name;
}

// ICU's name of the locale ("de_AT"); the root locale when the setting names no language.
std::string CollationLocaleName()
{
    LocaleName name = CurrentLocale();
    // An empty name makes ICU open its root collation rules, so comparison still works when the
    // setting can't be parsed.
    if (name.language.empty())
        return {};
    return name.territory.empty() ? name.language : name.language + "_" + name.territory;
}

// Opening a collator reads ICU's tables, so each thread keeps the last one it used; a collator
// is not shared between threads.
class CollatorCache
{
public:
    CollatorCache() = default;
    CollatorCache(const CollatorCache&) = delete;
    CollatorCache& operator=(const CollatorCache&) = delete;
    ~CollatorCache() { Close(); }

    UCollator* Get(const std::string& locale, bool ignoreCase, bool digitsAsNumbers)
    {
        // The open fields mean something only while collator is set, hence the test of the pointer
        // first.
        if (collator && locale == openLocale && ignoreCase == openIgnoreCase && digitsAsNumbers == openDigits)
            return collator;
        // The old collator goes before the new one is opened, so a failure below leaves the cache
        // empty and the next call tries again.
        Close();
        UErrorCode status = U_ZERO_ERROR;
        UCollator* made = ucol_open(locale.c_str(), &status);
        // ICU's warnings don't count as failures: a locale without rules of its own falls back to
        // more general ones and is accepted.
        if (U_FAILURE(status) || !made)
            return nullptr;
        // Case is the third level of the rules: comparing to the second ignores it, not accents.
        ucol_setStrength(made, ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
        ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, digitsAsNumbers ? UCOL_ON : UCOL_OFF, &status);
        if (U_FAILURE(status))
        {
            ucol_close(made);
            return nullptr;
        }
        // Recorded only once fully configured, so a half-configured collator is never handed out;
        // from here Close owns it.
        collator = made;
        openLocale = locale;
        openIgnoreCase = ignoreCase;
        openDigits = digitsAsNumbers;
        return collator;
    }

private:
    void Close()
    {
        if (collator)
            ucol_close(collator);
        collator = nullptr;
    }

    UCollator* collator = nullptr;
    std::string openLocale;
    bool openIgnoreCase = false;
    bool openDigits = false;
};

// Expects ASCII text, as CurrentLocale produces, because each byte is widened to one unit by
// itself.
int Answer(std::string_view text, LPWSTR buffer, int count)
{
    if (text.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One more for the terminator: "de" needs 3.
    int needed = static_cast<int>(text.size()) + 1;
    // Must come before the buffer test, since a caller asking for the size may pass a null buffer.
    if (count == 0)
        return needed;
    if (buffer == nullptr || count < needed)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<WCHAR>(text[i]);
    buffer[text.size()] = u'\0';
    return needed;
}
} // namespace

LCID GetSystemDefaultLCID()
{
    return LOCALE_SYSTEM_DEFAULT;
}

LCID GetUserDefaultLCID()
{
    return LOCALE_USER_DEFAULT;
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int count)
{
    if (count < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (locale != LOCALE_SYSTEM_DEFAULT && locale != LOCALE_USER_DEFAULT)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LocaleName name = CurrentLocale();
    std::string text;
    switch (type)
    {
    case LOCALE_SISO639LANGNAME:
        text = name.language;
        break;
    case LOCALE_SISO3166CTRYNAME:
        text = name.territory;
        break;
    case LOCALE_SABBREVLANGNAME:
    case LOCALE_SABBREVCTRYNAME:
        text = type == LOCALE_SABBREVLANGNAME ? name.language : name.territory;
        for (char& c : text)
            c = Upper(c);
        break;
    default:
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return Answer(text, buffer, count);
}

int CompareStringW(LCID locale, DWORD flags, LPCWSTR first, int firstLength, LPCWSTR second, int secondLength)
{
    constexpr DWORD kKnown = NORM_IGNORECASE | SORT_DIGITSASNUMBERS | LINGUISTIC_IGNORECASE;
    if (flags & ~kKnown)
    {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!first || !second || (locale != LOCALE_SYSTEM_DEFAULT && locale != LOCALE_USER_DEFAULT))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One cache for each thread, closed when the thread ends. Alternating between two sets of
    // flags reopens the collator every time, as only the last is kept.
    thread_local CollatorCache cache;
    UCollator* collator =
        cache.Get(CollationLocaleName(), (flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE)) != 0,
                  (flags & SORT_DIGITSASNUMBERS) != 0);
    if (!collator)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Any negative length becomes -1, the value by which ICU knows terminated text.
    switch (ucol_strcoll(collator, first, firstLength < 0 ? -1 : firstLength, second,
                         secondLength < 0 ? -1 : secondLength))
    {
    case UCOL_LESS:
        return CSTR_LESS_THAN;
    case UCOL_EQUAL:
        return CSTR_EQUAL;
    default:
        return CSTR_GREATER_THAN;
    }
}

int lstrcmpiW(LPCWSTR first, LPCWSTR second)
{
    // Two null texts are equal; a null one against any other gives -1 or 1 by its side.
    if (!first || !second)
        return first == second ? 0 : (first ? 1 : -1);
    // Subtracting 2 moves the results 1, 2 and 3 to -1, 0 and 1.
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, first, -1, second, -1) - 2;
}

namespace
{
template <class Map>
LPWSTR MapCharCase(LPWSTR text, Map map)
{
    if (!text)
        return text;
    for (WCHAR* at = text; *at; ++at)
    {
        const UChar32 mapped = map(static_cast<UChar32>(*at));
        // The result must fit the one unit it replaces, so the text never changes length.
        // Surrogate halves have no case mapping and pass through as they are; so does "ß", whose
        // upper case would take two letters.
        if (mapped >= 0 && mapped <= 0xFFFF && !(mapped >= 0xD800 && mapped <= 0xDFFF))
            *at = static_cast<WCHAR>(mapped);
    }
    return text;
}
} // namespace

LPWSTR CharLowerW(LPWSTR text)
{
    return MapCharCase(text, [](UChar32 c) { return u_tolower(c); });
}

LPWSTR CharUpperW(LPWSTR text)
{
    return MapCharCase(text, [](UChar32 c) { return u_toupper(c); });
}
