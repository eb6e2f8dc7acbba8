// The slideshow's timer steps, its background music and the opening of list files.
#include "app/SlideShow.h"

#include "app/AppCommands.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "base/AppSettings.h"
#include "base/CheckFileReadable.h"
#include "base/NRandom.h"
#include "browser/FileEntry.h"
#include "fileops/MediaOpening.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/WStr.h"
#include "viewer/FileEntryArrays.h"
#include "viewer/FullScreen.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <string>

namespace slide_show
{
// The event code SlideShowMusicNext looks for; other codes it reads from the player are dropped.
constexpr long kEventComplete = 1;
// The track that plays.
int MusicIndex = 0;

// Null while there is no application object, so callers test the result before they use it.
MyMainWindow* Window() { return TheApplication ? TheApplication->GetMainWindow() : nullptr; }

// Pictures and videos are shown; unknown files, sounds and lists are passed over.
bool IsShownKind(const WCHAR* path)
{
    const NImageFileType type = FileNameToFileType(path);
    return type != kFileTypeUnknown && type != kFileTypeSND && type != kFileTypeQSLLIST;
}

// Does nothing without a buffer; a null text becomes an empty string.
void CopyError(const WCHAR* text, WCHAR* error, int capacity)
{
    if (error && capacity > 0)
        u16ncpy(error, static_cast<size_t>(capacity), text ? text : u"");
}

// The list's next or previous file as the browser shows it, as an index of FileList.
void FollowBrowser(MyMainWindow& w, bool forward)
{
    NString path;
    BrowserListView& list = w.browser.contentView.list;
    // Without a neighbour in the browser's list the current index stays as it is.
    if (!(forward ? list.GetNextFilePath(path) : list.GetPreviousFilePath(path)))
        return;
    int index = 0;
    // The browser may sort and filter differently from FileList, so its neighbour is looked up by
    // path. A path that FileList lacks leaves the index alone.
    if (FindFileEntry(FileList, FileCount, path, index))
        CurrentFileIndex = index;
}
} // namespace slide_show

// Works on its arguments alone, the random source included, so a fixed draw gives a repeatable
// result. With 5 files and current 4, a forward step reaches 5 and becomes 0 with wrap; without it
// the index is 4 again and ended is set.
int ChooseNextSlide(int current, int count, int direction, bool wrap, const std::function<uint32_t(uint32_t)>& draw,
                    bool& ended)
{
    ended = false;
    // Returns before the clamp below, whose upper bound would be negative for an empty list.
    if (count <= 0)
        return 0;
    int index = current;
    switch (direction)
    {
    case 0:
        if (++index >= count)
        {
            index = wrap ? 0 : count - 1;
            ended = !wrap;
        }
        break;
    case 1:
        if (--index < 0)
        {
            index = wrap ? count - 1 : 0;
            ended = !wrap;
        }
        break;
    case 2:
        index = static_cast<int>(draw(static_cast<uint32_t>(count)));
        // One redraw makes a repeat rare but not impossible: with 10 files and an even draw, about
        // 1 in 100.
        if (index == current)
            index = static_cast<int>(draw(static_cast<uint32_t>(count)));
        break;
    default:
        break;
    }
    // Catches an index that was already out of range, as in the case that stays: 7 in a list of 5
    // becomes 4.
    return std::clamp(index, 0, count - 1);
}

// The order of the tests decides for indexes that fit several: 12 divides by 4 and by 3 and takes
// the first answer. Indexes 0 to 3 give (1,-1), (1,1), (-1,-1) and (-1,1), and the pattern repeats
// every 12 slides.
POINT SlideShowPanDirection(int index)
{
    if (index % 4 == 0)
        return POINT{1, -1};
    if (index % 3 == 0)
        return POINT{-1, 1};
    if (index % 2 != 0)
        return POINT{1, 1};
    return POINT{-1, -1};
}

// Larger pictures get smaller steps. The limits are exclusive: a 4000 x 3000 picture has
// 12,000,000 pixels and gets 0.0002, while exactly 8,000,000 falls to the next line and gets
// 0.0003.
SlideZoomSteps SlideShowZoomSteps(long long pixels)
{
    if (pixels > 8000000)
        return {0.0002f, 0.0002f};
    if (pixels > 6000000)
        return {0.0003f, 0.0003f};
    if (pixels > 3000000)
        return {0.0006f, 0.0006f};
    if (pixels > 1000000)
        return {0.0008f, 0.0009f};
    return {0.0008f, 0.0012f};
}

// Each step chooses an index, opens that file and sets the timer anew for the next one. An index
// whose file cannot be shown leads to a posted step instead, so unsuitable files are passed over
// without waiting for the delay.
bool SlideShowTimerStep()
{
    using namespace slide_show;
    if (!SlideShowRunning || FileCount <= 1 || !FileList || !MainHwnd)
        return true;
    // The timer is stopped while the step works, so a file that opens slowly is not overtaken by
    // the next tick and its delay counts from the end of the opening.
    KillTimer(MainHwnd, kTimerSlideShow);
    SlideShowPreviousIndex = CurrentFileIndex;
    MyMainWindow* w = Window();
    const bool browserOpen = w && w->browser.IsOpen();
    const int direction = AppSettings.SlideShowDirection;
    if (browserOpen && (direction == 0 || direction == 1))
    {
        // The browser's order and filter decide; it knows no end, so the index only moves.
        FollowBrowser(*w, direction == 0);
    }
    else
    {
        bool ended = false;
        CurrentFileIndex = ChooseNextSlide(CurrentFileIndex, FileCount, direction, AppSettings.SlideShowWrapAround != 0,
                                           [](uint32_t n) { return g_NRandom.NextBelow(n); }, ended);
        // Clearing the flag does not leave the step: the file at the end of the list is still
        // opened, and the test after the opening then sets no new timer.
        if (ended)
            SlideShowRunning = 0;
    }
    CurrentFileIndex = std::clamp(CurrentFileIndex, 0, FileCount - 1);

    if (!IsShownKind(FileList[CurrentFileIndex].Path))
    {
        bool any = false;
        // The whole list is searched before another step is posted. In a list of sounds alone, the
        // posted steps would otherwise follow each other without end.
        for (int n = 0; n < FileCount && !any; ++n)
            any = IsShownKind(FileList[n].Path);
        if (!any)
        {
            SendMessageW(MainHwnd, WM_COMMAND, kCommandStopSlideShow, 0);
            // The command is refused while its menu item is grayed; the slideshow stops all the same.
            if (SlideShowRunning)
            {
                SlideShowRunning = 0;
                KillTimer(MainHwnd, kTimerSlideShowPanZoom);
                SlideShowMusicStop();
            }
            if (DisplayMode == kDisplayFullScreen)
                ToggleFullScreen(false);
            return false;
        }
        // The next step runs at once and passes over this file.
        PostMessageW(MainHwnd, WM_TIMER, kTimerSlideShow, 0);
        return false;
    }

    Main_OpenMedia(FileList[CurrentFileIndex].Path);
    if (w && w->browser.IsOpen() && CurrentFileIndex < FileCount)
    {
        const FileEntry& entry = FileList[CurrentFileIndex];
        int record = 0;
        // The lock spans the lookup and the update, because the record number found must still
        // mean the same record when its play count is read and written back.
        std::lock_guard hold(w->thumbnailCache.Lock());
        if (w->browser.ViewStyle == kViewStyleAudioFolder &&
            w->thumbnailCache.FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
            w->thumbnailCache.SetRecordPlayCount(record,
                                                 static_cast<WORD>(w->thumbnailCache.GetRecordPlayCount(record) + 1));
        w->browser.contentView.list.FocusFile(entry.Path);
    }
    if (!SlideShowRunning)
        return true;
    if (AppSettings.SlideShowPlayMediaTillEnd)
    {
        if (FileNameToFileType(FileList[CurrentFileIndex].Path) == kFileTypeVID)
            SetTimer(MainHwnd, kTimerSlideShow, 5000, nullptr);
    }
    else
    {
        // The lower bound of 1 keeps a zero or negative setting from reaching the cast, where -5
        // would turn into a delay of more than four billion milliseconds.
        SetTimer(MainHwnd, kTimerSlideShow, static_cast<UINT>(std::max(1, AppSettings.SlideShowDelay)), nullptr);
    }
    return true;
}

// Changes ZoomLevel and PanOffset a little and repaints. Videos, sounds and invalid images keep
// both values but are repainted as well.
bool SlideShowPanZoomStep()
{
    MyMainWindow* w = slide_show::Window();
    const bool still = CurrentImage && CurrentImage->image.valid &&
                       FileNameToFileType(CurrentImage->GetFileName()) != kFileTypeVID &&
                       FileNameToFileType(CurrentImage->GetFileName()) != kFileTypeSND;
    if (still)
    {
        // Zooming needs the transition renderer; the pan below is applied without it too.
        if (w && w->transitionRenderer.IsReady())
        {
            // Width is widened before the multiplication, so the product of a very large picture
            // does not overflow an int.
            const SlideZoomSteps steps =
                SlideShowZoomSteps(static_cast<long long>(CurrentImage->image.width) * CurrentImage->image.height);
            // Slides with an even index zoom in and those with an odd index zoom out.
            ZoomLevel += CurrentFileIndex % 2 == 0 ? steps.zoomIn : -steps.zoomOut;
        }
        const POINT pan = SlideShowPanDirection(CurrentFileIndex);
        PanOffset.x += pan.x;
        PanOffset.y += pan.y;
    }
    if (MainHwnd)
    {
        InvalidateRect(MainHwnd, nullptr, FALSE);
        // Paints now instead of waiting until the message queue is empty.
        UpdateWindow(MainHwnd);
    }
    return true;
}

bool SlideShowMusicStart()
{
    if (!SlideShowRunning || AppSettings.SlideShowMusicCount <= 0 || AppSettings.SlideShowMusicPath.empty() ||
        !TheApplication)
        return false;
    NBackgroundMusicPlayer& player = TheApplication->musicPlayer;
    slide_show::MusicIndex = 0;
    if (FAILED(player.Initialize()))
        return false;
    if (FAILED(player.RenderFile(AppSettings.SlideShowMusicPath[0])))
    {
        // Undoes the Initialize above, as a first track that cannot be rendered means no music.
        player.Release();
        return false;
    }
    // Set before Run, so that the end of even a very short track is reported to the main window.
    player.SetNotifyWindow(MainHwnd, WM_APP_MUSICEVENT, 0);
    player.Run();
    return true;
}

// Reads the player's waiting events until one reports a finished track, then moves to the next.
// True does not mean that the track changed: it is also returned when no such event was waiting.
bool SlideShowMusicNext()
{
    if (!SlideShowRunning || AppSettings.SlideShowMusicCount <= 0 || AppSettings.SlideShowMusicPath.empty() ||
        !TheApplication || !TheApplication->musicPlayer.IsInitialized())
        return false;
    NBackgroundMusicPlayer& player = TheApplication->musicPlayer;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    while (SUCCEEDED(player.GetEvent(code, first, second)))
    {
        if (code != slide_show::kEventComplete)
            continue;
        // The count and the list are separate settings, so the smaller one bounds the index. With
        // a count of 5 but 3 paths, track 2 is followed by track 0.
        const int count = std::min<int>(AppSettings.SlideShowMusicCount,
                                        static_cast<int>(AppSettings.SlideShowMusicPath.size()));
        if (++slide_show::MusicIndex >= count)
            slide_show::MusicIndex = 0;
        const WCHAR* next = AppSettings.SlideShowMusicPath[static_cast<size_t>(slide_show::MusicIndex)];
        if (next && GetFileAttributesW(next) != INVALID_FILE_ATTRIBUTES)
        {
            // The player is released and built anew for the next file, so the notify window has to
            // be set again.
            player.Stop();
            player.Release();
            player.Initialize();
            player.SetNotifyWindow(MainHwnd, WM_APP_MUSICEVENT, 0);
            player.RenderFile(next);
        }
        else
        {
            // When the next file is missing, the player keeps the one it has; the next completion
            // tries the entry after it.
            player.Stop();
        }
        player.Run();
        break;
    }
    return true;
}

int SlideShowMusicTrack() { return slide_show::MusicIndex; }

bool SlideShowMusicStop()
{
    if (!TheApplication || !TheApplication->musicPlayer.IsInitialized())
        return false;
    TheApplication->musicPlayer.Stop();
    TheApplication->musicPlayer.Release();
    return true;
}

// Checks the name and the file first and touches the browser after that, so a refused file leaves
// the browser as it was. Past those checks the result is that of the import.
bool OpenFileOrList(const WCHAR* path, WCHAR* error, int capacity, bool quiet, bool preview)
{
    const std::u16string text = path ? std::u16string(path) : std::u16string();
    const size_t dot = text.rfind(u'.');
    if (dot == std::u16string::npos)
        return false;
    // Comes before the readability check, so a thumbnail or preview load gets true even for a file
    // that cannot be read.
    if (quiet || preview)
        return true;
    NString reason;
    if (!CheckFileReadable(path, reason))
    {
        slide_show::CopyError(reason, error, capacity);
        return false;
    }
    MyMainWindow* w = slide_show::Window();
    if (!w)
        return false;
    // Lower case makes List.M3U compare equal to m3u below; at most 15 characters are taken.
    std::u16string extension = text.substr(dot + 1, 15);
    for (char16_t& c : extension)
        c = static_cast<char16_t>(std::towlower(c));
    BrowserFrame& browser = w->browser;
    // A slideshow list replaces what the browser shows, so an open browser is first brought back
    // and closed; a playlist only brings it back.
    if (browser.IsOpen() && browser.IsInactive())
        browser.ShowPanes();
    if (extension != u"m3u" && browser.IsOpen())
        browser.Close();
    // The same tab index is selected in code below, so the two numbers have to change together.
    AppSettings.BrowserFavouritesActiveTab = 3;
    browser.OpenFolder(nullptr, 0, MainHwnd);
    // The pane's tab bar tells no one of a selection made in code: the albums tree is shown here.
    browser.folderView.commands.Tabs().SetCurSel(3);
    browser.folderView.commands.ShowSelectedTree();
    return browser.folderView.albumTree.ImportListFile(path);
}
