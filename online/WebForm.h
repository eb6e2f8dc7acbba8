#pragma once
// Pages of the local app service in small modal windows of the library: a WebKitGTK web view in
// a top-level window placed over its owner, which stays disabled while the form's nested loop
// keeps the program's messages flowing.
#include "platform/kernel/WinTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::app
{
// 0: closed by the user or the page; 3: the window or the web view failed; any other value is
// the form's answer to a page message.
using form_result = int;
constexpr form_result kFormFailed = 3;

struct form_options
{
    std::u16string title;
    int width = 0;  // client size in units of 96 DPI
    int height = 0;
};

class form
{
public:
    virtual ~form() = default;
};

class webkit_host;

class webview_form : public form
{
public:
    webview_form(std::string url, form_options options, bool pageSized);
    ~webview_form() override;
    webview_form(const webview_form&) = delete;
    webview_form& operator=(const webview_form&) = delete;

    form_result show(HWND owner);
    // The answer to one page message: 0 keeps the form open, anything else closes it.
    virtual form_result on_message(const std::string& text) = 0;

private:
    std::unique_ptr<webkit_host> host_;
};

// The "Report an issue" form on the service's ticket page: it ends when the page or the user
// closes it.
class ticket_form : public webview_form
{
public:
    ticket_form(std::string url, form_options options);
    form_result on_message(const std::string& text) override;
};

// The scheme, "://", host and port of the url; empty without "://" or when it starts with it.
std::string OriginOf(std::string_view url);
// An empty origin admits every address.
bool is_same_origin(std::string_view origin, std::string_view address);
bool title_differs_from_url(std::string_view title, std::string_view address);

struct page_size
{
    int width = 0; // 0: keep the current width
    int height = 0;
};
// {"type":"window","action":"size","width":w,"height":h}, clamped to 200..4000 by 100..4000.
std::optional<page_size> parse_page_size_message(std::string_view text);
} // namespace orvanta::app
