// The picture clipboard: copy, cut, paste and crop of the shown picture.
#include "editor/quickfix/PictureClipboard.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "app/ProductNames.h"
#include "editor/NUndoHistory.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "editor/quickfix/QuickFixHost.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFilePNG.h"
#include "platform/user/Clipboard.h"
#include "ui/NMessageBox.h"

#include <algorithm>
#include <cstring>

namespace
{
// Moves pixels between the shown picture and the system clipboard, and crops the picture to the
// selection. Copy and crop take their rectangle from ClipboardArea; paste either puts a new
// picture in place or adds an object on top of the shown one. They share CurrentImage,
// SelectionRect and ZoomLevel, and reach the undo history and the window through g_host, which is
// null until SetQuickFixHost is called and is therefore tested before use. Cut and crop record a
// first undo step before they change the picture and another one after it.
QuickFixHost* g_host = nullptr;

// Points at the image inside CurrentImage itself, so edits through it change the shown picture.
// Null stands for both no image and an invalid one.
NImage* ShownPicture()
{
    return CurrentImage && CurrentImage->image.valid ? &CurrentImage->image : nullptr;
}

void ShowDialog(const WCHAR* message)
{
    ShowMessageDialog(kProductName, message, MainHwnd, u"DlgBackground");
}

void Repaint()
{
    if (MainHwnd)
    {
        // FALSE leaves the background unerased, and UpdateWindow paints at once instead of waiting
        // for the message queue to run empty.
        InvalidateRect(MainHwnd, nullptr, FALSE);
        UpdateWindow(MainHwnd);
    }
}

// The area's bytes copied row by row, so that alpha and depth stay as they are.
bool CopyArea(const NImage& picture, const RECT& area, NImage& out)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w < 1 || h < 1 || (picture.bitCount != 24 && picture.bitCount != 32))
        return false;
    if (!out.Create(w, h, picture.bitCount, 0))
        return false;
    const int bytes = picture.bitCount / 8;
    // Both pictures store their rows bottom-up while the area counts from the top: with a height
    // of 100 and an area from 20 to 50, y = 0 copies row 79 into row 29.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.Row(h - 1 - y), picture.Row(picture.height - 1 - (area.top + y)) + area.left * bytes,
                    static_cast<size_t>(w) * bytes);
    return true;
}

// The clipboard's bitmap as a picture of 32 bits (when it has them and uses alpha) or 24.
bool ReadClipboardPicture(NImage& out)
{
    if (!IsClipboardFormatAvailable(CF_BITMAP))
    {
        ShowDialog(u"No Bitmap available.");
        return false;
    }
    if (!OpenClipboard(MainHwnd))
    {
        ShowDialog(u"Failed to open Clipboard.");
        return false;
    }
    // The clipboard owns this handle, so it is not deleted here, and its pixels are copied out
    // before CloseClipboard, after which it may no longer be valid.
    auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth < 1 || info.bmHeight < 1)
    {
        // Taken before CloseClipboard, which could overwrite the error code.
        const DWORD error = GetLastError();
        CloseClipboard();
        ShowInfoMessage(u"Failed: Handle from Clipboard! Err: %d - %s", static_cast<int>(error), u"");
        return false;
    }
    const bool ok = out.Create(info.bmWidth, info.bmHeight, info.bmBitsPixel == 32 ? 32 : 24, 0);
    if (ok)
    {
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(out.dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    CloseClipboard();
    if (!ok)
        return false;
    // A bitmap whose alpha is all 0 is opaque.
    if (out.bitCount == 32 && !out.HasAlpha())
    {
        out.FillChannel(4, 255);
        out.ConvertBitDepth(24, 0);
    }
    return true;
}
} // namespace

QuickFixHost* GetQuickFixHost()
{
    return g_host;
}
void SetQuickFixHost(QuickFixHost* host)
{
    g_host = host;
}

// An empty selection means the whole picture; otherwise the rectangle is pulled inside it. With a
// width of 100, a selection from 120 to 150 becomes 99 to 100, since right is kept at least one
// past left. Bottom is limited only by top, so the height can come out as 0, and both callers test
// for that.
RECT ClipboardArea(const RECT& selection, int width, int height)
{
    if (IsRectEmpty(&selection))
        return RECT{0, 0, width, height};
    RECT s = selection;
    s.left = std::clamp<LONG>(s.left, 0, std::max(0, width - 1));
    s.right = std::clamp<LONG>(s.right, s.left + 1, std::max<LONG>(s.left + 1, width));
    s.top = std::clamp<LONG>(s.top, 0, std::max(0, height - 1));
    s.bottom = std::clamp<LONG>(s.bottom, s.top, std::max<LONG>(s.top, height));
    return s;
}

bool CopyToClipboard(bool cut, bool noUndo)
{
    NImage* picture = ShownPicture();
    if (!picture)
        return false;
    const bool whole = IsRectEmpty(&SelectionRect) != FALSE;
    const RECT area = ClipboardArea(SelectionRect, picture->width, picture->height);
    // The clamped rectangle is written back, so the selection matches what is copied; an empty
    // selection stays empty.
    if (!whole)
        SelectionRect = area;
    const int w = area.right - area.left, h = area.bottom - area.top;
    HDC screen = GetDC(GetDesktopWindow());
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen DC: a fresh memory DC holds a monochrome bitmap, and one compatible
    // with it would lose the colours.
    HBITMAP bitmap = w > 0 && h > 0 ? CreateCompatibleBitmap(screen, w, h) : nullptr;
    ReleaseDC(GetDesktopWindow(), screen);
    if (!memory || !bitmap)
    {
        if (memory)
            DeleteDC(memory);
        if (bitmap)
            DeleteObject(bitmap);
        ShowInfoMessage(u"Failed to create Mem to hold Clipboard Image!");
        return false;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    picture->StretchBlitRect(memory, 0, 0, w, h, area.left, area.top, w, h, SRCCOPY);
    // The bitmap has to leave the DC before the clipboard takes it or DeleteObject can free it.
    SelectObject(memory, old);
    bool given = false;
    if (OpenClipboard(MainHwnd))
    {
        if (!EmptyClipboard())
            ShowInfoMessage(u"Unable to empty Clipboard!");
        else if (SetClipboardData(CF_BITMAP, bitmap))
            given = true;
        else
            ShowInfoMessage(u"Failed: SetClipboardData! Err: %d - %s", static_cast<int>(GetLastError()), u"");
        CloseClipboard();
    }
    else
        ShowInfoMessage(u"Unable to open Clipboard!");
    // After a successful SetClipboardData the system owns the bitmap, so it is deleted here only
    // when it was not handed over.
    if (!given)
        DeleteObject(bitmap);
    DeleteDC(memory);
    // A cut whitens only what the clipboard took, and records the step also for the whole picture.
    if (cut && given)
    {
        QuickFixHost* host = GetQuickFixHost();
        if (host)
            host->UpdateCommandStates();
        // The history gets the picture before the whitening here and after it below. With noUndo
        // both steps and the refresh are skipped, and only Repaint shows the change.
        if (host && !noUndo)
            host->UndoHistory().AddFirstStep(*picture, host->DrawingObjects());
        picture->FillRect(area.left, area.top, w, h, RGB(255, 255, 255));
        if (host && !noUndo)
        {
            host->UndoHistory().AddStep(*picture, host->DrawingObjects());
            host->RefreshAfterPictureChange(false);
        }
    }
    Repaint();
    return given;
}

bool PasteFromClipboard(bool refit, bool replacePicture)
{
    NImage pasted;
    if (!ReadClipboardPicture(pasted))
        return false;
    QuickFixHost* host = GetQuickFixHost();
    // When a picture is shown and replacePicture is false, the else branch adds the paste as an
    // object and leaves the picture's own pixels alone.
    if (!ShownPicture() || replacePicture || !CurrentImage)
    {
        ZoomLevel = 1;
        const bool hadFile = CurrentImage != nullptr;
        MediaLoadState = kMediaWithoutFile;
        // Read before the swap and set again after it, so the pasted picture takes over the
        // resolution of the image it replaces, or 96 when there was none.
        const uint32_t dpiX = hadFile ? CurrentImage->image.dpiX : 96,
                       dpiY = hadFile ? CurrentImage->image.dpiY : 96;
        if (!hadFile)
            CurrentImage = new NImageFilePNG();
        CurrentImage->image.Swap(pasted);
        CurrentImage->image.dpiX = dpiX;
        CurrentImage->image.dpiY = dpiY;
        SetRectEmpty(&SelectionRect);
        if (!replacePicture)
        {
            // If there is something to undo, the paste joins that history and the file name stays;
            // otherwise it counts as a new picture called Clipboard.png. With replacePicture
            // neither happens here.
            if (host && host->UndoHistory().CanUndo())
                host->UndoHistory().AddStep(CurrentImage->image, host->DrawingObjects());
            else
            {
                CurrentImage->SetFileName(u"Clipboard.png");
                if (MainHwnd)
                    SetWindowTextW(MainHwnd, u"Clipboard.png");
            }
        }
        if (host)
            host->CloseAnimation();
        if (DisplayMode != kDisplayFullScreen && MainHwnd)
            SendMessageW(MainHwnd, WM_SIZE, SIZE_RESTORED, 0);
        if (refit)
            ImageAreaChanged = 1;
        if (host)
            host->FitWindowToPicture(CurrentImage->image.width, CurrentImage->image.height);
    }
    else
    {
        pasted.PremultiplyAlpha();
        // Converts the client position 300, 300 into picture pixels. With a zoom of 2 and
        // ImagePosition.x at 100, left is 150 - 50 = 100.
        const int left = static_cast<int>(300 / ZoomLevel - ImagePosition.x / ZoomLevel);
        const int top = static_cast<int>(300 / ZoomLevel - ImagePosition.y / ZoomLevel);
        if (host)
            host->AddPictureObject(pasted, RECT{left, top, left + pasted.width, top + pasted.height});
    }
    if (host)
        host->RefreshAfterPictureChange(true);
    return true;
}

bool CropToSelection()
{
    NImage* picture = ShownPicture();
    if (!picture)
        return false;
    QuickFixHost* host = GetQuickFixHost();
    if (host)
        host->UndoHistory().AddFirstStep(*picture, host->DrawingObjects());
    const uint32_t dpiX = picture->dpiX, dpiY = picture->dpiY;
    // Must be read before the selection is cleared on the next line, or the crop would cover the
    // whole picture.
    const RECT area = ClipboardArea(SelectionRect, picture->width, picture->height);
    SetRectEmpty(&SelectionRect);
    NImage cropped;
    // The crop is made in memory: the user's clipboard stays as it was.
    if (!CopyArea(*picture, area, cropped))
        return false;
    picture->Swap(cropped);
    // The new picture came from Create, so the resolution saved above is put back before the undo
    // step is recorded.
    picture->dpiX = dpiX;
    picture->dpiY = dpiY;
    ImageAreaChanged = 1;
    if (host)
    {
        host->UndoHistory().AddStep(*picture, host->DrawingObjects());
        host->RefreshAfterPictureChange(false);
        host->FitWindowToPicture(picture->width, picture->height);
        // Tool 0 is no tool: the active one is left only after the cropped picture is in the
        // history and the window has been fitted to it.
        host->QuickFixEditor().SelectTool(0, false);
    }
    Repaint();
    return true;
}
