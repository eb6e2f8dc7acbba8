// The frame-extraction dialog and its worker.
#include "tools/organise/ExtractFramesDlg.h"

#include "base/AppSettings.h"
#include "base/BrowseForFolder.h"
#include "base/LanguageTexts.h"
#include "media/NMediaFoundationThumbnail.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/FileSystem.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <algorithm>

namespace
{
constexpr int kOutputFolderEdit = 1038, kRangeStartEdit = 1042, kRangeEndEdit = 1043, kBrowseOutputFolder = 1047;
constexpr int kSingleRadio = 1008, kAnimationRadio = 1009, kFormatCombo = 1066, kRateCombo = 1067;
constexpr int kColorsCombo = 1068, kAnimationFormatCombo = 1070, kFramesBar = 1185, kFramesBarText = 1186;
constexpr int kSourceLine = 1447;
constexpr UINT kFramesProgress = WM_APP + 0x1B0, kFramesDone = WM_APP + 0x1B1;
constexpr const char16_t* kExtensions[] = {u".bmp", u".jpg", u".png"};
constexpr int kColorBits[] = {1, 4, 8, 24};
constexpr const char16_t kFramesSection[] = u"Dlg_ExtractFrames";

NString FramesText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

void AddItems(HWND dialog, int id, std::initializer_list<const char16_t*> items, int select)
{
    SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
    for (const char16_t* item : items)
        SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

int Chosen(HWND dialog, int id, int count)
{
    const int index = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
    return std::clamp(index, 0, count - 1);
}
} // namespace

ExtractFramesDlg::ExtractFramesDlg(HWND parent, NString video, int openMode)
    : NDialog(kExtractFramesDialogResource, parent), video(std::move(video)), openMode(openMode)
{
}

ExtractFramesDlg::~ExtractFramesDlg()
{
    cancelRequested = true;
    if (worker.joinable())
        worker.join();
}

void ExtractFramesDlg::ApplyLanguageTexts()
{
    const struct
    {
        const char16_t* key;
        int id;
    } texts[] = {{u"TimeInfo", 302},       {u"Time", 1444},        {u"TimeStart", 1448},   {u"TimeEnd", 1449},
                 {u"OutputFormat", 1182},  {u"OutputDirectory", 1183}, {u"FPS", 1445},     {u"Colors", 1129},
                 {u"Animationformat", 1450}, {u"Opt1", kSingleRadio}, {u"Opt2", kAnimationRadio}, {u"Ok", IDOK},
                 {u"Cancel", IDCANCEL}};
    for (const auto& text : texts)
    {
        const NString value = FramesText(kFramesSection, text.key);
        if (!value.IsEmpty())
            SetDlgItemTextW(hwnd, text.id, value);
    }
    ApplyWindowTitle(hwnd, kFramesSection);
}

BOOL ExtractFramesDlg::OnInitDialog()
{
    LoadBackgroundImage(u"DlgBackground", true, false);
    cancelRequested = false;
    finished = true;
    ShowWindow(GetDlgItem(hwnd, kFramesBar), SW_HIDE);
    SetDlgItemTextW(hwnd, kOutputFolderEdit, AppSettings.ExtractFramesOutputDirectory);
    CheckDlgButton(hwnd, kSingleRadio, openMode == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kAnimationRadio, openMode == 1 ? BST_CHECKED : BST_UNCHECKED);
    AddItems(hwnd, kFormatCombo,
             {u"BMP - Windows Bitmap (*.bmp)", u"JPG - Joint Photographic Experts Group (*.jpg)",
              u"PNG - Portable Network Graphics (*.png)"},
             std::clamp(AppSettings.ExtractFramesOutputFormat, 0, 2));
    AddItems(hwnd, kRateCombo, {u"1", u"5", u"10", u"15", u"20", u"25", u"30", u"60"},
             std::clamp(AppSettings.ExtractFramesCreateGIFFPS, 0, 7));
    if (!FramesText(kFramesSection, u"ColorsCBX").IsEmpty())
        FillComboFromLanguage(GetDlgItem(hwnd, kColorsCombo), kFramesSection, u"ColorsCBX",
                              std::clamp(AppSettings.ExtractFramesCreateGIFColors, 0, 3));
    else
        AddItems(hwnd, kColorsCombo, {u"2 Colors", u"16 Colors", u"256 Colors", u"True Color"},
                 std::clamp(AppSettings.ExtractFramesCreateGIFColors, 0, 3));
    AddItems(hwnd, kAnimationFormatCombo, {u"GIF (*.gif)", u"PNG (*.png)"},
             std::clamp(AppSettings.ExtractFramesCreateGIFAnimFormat, 0, 1));
    EnableModeControls();
    // The range opens as the whole video: from 0 to one second past its duration.
    NMediaFoundationThumbnail reader;
    int64_t duration = 0;
    int width = 0, height = 0;
    if (SUCCEEDED(reader.OpenFile(video)))
    {
        reader.GetDuration(duration);
        width = reader.Format().width;
        height = reader.Format().height;
        reader.Close();
    }
    const int seconds = static_cast<int>(duration / 10000000);
    SetDlgItemInt(hwnd, kRangeStartEdit, 0, FALSE);
    SetDlgItemInt(hwnd, kRangeEndEdit, static_cast<UINT>(seconds + 1), FALSE);
    NString name = video.Mid(video.ReverseFind(u'/') + 1), line, length;
    length.Format(u"%d:%.2d:%.2d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    line.Format(u"%s: %s, %s: %s, %s: %d x %d px", u"File", static_cast<const WCHAR*>(name), u"Duration",
                static_cast<const WCHAR*>(length), u"Size", width, height);
    SetDlgItemTextW(hwnd, kSourceLine, line);
    return TRUE;
}

void ExtractFramesDlg::EnableModeControls()
{
    const bool animation = IsDlgButtonChecked(hwnd, kAnimationRadio) == BST_CHECKED;
    ::EnableWindow(GetDlgItem(hwnd, kFormatCombo), !animation);
    for (int id : {kRateCombo, kColorsCombo, kAnimationFormatCombo})
        ::EnableWindow(GetDlgItem(hwnd, id), animation);
}

void ExtractFramesDlg::EnableRunControls(bool enable)
{
    for (int id : {IDOK, kOutputFolderEdit, kBrowseOutputFolder, kFormatCombo})
        ::EnableWindow(GetDlgItem(hwnd, id), enable);
    if (enable)
        EnableModeControls();
}

FrameExtractionJob ExtractFramesDlg::ReadJob()
{
    FrameExtractionJob job;
    WCHAR folder[MAX_PATH] = {};
    GetDlgItemTextW(hwnd, kOutputFolderEdit, folder, MAX_PATH);
    job.outputFolder = folder;
    job.animation = IsDlgButtonChecked(hwnd, kAnimationRadio) == BST_CHECKED;
    const int format = Chosen(hwnd, kFormatCombo, 3), rate = Chosen(hwnd, kRateCombo, 8);
    int colors = Chosen(hwnd, kColorsCombo, 4);
    const int animationFormat = Chosen(hwnd, kAnimationFormatCombo, 2);
    // GIF holds at most 256 colours.
    if (animationFormat == 0 && colors == 3)
        colors = 2;
    job.extension = kExtensions[format];
    job.rate = kExtractFramesRates[rate];
    job.colorBits = kColorBits[colors];
    job.animatedPng = animationFormat == 1;
    job.startSeconds = GetDlgItemInt(hwnd, kRangeStartEdit, nullptr, FALSE);
    job.endSeconds = GetDlgItemInt(hwnd, kRangeEndEdit, nullptr, FALSE);
    const std::u16string text(folder);
    std::copy(text.begin(), text.end(), AppSettings.ExtractFramesOutputDirectory);
    AppSettings.ExtractFramesOutputDirectory[text.size()] = 0;
    AppSettings.ExtractFramesOutputFormat = format;
    AppSettings.ExtractFramesCreateGIFFPS = rate;
    AppSettings.ExtractFramesCreateGIFColors = colors;
    AppSettings.ExtractFramesCreateGIFAnimFormat = animationFormat;
    return job;
}

BOOL ExtractFramesDlg::OnOK()
{
    if (!finished)
        return TRUE;
    const FrameExtractionJob job = ReadJob();
    CreateDirectoryW(job.outputFolder, nullptr);
    cancelRequested = false;
    finished = false;
    EnableRunControls(false);
    ShowWindow(GetDlgItem(hwnd, kFramesBar), SW_SHOW);
    SendDlgItemMessageW(hwnd, kFramesBar, PBM_SETPOS, 0, 0);
    const HWND window = hwnd;
    worker = std::thread(
        [this, job, window]
        {
            ExtractFramesFromVideo(
                video, job, cancelRequested,
                [window](int done, int count) { PostMessageW(window, kFramesProgress, static_cast<WPARAM>(done), count); },
                result);
            PostMessageW(window, kFramesDone, 0, 0);
        });
    return TRUE;
}

BOOL ExtractFramesDlg::OnCancel()
{
    if (finished)
        EndDialog(-1);
    else
        cancelRequested = true;
    return TRUE;
}

LRESULT ExtractFramesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (IsButtonPress(wParam, lParam))
    {
        if (id == kSingleRadio || id == kAnimationRadio)
        {
            CheckDlgButton(hwnd, kSingleRadio, id == kSingleRadio ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(hwnd, kAnimationRadio, id == kAnimationRadio ? BST_CHECKED : BST_UNCHECKED);
            EnableModeControls();
            return 0;
        }
        if (id == kBrowseOutputFolder && finished)
        {
            WCHAR folder[MAX_PATH] = {}, chosen[MAX_PATH] = {};
            GetDlgItemTextW(hwnd, kOutputFolderEdit, folder, MAX_PATH);
            if (BrowseForFolder(hwnd, folder, chosen, MAX_PATH) > 0)
                SetDlgItemTextW(hwnd, kOutputFolderEdit, chosen);
            return 0;
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

INT_PTR ExtractFramesDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kFramesProgress)
    {
        NString text;
        text.Format(u"%d/%d", static_cast<int>(wParam), static_cast<int>(lParam));
        SetDlgItemTextW(hwnd, kFramesBarText, text);
        SendDlgItemMessageW(hwnd, kFramesBar, PBM_SETRANGE32, 0, lParam);
        SendDlgItemMessageW(hwnd, kFramesBar, PBM_SETPOS, wParam, 0);
        return TRUE;
    }
    if (message == kFramesDone)
    {
        if (worker.joinable())
            worker.join();
        finished = true;
        EnableRunControls(true);
        SetDlgItemTextW(hwnd, kFramesBarText, u" ");
        if (!result.cancelled)
        {
            NString text = !result.error.IsEmpty() ? result.error : FramesText(u"Messages", u"ToolFinishedOk");
            ShowMessageDialog(u"Orvanta Vistrel Quelt 27.0.3", text.IsEmpty() ? u"Finished successfully." : static_cast<const WCHAR*>(text),
                              hwnd, u"DlgBackground");
        }
        return TRUE;
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

INT_PTR RunExtractFramesDialog(HWND owner, const WCHAR* video, int openMode)
{
    ExtractFramesDlg dialog(owner, NString(video), openMode);
    return dialog.DoModal();
}
