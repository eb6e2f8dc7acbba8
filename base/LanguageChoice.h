#pragma once
// Which language file the program shows, and what a language code says about its script.
// UI thread only; the language is reached through the application object on every call.
#include "base/NString.h"
#include "platform/kernel/WinNls.h"
#include "platform/kernel/WinTypes.h"

// Chooses and loads the application's language: the stored code (or, on the first start, the
// system locale's), else "en-us"; without either it tells the user once and the windows keep the
// texts of their resources.
void LoadProgramLanguage();
void UnloadProgramLanguage();

// The lower-case language code of a locale, "de-at"; only the language ("de") when the locale has
// no territory, and whatever parts could be had otherwise.
NString LcidToLanguageCode(LCID locale);

// Exact, case-sensitive comparisons of the code.
bool IsRightToLeftLanguage(const WCHAR* languageCode);
bool IsLatinScriptLanguage(const WCHAR* languageCode);

// Further ways of choosing a code, not used at start: the system's code when its file exists,
// else an available code of the same language, else "en-us".
NString ChooseLanguageCode();
// The stored code when its file exists, else the system's, else a file of the system's language,
// else "en-us".
NString ChooseStoredLanguageCode(const WCHAR* folder, const WCHAR* prefix, const WCHAR* extension,
                                 const WCHAR* storedCode);
