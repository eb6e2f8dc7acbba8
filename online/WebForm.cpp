/*
 * Shows a web page in a modal GTK window and turns what the page posts into a result code.
 * webview_form::show passes to a webkit_host, which builds the window and view, disables the owner
 * and runs a nested loop until open_ turns false; it then tears everything down and returns
 * result_. Page scripts post through an injected bridge, and OnScriptMessage either resizes the
 * window or asks the form's on_message, whose non-zero answer ends the loop. The origin taken from
 * the start url decides which page may post messages and which navigations stay inside the view. A
 * page-sized form stays hidden until its first size message, a failed load or a timer reveals it.
 */
#include "online/WebForm.h"

#include "online/Helpers.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/Window.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>

namespace orvanta::app
{
namespace
{
constexpr guint kRevealDelay = 2500;
constexpr DWORD kPumpSlice = 10;
// Pages written for the service talk through window.chrome.webview.postMessage; here the
// message reaches the form through a handler of the web view.
constexpr const char* kMessageHandler = "cubra";
// The name cubra stands in this script, in kMessageHandler and in the signal detail that Create
// connects; all three must change together or page messages no longer arrive. Values that are not
// strings are turned into JSON here, so a page using the bridge delivers text.
constexpr const char* kBridgeScript =
    "window.chrome = window.chrome || {};"
    "window.chrome.webview = { postMessage: function (m) {"
    " window.webkit.messageHandlers.cubra.postMessage(typeof m === 'string' ? m : JSON.stringify(m)); } };";

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal
    // instead of reading past its end.
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view StripScheme(std::string_view text)
{
    if (StartsWith(text, "https://"))
        text.remove_prefix(8);
    else if (StartsWith(text, "http://"))
        text.remove_prefix(7);
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

void OpenWebLink(std::string_view address)
{
    // The comparison is case-sensitive, and an address with another scheme is dropped silently.
    // Callers have already refused the navigation by then, so such a link does nothing.
    if (StartsWith(address, "http://") || StartsWith(address, "https://"))
        OpenInShell(address);
}

int Scaled(int value, UINT dpi)
{
    // Adding 48, half of 96, rounds to the nearest pixel: 102 units at 120 DPI give (12240 + 48) /
    // 96 = 128 for an exact 127.5. The product is formed in 64 bits so that it cannot overflow an
    // int.
    return static_cast<int>((static_cast<long long>(value) * dpi + 48) / 96);
}

UINT DpiOf(HWND owner)
{
    UINT dpi = owner ? GetDpiForWindow(owner) : 0;
    // Without an owner, or when its DPI cannot be read, 96 leaves sizes unscaled.
    return dpi == 0 ? 96 : dpi;
}
} // namespace

std::string OriginOf(std::string_view url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0)
        return {};
    // The search starts behind the separator, whose own slashes would otherwise end the origin:
    // for an http url it is found at 4 and the search begins at 7. If nothing follows the host,
    // end is npos and substr takes the whole url.
    size_t end = url.find_first_of("/?#", scheme + 3);
    return std::string(url.substr(0, end));
}

bool is_same_origin(std::string_view origin, std::string_view address)
{
    if (origin.empty())
        return true;
    if (!StartsWith(address, origin))
        return false;
    // A matching prefix is not enough: an origin ending in port 80 is also the beginning of an
    // address with port 8080. The next character must therefore start a path, query or fragment,
    // or the address must end there.
    return address.size() == origin.size() || std::string_view("/?#").find(address[origin.size()]) != std::string_view::npos;
}

bool title_differs_from_url(std::string_view title, std::string_view address)
{
    if (title.empty())
        return false;
    // A title that merely repeats the address, apart from an http or https scheme and trailing
    // slashes, counts as no title, so OnTitle leaves the window's title as it was.
    return StripScheme(title) != StripScheme(address);
}

std::optional<page_size> parse_page_size_message(std::string_view text)
{
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and leaves through the next test.
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object())
        return std::nullopt;
    auto type = message.find("type");
    auto action = message.find("action");
    auto height = message.find("height");
    if (type == message.end() || !type->is_string() || *type != "window" || action == message.end() ||
        !action->is_string() || *action != "size" || height == message.end() || !height->is_number())
        return std::nullopt;
    // Clamping happens on the double, before the cast, because converting a value outside int's
    // range is undefined. A height of 50 becomes 100 and one of 1e9 becomes 4000.
    auto clamp = [](double value, double low) { return static_cast<int>(std::min(std::max(value, low), 4000.0)); };
    page_size size;
    size.height = clamp(height->get<double>(), 100);
    // Width is optional: absent or not a number, it stays 0 and ApplyPageSize keeps the present
    // width. A width of 0 sent by the page is instead raised to 200.
    auto width = message.find("width");
    if (width != message.end() && width->is_number())
        size.width = clamp(width->get<double>(), 200);
    return size;
}

// The window and web view of one form; each showing makes and releases its own.
class webkit_host
{
public:
    // origin_ is computed from the member url_, not from the moved parameter, which relies on url_
    // being declared before origin_. The about:blank fallback has no "://" and so gives an empty
    // origin.
    webkit_host(std::string url, form_options options, bool pageSized, std::function<form_result(const std::string&)> callback)
        : url_(url.empty() ? "about:blank" : std::move(url)), origin_(OriginOf(url_)), options_(std::move(options)),
          pageSized_(pageSized), callback_(std::move(callback))
    {
    }

    form_result show_modal(HWND owner)
    {
        // GTK is initialised once per process, at the first showing; a failure, such as a missing
        // display, is remembered and fails later showings too.
        static const bool ready = gtk_init_check(nullptr, nullptr);
        if (!ready)
            return kFormFailed;
        owner_ = owner && IsWindow(owner) ? owner : nullptr;
        // State left from an earlier showing is reset, so the same form can be shown again.
        result_ = 0;
        sizeApplied_ = false;
        if (!Create())
            return kFormFailed;
        if (owner_)
            EnableWindow(owner_, FALSE);
        open_ = true;
        if (pageSized_)
        {
            // The window is not shown yet, to keep the user from seeing it jump from the initial
            // to the page's size. The timer bounds the wait to 2500 ms if the page never sends
            // one.
            revealPending_ = true;
            revealTimer_ = g_timeout_add(kRevealDelay, &webkit_host::OnRevealTimer, this);
        }
        else
        {
            gtk_widget_show_all(window_);
        }
        webkit_web_view_load_uri(view_, url_.c_str());
        RunLoop();
        Destroy();
        if (owner_)
        {
            EnableWindow(owner_, TRUE);
            SetForegroundWindow(owner_);
        }
        return result_;
    }

    void end_modal(form_result result)
    {
        // The first answer wins, and an answer arriving after the form was closed is ignored, so
        // result_ stays 0 for a close by the user or the page.
        if (open_ && result_ == 0)
            result_ = result;
        open_ = false;
    }

private:
    bool Create()
    {
        // An unset or relative TMPDIR falls back to /tmp, since the storage path must not depend
        // on the working directory.
        const char* temp = std::getenv("TMPDIR");
        std::string data = std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/Orvanta/WebKit/cubra_inet2";
        WebKitWebsiteDataManager* manager =
            webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", data.c_str(),
                                            nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(manager);
        // The context keeps its own reference to the manager, so the local one is given up at
        // once.
        g_object_unref(manager);

        content_ = webkit_user_content_manager_new();
        // The signal is connected before the handler is registered, so no message can come in
        // without a receiver.
        g_signal_connect(content_, "script-message-received::cubra", G_CALLBACK(&webkit_host::OnScriptMessage), this);
        webkit_user_content_manager_register_script_message_handler(content_, kMessageHandler);
        AddScript(kBridgeScript);
        if (pageSized_)
            AddScript("window.orvHost = { windowSize: true };");

        // The view starts with a floating reference that gtk_container_add takes over below. The
        // window then owns it, which is why Destroy never releases view_ itself.
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                             content_, nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&webkit_host::OnDecidePolicy), this);
        g_signal_connect(view_, "permission-request", G_CALLBACK(&webkit_host::OnPermission), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&webkit_host::OnProcessEnded), this);
        g_signal_connect(view_, "close", G_CALLBACK(&webkit_host::OnPageClose), this);
        g_signal_connect(view_, "notify::title", G_CALLBACK(&webkit_host::OnTitle), this);
        g_signal_connect(view_, "context-menu", G_CALLBACK(&webkit_host::OnContextMenu), this);
        if (pageSized_)
            g_signal_connect(view_, "load-failed", G_CALLBACK(&webkit_host::OnLoadFailed), this);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        std::string title = WideToUtf8(options_.title);
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "delete-event", G_CALLBACK(&webkit_host::OnDelete), this);
        const UINT dpi = DpiOf(owner_);
        SizeAndCentre(Scaled(options_.width, dpi), Scaled(options_.height, dpi), true);
        return true;
    }

    void AddScript(const char* source)
    {
        // Injection at document start puts the bridge in place before the page's own scripts run,
        // and it goes into the top frame alone, not into embedded frames.
        WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, script);
        webkit_user_script_unref(script);
    }

    // Centred on the owner (or on the screen without one), and kept inside the screen.
    void SizeAndCentre(int width, int height, bool onOwner)
    {
        gtk_window_resize(GTK_WINDOW(window_), std::max(width, 1), std::max(height, 1));
        RECT reference{};
        // A minimised owner has no useful rectangle to centre on, so the work area is used as it
        // is without an owner.
        bool haveOwner = onOwner && owner_ && !IsIconic(owner_) && GetWindowRect(owner_, &reference);
        GdkDisplay* display = gtk_widget_get_display(window_);
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor)
            monitor = gdk_display_get_monitor(display, 0);
        // With no monitor at all, the area equals the window itself, which puts it at 0, 0.
        GdkRectangle area{0, 0, width, height};
        if (monitor)
            gdk_monitor_get_workarea(monitor, &area);
        if (!haveOwner)
            reference = {area.x, area.y, area.x + area.width, area.y + area.height};
        int x = reference.left + (reference.right - reference.left - width) / 2;
        int y = reference.top + (reference.bottom - reference.top - height) / 2;
        // The lower bound is applied last, so a window larger than the work area keeps its left
        // and top edges visible. In an area of 0 to 1920, a window 800 wide over an owner from
        // 1500 to 1900 is centred at 1300 and pulled back to 1120.
        x = std::max(area.x, std::min(x, area.x + area.width - width));
        y = std::max(area.y, std::min(y, area.y + area.height - height));
        gtk_window_move(GTK_WINDOW(window_), x, y);
    }

    void RunLoop()
    {
        // Two queues must be served in turn: the program's messages and GLib's sources, which
        // drive the web view. open_ is tested again at each step because a handler may close the
        // form at any point.
        while (open_)
        {
            MSG msg;
            while (open_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                if (msg.message == WM_QUIT)
                {
                    // The program is ending: the form closes, and the program's loop still
                    // sees the quit.
                    open_ = false;
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    break;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            while (open_ && g_main_context_iteration(nullptr, FALSE))
            {
            }
            // The wait is limited to 10 ms so that GLib gets its turn even when no program message
            // arrives.
            if (open_)
                MsgWaitForMultipleObjectsEx(0, nullptr, kPumpSlice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }

    void Destroy()
    {
        // The timer goes first, because its callback holds a pointer to this host and would use a
        // window already destroyed.
        if (revealTimer_)
            g_source_remove(revealTimer_);
        revealTimer_ = 0;
        revealPending_ = false;
        if (window_)
            gtk_widget_destroy(window_);
        window_ = nullptr;
        view_ = nullptr;
        if (content_)
            g_object_unref(content_);
        content_ = nullptr;
        if (context_)
            g_object_unref(context_);
        context_ = nullptr;
        // Events that the teardown left pending are worked off here, before the caller's own loop
        // continues.
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
    }

    void Reveal()
    {
        // The size message, the failed load and the timer all end here; the first one shows the
        // window and the later ones do nothing.
        if (!revealPending_)
            return;
        revealPending_ = false;
        if (revealTimer_)
            g_source_remove(revealTimer_);
        revealTimer_ = 0;
        gtk_widget_show_all(window_);
    }

    void ApplyPageSize(const page_size& size)
    {
        if (!window_ || !pageSized_)
            return;
        const UINT dpi = DpiOf(owner_);
        int width = size.width < 1 ? gtk_widget_get_allocated_width(GTK_WIDGET(view_)) : Scaled(size.width, dpi);
        // The first size is centred on the owner; later ones are centred on the work area, because
        // sizeApplied_ is then true.
        SizeAndCentre(width, Scaled(size.height, dpi), !sizeApplied_);
        sizeApplied_ = true;
        Reveal();
    }

    std::string PageAddress() const
    {
        const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
        return uri ? uri : "";
    }

    static gboolean OnRevealTimer(gpointer self)
    {
        auto* host = static_cast<webkit_host*>(self);
        // The id is cleared before Reveal, which would otherwise remove the very source now
        // running; the return value ends it.
        host->revealTimer_ = 0;
        host->Reveal();
        return G_SOURCE_REMOVE;
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self)
    {
        auto* host = static_cast<webkit_host*>(self);
        // A response decision is of another class than the navigation decisions, so it must leave
        // before the cast below. FALSE hands it to WebKit's default handling.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        std::string address = uri ? uri : "";
        // A request for a new window never opens a second view; web links go to the shell instead.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        {
            webkit_policy_decision_ignore(decision);
            OpenWebLink(address);
            return TRUE;
        }
        // Leaving the form's origin is refused in the view and passed to the shell. An empty
        // origin sets no limit, and about: pages may load because they have no origin to compare.
        if (!host->origin_.empty() && !is_same_origin(host->origin_, address) && !StartsWith(address, "about:"))
        {
            webkit_policy_decision_ignore(decision);
            OpenWebLink(address);
            return TRUE;
        }
        return FALSE;
    }

    static gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self)
    {
        auto* host = static_cast<webkit_host*>(self);
        // The origin must be non-empty here because is_same_origin accepts every address for an
        // empty one, which would grant the clipboard to any page.
        if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && !host->origin_.empty() &&
            is_same_origin(host->origin_, host->PageAddress()))
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return TRUE;
    }

    static void OnProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer)
    {
        // Crashes and memory overruns reload the page in the same window; other endings, such as a
        // requested termination, do not.
        if (reason == WEBKIT_WEB_PROCESS_CRASHED || reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
            webkit_web_view_reload(view);
    }

    static void OnPageClose(WebKitWebView*, gpointer self)
    {
        auto* host = static_cast<webkit_host*>(self);
        host->open_ = false;
    }

    static void OnTitle(WebKitWebView* view, GParamSpec*, gpointer self)
    {
        auto* host = static_cast<webkit_host*>(self);
        const char* title = webkit_web_view_get_title(view);
        if (title && title_differs_from_url(title, host->PageAddress()))
            gtk_window_set_title(GTK_WINDOW(host->window_), title);
    }

    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
    {
        return TRUE;
    }

    static void OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self)
    {
        static_cast<webkit_host*>(self)->Reveal();
    }

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self)
    {
        static_cast<webkit_host*>(self)->open_ = false;
        // TRUE keeps GTK from destroying the window itself, so Destroy does it once, after the
        // loop has ended.
        return TRUE;
    }

    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
    {
        auto* host = static_cast<webkit_host*>(self);
        // Only the page of the form's own origin speaks to the form.
        if (!is_same_origin(host->origin_, host->PageAddress()))
            return;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        std::string text;
        if (jsc_value_is_string(value))
        {
            gchar* chars = jsc_value_to_string(value);
            text = chars ? chars : "";
            g_free(chars);
        }
        else
        {
            // A page may also call the handler directly with an object, which is serialised here;
            // a value without a JSON form, such as undefined, is dropped.
            gchar* json = jsc_value_to_json(value, 0);
            if (!json)
                return;
            text = json;
            g_free(json);
        }
        if (host->pageSized_)
        {
            // In a page-sized form, size messages are used up here and never reach the callback;
            // in other forms they are passed on like any text.
            if (std::optional<page_size> size = parse_page_size_message(text))
            {
                host->ApplyPageSize(*size);
                return;
            }
        }
        if (host->callback_)
        {
            form_result answer = host->callback_(text);
            if (answer != 0)
                host->end_modal(answer);
        }
    }

    std::string url_;
    std::string origin_;
    form_options options_;
    bool pageSized_ = false;
    std::function<form_result(const std::string&)> callback_;

    HWND owner_ = nullptr;
    form_result result_ = 0;
    // The nested loop runs while this is true. Handlers end the form by clearing it and leave the
    // teardown to show_modal, so no object is destroyed inside its own signal.
    bool open_ = false;
    bool revealPending_ = false;
    bool sizeApplied_ = false;
    guint revealTimer_ = 0;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebContext* context_ = nullptr;
};

// The callback keeps a pointer to this form, which holds because the form can be neither copied
// nor moved. on_message is first reached from show, when the derived class is fully constructed.
webview_form::webview_form(std::string url, form_options options, bool pageSized)
    : host_(std::make_unique<webkit_host>(std::move(url), std::move(options), pageSized,
                                          [this](const std::string& text) { return on_message(text); }))
{
}

// Defined here because unique_ptr needs the complete webkit_host to delete it.
webview_form::~webview_form() = default;

form_result webview_form::show(HWND owner)
{
    return host_->show_modal(owner);
}

ticket_form::ticket_form(std::string url, form_options options)
    : webview_form(std::move(url), std::move(options), false)
{
}

form_result ticket_form::on_message(const std::string&)
{
    // Page messages never close this form, so its result is 0, or kFormFailed if it could not be
    // shown.
    return 0;
}
} // namespace orvanta::app
