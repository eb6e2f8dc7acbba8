#pragma once
// What the loading program told the library about itself: one product at a time.
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::app
{
struct product_context
{
    std::string id;         // UTF-8
    std::u16string name;
    std::string version;    // UTF-8
    std::u16string language; // as given, e.g. "en-us"
    std::u16string edition;
};

// The library's one context, empty from load on.
product_context& ProductContext();

// The setters behind the cubra_SetProduct* exports; a null text changes nothing.
void SetProductId(const char16_t* id);
void SetProductVersion(const char16_t* version);
void SetProductName(const char16_t* name);
void SetProductLanguage(const char16_t* language);
void SetProductEdition(const char16_t* edition);

// Re-reads the edition from the machine's settings once both id and name are known.
void RefreshProductEdition();
// The sub-key below HKEY_LOCAL_MACHINE that holds the product's "Edition".
std::u16string ProductEditionKey(std::string_view productId, std::u16string_view productName);
std::optional<std::string> ReadProductEdition(std::string_view productId, std::u16string_view productName);
} // namespace orvanta::app
