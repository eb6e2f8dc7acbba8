#pragma once
// The checks at the program's start: the app service is started, and a waiting update is
// offered in a task dialog.
#include "platform/kernel/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvanta::app
{
// The offered version; absent when no update waits or the service did not answer usefully.
using UpdateInformation = std::optional<std::string>;

struct UpdateTexts
{
    std::u16string title;
    std::u16string message;
};

constexpr int kUpdateNowButton = 1000;
constexpr int kRemindLaterButton = 1001;

int RunStartupChecks(HWND owner);
UpdateInformation FetchUpdateInformation(bool force);
int ShowUpdateDialog(HWND owner, const std::u16string& message, const std::u16string& updateNow,
                     const std::u16string& remindLater);
void StartUpdate();
void SnoozeUpdate();
UpdateTexts MakeUpdateAvailableTexts(std::u16string_view language, std::string_view version);
std::u16string MakeCurrentVersionTexts(std::u16string_view language, std::string_view version);
std::u16string ReplaceAll(std::u16string text, std::u16string_view token, std::u16string_view replacement);
} // namespace orvanta::app
