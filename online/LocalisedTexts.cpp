/*
 * Turns a language code and a key into UTF-16 text. Hyphens in the code become underscores, the
 * merged table for that code is taken from the cache or built, and the key is looked up in it. A
 * merge lays the language's entries over the English ones, so a key without a translation still
 * gives English. One mutex guards the cache and the tables set by tests.
 */
#include "online/LocalisedTexts.h"

#include "online/Helpers.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

namespace orvanta::app
{
namespace
{
std::mutex g_cacheLock;

std::map<std::string, nlohmann::json>& LanguageTableCache()
{
    static std::map<std::string, nlohmann::json> cache;
    return cache;
}

std::map<int, std::string>& TestTables()
{
    static std::map<int, std::string> tables;
    return tables;
}

// Null, {} and [] all count as empty, which lets a region code fall back to its two-letter
// language.
bool IsEmptyTable(const nlohmann::json& table)
{
    return table.is_null() || ((table.is_object() || table.is_array()) && table.empty());
}
} // namespace

int LanguageResourceId(std::string_view code)
{
    static const std::unordered_map<std::string_view, int> ids = {
        {"en", 1001}, {"de", 1002}, {"da", 1003}, {"el", 1004}, {"fr", 1005},    {"it", 1006},    {"nb", 1007},
        {"nl", 1008}, {"pl", 1009}, {"ro", 1010}, {"ru", 1011}, {"sk", 1012}, {"pt_BR", 1013}, {"pt_PT", 1014},
    };
    auto found = ids.find(code);
    return found == ids.end() ? 0 : found->second;
}

// Leaves the cache alone: new bytes show up only in tables merged later or after the cache is
// cleared.
void SetLanguageTableDataForTesting(int resourceId, std::string_view data)
{
    std::lock_guard lock(g_cacheLock);
    if (data.empty())
        TestTables().erase(resourceId);
    else
        TestTables()[resourceId] = std::string(data);
}

// References handed out earlier by GetLanguageTable dangle after this call.
void ClearLanguageTableCacheForTesting()
{
    std::lock_guard lock(g_cacheLock);
    LanguageTableCache().clear();
}

// Takes no lock, because GetLanguageTable calls it while holding the mutex, which is not
// recursive.
nlohmann::json LoadLanguageTable(std::string_view code)
{
    int id = LanguageResourceId(code);
    if (id == 0)
        return nlohmann::json::object();
    std::string_view data = LanguageTableData(id);
    if (auto replaced = TestTables().find(id); replaced != TestTables().end())
        data = replaced->second;
    if (data.empty())
        return nlohmann::json::object();
    // Strict: a malformed table throws the parse error to the export's frame.
    return nlohmann::json::parse(data.begin(), data.end(), nullptr, true, false);
}

const nlohmann::json& GetLanguageTable(const std::string& code)
{
    std::lock_guard lock(g_cacheLock);
    auto& cache = LanguageTableCache();
    if (auto found = cache.find(code); found != cache.end())
        return found->second;
    nlohmann::json base = LoadLanguageTable("en");
    if (code != "en")
    {
        nlohmann::json overlay = LoadLanguageTable(code);
        // "de_at" has no id, so its overlay is empty and "de" is loaded instead; "en_us" skips
        // this because the base is already English.
        if (IsEmptyTable(overlay) && code.size() >= 2 && code.compare(0, 2, "en") != 0)
            overlay = LoadLanguageTable(std::string_view(code).substr(0, 2));
        if (overlay.is_object())
        {
            if (!base.is_object())
                base = nlohmann::json::object();
            for (const auto& [key, value] : overlay.items())
                base[key] = value;
        }
    }
    // A parse error leaves before this point, so a failed merge caches nothing and is tried again
    // next time. Map nodes stay put, so the reference survives later insertions.
    return cache.emplace(code, std::move(base)).first->second;
}

std::u16string LookupLocalisedText(std::string_view languageCode, std::string_view key)
{
    std::string code(languageCode);
    std::replace(code.begin(), code.end(), '-', '_');
    const nlohmann::json& table = GetLanguageTable(code);
    if (table.is_object())
    {
        if (auto found = table.find(key); found != table.end())
            return Utf8ToWide(found->get<std::string>());
    }
    return Utf8ToWide("[Missing: " + std::string(key) + "]");
}

std::u16string LocalisedText(std::u16string_view languageCode, std::string_view key)
{
    return LookupLocalisedText(WideToUtf8(languageCode), key);
}
} // namespace orvanta::app
