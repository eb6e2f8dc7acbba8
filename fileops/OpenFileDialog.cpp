// The open dialog with its preview panel and folder history, and the opening of the file chosen.
#include "fileops/OpenFileDialog.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/CheckFileReadable.h"
#include "base/DialogTexts.h"
#include "base/DisplayHelpers.h"
#include "base/NFile.h"
#include "fileops/MediaOpening.h"
#include "fileops/SaveAsChoices.h"
#include "imagefile/NImageFileType.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/FileSystem.h"
#include "platform/user/Resources.h"
#include "ui/NSkin.h"
#include "viewer/ViewerFolderList.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
// Runs the system open dialog with an extra panel and then hands the chosen file to the viewer or
// the browser. Main_OpenFileDialog installs OpenDialogHook, which fills the panel when it is
// created, previews each newly selected file through ShowOpenPreview and turns a click in the
// folder list into a jump to that folder. The frame around the panel is subclassed as well, so
// that both take the skin's colours. The history source, the frame's previous procedure and the
// flag for the first selection are shared static state, which InitPanel prepares for each dialog
// before the notifications use it.
constexpr int kPanelHistoryList = 1068;
constexpr int kPanelPicture = 1128;
constexpr int kWidthField = 1038;
constexpr int kHeightField = 1039;
constexpr int kColoursField = 1040;
constexpr int kFileSizeField = 1041;
constexpr int kMemoryField = 1042;
constexpr int kFormatField = 1043;
constexpr int kOpenFilterUnits = 40000;

// Null until the application registers a source; PanelHistory then answers with an empty list.
FolderHistorySource historySource = nullptr;
// The frame's own procedure while the panel colours it; one open dialog exists at a time.
WNDPROC framePrevious = nullptr;
// The first selection change comes with the dialog's opening and shows nothing yet.
bool skipFirstSelection = true;

// With load false the source is asked for the list as it stands, which is what the calls after
// InitPanel do: their indices have to match the rows InitPanel added.
std::vector<NString> PanelHistory(bool load)
{
    return historySource ? historySource(load) : std::vector<NString>();
}

// Widens byte by byte, so it is only right for ASCII text such as the formatted numbers here. The
// text must not be null.
NString PanelText(const char* text)
{
    NString out;
    for (const char* c = text; *c; ++c)
        out.AppendChar(static_cast<WCHAR>(*c));
    return out;
}

// The panel's picture: a detached copy, so that the control owns a bitmap selected nowhere.
void SetPanelPicture(HWND panel, const NImage& picture)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // On failure the panel simply keeps the picture it has. The pixels are filled through BitBlt
    // below, so the pointer to the bits is not used.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, picture.width, picture.height, picture.dc, 0, 0, SRCCOPY);
    // The bitmap has to leave the device context before the context is deleted and the control
    // receives it.
    SelectObject(dc, old);
    DeleteDC(dc);
    HGDIOBJ previous = reinterpret_cast<HGDIOBJ>(
        SendDlgItemMessageW(panel, kPanelPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    // STM_SETIMAGE hands back the bitmap shown before, and the control does not free it; without
    // this delete each new selection would leak one.
    if (previous && previous != bitmap)
        DeleteObject(previous);
}

void EmptyPanel(HWND panel)
{
    // The blank picture has the preview's full size and the dialog's face colour, so it covers
    // whatever was shown before.
    NImage empty(kOpenPreviewWidth, kOpenPreviewHeight, 24, GetSysColor(COLOR_BTNFACE));
    SetPanelPicture(panel, empty);
    for (int field : {kWidthField, kHeightField, kColoursField, kFileSizeField, kMemoryField, kFormatField})
        SetDlgItemTextW(panel, field, u"");
}

void SetNumber(HWND panel, int field, int value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator, so 16 bytes
    // are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetDlgItemTextW(panel, field, PanelText(text));
}

// WM_CTLCOLORBTN is not in the set, so that message goes on to the default handling.
bool IsControlColour(UINT message)
{
    return message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLORDLG ||
           message == WM_CTLCOLORSCROLLBAR || message == WM_CTLCOLORSTATIC;
}

// Null when no skin is loaded. Both callers then fall back to the system's colours: FrameProc
// passes the message on, and the hook returns 0.
HBRUSH SkinColour(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NSkin* skin = CurrentSkin();
    return skin && skin->IsLoaded() ? skin->HandleSkinCtlColor(window, message, reinterpret_cast<HDC>(wParam),
                                                               reinterpret_cast<HWND>(lParam), nullptr, 0xFF00FF)
                                    : nullptr;
}

LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsControlColour(message))
        if (HBRUSH brush = SkinColour(frame, message, wParam, lParam))
            return reinterpret_cast<LRESULT>(brush);
    // Kept in a local because the WM_NCDESTROY branch clears the static, while the message itself
    // must still reach the old procedure.
    const WNDPROC previous = framePrevious;
    if (message == WM_NCDESTROY)
    {
        // WM_NCDESTROY is the last message a window gets. Clearing the static here is what lets
        // InitPanel subclass the frame of the next dialog.
        SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        framePrevious = nullptr;
    }
    return previous ? CallWindowProcW(previous, frame, message, wParam, lParam)
                    : DefWindowProcW(frame, message, wParam, lParam);
}

void InitPanel(HWND panel)
{
    // The hook receives the panel, a child of the real dialog; centring, subclassing and the CDM_
    // messages all need the parent.
    HWND frame = GetParent(panel);
    CenterWindow(frame, MainHwnd);
    // The flag outlives a dialog, so it has to be set again for each one.
    skipFirstSelection = true;
    ApplyOpenAsAddDlgTexts(panel);
    MediaHost* host = CurrentMediaHost();
    // An open browser already has its history; only without one is the source told to read it from
    // the settings first.
    const std::vector<NString> history = PanelHistory(!(host && host->BrowserOpen()));
    SendDlgItemMessageW(panel, kPanelHistoryList, LB_RESETCONTENT, 0, 0);
    for (const NString& folder : history)
        SendDlgItemMessageW(panel, kPanelHistoryList, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(folder)));
    EmptyPanel(panel);
    // A frame that is already subclassed must not be subclassed again: framePrevious would then
    // hold FrameProc itself, which would call itself without end.
    if (frame && !framePrevious)
        framePrevious = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameProc)));
}

// Marks the history row of the folder the dialog has moved to, ignoring case. A folder that is not
// in the history leaves the selection as it was.
void SelectCurrentFolder(HWND panel)
{
    WCHAR folder[MAX_PATH] = {};
    // The result is not positive when there is no path to give, as for a folder outside the file
    // system.
    if (SendMessageW(GetParent(panel), CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder)) <= 0)
        return;
    const std::vector<NString> history = PanelHistory(false);
    for (size_t i = 0; i < history.size(); ++i)
        if (history[i].CompareNoCase(folder) == 0)
        {
            // The history index serves as the row number, so the list box must keep the order in
            // which InitPanel added the folders. LB_SETCURSEL sends no LBN_SELCHANGE, so marking
            // the row does not start a jump.
            SendDlgItemMessageW(panel, kPanelHistoryList, LB_SETCURSEL, i, 0);
            return;
        }
}
} // namespace

void SetOpenDialogFolderHistory(FolderHistorySource source)
{
    historySource = source;
}

OpenPreviewPlace PlaceOpenPreview(int width, int height)
{
    // Zero and negative sides count as 1.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Small pictures are shown at their own size; larger ones are fitted by the side that limits,
    // in integers, so that a side that fits exactly is not lost to rounding.
    long long drawnWidth = width, drawnHeight = height;
    if (width > kOpenPreviewWidth || height > kOpenPreviewHeight)
    {
        // Compares the two aspect ratios by cross-multiplying, in 64 bits so that large sides
        // cannot overflow. For 1920 x 1080, 1920 * 123 = 236160 is at least 1080 * 184 = 198720,
        // so the width limits: 184 x 103, placed at 0, 10. For 600 x 800, 73800 is below 147200,
        // so the height limits: 92 x 123, placed at 46, 0.
        if (static_cast<long long>(width) * kOpenPreviewHeight >= static_cast<long long>(height) * kOpenPreviewWidth)
        {
            drawnWidth = kOpenPreviewWidth;
            drawnHeight = static_cast<long long>(height) * kOpenPreviewWidth / width;
        }
        else
        {
            drawnHeight = kOpenPreviewHeight;
            drawnWidth = static_cast<long long>(width) * kOpenPreviewHeight / height;
        }
    }
    // A very flat or narrow picture can round down to nothing: 10000 x 10 gives a height of 1840 /
    // 10000 = 0, which is raised to 1.
    const int w = static_cast<int>(std::max<long long>(1, drawnWidth));
    const int h = static_cast<int>(std::max<long long>(1, drawnHeight));
    return {(kOpenPreviewWidth - w) / 2, (kOpenPreviewHeight - h) / 2, w, h};
}

NString ColoursText(int bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 1:
        return NString(u"2");
    case 4:
        return NString(u"16");
    case 16:
        return NString(u"65K");
    case 24:
    case 32:
        return NString(u"16,7M");
    default:
        // A depth of 8 arrives here, having no case of its own; 0 and 48, for example, give an
        // empty text.
        return bitsPerPixel > 0 && bitsPerPixel <= 8 ? NString(u"256") : NString();
    }
}

NString MemorySizeText(int bitsPerPixel, int width, int height)
{
    // Computed in floating point, so large pictures do not overflow. 1920 x 1080 at 24 bits is
    // 6220800 bytes or 6075 KB, shown as "5.93 MB"; 100 x 100 is 29.3 KB, already past the limit
    // of 10, and shown as "0.03 MB".
    const double bytes = static_cast<double>(bitsPerPixel / 8) * width * height;
    const double kb = bytes / 1024;
    char text[64];
    if (kb < 10)
        std::snprintf(text, sizeof text, "%2.2f KB", kb);
    else
        std::snprintf(text, sizeof text, "%2.2f MB", kb / 1024);
    return PanelText(text);
}

bool ShowOpenPreview(HWND panel, const WCHAR* path)
{
    NString error;
    if (!path || !CheckFileReadable(path, error))
        return false;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // Starts filled with the dialog's face colour, so the margins around a fitted picture blend
    // into the panel.
    NImage picture(kOpenPreviewWidth, kOpenPreviewHeight, 24, GetSysColor(COLOR_BTNFACE));
    std::unique_ptr<NImageFile> loaded;
    // Both flags are set, so selecting a sound, a video or a list in the dialog starts no player.
    // The loaded object lives only until the end of this function, which is why SetPanelPicture
    // copies the pixels.
    if (LoadMedia(loaded, path, true, true) && loaded && loaded->image.valid)
    {
        const NImage& image = loaded->image;
        const OpenPreviewPlace place = PlaceOpenPreview(image.width, image.height);
        image.BltImageFiltered(picture.dc, place.x, place.y, place.width, place.height, 0);
        SetPanelPicture(panel, picture);
        // The whole picture's size, also when the loader gave a reduced one.
        const int width = loaded->originalWidth > 0 ? loaded->originalWidth : image.width;
        const int height = loaded->originalHeight > 0 ? loaded->originalHeight : image.height;
        SetNumber(panel, kWidthField, width);
        SetNumber(panel, kHeightField, height);
        SetDlgItemTextW(panel, kColoursField, ColoursText(image.bitCount));
        NFile file;
        WCHAR size[128] = {};
        // The size is read from the file itself; if it cannot be opened the field is left blank.
        if (file.Open(path, NFile::kRead | NFile::kShareReadWrite))
            FormatFileSize(size, 128, static_cast<double>(file.GetLength()));
        SetDlgItemTextW(panel, kFileSizeField, size);
        SetDlgItemTextW(panel, kMemoryField, MemorySizeText(image.bitCount, width, height));
        WCHAR format[128] = {};
        GetFileTypeDisplayName(format, 128, loaded->GetFileType());
        SetDlgItemTextW(panel, kFormatField, format);
    }
    else
        EmptyPanel(panel);
    SetCursor(previous);
    return true;
}

UINT_PTR CALLBACK OpenDialogHook(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Colour messages expect a brush as the direct result; a null one leaves the colouring to the
    // system.
    if (IsControlColour(message))
        return reinterpret_cast<UINT_PTR>(SkinColour(panel, message, wParam, lParam));
    switch (message)
    {
    case WM_INITDIALOG:
        InitPanel(panel);
        return TRUE;
    case WM_NOTIFY:
    {
        const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
        if (!notice)
            return 0;
        if (notice->hdr.code == CDN_FOLDERCHANGE)
            SelectCurrentFolder(panel);
        else if (notice->hdr.code == CDN_INITDONE)
            CenterWindow(GetParent(panel), MainHwnd);
        else if (notice->hdr.code == CDN_SELCHANGE)
        {
            if (skipFirstSelection)
            {
                skipFirstSelection = false;
                return 0;
            }
            WCHAR path[MAX_PATH] = {};
            // Not positive when the selection gives no path or one too long for the buffer; the
            // panel then keeps what it shows.
            if (SendMessageW(GetParent(panel), CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path)) > 0)
                ShowOpenPreview(panel, path);
        }
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kPanelHistoryList && HIWORD(wParam) == LBN_SELCHANGE)
        {
            const LRESULT index = SendDlgItemMessageW(panel, kPanelHistoryList, LB_GETCURSEL, 0, 0);
            const std::vector<NString> history = PanelHistory(false);
            // Guards against LB_ERR (-1) and against a history that is now shorter than the rows
            // shown.
            if (index >= 0 && static_cast<size_t>(index) < history.size())
            {
                AppSettings.LastOpenDir = history[static_cast<size_t>(index)];
                // The main window opens the dialog again there once this one has gone.
                PostMessageW(MainHwnd, WM_APP_OPENRECENTFOLDER, static_cast<WPARAM>(index), 0);
                EndDialog(GetParent(panel), -1);
            }
        }
        return 0;
    default:
        return 0;
    }
}

void Main_OpenFileDialog(HWND owner)
{
    std::vector<WCHAR> filter(kOpenFilterUnits, 0);
    BuildImageFileFilter(filter.data(), kOpenFilterUnits, false);
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.hInstance = InstanceHandle;
    ofn.lpstrFilter = filter.data();
    // Filter indices count from 1, so a stored 0 or less becomes the first filter.
    ofn.nFilterIndex = static_cast<DWORD>(std::max(1, AppSettings.LastOpenFilter));
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = AppSettings.LastOpenDir;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    ofn.lpTemplateName = u"OPENDLGADD";
    ofn.lpfnHook = OpenDialogHook;
    // Cancelled or failed: filter, folder and shown file stay as they are.
    if (!GetOpenFileNameW(&ofn))
        return;
    // Filter and folder are remembered before the save question, so they stay changed even when
    // the user cancels there.
    AppSettings.LastOpenFilter = static_cast<int>(ofn.nFilterIndex);
    const NString folder = FolderPart(file);
    if (!folder.IsEmpty())
    {
        SetCurrentDirectoryW(folder);
        AppSettings.LastOpenDir = folder;
        // Copies the terminator too; a folder that does not fit is cut, and the next line ends it.
        std::copy_n(static_cast<const WCHAR*>(folder), std::min(folder.GetLength() + 1, MAX_PATH), CurrentFolderPath);
        CurrentFolderPath[MAX_PATH - 1] = 0;
    }
    // Closing asks nothing: unsaved changes are asked about before they go.
    if (Main_ConfirmSaveModified() == IDCANCEL)
        return;
    Main_CloseMedia();
    MediaHost* host = CurrentMediaHost();
    if (host && host->BrowserOpen())
    {
        // Relies on the folder having been made current above. A slideshow list is then opened
        // directly, while any other file only receives the focus in the browser's list.
        host->ReopenBrowserHere();
        if (FileNameToFileType(file) == kFileTypeQSLLIST)
            Main_OpenMedia(file);
        else
            host->FocusBrowserFile(file);
        return;
    }
    // The file list is built before the file is shown, so the viewer already has its neighbours in
    // the folder.
    BuildViewerFileList(file, folder);
    Main_OpenMedia(file);
}
