/*
 * Holds the one set of product facts that the requests, texts and dialogs read. The setters
 * convert and store what they get, and setting the id or the name also looks up the edition in the
 * registry, so those two may come in either order.
 */
#include "online/ProductContext.h"

#include "online/Helpers.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Utf.h"

namespace orvanta::app
{
product_context& ProductContext()
{
    static product_context context;
    return context;
}

void SetProductId(const char16_t* id)
{
    if (!id)
        return;
    ProductContext().id = WideToUtf8(U16View(id));
    RefreshProductEdition();
}

void SetProductVersion(const char16_t* version)
{
    if (version)
        ProductContext().version = WideToUtf8(U16View(version));
}

void SetProductName(const char16_t* name)
{
    if (!name)
        return;
    ProductContext().name = U16View(name);
    RefreshProductEdition();
}

void SetProductLanguage(const char16_t* language)
{
    if (language)
        ProductContext().language = U16View(language);
}

// Stands until a later SetProductId or SetProductName finds an edition in the registry, which then
// replaces it.
void SetProductEdition(const char16_t* edition)
{
    if (edition)
        ProductContext().edition = U16View(edition);
}

void RefreshProductEdition()
{
    product_context& context = ProductContext();
    if (context.id.empty() || context.name.empty())
        return;
    if (std::optional<std::string> edition = ReadProductEdition(context.id, context.name))
        context.edition = Utf8ToWide(*edition);
}

std::u16string ProductEditionKey(std::string_view productId, std::u16string_view productName)
{
    std::u16string key = u"SOFTWARE\\Orvanta\\";
    // Product 12112 named "Foo" gives SOFTWARE\Orvanta\Orvanta Foo\cubra_inet; a name that already
    // has the prefix does not get it twice.
    if (productId == "12112" && !productName.starts_with(u"Orvanta "))
        key += u"Orvanta ";
    key += productName;
    key += u"\\cubra_inet";
    return key;
}

std::optional<std::string> ReadProductEdition(std::string_view productId, std::u16string_view productName)
{
    // The system's buffer holds 256 bytes of which 255 are offered.
    auto value = QueryNarrowRegistryValue(HKEY_LOCAL_MACHINE, ProductEditionKey(productId, productName), u"Edition",
                                          KEY_READ, 255);
    if (!value || value->type != REG_SZ)
        return std::nullopt;
    std::string text = std::move(value->text);
    // Drops everything up to the first equals sign: "Edition=Pro" becomes "Pro", while "Pro="
    // becomes empty and so counts as no edition.
    if (size_t equals = text.find('='); equals != std::string::npos)
        text.erase(0, equals + 1);
    if (text.empty())
        return std::nullopt;
    return text;
}
} // namespace orvanta::app
