// Opening and closing the shown medium, the one loader of media and its error picture.
#include "fileops/MediaOpening.h"

#include "app/AppCommands.h"
#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/NUndoHistory.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "effects/CFrameCenter.h"
#include "effects/CImageAdjust.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "media/MediaWindows.h"
#include "platform/kernel/WStr.h"
#include "ui/MyDescriptionWindow.h"
#include "ui/NMessageBox.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "viewer/AnimationBar.h"
#include "viewer/FullScreen.h"
#include "viewer/MiniControl.h"
#include "viewer/TransitionRenderer.h"
#include "viewer/ViewerPainter.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace
{
// Not owned here. It is null until SetMediaHost is called, so the functions below test it before
// use; without a host pictures still load, but sound, video and lists cannot open.
MediaHost* registeredHost = nullptr;

// Includes the closing zero, so a path has at most 259 units.
constexpr int kPathCapacity = 260;
constexpr int kIconSize = 48;

NString MessageText(const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    // Without an application object the key itself serves as the text.
    return app ? app->GetLanguage().GetText(u"Messages", key, true) : NString(key);
}

// The types that a player or the host opens, and that do not go through the picture factory.
bool IsMediaFormat(NImageFileType type)
{
    return type == kFileTypeSND || type == kFileTypeVID || type == kFileTypeQSLLIST;
}

// Copies at most capacity - 1 units and always terminates.
void CopyText(WCHAR* target, int capacity, const WCHAR* source)
{
    if (!target || capacity <= 0)
        return;
    int i = 0;
    for (; source && source[i] && i < capacity - 1; ++i)
        target[i] = source[i];
    target[i] = 0;
}

// printf-style formatting of UTF-16 texts into the buffer, "%s" taking UTF-16 texts and "%d" ints;
// anything else is copied as it stands.
void FormatInto(WCHAR* out, int capacity, const WCHAR* format, va_list args)
{
    int n = 0;
    // Drops what does not fit but lets the loop run on; one place stays reserved for the closing
    // zero.
    auto put = [&](WCHAR c) {
        if (n < capacity - 1)
            out[n++] = c;
    };
    for (const WCHAR* p = format ? format : u""; *p; ++p)
    {
        // A percent sign at the very end has no letter after it and is copied.
        if (*p != u'%' || !p[1])
        {
            put(*p);
            continue;
        }
        // A letter other than s or d is written without its percent sign: "%%" gives "%" and "%x"
        // gives "x". No argument is taken for it.
        ++p;
        if (*p == u's')
        {
            const WCHAR* text = va_arg(args, const WCHAR*);
            for (const WCHAR* t = text ? text : u"(null)"; *t; ++t)
                put(*t);
        }
        else if (*p == u'd')
        {
            // The longest int, -2147483648, needs 11 characters and the zero, so 16 are enough.
            char digits[16];
            std::snprintf(digits, sizeof digits, "%d", va_arg(args, int));
            for (const char* d = digits; *d; ++d)
                put(static_cast<WCHAR>(*d));
        }
        else
            put(*p);
    }
    out[n] = 0;
}

bool ShownIsVideo() { return CurrentImage && CurrentImage->GetFileType() == kFileTypeVID; }
bool ShownIsSound() { return CurrentImage && CurrentImage->GetFileType() == kFileTypeSND; }

// Builds "[name] - title" in one buffer. At 299 units the text is cut, so a very long name costs
// the title and not the name's beginning.
void SetCaption(const WCHAR* name)
{
    if (!MainHwnd)
        return;
    std::vector<WCHAR> caption(300);
    const WCHAR* parts[] = {u"[", name ? name : u"", u"] - ", kProductTitle};
    int n = 0;
    for (const WCHAR* piece : parts)
        for (const WCHAR* p = piece; *p && n < 299; ++p)
            caption[n++] = *p;
    caption[n] = 0;
    SetWindowTextW(MainHwnd, caption.data());
}

// Gives the window an icon made from the picture when a known picture format was loaded. Media,
// failed loads and a picture that yields no icon fall back to the program's icon.
void SetWindowIcon(MediaHost& host, bool loaded)
{
    HICON icon = nullptr;
    // The type is judged by the file name, so a loaded picture under an unknown extension gets the
    // program icon.
    if (loaded && CurrentImage && !IsMediaFormat(FileNameToFileType(CurrentImage->GetFileName())) &&
        FileNameToFileType(CurrentImage->GetFileName()) != kFileTypeUnknown)
    {
        NImage picture;
        if (MakeFileIconPicture(CurrentImage->image, picture))
            icon = picture.CreateIcon();
    }
    if (!icon)
    {
        NWinApp* app = NGetWinApp();
        icon = static_cast<HICON>(LoadImageW(app ? app->GetInstanceHandle() : nullptr,
                                             MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON, kIconSize, kIconSize, 0));
    }
    // The icon is destroyed right after this call, since LoadImageW without LR_SHARED leaves it to
    // the caller. A host that shows it for longer needs its own copy.
    host.SetLargeIcon(icon);
    if (icon)
        DestroyIcon(icon);
}
} // namespace

void SetMediaHost(MediaHost* host) { registeredHost = host; }
MediaHost* CurrentMediaHost() { return registeredHost; }

// Fits a picture into a transparent square icon, centred and with its proportions kept. Returns
// false for an invalid or empty picture, or when the icon cannot be created.
bool MakeFileIconPicture(const NImage& picture, NImage& icon)
{
    if (!picture.valid || picture.width <= 0 || picture.height <= 0)
        return false;
    if (!icon.Create(kIconSize, kIconSize, 32, 0))
        return false;
    icon.FillChannel(4, 0);
    // The smaller of the two ratios makes both sides fit. A picture of 96 x 24 gets min(0.5, 2) =
    // 0.5 and becomes 48 x 12 at x 0, y 18; one smaller than the icon is enlarged.
    const float scale = std::min(static_cast<float>(kIconSize) / static_cast<float>(picture.width),
                                 static_cast<float>(kIconSize) / static_cast<float>(picture.height));
    const int width = static_cast<int>(picture.width * scale);
    const int height = static_cast<int>(picture.height * scale);
    // The place comes from the truncated size before it is raised to one pixel.
    const int x = (kIconSize - width) / 2, y = (kIconSize - height) / 2;
    // A very flat picture can shrink to nothing: 3072 x 32 scales by 0.015625 to 48 x 0. It is
    // then drawn one pixel high at y 24.
    const int drawnWidth = std::max(width, 1), drawnHeight = std::max(height, 1);
    AlphaBlendImageStretched(icon.dc, x, y, drawnWidth, drawnHeight, picture, 255,
                             picture.bitCount == 32 ? AC_SRC_ALPHA : 0);
    // A picture without alpha brings none along: its place in the icon is made opaque, the rest
    // stays transparent.
    if (picture.bitCount != 32)
        for (int row = y; row < y + drawnHeight && row < kIconSize; ++row)
        {
            // Rows are stored from the bottom up, so the top row of the icon is Row(47). The
            // fourth byte of a pixel is its alpha.
            BYTE* pixels = icon.Row(kIconSize - 1 - row);
            for (int column = x; column < x + drawnWidth && column < kIconSize; ++column)
                pixels[column * 4 + 3] = 255;
        }
    return true;
}

// Replaces the file's picture with a drawn panel naming the file, its format and the error, so a
// failed load can be shown like any other picture. The result is false on every path and does not
// tell whether the panel was drawn.
bool DrawLoadErrorImage(NImageFile* file, const WCHAR* format, ...)
{
    if (!file)
        return false;
    WCHAR message[2048];
    va_list args;
    va_start(args, format);
    FormatInto(message, 2048, format, args);
    va_end(args);

    NImage& picture = file->image;
    picture.Destroy();
    if (!picture.Create(800, 300, 24, SkinColour(u"AppViewerBackColor")))
        return false;
    NImage mark;
    NWinApp* app = NGetWinApp();
    // The mark is decoration: if the resource cannot be loaded, the panel is drawn without it.
    if (LoadImageFromResource(&mark, app ? app->GetInstanceHandle() : nullptr,
                              MAKEINTRESOURCEW(kLoadErrorPictureResource), u"PNG") == kImageFileNoError &&
        mark.valid)
    {
        // Blending with per-pixel alpha expects colours already multiplied by their alpha; without
        // this step, soft edges would come out too bright.
        if (mark.bitCount == 32)
            mark.PremultiplyAlpha();
        const BYTE alphaFormat = mark.bitCount == 32 ? AC_SRC_ALPHA : 0;
        // Both marks sit 15 pixels above the lower edge: a mark 64 high starts at 300 - 64 - 15 =
        // 221.
        const int y = picture.height - mark.height - 15;
        AlphaBlendImage(picture.dc, picture.width - mark.width - 15, y, mark, 200, alphaFormat);
        AlphaBlendImage(picture.dc, 15, y, mark, 200, alphaFormat);
    }
    HDC dc = picture.dc;
    DrawLightRectOutline(dc, 5, 5, picture.width - 5, picture.height - 5);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // The fonts start from the system's menu and message fonts, so the panel follows the user's
    // settings apart from weight and underline.
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW nameFace = metrics.lfMenuFont;
    nameFace.lfWeight = 500;
    nameFace.lfUnderline = 1;
    LOGFONTW messageFace = metrics.lfMessageFont;
    messageFace.lfWeight = 600;
    messageFace.lfUnderline = 0;
    HFONT nameFont = CreateFontIndirectW(&nameFace);
    HFONT messageFont = CreateFontIndirectW(&messageFace);

    RECT box{10, 10, picture.width - 10, picture.height - 10};
    // The earlier font is kept because the new ones must be out of the device context before they
    // can be deleted.
    HGDIOBJ previous = SelectObject(dc, nameFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    WCHAR name[260];
    CopyText(name, 260, file->GetFileName());
    RECT nameBox = box;
    DrawTextW(dc, name, -1, &nameBox, DT_CENTER | DT_WORDBREAK);

    WCHAR typeName[128] = {};
    GetFileTypeDisplayName(typeName, 128, FileNameToFileType(file->GetFileName()));
    const NString failed = MessageText(u"FailedLoad");
    WCHAR text[512];
    const WCHAR* pieces[] = {failed, u"\r\rFormat: ", typeName, u"\rError: ", message};
    // The joined text stops at 511 units. The error comes last, so a long one loses its end while
    // the format stays readable.
    int n = 0;
    for (const WCHAR* piece : pieces)
        for (const WCHAR* p = piece ? piece : u""; *p && n < 511; ++p)
            text[n++] = *p;
    text[n] = 0;
    SelectObject(dc, messageFont);
    SetTextColor(dc, SkinColour(u"AppStaticTextColor"));
    RECT messageBox = box;
    // The text box now begins at 110, which leaves the space above it to the file name.
    OffsetRect(&messageBox, 0, 100);
    DrawTextW(dc, text, -1, &messageBox, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    SelectObject(dc, previous);
    DeleteObject(nameFont);
    DeleteObject(messageFont);
    return false;
}

// Loads a path into the slot, replacing what it held. Media go to the host's players and get a
// plain file object as their carrier; everything else goes through the picture factory. For any
// path that is not empty the slot holds a file afterwards, even on failure, so the return value
// and not the slot tells whether loading worked.
bool LoadMedia(std::unique_ptr<NImageFile>& slot, const WCHAR* path, bool preview, bool quiet)
{
    WriteFileLoadLog(u"LoadMedia: %s", path ? path : u"");
    const NImageFileType type = FileNameToFileType(path);
    MediaHost* host = registeredHost;
    if (IsMediaFormat(type))
    {
        auto media = std::make_unique<NImageFileGeneric>();
        media->fileType = type;
        media->SetFileName(path);
        WCHAR error[512] = {};
        bool opened = false;
        if (type == kFileTypeSND)
        {
            // Without a host the open counts as failed, and the error text stays empty.
            opened = host && host->Audio().Open(media->image, path, error, 512, preview, quiet);
            // A sound has no size of its own, so a fixed one is entered; the list branch below
            // does the same with 100.
            media->originalWidth = 64;
            media->originalHeight = 64;
        }
        else if (type == kFileTypeVID)
        {
            opened = host && host->Video().Open(media->image, path, error, 512, preview, quiet);
            // The original size is taken as half the picture the player filled in: 1280 x 720
            // gives 640 x 360. It has to follow Open, which sets that picture.
            media->originalWidth = media->image.width / 2;
            media->originalHeight = media->image.height / 2;
        }
        else
        {
            opened = host && host->OpenFileOrList(path, error, 512, preview, quiet);
            media->originalWidth = 100;
            media->originalHeight = 100;
        }
        // Previews and quiet loads of media report failure through the result alone. The picture
        // branch further down draws its error panel in those cases too.
        if (!opened && !preview && !quiet)
            DrawLoadErrorImage(media.get(), u"%s", error);
        slot = std::move(media);
        return opened;
    }

    NImageFileLoadOptions options;
    options.backgroundColor = 0xFFFFFF;
    options.autoRotate = AppSettings.ImageRotateJPGBasedOnExif != 0;
    // Just the value 1 turns this on; any other setting leaves it off.
    options.rawDecodeJpeg = AppSettings.ImageRAWDecodeJPG == 1;
    // Points into the host's object editor, so the host has to outlive the load.
    options.document = host ? &host->ObjectEditor().objects : nullptr;
    std::unique_ptr<NImageFile> file;
    const NImageFileResult result = OpenImageFile(file, path, preview, quiet, &options, kFileTypeUnknown);
    if (!file && path && *path)
    {
        // The factory leaves no object only without a path; the caller is promised one regardless.
        file = std::make_unique<NImageFileGeneric>();
        file->SetFileName(path);
    }
    // Main_OpenMedia sets PageIndex to 0 before it loads, so it starts on the first page. Other
    // callers get the page that PageIndex names at that moment.
    if (file && PageIndex > 0 && file->IsMultiPage())
        file->SetPage(static_cast<uint32_t>(PageIndex));
    slot = std::move(file);
    if (result != kImageFileNoError)
    {
        WCHAR error[512];
        CopyText(error, 512, ImageFileErrorName(result));
        // The slot is still empty after a load without a path; DrawLoadErrorImage accepts null and
        // does nothing then.
        DrawLoadErrorImage(slot.get(), u"%s", error);
        return false;
    }
    // A preview or quiet load must not touch the animation bar, which belongs to the medium on
    // show.
    if (!preview && !quiet && slot->IsMultiPage() && host)
    {
        AnimationBar& bar = host->Animation();
        const int frames = static_cast<int>(slot->GetPageCount());
        if (slot->IsAnimation())
        {
            bar.Init(slot->GetFileType(), frames, MainHwnd, 2, true, false);
            bar.CreateControls();
            bar.Play();
        }
        else
        {
            // Pages of a document get the bar too, but nothing starts to play.
            bar.Init(slot->GetFileType(), frames, MainHwnd, 2, true, true);
            bar.CreateControls();
        }
    }
    return true;
}

// View mode 4 needs a 32-bit picture. When the new one has fewer bits the mode goes back to 0;
// other modes carry over from file to file.
void ResetAlphaChannelView()
{
    if (CurrentImage && CurrentImage->image.bitCount < 32 && ChannelViewMode == 4)
        ChannelViewMode = 0;
}

// The type of the shown file decides what is closed, so this must run before CurrentImage is
// deleted or replaced. With no file or no host it does nothing.
void Main_StopMediaPlayback()
{
    MediaHost* host = registeredHost;
    if (!CurrentImage || !host)
        return;
    switch (CurrentImage->GetFileType())
    {
    case kFileTypeVID:
        host->Video().Close();
        break;
    case kFileTypeSND:
        host->Audio().Close();
        break;
    // Everything that is neither video nor sound may have used the animation bar, lists included.
    default:
        host->Animation().Close();
        break;
    }
}

// Asks whether to save before the shown medium is given up. IDNO means go on, either because
// nothing needs saving or because the user declined; IDYES means the save took place; IDCANCEL
// means the caller must stop.
int Main_ConfirmSaveModified()
{
    MediaHost* host = registeredHost;
    if (!CurrentImage)
        return IDNO;
    // Pending objects, an undo step or a picture that has no file yet count as changes. Without a
    // host the last is the one test left.
    const bool changed = (host && host->ObjectEditor().IsModified()) || (host && host->UndoHistory().CanUndo()) ||
                         MediaLoadState == kMediaWithoutFile;
    // The saved flag outweighs the rest, as the undo history can still hold steps after a save.
    if (ShownFileSaved || !changed)
        return IDNO;
    WCHAR message[1024];
    {
        const NString format = MessageText(u"FileModifiedSaveAs");
        // The text names the shown file where it says %s.
        int n = 0;
        // The name is put in by hand and not scanned again: "Save %s?" with the file "a%s.png"
        // gives "Save a%s.png?". Both loops stop at 1023 units to leave room for the zero.
        for (const WCHAR* p = format; p && *p && n < 1023; ++p)
        {
            if (p[0] == u'%' && p[1] == u's')
            {
                for (const WCHAR* f = CurrentImage->GetFileName(); f && *f && n < 1023; ++f)
                    message[n++] = *f;
                ++p;
            }
            else
                message[n++] = *p;
        }
        message[n] = 0;
    }
    NMessageBox box(3, MessageText(u"Confirmation"), message, MainHwnd, u"DlgBackground");
    const INT_PTR answer = box.Show();
    if (answer == IDYES)
    {
        // SendMessageW returns after the command has been handled, so the flag tested next already
        // shows the outcome.
        SendMessageW(MainHwnd, WM_COMMAND, kCommandSave, 0);
        // Going on after a save that did not happen would lose the changes.
        return ShownFileSaved ? IDYES : IDCANCEL;
    }
    // Closing the box in any other way counts as Cancel, so changes are not dropped by accident.
    return answer == IDNO ? IDNO : IDCANCEL;
}

// Replaces the shown medium: asks about changes, stops and clears everything tied to the old file,
// loads the new one, then brings window, tools and browser into line. A failed load goes the same
// way with the error panel as its picture. A null path does nothing.
void Main_OpenMedia(const WCHAR* path)
{
    if (!path)
        return;
    MediaHost* host = registeredHost;
    // Asked before anything is touched, so Cancel leaves the shown medium as it was. The browser
    // is put back on that file because its selection may already have moved on.
    if (Main_ConfirmSaveModified() == IDCANCEL)
    {
        if (host && host->BrowserOpen() && CurrentImage)
            host->FocusBrowserFile(CurrentImage->GetFileName());
        return;
    }
    // A path that does not fit is refused rather than cut, which would open another file.
    const bool tooLong = u16len(path) >= kPathCapacity;

    HCURSOR previousCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (host)
    {
        host->ShowBusyOverlay();
        // The presentation window's old picture fades out over the new one.
        host->Painter().StartPresentationCurtain();
    }
    // Has to come before CurrentImage is deleted, since its type tells which player to close.
    Main_StopMediaPlayback();
    if (host)
    {
        host->UndoHistory().Clear();
        host->ImageAdjust().Close();
        host->FrameCenter().Close();
        host->ObjectEditor().Reset();
    }
    // The view starts afresh for the new medium. PageIndex must be 0 before LoadMedia, which would
    // otherwise jump to the old page, and ShownFileSaved is cleared after the question above has
    // used it.
    ZoomLevel = 1.0f;
    ImagePosition = POINT{};
    PanOffset = POINT{};
    SelectionRect = RECT{};
    ImageAreaChanged = 1;
    PageIndex = 0;
    ShownFileSaved = 0;
    CompareMode = 0;

    // The path may point into the name held by the file deleted below, so the rest of the function
    // works on this copy.
    WCHAR copied[kPathCapacity];
    CopyText(copied, kPathCapacity, path);
    const DWORD started = GetTickCount();
    delete CurrentImage;
    // Anything that runs during the load finds no file here and not a deleted one.
    CurrentImage = nullptr;
    std::unique_ptr<NImageFile> loaded;
    bool success = false;
    if (tooLong)
    {
        auto file = std::make_unique<NImageFileGeneric>();
        file->SetFileName(copied);
        // The file gets the shortened name for display, and the panel is drawn without any attempt
        // to open it.
        DrawLoadErrorImage(file.get(), u"%s", ImageFileErrorName(kImageFileError));
        loaded = std::move(file);
    }
    else
        success = LoadMedia(loaded, copied, false, false);
    // Ownership passes to the global pointer; the next open or Main_CloseMedia deletes the file.
    CurrentImage = loaded.release();
    // The loader set up the animation bar while the file was not yet the shown one, so its start
    // found no file to play: an animation starts now that it is shown.
    if (success && host && CurrentImage->IsAnimation() && host->Animation().IsActive() &&
        !host->Animation().IsPlaying())
        host->Animation().Play();
    // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and an
    // end of 0x10 give 32 ms. The time includes deleting the old file.
    LastLoadTime = static_cast<int>(GetTickCount() - started);

    if (host)
    {
        host->QuickFixEditor().SelectTool(0, false);
        host->ObjectEditor().SelectTool(0, 0, false);
        // The description takes the new file even after a failure, so it does not keep pointing to
        // the deleted one.
        host->Description().SetFile(CurrentImage, CursorShown != 0);
        host->Navigator().HideMiniMap();
        host->Navigator().UpdatePosition();
        host->Painter().ReleaseBackBuffer();
        host->Painter().DropViewCache();
    }
    if (success)
    {
        MediaLoadState = kMediaLoaded;
        // The setting is kept in tenths, so 22 means a gamma of 2.2. It changes the loaded pixels
        // and has to come before the renderer receives them below.
        if (AppSettings.ImageAdjustGammaAtLoadTime)
            CurrentImage->image.AdjustGamma(AppSettings.ImageAdjustGammaAtLoadTimeGamma / 10.0);
        const bool media = ShownIsVideo() || ShownIsSound();
        // A setting of 1 uses the renderer in every display mode, 2 in full screen alone.
        if (host && (AppSettings.Viewer3DHardwareAcceleration == 1 ||
                     (AppSettings.Viewer3DHardwareAcceleration == 2 && DisplayMode == kDisplayFullScreen)))
        {
            TransitionRenderer& renderer = host->Renderer();
            // Sound and video do not start the renderer themselves.
            if (!renderer.IsReady() && !media)
                renderer.Init();
            renderer.LoadImage(CurrentImage->image);
        }
        // Depends on the bit depth of the new picture, so it has to follow the load.
        ResetAlphaChannelView();
        if (host)
        {
            host->PositionBorderLines();
            host->Animation().Layout();
            // Full screen has a fixed size and makes room for the bar; in the other modes the
            // window is fitted to the picture.
            if (DisplayMode == kDisplayFullScreen)
            {
                host->Animation().ReserveSpace(CursorShown != 0);
                FormatFullScreenInfo();
            }
            else
                host->ComputeWinSize(CurrentImage->image.width, CurrentImage->image.height);
            if (ShownIsVideo())
                host->Video().RestackControls();
            if (DisplayMode == kDisplayViewer && media)
                host->SelectMainTab(0);
        }
    }
    else
    {
        MediaLoadState = kMediaLoadFailed;
        // The window is fitted to the error panel. The pointer is tested because an empty path
        // leaves no file at all.
        if (host && CurrentImage)
            host->ComputeWinSize(CurrentImage->image.width, CurrentImage->image.height);
    }
    if (host)
    {
        host->Painter().BuildPreviewStrip();
        host->Painter().MarkPresentationFitPending();
        host->Painter().RefreshPresentationWindow(true);
    }
    // Uses the copy, as the caller's path may have gone with the old file. After a failure too,
    // the caption names the file that was asked for.
    SetCaption(copied);
    if (host)
    {
        SetWindowIcon(*host, success);
        MiniControl& navigator = host->Navigator();
        navigator.UpdateMiniMap(true);
        navigator.UpdateState();
        // The navigator stays hidden for sound and while the cursor is hidden.
        navigator.SetShown(!ShownIsSound() && CursorShown);
        // Tabs 0 and 1 are left as they are; from any other tab the viewer returns to 0.
        if (DisplayMode == kDisplayViewer && host->CurrentMainTab() != 0 && host->CurrentMainTab() != 1)
            host->SelectMainTab(0);
        host->UpdateCommandStates();
        if (host->BrowserOpen())
            host->RefreshBrowser(!ShownIsVideo());
        navigator.HideMiniMap();
    }
    if (MainHwnd)
    {
        // Marks the whole window and repaints it at once, so the new picture appears before the
        // function returns.
        InvalidateRect(MainHwnd, nullptr, FALSE);
        UpdateWindow(MainHwnd);
        SetFocus(MainHwnd);
    }
    SetCursor(previousCursor);
}

// Returns the window to its state without a medium. It does not ask about unsaved changes, so a
// caller that cares must call Main_ConfirmSaveModified first.
void Main_CloseMedia()
{
    MediaHost* host = registeredHost;
    // Raised while the file and the view are taken apart, and lowered again before the browser
    // refresh and the final repaint.
    PaintSuspended = 1;
    if (host)
    {
        host->Description().ResetToPlaceholder();
        ShowWindow(host->Description().GetHwnd(), SW_HIDE);
        host->Navigator().SetShown(false);
        host->ImageAdjust().Close();
        host->FrameCenter().Close();
        host->ObjectEditor().objects.Clear();
        host->UndoHistory().Clear();
    }
    // The slide show and its timers end before the file goes, so no further tick is set up to act
    // on it.
    SlideShowRunning = 0;
    if (MainHwnd)
    {
        KillTimer(MainHwnd, 1);
        KillTimer(MainHwnd, 12);
    }
    if (host)
        host->StopBackgroundMusic();
    MediaLoadState = kMediaNothingLoaded;
    if (CurrentImage)
    {
        // Needs the file's type, so it precedes the delete.
        Main_StopMediaPlayback();
        delete CurrentImage;
        CurrentImage = nullptr;
    }
    CompareMode = 0;
    if (host)
    {
        host->Painter().DropViewCache();
        host->UpdatePanState();
        // There is no picture left to take a size from, so the window is fitted to a fixed one.
        host->ComputeWinSize(1024, 768);
    }
    ZoomLevel = 1.0f;
    ImagePosition = POINT{};
    PanOffset = POINT{};
    if (host)
        host->UpdateCommandStates();
    if (MainHwnd)
        SetWindowTextW(MainHwnd, kProductTitle);
    // Must come before the repaint below, which is meant to show the empty window.
    PaintSuspended = 0;
    if (host && host->BrowserOpen())
        host->RefreshBrowser(true);
    if (MainHwnd)
    {
        InvalidateRect(MainHwnd, nullptr, FALSE);
        UpdateWindow(MainHwnd);
    }
}

