#pragma once
// Addresses on the maker's link-redirect service: a symbolic target with the product, edition and
// language that ask for it; the service picks the real page.
#include "online/Helpers.h"

#include <string>
#include <string_view>

namespace orvanta::app
{
class link_target_url
{
public:
    void SetProduct(std::string_view product);
    void SetEdition(std::u16string_view edition);
    void SetLang(std::u16string_view language);
    void SetTarget(std::u16string_view target);
    void SetTargetUtf8(std::string_view target);
    void SetExtra(std::u16string_view extra);
    std::string ToString() const;

private:
    query_map parameters_;
    std::string extra_;
};

// "https://" + the redirect host + "/linktarget/".
std::string LinkTargetBase();

// Null texts take the product context's values (product, edition, language) or the empty text
// (target, extra); a given product is converted from UTF-16.
std::string MakeLinkTargetUrl(const char16_t* product, const char16_t* edition, const char16_t* target,
                              const char16_t* language, const char16_t* extra);
int OpenLinkTarget(const char16_t* product, const char16_t* edition, const char16_t* target,
                   const char16_t* language, const char16_t* extra);
int OpenWebTarget(const char16_t* target, const char16_t* extra);
// The address OpenWebTarget opens.
std::string MakeWebTargetUrl(const char16_t* target, const char16_t* extra);
} // namespace orvanta::app
