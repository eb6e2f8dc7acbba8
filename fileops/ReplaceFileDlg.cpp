// The question when a copy or move meets an existing file: both files side by side.
#include "fileops/ReplaceFileDlg.h"

#include "base/DialogTexts.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "fileops/DetachedBitmap.h"
#include "fileops/FileOperations.h"
#include "fileops/MediaOpening.h"
#include "fileops/SaveAsChoices.h"
#include "imagefile/NImageFile.h"
#include "platform/kernel/File.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <algorithm>

// Shows the existing target and the incoming source side by side and returns the user's choice
// between overwriting, renaming and skipping. AskReplaceFile runs the dialog and turns its result
// into one of the kReplace values. OnInitDialog has DescribeSide read both files into sides, and
// the paint handler later scales those thumbnails into bitmaps for the two picture controls. The
// bitmaps stay owned by the dialog, which frees them when they are replaced or when it is
// destroyed.
ReplaceFileDlg::ReplaceFileDlg(HWND owner, const WCHAR* source, const WCHAR* target, bool multiple)
    : NDialog(kResource, owner), source(source ? source : u""), target(target ? target : u""),
      multiple(multiple)
{
}

// Frees the last bitmap handed to each picture control; earlier ones were deleted when
// PaintThumbnails replaced them.
ReplaceFileDlg::~ReplaceFileDlg()
{
    for (HBITMAP& bitmap : bitmaps)
        if (bitmap)
            DeleteObject(bitmap);
}

void ReplaceFileDlg::ApplyLanguageTexts()
{
    ApplyReplaceFileDlgTexts(hwnd);
}

// Fills one side's size, time, text and thumbnail. A file that cannot be opened leaves the side as
// constructed: its text is not set, and PaintThumbnails passes over a thumbnail without pixels.
void ReplaceFileDlg::DescribeSide(int side, const NString& path, int textId)
{
    Side& s = sides[side];
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    FILETIME lastWrite{};
    LARGE_INTEGER size{};
    GetFileTime(file, nullptr, nullptr, &lastWrite);
    GetFileSizeEx(file, &size);
    CloseHandle(file);
    s.size = static_cast<ULONGLONG>(size.QuadPart);
    s.lastWrite = lastWrite;
    std::vector<NString> labels;
    LanguageTextOr(u"Dlg_ReplaceFile", u"ListHeaders", u"Path|Size|Date").Split(labels, u'|');
    const WCHAR* defaults[3] = {u"Name", u"Size", u"Date"};
    // A translation may hold fewer than three labels. Only the missing ones are filled in by
    // position: with two labels given, the third becomes "Date".
    while (labels.size() < 3)
        labels.emplace_back(defaults[labels.size()]);
    WCHAR sizeText[64] = {}, timeText[128] = {};
    FormatFileSize(sizeText, 64, static_cast<double>(s.size));
    FormatFileTimeShort(&lastWrite, timeText, 128, false, true);
    NString text(labels[0]);
    text.Append(u": ");
    text.Append(path);
    text.Append(u"\r\n");
    text.Append(labels[1]);
    text.Append(u": ");
    text.Append(sizeText);
    text.Append(u"\r\n");
    text.Append(labels[2]);
    text.Append(u": ");
    text.Append(timeText);
    SetItemText(textId, text);
    // A file that opens but does not load keeps a black square.
    s.thumbnail.Create(50, 50, 24, RGB(0, 0, 0));
    std::unique_ptr<NImageFile> loaded;
    if (LoadMedia(loaded, path, true, true) && loaded && loaded->image.pixels)
        s.thumbnail.CopyFrom(loaded->image);
}

BOOL ReplaceFileDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    group.AttachDlgItem(1113, this);
    // Control and icon for each of the six buttons, in the order of the buttons array. The first
    // three answer for this file, the last three for all remaining ones.
    const std::pair<int, int> buttonIcons[] = {{IDOK, 0}, {1047, 14}, {IDCANCEL, 1},
                                               {1051, 0}, {1063, 14}, {1048, 1}};
    for (size_t i = 0; i < std::size(buttons); ++i)
        buttons[i].AttachDlgButton(buttonIcons[i].first, this, buttonIcons[i].second);
    // With a single item there are no remaining files, so the three answers for all of them are
    // disabled.
    if (!multiple)
        for (int id : {1051, 1063, 1048})
            ::EnableWindow(GetDlgItem(hwnd, id), FALSE);
    DescribeSide(0, target, 1038);
    DescribeSide(1, source, 1039);
    SetFocus(GetDlgItem(hwnd, IDOK));
    return FALSE;
}

// Draws each thumbnail centred on a canvas in the skin's background colour, or white without a
// skin, and passes a detached copy to the control. A side whose canvas or copy cannot be made
// keeps the picture it had.
void ReplaceFileDlg::PaintThumbnails()
{
    NSkin* skin = CurrentSkin();
    const COLORREF back = skin ? skin->GetSkinColor(u"AppWindowBackColor") : RGB(255, 255, 255);
    const int controls[2] = {1325, 1326};
    for (int side = 0; side < 2; ++side)
    {
        const NImage& picture = sides[side].thumbnail;
        if (!picture.pixels || picture.width <= 0 || picture.height <= 0)
            continue;
        NImage canvas(ScaleByDpi(190), ScaleByDpi(160), 24, back);
        if (!canvas.pixels)
            continue;
        // The smaller factor makes both dimensions fit. On a 190 x 160 canvas a 380 x 160 picture
        // gets 0.5 and becomes 190 x 80, drawn at 0, 40. A 50 x 50 one gets 3.2 but stays 50 x 50,
        // drawn at 70, 55. The lower limit of 1 keeps a very thin picture from vanishing.
        const double factor = std::min(static_cast<double>(canvas.width) / picture.width,
                                       static_cast<double>(canvas.height) / picture.height);
        // Pictures are only reduced.
        const int w = std::max(1, std::min(picture.width, static_cast<int>(picture.width * factor)));
        const int h = std::max(1, std::min(picture.height, static_cast<int>(picture.height * factor)));
        picture.BltImageFiltered(canvas.dc, (canvas.width - w) / 2, (canvas.height - h) / 2, w, h, 0);
        HBITMAP bitmap = DetachedBitmap(canvas);
        if (!bitmap)
            continue;
        HBITMAP old = reinterpret_cast<HBITMAP>(SendDlgItemMessageW(
            hwnd, controls[side], STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
        // The dialog owns the bitmap it handed over until the next paint or its end.
        if (old && old != bitmap)
            DeleteObject(old);
        // The control may return a bitmap other than the one remembered here. The comparisons make
        // sure that no bitmap is deleted twice and that the one just set stays alive.
        if (bitmaps[side] && bitmaps[side] != old && bitmaps[side] != bitmap)
            DeleteObject(bitmaps[side]);
        bitmaps[side] = bitmap;
    }
}

INT_PTR ReplaceFileDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Setting a control's image can cause another paint while this one is running; the flag keeps
    // PaintThumbnails from entering itself. The message still goes to the base class for the
    // ordinary painting.
    if (message == WM_PAINT && !painting)
    {
        painting = true;
        PaintThumbnails();
        painting = false;
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

// Ends the dialog for the four answers that have their own identifiers. OK and Cancel are not
// handled in the switch and have their answers in OnOK and OnCancel.
LRESULT ReplaceFileDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (IsButtonPress(wParam, lParam))
    {
        switch (LOWORD(wParam))
        {
        case 1047:
            EndDialog(kReplaceRename);
            break;
        case 1048:
            EndDialog(kReplaceSkipAll);
            break;
        case 1051:
            EndDialog(kReplaceOverwriteAll);
            break;
        case 1063:
            EndDialog(kReplaceRenameAll);
            break;
        default:
            break;
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL ReplaceFileDlg::OnOK()
{
    EndDialog(kReplaceOverwrite);
    return TRUE;
}

// Cancelling skips this one file only, not the remaining ones.
BOOL ReplaceFileDlg::OnCancel()
{
    EndDialog(kReplaceSkip);
    return TRUE;
}

void ReplaceFileDlg::OnDestroy()
{
    for (NButton& button : buttons)
        if (button.GetHwnd())
            button.Detach();
    if (group.GetHwnd())
        group.Detach();
    NDialog::OnDestroy();
}

// Answers outside the list become a skip, so a dialog that fails to open never leads to an
// overwrite.
int AskReplaceFile(HWND parent, const WCHAR* source, const WCHAR* target, bool multiple)
{
    ReplaceFileDlg dialog(parent, source, target, multiple);
    const INT_PTR answer = dialog.DoModal();
    switch (answer)
    {
    case kReplaceOverwrite:
    case kReplaceRename:
    case kReplaceOverwriteAll:
    case kReplaceRenameAll:
    case kReplaceSkipAll:
        return static_cast<int>(answer);
    default:
        // Skip, and a question that could not be shown.
        return kReplaceSkip;
    }
}
