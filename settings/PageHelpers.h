#pragma once
// What the settings pages' sources share.
#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "base/NString.h"
#include "platform/winapi.h"

namespace settingspages
{
// The main window's command that reloads the folder.
inline constexpr UINT kCommandRefreshFolder = 40107;

inline NString PageText(const WCHAR* section, const WCHAR* key)
{
    if (NAppServices* app = NGetApp())
        return app->GetLanguage().GetText(section, key, true);
    return NString(u"");
}

inline bool IsClick(WPARAM wParam) { return HIWORD(wParam) == BN_CLICKED; }
} // namespace settingspages
