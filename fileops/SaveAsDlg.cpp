// The save-as dialog: format presets and list, quality with the expected size, the side-by-side
// preview of the written result, the destination folder, and the write on OK.
#include "fileops/FileCommands.h"

#include "app/AppCommands.h"
#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/DisplayHelpers.h"
#include "base/NFile.h"
#include "base/NLogMessage.h"
#include "browser/FileEntry.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "fileops/DetachedBitmap.h"
#include "fileops/MediaOpening.h"
#include "fileops/MessageDialog.h"
#include "fileops/SaveAsChoices.h"
#include "fileops/SaveMedia.h"
#include "image/DrawPrimitives.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/FileSystem.h"
#include "platform/shell/AutoComplete.h"
#include "platform/shell/KnownFolders.h"
#include "platform/user/Resources.h"
#include "ui/NMessageBox.h"

#include <algorithm>
#include <new>

namespace
{
// Saves the shown picture under a chosen format, quality and path, with a preview made by really
// writing the file. Each change of format or quality ends in ComputePreview, which writes a
// temporary file, loads it back and draws it beside the shown picture. OnOK copies that
// temporary's bytes to the target; only the program's own document type is written separately by
// WriteTarget. The chosen entry, qualities and folder live in AppSettings and change at once,
// while temporary, result and previewBitmap belong to the dialog. A preview has to exist before
// WriteTarget runs, so OnOK makes one if needed.
constexpr int kFormatList = 1066;
constexpr int kQualityBar = 1069;
constexpr int kQualityNumber = 1438;
constexpr int kTargetSize = 1039;
constexpr int kComputeQuality = 1048;
constexpr int kNewFileInfo = 1436;
constexpr int kExistingFileInfo = 1437;
constexpr int kPreviewPicture = 1104;
constexpr int kZoomIn = 1063;
constexpr int kZoomOut = 1064;
constexpr int kPathField = 1038;
constexpr int kChangeFolder = 1047;
constexpr int kCurrentFolder = 1051;
constexpr int kDesktopFolder = 1052;
constexpr int kPicturesFolder = 1053;
constexpr int kRecentFolders = 1049;
// Menu identifiers of the recent folders start here and go up by one. They stay clear of 0, which
// a dismissed menu returns.
constexpr UINT kFirstRecentCommand = 888;
constexpr int kPreviewWidth = 410;
constexpr int kPreviewHeight = 200;
constexpr WCHAR kQuestionCaption[] = u"Orvanta Vistrel Quelt 27";
constexpr int kPresetButtons[] = {kPresetJxl, kPresetWebp, kPresetJpeg, kPresetPng, kPresetDocument, kPresetCustom};

bool IsPresetButton(int id)
{
    return std::find(std::begin(kPresetButtons), std::end(kPresetButtons), id) != std::end(kPresetButtons);
}

// Gives 0 for a null path or a file that cannot be opened, which the caller shows as an empty
// size. Sharing allows for other programs that hold the file open.
ULONGLONG SizeOfFile(const WCHAR* path)
{
    NFile file;
    if (!path || !file.Open(path, NFile::kRead | NFile::kShareReadWrite))
        return 0;
    return file.GetLength();
}

bool ReadPreviewBytes(const WCHAR* path, std::vector<BYTE>& bytes)
{
    NFile file;
    if (!path || !*path || !file.Open(path, NFile::kRead | NFile::kShareRead))
        return false;
    const ULONGLONG length = file.GetLength();
    // An empty file is no usable result. The upper limit of 2 GB also keeps the length within the
    // DWORD passed to Read below.
    if (length == 0 || length > (ULONGLONG{1} << 31))
        return false;
    try
    {
        bytes.resize(static_cast<size_t>(length));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // A short read counts as a failure, so a truncated file never reaches the target.
    return file.Read(bytes.data(), static_cast<DWORD>(length)) == length;
}

// Works from the deepest folder upwards until one exists, then creates the missing ones on the way
// back: for "/a/b/c" with only "/a" present it makes "/a/b" first. An empty folder counts as
// present, and an existing file of that name is a failure.
bool MakeFolderWithParents(const NString& folder)
{
    if (folder.IsEmpty())
        return true;
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const NString parent = FolderPart(folder);
    // The comparison with the folder itself ends the recursion at the root, whose folder part is
    // the root again.
    if (!parent.IsEmpty() && parent.Compare(folder) != 0 && !MakeFolderWithParents(parent))
        return false;
    CreateDirectoryW(folder, nullptr);
    // The result of the creation is not used; the folder is looked up instead, so one that
    // something else made in the meantime counts as well.
    const DWORD made = GetFileAttributesW(folder);
    return made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_DIRECTORY);
}

// The name of a bit depth from the batch dialog's list: items 1 to 5 for 4, 8, 16, 24 and 32 bits.
NString DepthName(int bits)
{
    std::vector<NString> names;
    // Asked only when the language has the list: the list's reader complains about a missing key.
    if (!LanguageTextOr(u"Dlg_BatchProcess", u"ColordepthCBX", u"").IsEmpty())
        NGetWinApp()->GetLanguage().GetTextList(u"Dlg_BatchProcess", u"ColordepthCBX", names);
    // Item 5 is the highest index used below, so a list with fewer than six names is replaced as a
    // whole.
    if (names.size() < 6)
        names = {NString(u"Other"), NString(u"16 Colors"), NString(u"256 Colors"), NString(u"High Color (16 Bit)"),
                 NString(u"True Color (24 Bit)"), NString(u"True Color + Alpha (32 Bit)")};
    // A depth not in the list, including the 0 of a preview that failed, is shown as item 0.
    const int item = bits == 4 ? 1 : bits == 8 ? 2 : bits == 16 ? 3 : bits == 24 ? 4 : bits == 32 ? 5 : 0;
    return names[item];
}

// Builds three lines parted by carriage returns: the title, the file size and the bit depth.
NString SizeAndDepthText(const WCHAR* titleKey, const WCHAR* title, ULONGLONG bytes, int bits)
{
    WCHAR size[128] = {};
    FormatFileSize(size, 128, static_cast<double>(bytes));
    NString text = LanguageTextOr(u"Dlg_SaveAs", titleKey, title);
    text.AppendChar(u'\r');
    text.Append(LanguageTextOr(u"Dlg_SaveAs", u"FileSize", u"File Size:"));
    text.AppendChar(u' ');
    text.Append(size);
    text.AppendChar(u'\r');
    text.Append(LanguageTextOr(u"Dlg_SaveAs", u"Bitdepth", u"Bit Depth:"));
    text.AppendChar(u' ');
    text.Append(DepthName(bits));
    return text;
}

// The centred crop of the picture at the zoom, stretched into the half of the preview.
void DrawCentredCrop(const NImage& picture, HDC target, int x, int width, int height, float zoom)
{
    if (!picture.valid)
        return;
    // The zoom is the size of the crop relative to the drawn area, so a smaller value magnifies:
    // at 0.5 a 205 x 200 half shows 102 x 100 pixels of the picture. The limits keep the crop
    // between one pixel and the whole picture.
    const int cropWidth = std::clamp(static_cast<int>(width * zoom), 1, picture.width);
    const int cropHeight = std::clamp(static_cast<int>(height * zoom), 1, picture.height);
    SetStretchBltMode(target, COLORONCOLOR);
    picture.StretchBlitRect(target, x, 0, width, height, (picture.width - cropWidth) / 2,
                            (picture.height - cropHeight) / 2, cropWidth, cropHeight, SRCCOPY);
}

// Gives the list of drawing objects and, through the argument, the editor that draws them. Both
// are null without a media host.
EditObjectList* ShownObjects(CEditObjectsHandler** editor)
{
    MediaHost* host = CurrentMediaHost();
    *editor = host ? &host->ObjectEditor() : nullptr;
    return *editor ? &(*editor)->objects : nullptr;
}
} // namespace

SaveAsDlg::SaveAsDlg(HWND owner) : NDialog(kResource, owner) {}

// Deletes a temporary that is still left and the last bitmap given to the preview control.
SaveAsDlg::~SaveAsDlg()
{
    DropTemporary();
    if (previewBitmap)
        DeleteObject(previewBitmap);
}

void SaveAsDlg::ApplyLanguageTexts()
{
    ApplySaveAsDlgTexts(hwnd);
}

// The stored entry may come from a time when more plug-ins were loaded, so it is limited to the
// present list. The result can be used, less 1, as an index into SaveAsFormats.
int SaveAsDlg::ChosenEntry() const
{
    const int count = static_cast<int>(SaveAsFormats().size());
    return std::clamp(AppSettings.LastSaveFilter, 1, std::max(1, count));
}

BOOL SaveAsDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    baseName = FileNamePart(CurrentImage && CurrentImage->GetFileName() ? CurrentImage->GetFileName() : u"");
    if (baseName.IsEmpty())
        baseName = u"Untitled";
    // The limited value is written back because the lines below read the setting directly.
    AppSettings.LastSaveFilter = ChosenEntry();
    for (const SaveAsFormat& format : SaveAsFormats())
        SendDlgItemMessageW(hwnd, kFormatList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(format.text)));
    // The formats were added in entry order, so the list index is the entry number less 1.
    SendDlgItemMessageW(hwnd, kFormatList, CB_SETCURSEL, static_cast<WPARAM>(AppSettings.LastSaveFilter - 1), 0);
    const int preset = PresetButtonForEntry(AppSettings.LastSaveFilter);
    for (int button : kPresetButtons)
        CheckDlgButton(hwnd, button, button == preset ? BST_CHECKED : BST_UNCHECKED);
    ::EnableWindow(GetDlgItem(hwnd, kFormatList), preset == kPresetCustom);
    // The range has to come before the position, since a trackbar holds its position within the
    // range it has at that moment.
    SendDlgItemMessageW(hwnd, kQualityBar, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
    SendDlgItemMessageW(hwnd, kQualityBar, TBM_SETTICFREQ, 1, 0);
    SendDlgItemMessageW(hwnd, kQualityBar, TBM_SETPOS, TRUE, EntryQuality(AppSettings.LastSaveFilter));
    SetItemInt(kQualityNumber, static_cast<UINT>(EntryQuality(AppSettings.LastSaveFilter)), FALSE);
    SetItemInt(kTargetSize, 200, FALSE);
    SHAutoComplete(GetDlgItem(hwnd, kPathField), SHACF_FILESYSTEM);
    ComposePath();
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    // Kept for the current-folder button and as the first recent folder, because the process's
    // current directory may change while the dialog is open.
    openingFolder = current;
    ShowQualityControls();
    // The first preview waits for this timer, so the dialog can appear before the possibly slow
    // writing begins.
    SetTimer(hwnd, kPreviewTimer, 300, nullptr);
    SetFocus(GetDlgItem(hwnd, kPathField));
    return FALSE;
}

// Hides the quality and target-size controls for formats without a quality of their own. The bar
// is still set, to 100 for those, so that it does not keep the value of the format shown before.
void SaveAsDlg::ShowQualityControls()
{
    const int show = EntryHasQuality(ChosenEntry()) ? SW_SHOW : SW_HIDE;
    for (int id : {kQualityBar, kQualityNumber, 1082, 1440, kTargetSize, kComputeQuality})
        ShowWindow(GetDlgItem(hwnd, id), show);
    SendDlgItemMessageW(hwnd, kQualityBar, TBM_SETPOS, TRUE, EntryQuality(ChosenEntry()));
    SetItemInt(kQualityNumber, static_cast<UINT>(EntryQuality(ChosenEntry())), FALSE);
}

void SaveAsDlg::ComposePath()
{
    const std::vector<SaveAsFormat> formats = SaveAsFormats();
    const NString path =
        ComposeDestinationPath(AppSettings.LastSaveDir, baseName, formats[static_cast<size_t>(ChosenEntry() - 1)].extension);
    // Setting the field sends EN_CHANGE, and OnCommand then takes baseName from the new text.
    // Restoring it keeps the original name: "a.jpg" shown as "a.png" stays "a.jpg", and a path too
    // long to compose, which empties the field, does not lose the name.
    const NString kept = baseName;
    SetItemText(kPathField, path);
    baseName = kept;
}

void SaveAsDlg::ChoosePreset(int button)
{
    for (int other : kPresetButtons)
        CheckDlgButton(hwnd, other, other == button ? BST_CHECKED : BST_UNCHECKED);
    ::EnableWindow(GetDlgItem(hwnd, kFormatList), button == kPresetCustom);
    // The custom button takes the list's own selection. With none selected CB_GETCURSEL gives -1
    // and the entry becomes 0, which ChosenEntry raises to 1.
    const int entry = button == kPresetCustom
                          ? static_cast<int>(SendDlgItemMessageW(hwnd, kFormatList, CB_GETCURSEL, 0, 0)) + 1
                          : EntryForPresetButton(button);
    AppSettings.LastSaveFilter = entry;
    SendDlgItemMessageW(hwnd, kFormatList, CB_SETCURSEL, static_cast<WPARAM>(ChosenEntry() - 1), 0);
    // Has to run before ComputePreview, which stores the bar's position as the quality of the
    // chosen entry; the previous format's value would otherwise be written into the new one.
    ShowQualityControls();
    ComposePath();
    ComputePreview();
}

// Handles the preset buttons, list changes and typing first, since the latter two are
// notifications and not presses. Other messages that are not button presses go to the base class
// before the switch.
LRESULT SaveAsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (IsPresetButton(id) && IsButtonPress(wParam, lParam))
    {
        ChoosePreset(id);
        return 0;
    }
    if (id == kFormatList && code == CBN_SELCHANGE)
    {
        // The list decides the format only while the custom button is checked.
        if (IsDlgButtonChecked(hwnd, kPresetCustom) == BST_CHECKED)
            ChoosePreset(kPresetCustom);
        return 0;
    }
    if (id == kPathField && code == EN_CHANGE)
    {
        NString text;
        GetItemText(kPathField, text);
        // Only the name is taken from what is typed, so that a later change of format or folder
        // keeps it. OnOK reads the whole field itself.
        baseName = FileNamePart(text);
        return 0;
    }
    if (!IsButtonPress(wParam, lParam))
        return NDialog::OnCommand(wParam, lParam);
    switch (id)
    {
    case kChangeFolder:
    {
        WCHAR file[MAX_PATH] = {};
        // At most MAX_PATH - 1 units are copied into the zeroed buffer, which leaves the
        // terminator in place.
        for (int i = 0; i < baseName.GetLength() && i < MAX_PATH - 1; ++i)
            file[i] = baseName.GetAt(i);
        WCHAR current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = hwnd;
        // The closing double null is made up of the written one and the literal's own terminator.
        ofn.lpstrFilter = u"*.*\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrInitialDir = AppSettings.LastSaveDir;
        ofn.lpstrDefExt = u"jpg";
        ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
        if (GetSaveFileNameW(&ofn))
        {
            baseName = FileNamePart(file);
            AppSettings.LastSaveDir = FolderPart(file);
            bool listed = false;
            for (const NString& folder : AppSettings.LastSaveDirMRU)
                listed = listed || folder.Compare(AppSettings.LastSaveDir) == 0;
            // A folder that is listed already keeps its place for now; OnOK moves it to the front.
            if (!listed)
                PutRecentFolderFirst(AppSettings.LastSaveDirMRU, AppSettings.LastSaveDir);
            ComposePath();
        }
        // The file dialog can change the process's current directory, so the one from before is
        // restored whether a file was chosen or not.
        SetCurrentDirectoryW(current);
        return 0;
    }
    case kCurrentFolder:
    case kDesktopFolder:
    case kPicturesFolder:
    {
        WCHAR folder[MAX_PATH] = {};
        if (id == kCurrentFolder)
            AppSettings.LastSaveDir = openingFolder;
        else if (SUCCEEDED(SHGetFolderPathW(hwnd, id == kDesktopFolder ? CSIDL_DESKTOPDIRECTORY
                                                                       : CSIDL_MYPICTURES | CSIDL_FLAG_CREATE,
                                            nullptr, 0, folder)))
            AppSettings.LastSaveDir = folder;
        // When the system folder cannot be found, LastSaveDir is unchanged and the same path is
        // composed again.
        ComposePath();
        return 0;
    }
    case kRecentFolders:
    {
        // Makes sure that the menu has at least one folder to offer.
        if (AppSettings.LastSaveDirMRU.empty())
            AppSettings.LastSaveDirMRU.push_back(openingFolder);
        HMENU menus = LoadMenuW(InstanceHandle, u"CHEVRONMENU");
        HMENU popup = menus ? GetSubMenu(menus, 0) : nullptr;
        if (!popup)
        {
            if (menus)
                DestroyMenu(menus);
            return 0;
        }
        // The menu resource brings an item of its own at the first position, which is removed
        // before the folders are added.
        DeleteMenu(popup, 0, MF_BYPOSITION);
        for (size_t i = 0; i < AppSettings.LastSaveDirMRU.size(); ++i)
        {
            NString item;
            item.Format(u"%d: %s", static_cast<int>(i + 1), static_cast<const WCHAR*>(AppSettings.LastSaveDirMRU[i]));
            AppendMenuW(popup, MF_STRING, kFirstRecentCommand + i, item);
        }
        RECT button{};
        GetWindowRect(GetDlgItem(hwnd, kRecentFolders), &button);
        MediaHost* host = CurrentMediaHost();
        const UINT chosen = host ? host->TrackMenu(popup, button.left, button.bottom)
                                 : static_cast<UINT>(TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_LEFTALIGN, button.left,
                                                                      button.bottom, hwnd, nullptr));
        // Destroying the menu bar destroys its popup too, so the popup is not freed separately.
        DestroyMenu(menus);
        // The lower bound is tested first because the subtraction is unsigned and would wrap for a
        // dismissed menu's 0. Command 890 stands for index 2.
        if (chosen >= kFirstRecentCommand && chosen - kFirstRecentCommand < AppSettings.LastSaveDirMRU.size())
        {
            AppSettings.LastSaveDir = AppSettings.LastSaveDirMRU[chosen - kFirstRecentCommand];
            ComposePath();
        }
        return 0;
    }
    case kComputeQuality:
        ComputeQualityForSize();
        return 0;
    case kZoomIn:
    case kZoomOut:
        // Zooming in lowers the value because it measures the crop: one step from 1.0 gives 0.85.
        // The lower limit keeps it above zero.
        previewZoom = std::clamp(previewZoom + (id == kZoomIn ? -0.15f : 0.15f), 0.05f, 20.0f);
        DrawPreview();
        return 0;
    default:
        return NDialog::OnCommand(wParam, lParam);
    }
}

INT_PTR SaveAsDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kPreviewTimer)
    {
        // A window timer repeats until it is killed, and only one first preview is wanted.
        KillTimer(window, kPreviewTimer);
        ComputePreview();
        return TRUE;
    }
    if (message == WM_HSCROLL && reinterpret_cast<HWND>(lParam) == GetDlgItem(window, kQualityBar))
    {
        const int position = static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
        SetItemInt(kQualityNumber, static_cast<UINT>(position), FALSE);
        // The number follows the bar while it is dragged, but the preview is written only when the
        // movement ends, since each one is a complete save and load.
        if (LOWORD(wParam) == TB_ENDTRACK)
            ComputePreview();
        return TRUE;
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

// Clearing the path makes further calls harmless to repeat; OnOK, OnCancel, OnDestroy and the
// destructor may each call it for the same dialog.
void SaveAsDlg::DropTemporary()
{
    if (!temporary.IsEmpty())
        DeleteFileW(temporary);
    temporary.Empty();
}

// Saves the shown picture to the path, with the drawing objects painted in unless the type is the
// program's own document. The painting is done on CurrentImage itself, so the pixels are copied
// first and put back afterwards.
bool SaveAsDlg::WriteTemporary(const NString& path)
{
    if (!CurrentImage)
        return false;
    CEditObjectsHandler* editor = nullptr;
    EditObjectList* objects = ShownObjects(&editor);
    // The written picture shows the drawing objects; the shown one keeps them as objects.
    NImage kept;
    // The copy comes last in the condition: it is made only when there is something to paint, and
    // if it fails nothing is painted, as the picture could not be restored.
    const bool burn = editor && objects && objects->Count() > 0 && CurrentImage->image.valid &&
                      FileNameToFileType(path) != kFileTypeTVQ && kept.CopyFrom(CurrentImage->image);
    if (burn)
        editor->DrawObjects(CurrentImage->image.dc, true, CurrentImage->image.width, CurrentImage->image.height, 1.0f);
    const NImageFileResult written = SaveImageWithDefaults(CurrentImage, path, true, objects);
    // Restored before the result is looked at, so a failed save leaves the shown picture as it was
    // too.
    if (burn)
        CurrentImage->image.CopyFrom(kept);
    return written == kImageFileNoError;
}

// Stores the bar's quality, replaces the temporary, loads it back and refreshes texts and drawing.
// Loading the written file shows what the format really does to the picture. On success the
// temporary stays on disk, because OK writes its bytes to the target.
void SaveAsDlg::ComputePreview()
{
    if (!CurrentImage)
        return;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const int entry = ChosenEntry();
    SetEntryQuality(entry, static_cast<int>(SendDlgItemMessageW(hwnd, kQualityBar, TBM_GETPOS, 0, 0)));
    DropTemporary();
    const std::vector<SaveAsFormat> formats = SaveAsFormats();
    temporary = MakeTemporaryFile(formats[static_cast<size_t>(entry - 1)].extension);
    // A partly written file is removed, so a path held in temporary always stands for a completed
    // save.
    if (!temporary.IsEmpty() && !WriteTemporary(temporary))
        DropTemporary();
    // The old result is cleared first; when writing or loading fails, its half of the preview
    // shows only the checkerboard and the depth is 0.
    result.Destroy();
    resultBits = 0;
    if (!temporary.IsEmpty() && LoadImageFile(&result, temporary, false, true, nullptr, 0) == kImageFileNoError)
        resultBits = result.bitCount;
    expectedBytes = SizeOfFile(temporary);
    SetItemText(kNewFileInfo, SizeAndDepthText(u"NewFile", u"New File", expectedBytes, resultBits));
    SetItemText(kExistingFileInfo, SizeAndDepthText(u"ExistingFile", u"Existing File",
                                                    SizeOfFile(CurrentImage->GetFileName()),
                                                    CurrentImage->image.bitCount));
    // Whole kilobytes, cut and not rounded: 256,500 bytes give 250. This overwrites a typed target
    // size after each preview.
    SetItemInt(kTargetSize, static_cast<UINT>(expectedBytes / 1024), FALSE);
    DrawPreview();
    SetCursor(previous);
    SetForegroundWindow(hwnd);
}

// Looks for the quality whose file comes closest to the wanted size without passing it, by saving
// trial files. The chosen value goes to both the setting and the bar, and a last ComputePreview
// shows the outcome.
void SaveAsDlg::ComputeQualityForSize()
{
    if (!CurrentImage)
        return;
    const int entry = ChosenEntry();
    const int position = static_cast<int>(SendDlgItemMessageW(hwnd, kQualityBar, TBM_GETPOS, 0, 0));
    const std::vector<SaveAsFormat> formats = SaveAsFormats();
    const NString extension = formats[static_cast<size_t>(entry - 1)].extension;
    const int target = static_cast<int>(GetItemInt(kTargetSize, nullptr, FALSE));
    const int quality = FindQualityForSize(target,
                                           [&](int q)
                                           {
                                               // The trial quality is passed through the entry's
                                               // setting, so the search overwrites that setting
                                               // with each step.
                                               SetEntryQuality(entry, q);
                                               const NString trial = MakeTemporaryFile(extension);
                                               // A trial without a file counts as 0 KB.
                                               if (trial.IsEmpty())
                                                   return 0;
                                               WriteTemporary(trial);
                                               const int kb = static_cast<int>(SizeOfFile(trial) / 1024);
                                               DeleteFileW(trial);
                                               return kb;
                                           });
    SetEntryQuality(entry, position);
    // The bar must be set before ComputePreview, which reads its position back into the setting.
    SendDlgItemMessageW(hwnd, kQualityBar, TBM_SETPOS, TRUE, quality);
    SetEntryQuality(entry, quality);
    SetItemInt(kQualityNumber, static_cast<UINT>(quality), FALSE);
    ComputePreview();
}

// Draws the written result on the left and the shown picture on the right at the same zoom, with a
// white line between them and a one-pixel frame. It only uses pictures already in memory, so
// zooming needs no new save.
void SaveAsDlg::DrawPreview()
{
    if (!preview.Create(kPreviewWidth, kPreviewHeight, 24, RGB(0x80, 0x80, 0x80)))
        return;
    DrawCheckerboardDC(preview.dc, 0, 0, kPreviewWidth, kPreviewHeight, RGB(0x80, 0x80, 0x80), RGB(0x60, 0x60, 0x60),
                       8, 8);
    // The halves are 205 pixels each; the right one takes the width less the left half, so an odd
    // total would still be filled.
    const int half = kPreviewWidth / 2;
    DrawCentredCrop(result, preview.dc, 0, half, kPreviewHeight, previewZoom);
    if (CurrentImage)
        DrawCentredCrop(CurrentImage->image, preview.dc, half, kPreviewWidth - half, kPreviewHeight, previewZoom);
    DrawStyledLineDC(preview.dc, half, 0, half, kPreviewHeight, 1, RGB(255, 255, 255), 1);
    preview.FillRect(0, 0, kPreviewWidth, 1, 0);
    preview.FillRect(0, kPreviewHeight - 1, kPreviewWidth, 1, 0);
    preview.FillRect(0, 0, 1, kPreviewHeight, 0);
    preview.FillRect(kPreviewWidth - 1, 0, 1, kPreviewHeight, 0);
    // The control gets a copy, and preview stays with the dialog for the next drawing. The bitmap
    // it replaces is deleted once, whether the control returns it or only previewBitmap still
    // names it.
    if (HBITMAP copy = DetachedBitmap(preview))
    {
        HBITMAP old = reinterpret_cast<HBITMAP>(
            SendDlgItemMessageW(hwnd, kPreviewPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(copy)));
        if (old && old != copy)
            DeleteObject(old);
        if (previewBitmap && previewBitmap != old)
            DeleteObject(previewBitmap);
        previewBitmap = copy;
    }
}

// Returns true only when the target has been written. The document type goes through
// WriteShownPicture and does not use the temporary; for other types the target gets exactly the
// file that was previewed.
bool SaveAsDlg::WriteTarget(const NString& target)
{
    if (FileNameToFileType(target) == kFileTypeTVQ)
    {
        const ShownPictureSave save = WriteShownPicture(target);
        if (save.outcome == ShownPictureSave::kBackupFailed)
            ShowMessageDialog(kSaveErrorCaption, BackupFailureText(target), MainHwnd, u"DlgBackground");
        else if (save.outcome == ShownPictureSave::kWriteFailed)
            ShowMessageDialog(kSaveErrorCaption, SaveFailureText(411, save.code, u"SaveAsDlg::OnOK", target, true),
                              MainHwnd, u"DlgBackground");
        return save.outcome == ShownPictureSave::kWritten;
    }
    // The file is the preview's temporary, byte for byte.
    std::vector<BYTE> bytes;
    if (!ReadPreviewBytes(temporary, bytes))
    {
        ShowNLogMessage(u"Failed saving %s - %s", static_cast<const WCHAR*>(target),
                        static_cast<const WCHAR*>(temporary));
        return false;
    }
    const DWORD attributes = GetFileAttributesW(target);
    // Noted before the write, because afterwards the target exists in either case.
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    // The backup comes before the target is touched, and its failure stops the save with the old
    // file still in place.
    if (!BackUpBeforeReplacing(target))
    {
        ShowMessageDialog(kSaveErrorCaption, BackupFailureText(target), MainHwnd, u"DlgBackground");
        return false;
    }
    if (!NFile::SaveFileSafely(target, bytes.data(), bytes.size()))
    {
        ShowNLogMessage(u"Failed saving %s - %s", static_cast<const WCHAR*>(target),
                        static_cast<const WCHAR*>(temporary));
        return false;
    }
    // Only a replaced file needs this second backup step; a new one had nothing to keep.
    if (existed)
        BackUpAfterReplacing(target);
    return true;
}

// Brings the file list and an open browser up to date after a save. The search stops at the first
// entry with the target's path.
void SaveAsDlg::RefreshSavedEntry(const NString& target)
{
    bool listed = false;
    for (int i = 0; FileList && i < FileCount; ++i)
        if (NString(FileList[i].Path).Compare(target) == 0)
        {
            // The listed file's size and times follow the new content.
            HANDLE file = CreateFileW(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE)
            {
                FILETIME written{};
                LARGE_INTEGER size{};
                // Both values are needed before the entry is changed, so it never pairs a new size
                // with an old time.
                if (GetFileTime(file, nullptr, nullptr, &written) && GetFileSizeEx(file, &size))
                {
                    FileList[i].Size = static_cast<ULONGLONG>(size.QuadPart);
                    FileList[i].LastWriteTime = written;
                    FileList[i].Date = written;
                }
                CloseHandle(file);
            }
            listed = true;
            break;
        }
    MediaHost* host = CurrentMediaHost();
    if (!host || !host->BrowserOpen())
        return;
    if (listed)
        host->RefreshBrowser(false);
    else
    {
        // Sent and not posted, so the refresh has been handled before the browser is asked to
        // focus the new file.
        SendMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
        host->FocusBrowserFile(target);
    }
}

// Checks the path, asks before replacing, makes the folder and then writes. Each return before the
// write leaves the dialog open so that the user can change the input; once WriteTarget has run,
// the dialog closes whether it succeeded or not.
BOOL SaveAsDlg::OnOK()
{
    NString typed;
    GetItemText(kPathField, typed);
    const std::vector<SaveAsFormat> formats = SaveAsFormats();
    // The chosen format decides the extension, whatever was typed: "a.gif" with the JPEG entry
    // becomes "a.jpg". The name therefore matches the bytes written.
    const NString target = ReplaceExtension(typed, formats[static_cast<size_t>(ChosenEntry() - 1)].extension);
    // A path cut to fit would name another file.
    if (typed.IsEmpty() || target.GetLength() > 259)
        return TRUE;
    const DWORD attributes = GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        // A folder of that name cannot be replaced by a file, so the question is not asked.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return TRUE;
        if (RunMessageDialog(kQuestionCaption,
                             LanguageTextOr(u"Dlg_SaveAs", u"DestExists",
                                            u"The destination file exists already. Do you want to replace it?"),
                             hwnd, u"DlgBackground") != IDYES)
            return TRUE;
        if (attributes & FILE_ATTRIBUTE_READONLY)
        {
            NMessageBox box(0, kQuestionCaption,
                            LanguageTextOr(u"Dlg_SaveAs", u"DestWriteProt", u"The destination file is write-protected!"),
                            hwnd, u"DlgBackground");
            box.Show();
            return TRUE;
        }
    }
    const NString folder = FolderPart(target);
    if (!MakeFolderWithParents(folder))
    {
        ShowInfoMessage(u"Cannot create path! %s", static_cast<const WCHAR*>(folder));
        return TRUE;
    }
    PutRecentFolderFirst(AppSettings.LastSaveDirMRU, AppSettings.LastSaveDir);
    // OK before the first preview was written: the file is written as the preview would be.
    if (temporary.IsEmpty())
    {
        // The pending first preview is cancelled because it is made right here. If it fails,
        // temporary stays empty and WriteTarget reports the failure for the types that need it.
        KillTimer(hwnd, kPreviewTimer);
        ComputePreview();
    }
    const bool written = WriteTarget(target);
    // Only now may the temporary go, since WriteTarget reads from it.
    DropTemporary();
    if (written)
    {
        // The picture's state is in a file now: the save question has nothing left to guard.
        ShownFileSaved = 1;
        RefreshSavedEntry(target);
    }
    EndDialog(written ? IDOK : 0);
    return TRUE;
}

// Discards the preview file only. Format, quality and folder chosen in the dialog were stored in
// AppSettings right away and stay.
BOOL SaveAsDlg::OnCancel()
{
    DropTemporary();
    EndDialog(0);
    return TRUE;
}

// The timer is stopped while the window handle is still valid, and the buttons are detached before
// the base class finishes.
void SaveAsDlg::OnDestroy()
{
    KillTimer(hwnd, kPreviewTimer);
    DropTemporary();
    for (NButton* button : {&okButton, &cancelButton})
        if (button->GetHwnd())
            button->Detach();
    NDialog::OnDestroy();
}
