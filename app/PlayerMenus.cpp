// The player bar's and the slideshow's pop-up menus.
#include "app/PlayerMenus.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/DateFormat.h"
#include "ui/NMenuBar.h"

#include <algorithm>

namespace
{
constexpr int kAudioLanguagePopup = 16;
constexpr UINT kAudioLanguageNone = 40450;
// Stream i of the list gets the command 40451 + i, so the ids follow the order of facts.streams.
constexpr UINT kFirstAudioStream = 40451;

void EnableMenuCommand(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }

void EnableMenuCommands(HMENU menu, std::initializer_list<UINT> ids, bool on)
{
    for (UINT id : ids)
        EnableMenuCommand(menu, id, on);
}

NString PlayerMenuText(const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(u"Menu", key, true) : NString(key);
}

// The language's name for a tag such as "en" or "de-DE"; the tag itself when the name is not known.
NString AudioLanguageName(const std::u16string& tag)
{
    WCHAR name[128] = {};
    if (GetLocaleInfoEx(tag.c_str(), LOCALE_SLOCALIZEDLANGUAGENAME, name, 128) > 0)
        return NString(name);
    return NString(tag.c_str());
}

void InsertPlayerMenuItem(HMENU popup, UINT position, const NString& text, UINT id)
{
    InsertMenuItemText(popup, position, text, static_cast<UINT>(text.GetLength()), AppSettings.GeneralOwnerdrawnMenu == 1,
                       id);
}

// The item at position 0 is removed first and each branch puts at least one in its place, so the
// popup does not end up empty. It needs a freshly loaded menu, because a second call would remove
// only the first of several streams.
void FillAudioLanguages(HMENU popup, const AnimationMenuFacts& facts)
{
    DeleteMenu(popup, 0, MF_BYPOSITION);
    // Streams are listed only while Media Foundation plays; another player gives the single entry
    // for unknown languages, even when streams is filled.
    if (!facts.mediaFoundation)
    {
        InsertPlayerMenuItem(popup, 0, PlayerMenuText(u"Animation_AudioLanguages_Unknown"), kAudioLanguageNone);
        return;
    }
    if (facts.streams.empty())
    {
        InsertPlayerMenuItem(popup, 0, PlayerMenuText(u"Animation_AudioLanguages_None"), kAudioLanguageNone);
        return;
    }
    for (size_t i = 0; i < facts.streams.size(); ++i)
        InsertPlayerMenuItem(popup, static_cast<UINT>(i), AudioStreamItemText(static_cast<int>(i), facts.streams[i]),
                   kFirstAudioStream + static_cast<UINT>(i));
}
} // namespace

NString AudioStreamItemText(int index, const AudioStreamInfo& stream)
{
    // Only the exact tag "Unknown" is translated from the menu texts; other tags go through the
    // system's language names. Index 0 with "en" and the name "Stereo" gives "1: English (Stereo)"
    // on an English system.
    const NString language =
        stream.language == u"Unknown" ? PlayerMenuText(u"Animation_AudioLanguages_Unknown") : AudioLanguageName(stream.language);
    NString text;
    text.Format(u"%d: %s (%s)", index + 1, static_cast<const WCHAR*>(language), stream.name.c_str());
    return text;
}

void PrepareAnimationMenu(HMENU popup, const AnimationMenuFacts& facts)
{
    // The listed commands start out grey and the tests below switch on those that fit, so an
    // inactive bar leaves them all grey.
    EnableMenuCommands(popup, {272, 273, 275, 274, 40144, 40145, 40146, 40158, 40159, 40160, 40902, 40896, 40897, 40898, 40899,
                      40900, 40163, 40164, 40165, 40168, 40166, 40167, 277},
              false);
    if (!facts.barActive)
        return;
    const bool video = facts.barFormat == kFileTypeVID, audio = facts.barFormat == kFileTypeSND;
    EnableMenuCommands(popup, {272, 273}, true);
    // 275 is left to animations that are neither video nor sound, and 274 and 277 below to those
    // other than sound.
    if (!video && !audio)
        EnableMenuCommand(popup, 275, true);
    if (!audio)
        EnableMenuCommands(popup, {274, 277}, true);
    if (video)
        EnableMenuCommands(popup, {40144, 40145, 40146, 40158, 40159, 40160}, true);
    if (video || audio)
        EnableMenuCommands(popup, {40163, 40164, 40165, 40166, 40167, 40168}, true);
    // This looks at the shown file's type, not at the bar's format, and is reached only while the
    // bar is active.
    if (facts.shownIsVideo)
        if (HMENU languages = GetSubMenu(popup, kAudioLanguagePopup))
            FillAudioLanguages(languages, facts);
}

BOOL ShowAnimationPopupMenu()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    HMENU menu = LoadMenuW(InstanceHandle, u"ANIMATIONPOPUP");
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    // DestroyMenu on the loaded menu also frees its popup; a menu that did not load gives FALSE.
    if (!popup)
        return menu ? DestroyMenu(menu) : FALSE;
    ApplyAnimationMenuTexts(popup);
    AnimationMenuFacts facts;
    MyMainWindow* window = TheApplication ? TheApplication->GetMainWindow() : nullptr;
    if (TheApplication)
    {
        facts.barActive = TheApplication->animationBar.IsActive();
        facts.barFormat = TheApplication->animationBar.Format();
        facts.streams = TheApplication->mediaFoundation.GetAudioStreams();
    }
    const WCHAR* shown = CurrentImage ? CurrentImage->GetFileName() : nullptr;
    facts.shownIsVideo = shown && FileNameToFileType(shown) == kFileTypeVID;
    facts.mediaFoundation = window && window->videoWindow.PlayerKind() == VideoPlayerKind::kMediaFoundation;
    PrepareAnimationMenu(popup, facts);
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(popup, true);
    if (window)
        window->menuBar.TrackPopupMenu(popup, cursor.x, cursor.y, 0);
    // The result tells whether the menu was freed, not whether a command was chosen.
    return DestroyMenu(menu);
}

void UpdateSlideShowMenuStates(HMENU menu, const SlideShowMenuFacts& facts)
{
    EnableMenuCommand(menu, 40319, facts.slideShowRunning);
    EnableMenuCommand(menu, 41062, facts.hasFileList && !facts.presentationOpen && !facts.slideShowRunning);
    EnableMenuCommand(menu, 41049, facts.presentationOpen && !facts.slideShowRunning);
    EnableMenuCommand(menu, 41054, facts.presentationOpen);
    // Commands 41050 to 41053 stand for monitors 0 to 3. With two monitors and the main window on
    // monitor 0 only 41051 is enabled; a mainMonitor of -1 rules none out.
    for (int n = 0; n < 4; ++n)
        EnableMenuCommand(menu, 41050 + static_cast<UINT>(n), n < facts.monitorCount && n != facts.mainMonitor);
}

void UpdateSlideShowMenuStates(MyMainWindow& window, HMENU menu)
{
    // The list is refreshed first so that the handle found by MonitorFromWindow can be compared
    // with current ones.
    window.RefreshMonitorList();
    SlideShowMenuFacts facts;
    facts.hasFileList = FileList != nullptr;
    facts.slideShowRunning = SlideShowRunning != 0;
    facts.presentationOpen = window.IsPresentationWindowOpen();
    const std::vector<HMONITOR>& monitors = window.Monitors();
    // The menu has commands for four monitors, so further ones are not counted.
    facts.monitorCount = static_cast<int>(std::min<size_t>(monitors.size(), 4));
    const HMONITOR holder = MonitorFromWindow(window.GetHwnd(), MONITOR_DEFAULTTOPRIMARY);
    const auto at = std::find(monitors.begin(), monitors.end(), holder);
    facts.mainMonitor = at == monitors.end() ? -1 : static_cast<int>(at - monitors.begin());
    UpdateSlideShowMenuStates(menu, facts);
}

bool MyMainWindow::ShowSlideShowMenu(HWND anchor, bool fromToolBar)
{
    HMENU menu = LoadMenuW(InstanceHandle, u"SLIDESHOWPOPUP");
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup)
    {
        if (menu)
            DestroyMenu(menu);
        return true;
    }
    ApplySlideShowMenuTexts(popup);
    UpdateSlideShowMenuStates(*this, popup);
    POINT at{};
    RECT r{};
    HWND bar = tabCtrl.toolBars[0].GetHwnd();
    // TB_GETRECT takes the button's command id and answers in toolbar coordinates, hence
    // ClientToScreen; GetWindowRect already gives screen coordinates. If neither works the menu
    // opens at 0, 0.
    if (fromToolBar && bar && SendMessageW(bar, TB_GETRECT, 40132, reinterpret_cast<LPARAM>(&r)))
    {
        at = {r.left, r.bottom};
        ClientToScreen(bar, &at);
    }
    else if (anchor && GetWindowRect(anchor, &r))
        at = {r.left, r.bottom};
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(popup, true);
    // TPM_RETURNCMD hands back the chosen id instead of sending it, so the menu can be destroyed
    // and the toolbar brought up to date before the command runs.
    const UINT choice = static_cast<UINT>(menuBar.TrackPopupMenu(popup, at.x, at.y, TPM_RETURNCMD));
    DestroyMenu(menu);
    tabCtrl.UpdateToolBarStates();
    SendMessageW(hwnd, WM_COMMAND, choice, 0);
    return true;
}
