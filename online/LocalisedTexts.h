#pragma once
// The library's own texts: one JSON table per language, merged over the English one and kept for
// the life of the library.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace orvanta::app
{
// The text of the key in the language ("de-de", "pt-BR"); English for a language without a table,
// "[Missing: <key>]" for a key no table has. A value that is not a string throws the JSON
// library's type error.
std::u16string LocalisedText(std::u16string_view languageCode, std::string_view key);
std::u16string LookupLocalisedText(std::string_view languageCode, std::string_view key);

// The merged table of a normalised code ("de_de"), cached.
const nlohmann::json& GetLanguageTable(const std::string& code);
// The table of one code exactly as stored, an empty object when there is none.
nlohmann::json LoadLanguageTable(std::string_view code);
int LanguageResourceId(std::string_view code);

// The compiled-in bytes of a table, empty for an unknown id.
std::string_view LanguageTableData(int resourceId);
// Lets a test give a table other bytes; an empty view restores the compiled-in one.
void SetLanguageTableDataForTesting(int resourceId, std::string_view data);
// Lets a test start with an empty cache.
void ClearLanguageTableCacheForTesting();
} // namespace orvanta::app
