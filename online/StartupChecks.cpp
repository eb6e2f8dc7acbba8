/*
 * Asks the local app service whether it offers an update and lets the user start or postpone it.
 * RunStartupChecks and CheckForUpdateFromMenu share the query and the update texts, but the first
 * stays silent without an offer and can snooze, while the second forces the query and shows a
 * message box either way. Both return 1 once the update has been requested and 0 otherwise.
 */
#include "online/StartupChecks.h"

#include "online/HttpClient.h"
#include "online/LocalServiceUrl.h"
#include "online/LocalisedTexts.h"
#include "online/MenuItems.h"
#include "online/ProductContext.h"
#include "platform/user/MessageBox.h"
#include "platform/user/TaskDialog.h"

#include <nlohmann/json.hpp>

// The task dialog comes from the program's window layer when it has one; without it the
// offer falls back to a message box.
__attribute__((weak)) HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* button, int* radioButton,
                                                 BOOL* verificationChecked);

namespace orvanta::app
{
int RunStartupChecks(HWND owner)
{
    const product_context& context = ProductContext();
    // The request names the product and its version and the dialog shows its name, so nothing is
    // asked until all three are set.
    if (context.id.empty() || context.name.empty() || context.version.empty())
        return 0;
    UpdateInformation offered = FetchUpdateInformation(false);
    if (!offered)
        return 0;
    const std::u16string message = MakeUpdateAvailableTexts(context.language, *offered).message;
    const std::u16string updateNow = LocalisedText(context.language, "app.update.now");
    const std::u16string remindLater = LocalisedText(context.language, "app.update.remind_later");
    switch (ShowUpdateDialog(owner, message, updateNow, remindLater))
    {
    case kUpdateNowButton: StartUpdate(); return 1;
    case kRemindLaterButton: SnoozeUpdate(); break;
    // Any other result sends nothing, so the offer is neither taken up nor postponed.
    default: break;
    }
    return 0;
}

// Gives the offered version, or nothing when there is no usable offer: a bad status, malformed
// JSON and a missing field all end the same way. The reply {"updateInformation":{"version":"2.1"}}
// gives "2.1".
UpdateInformation FetchUpdateInformation(bool force)
{
    try
    {
        http_client& client = GetHttpClient();
        const product_context& context = ProductContext();
        http_response answer = client.get(local_service_url::update_info(CurrentProductRef(), context.version, force));
        if (answer.status < 200 || answer.status > 299)
            return std::nullopt;
        const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, true, false);
        if (!body.is_object())
            return std::nullopt;
        auto info = body.find("updateInformation");
        if (info == body.end() || info->is_null() || !info->is_object())
            return std::nullopt;
        auto version = info->find("version");
        if (version == info->end() || !version->is_string())
            return std::nullopt;
        return version->get<std::string>();
    }
    catch (...)
    {
        return std::nullopt;
    }
}

int ShowUpdateDialog(HWND owner, const std::u16string& message, const std::u16string& updateNow,
                     const std::u16string& remindLater)
{
    const std::u16string& name = ProductContext().name;
    // The weak symbol's address is null when nothing in the process defines the function, so it
    // must be tested before the call.
    if (&TaskDialogIndirect != nullptr)
    {
        // The buttons and the config hold only pointers into the strings passed in, which must
        // live until the dialog closes.
        const TASKDIALOG_BUTTON buttons[] = {{kUpdateNowButton, updateNow.c_str()},
                                             {kRemindLaterButton, remindLater.c_str()}};
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof(config);
        config.hwndParent = owner;
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
        config.pszWindowTitle = name.c_str();
        config.pszMainInstruction = name.c_str();
        config.pszMainIcon = TD_INFORMATION_ICON;
        config.pszContent = message.c_str();
        config.cButtons = 2;
        config.pButtons = buttons;
        config.nDefaultButton = kUpdateNowButton;
        int pressed = kUpdateNowButton;
        TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
        return pressed;
    }
    int answer = MessageBoxW(owner, message.c_str(), name.c_str(), MB_ICONINFORMATION | MB_YESNO);
    // The message box has only Yes and No, so No stands for reminding later.
    return answer == IDYES ? kUpdateNowButton : kRemindLaterButton;
}

// Unlike SnoozeUpdate it lets exceptions out, so its callers do not go on to return 1 after a
// request that threw.
void StartUpdate()
{
    http_client& client = GetHttpClient();
    client.post(local_service_url::update(CurrentProductRef()));
}

void SnoozeUpdate()
{
    try
    {
        http_client& client = GetHttpClient();
        client.post_json(local_service_url::update_snooze(CurrentProductRef()), "{}");
    }
    catch (...)
    {
        // Reminding later is a wish, not a promise: a silent service changes nothing.
    }
}

// Declining here does not snooze, so the service is told nothing.
int CheckForUpdateFromMenu(HWND owner)
{
    const product_context& context = ProductContext();
    UpdateInformation offered = FetchUpdateInformation(true);
    if (offered)
    {
        UpdateTexts texts = MakeUpdateAvailableTexts(context.language, *offered);
        if (MessageBoxW(owner, texts.message.c_str(), texts.title.c_str(), MB_ICONINFORMATION | MB_YESNO) == IDYES)
        {
            StartUpdate();
            return 1;
        }
        return 0;
    }
    std::u16string message = MakeCurrentVersionTexts(context.language, context.version);
    MessageBoxW(owner, message.c_str(), context.name.c_str(), MB_ICONINFORMATION);
    return 0;
}

UpdateTexts MakeUpdateAvailableTexts(std::u16string_view language, std::string_view version)
{
    return {LocalisedText(language, "app.update.available.title"),
            ReplaceAll(LocalisedText(language, "app.update.available.message"), u"{Version}", Utf8ToWide(version))};
}

std::u16string MakeCurrentVersionTexts(std::u16string_view language, std::string_view version)
{
    return ReplaceAll(LocalisedText(language, "app.update.current.message"), u"{Version}", Utf8ToWide(version));
}

std::u16string ReplaceAll(std::u16string text, std::u16string_view token, std::u16string_view replacement)
{
    // An empty token matches at every position, so the loop below would never end.
    if (token.empty())
        return text;
    // The search resumes behind the inserted text, so a replacement that contains the token is not
    // expanded again. With "2.1" for the token in "{Version} / {Version}" the first hit is at 0,
    // the next search starts at 3 and finds the second at 6.
    for (size_t at = text.find(token); at != std::u16string::npos; at = text.find(token, at + replacement.size()))
        text.replace(at, token.size(), replacement);
    return text;
}
} // namespace orvanta::app
