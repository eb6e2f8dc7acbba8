/*
 * Builds web addresses that name a symbolic target and, as query parameters, the product, edition
 * and language asking for it. The Make functions fill a link_target_url from their arguments or
 * the product context and return its text; the Open functions pass that text to the shell. Empty
 * values are never stored, which ToString relies on when it joins the extra text.
 */
#include "online/LinkTarget.h"

#include "online/ProductContext.h"
#include "platform/kernel/Utf.h"

#ifndef TVQ_LINK_REDIRECT_HOST
// A build may define another host beforehand; it has to be a bare host, as LinkTargetBase adds the
// scheme and the path.
#define TVQ_LINK_REDIRECT_HOST "link.orvanta.com"
#endif

namespace orvanta::app
{
void link_target_url::SetProduct(std::string_view product)
{
    if (!product.empty())
        parameters_["product"] = std::string(product);
}

void link_target_url::SetEdition(std::u16string_view edition)
{
    if (std::string value = WideToUtf8(edition); !value.empty())
        parameters_["edition"] = std::move(value);
}

void link_target_url::SetLang(std::u16string_view language)
{
    if (std::string value = WideToUtf8(language); !value.empty())
        parameters_["lang"] = std::move(value);
}

void link_target_url::SetTarget(std::u16string_view target)
{
    SetTargetUtf8(WideToUtf8(target));
}

void link_target_url::SetTargetUtf8(std::string_view target)
{
    if (target.empty())
        return;
    parameters_["target"] = std::string(target);
    // Only this exact target, compared with case, brings a channel along.
    if (target == "newshtml")
        parameters_["channel"] = "orvnews";
}

void link_target_url::SetExtra(std::u16string_view extra)
{
    if (std::string value = WideToUtf8(extra); !value.empty())
        extra_ = std::move(value);
}

std::string link_target_url::ToString() const
{
    std::string address = LinkTargetBase() + BuildQuery(parameters_);
    if (!extra_.empty())
    {
        // A query is already there exactly when a parameter is stored. The extra text is appended
        // unencoded, so it has to arrive as ready query text such as a=1&b=2.
        address += parameters_.empty() ? '?' : '&';
        address += extra_;
    }
    return address;
}

std::string LinkTargetBase()
{
    return std::string("https://") + TVQ_LINK_REDIRECT_HOST + "/linktarget/";
}

std::string MakeLinkTargetUrl(const char16_t* product, const char16_t* edition, const char16_t* target,
                              const char16_t* language, const char16_t* extra)
{
    const product_context& context = ProductContext();
    link_target_url url;
    // Null and empty differ: null takes the context's value, an empty text leaves the parameter
    // out.
    url.SetProduct(product ? WideToUtf8(U16View(product)) : context.id);
    url.SetEdition(edition ? std::u16string_view(U16View(edition)) : std::u16string_view(context.edition));
    url.SetTarget(U16View(target));
    url.SetLang(language ? std::u16string_view(U16View(language)) : std::u16string_view(context.language));
    url.SetExtra(U16View(extra));
    return url.ToString();
}

int OpenLinkTarget(const char16_t* product, const char16_t* edition, const char16_t* target,
                   const char16_t* language, const char16_t* extra)
{
    OpenInShell(MakeLinkTargetUrl(product, edition, target, language, extra));
    // Returned whatever happened, since OpenInShell does not report its outcome.
    return 1;
}

std::string MakeWebTargetUrl(const char16_t* target, const char16_t* extra)
{
    const product_context& context = ProductContext();
    std::u16string product = Utf8ToWide(context.id);
    std::u16string edition = context.edition;
    std::u16string language = context.language;
    return MakeLinkTargetUrl(product.c_str(), edition.c_str(), target, language.c_str(), extra);
}

int OpenWebTarget(const char16_t* target, const char16_t* extra)
{
    OpenInShell(MakeWebTargetUrl(target, extra));
    return 1;
}
} // namespace orvanta::app
