#pragma once
// The English names of languages by their ISO 639 codes, from the iso-codes tables of the system
// (/usr/share/iso-codes/json/iso_639-2.json), read once.
#include <map>
#include <string>
#include <string_view>

namespace tvq::kernel
{
// The names of a table in the iso-codes form: each code (alpha_2, alpha_3 and bibliographic, in
// lower case) to its entry's "name". Any bytes parse; what is not understood is left out.
std::map<std::string, std::u16string> ParseLanguageNames(std::string_view json);
// The name of a tag's language ("en", "de-DE", "pt_BR", "ger"); empty when not known.
std::u16string LanguageNameOfTag(std::u16string_view tag);
} // namespace tvq::kernel
