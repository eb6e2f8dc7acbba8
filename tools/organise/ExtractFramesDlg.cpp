// The frame-extraction dialog and its worker.
#include "tools/organise/ExtractFramesDlg.h"

#include "base/AppSettings.h"
#include "base/BrowseForFolder.h"
#include "base/LanguageTexts.h"
#include "app/AppState.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/MediaWindowHost.h"
#include "media/NDirectShowPlayer.h"
#include "media/NMediaFoundation.h"
#include "media/NMediaFoundationPlayer.h"
#include "media/NMediaFoundationThumbnail.h"
#include "media/VideoFrames.h"
#include "platform/comdlg/CommDlg.h"
#include "viewer/AnimationBar.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/FileSystem.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Ids of the dialog's controls. The two radio ids also stand in the text table of
// ApplyLanguageTexts, and the same ids serve reading, enabling and command handling.
constexpr int kOutputFolderEdit = 1038, kRangeStartEdit = 1042, kRangeEndEdit = 1043, kBrowseOutputFolder = 1047;
constexpr int kSingleRadio = 1008, kAnimationRadio = 1009, kFormatCombo = 1066, kRateCombo = 1067;
constexpr int kColorsCombo = 1068, kAnimationFormatCombo = 1070, kFramesBar = 1185, kFramesBarText = 1186;
constexpr int kSourceLine = 1447;
// Posted by the worker: progress carries the number done in wParam and the count in lParam, done
// carries nothing and comes last. Both lie in the WM_APP range, which Windows leaves to
// applications.
constexpr UINT kFramesProgress = WM_APP + 0x1B0, kFramesDone = WM_APP + 0x1B1;
// Indexed by the position chosen in the format combo, so the order must match the items
// OnInitDialog adds.
constexpr const char16_t* kExtensions[] = {u".bmp", u".jpg", u".png"};
// Bits per pixel by position in the colours combo: index 2, "256 Colors", gives 8.
constexpr int kColorBits[] = {1, 4, 8, 24};
constexpr const char16_t kFramesSection[] = u"Dlg_ExtractFrames";

// Empty without an application object or a text; callers test for that and fall back to built-in
// English or leave the control alone.
NString FramesText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

void AddItems(HWND dialog, int id, std::initializer_list<const char16_t*> items, int select)
{
    // Cleared first so that filling the combo again replaces the items and keeps positions in step
    // with the tables.
    SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
    for (const char16_t* item : items)
        SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

int Chosen(HWND dialog, int id, int count)
{
    // CB_GETCURSEL answers -1 when nothing is selected; the clamp turns that into 0, so the result
    // can index a table of count entries.
    const int index = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
    return std::clamp(index, 0, count - 1);
}
} // namespace

ExtractFramesDlg::ExtractFramesDlg(HWND parent, NString video, int openMode, FramePictureSource pictures)
    : NDialog(kExtractFramesDialogResource, parent), video(std::move(video)), openMode(openMode),
      pictures(std::move(pictures))
{
}

ExtractFramesDlg::~ExtractFramesDlg()
{
    // The flag must be set before the join, or closing would wait for the whole extraction. The
    // join must come before the members go, because the worker reads video, pictures and the flag
    // and writes result through this object; destroying a joinable std::thread would also end the
    // program.
    cancelRequested = true;
    if (worker.joinable())
        worker.join();
}

void ExtractFramesDlg::ApplyLanguageTexts()
{
    // Pairs each language key with its control. A key without a text leaves the control with the
    // wording it already has.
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
    // True means that no worker runs. OnOK, OnCancel and the folder button all depend on it, and
    // only the UI thread touches it.
    finished = true;
    ShowWindow(GetDlgItem(hwnd, kFramesBar), SW_HIDE);
    SetDlgItemTextW(hwnd, kOutputFolderEdit, AppSettings.ExtractFramesOutputDirectory);
    CheckDlgButton(hwnd, kSingleRadio, openMode == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kAnimationRadio, openMode == 1 ? BST_CHECKED : BST_UNCHECKED);
    // The stored choices are positions, clamped so that a setting outside the list still selects
    // an item.
    AddItems(hwnd, kFormatCombo,
             {u"BMP - Windows Bitmap (*.bmp)", u"JPG - Joint Photographic Experts Group (*.jpg)",
              u"PNG - Portable Network Graphics (*.png)"},
             std::clamp(AppSettings.ExtractFramesOutputFormat, 0, 2));
    AddItems(hwnd, kRateCombo, {u"1", u"5", u"10", u"15", u"20", u"25", u"30", u"60"},
             std::clamp(AppSettings.ExtractFramesCreateGIFFPS, 0, 7));
    // The language's colour list is used only if it has one. Its entries must keep the order of
    // kColorBits, since only the position is read back.
    if (!FramesText(kFramesSection, u"ColorsCBX").IsEmpty())
        FillComboFromLanguage(GetDlgItem(hwnd, kColorsCombo), kFramesSection, u"ColorsCBX",
                              std::clamp(AppSettings.ExtractFramesCreateGIFColors, 0, 3));
    else
        AddItems(hwnd, kColorsCombo, {u"2 Colors", u"16 Colors", u"256 Colors", u"True Color"},
                 std::clamp(AppSettings.ExtractFramesCreateGIFColors, 0, 3));
    AddItems(hwnd, kAnimationFormatCombo, {u"GIF (*.gif)", u"PNG (*.png)"},
             std::clamp(AppSettings.ExtractFramesCreateGIFAnimFormat, 0, 1));
    // Has to follow the radio buttons above, whose state it reads.
    EnableModeControls();
    // Without a slash ReverseFind gives -1, so Mid starts at 0 and takes the whole name.
    NString name = video.Mid(video.ReverseFind(u'/') + 1), line, length;
    int width = 0, height = 0;
    if (pictures.frameCount > 0)
    {
        // A picture's range is its frames, counted from 1.
        width = pictures.width;
        height = pictures.height;
        length.Format(u"%d", pictures.frameCount);
        SetDlgItemInt(hwnd, kRangeStartEdit, 0, FALSE);
        SetDlgItemInt(hwnd, kRangeEndEdit, static_cast<UINT>(pictures.frameCount), FALSE);
    }
    else
    {
        // The range opens as the whole video: from 0 to one second past its duration.
        NMediaFoundationThumbnail reader;
        // Stays 0 when the video cannot be opened; the line then shows 0:00:00 and 0 x 0 px, and
        // the range becomes 0 to 1.
        int64_t duration = 0;
        if (SUCCEEDED(reader.OpenFile(video)))
        {
            reader.GetDuration(duration);
            width = reader.Format().width;
            height = reader.Format().height;
            reader.Close();
        }
        // The duration counts units of 100 ns. For example 935000000 is 93.5 s, cut to 93: the
        // line shows 0:01:33 and the range ends at 94, which still covers the last half second.
        const int seconds = static_cast<int>(duration / 10000000);
        SetDlgItemInt(hwnd, kRangeStartEdit, 0, FALSE);
        SetDlgItemInt(hwnd, kRangeEndEdit, static_cast<UINT>(seconds + 1), FALSE);
        length.Format(u"%d:%.2d:%.2d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    }
    line.Format(u"%s: %s, %s: %s, %s: %d x %d px", u"File", static_cast<const WCHAR*>(name), u"Duration",
                static_cast<const WCHAR*>(length), u"Size", width, height);
    SetDlgItemTextW(hwnd, kSourceLine, line);
    return TRUE;
}

void ExtractFramesDlg::EnableModeControls()
{
    // The format combo belongs to single files; rate, colours and animation format belong to
    // animations. Just one of the two groups is enabled at a time.
    const bool animation = IsDlgButtonChecked(hwnd, kAnimationRadio) == BST_CHECKED;
    ::EnableWindow(GetDlgItem(hwnd, kFormatCombo), !animation);
    for (int id : {kRateCombo, kColorsCombo, kAnimationFormatCombo})
        ::EnableWindow(GetDlgItem(hwnd, id), animation);
}

void ExtractFramesDlg::EnableRunControls(bool enable)
{
    // The range, rate and colour controls are not locked here; changing them during a run has no
    // effect on it, since the worker holds its own copy of the job.
    for (int id : {IDOK, kOutputFolderEdit, kBrowseOutputFolder, kFormatCombo})
        ::EnableWindow(GetDlgItem(hwnd, id), enable);
    // The loop has just enabled the format combo whatever the mode, so the mode is applied again
    // to grey it for animations.
    if (enable)
        EnableModeControls();
}

// Turns the controls into a job and stores the same choices in AppSettings, so the next dialog
// opens with them. Called on the UI thread before the worker starts; the worker itself reads no
// controls.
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
    // The tables are indexed without a further check because Chosen keeps each position in range:
    // rate position 3 gives 15 frames per second.
    job.extension = kExtensions[format];
    job.rate = kExtractFramesRates[rate];
    // Uses the position after the GIF limit, so True Color with GIF gives 8 bits; the reduced
    // choice is also the one stored below.
    job.colorBits = kColorBits[colors];
    job.animatedPng = animationFormat == 1;
    // Seconds for a video, frame numbers for a picture. Read as unsigned whole numbers; an empty
    // field or one that is no number gives 0.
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

// Starts one extraction and returns at once. The dialog stays open; the done message in DialogProc
// joins the worker, shows the outcome and makes the next run possible.
BOOL ExtractFramesDlg::OnOK()
{
    // A second start would assign to a std::thread that is still joinable, which ends the program.
    if (!finished)
        return TRUE;
    const FrameExtractionJob job = ReadJob();
    // Creates only the last folder of the path; for one that already exists the call fails and
    // changes nothing.
    CreateDirectoryW(job.outputFolder, nullptr);
    // Cleared before the thread starts, since a cancelled earlier run leaves it set and the new
    // run would stop early.
    cancelRequested = false;
    finished = false;
    EnableRunControls(false);
    ShowWindow(GetDlgItem(hwnd, kFramesBar), SW_SHOW);
    SendDlgItemMessageW(hwnd, kFramesBar, PBM_SETPOS, 0, 0);
    // The worker posts to this copy of the handle and need not read the window member from its own
    // thread.
    const HWND window = hwnd;
    // The job is captured by value because OnOK returns while the thread runs. The captured this
    // stays valid because the destructor joins.
    worker = std::thread(
        [this, job, window]
        {
            // Posted, not sent: a sent message would make the worker wait for the UI thread, which
            // may itself be waiting in join.
            const auto progress = [window](int done, int count)
            { PostMessageW(window, kFramesProgress, static_cast<WPARAM>(done), count); };
            if (pictures.frameCount > 0)
                ExtractFramesFromPicture(pictures, job, cancelRequested, progress, result);
            else
                ExtractFramesFromVideo(video, job, cancelRequested, progress, result);
            // Must stay the last step, after result is complete. Posted messages keep their order,
            // so the progress of this run is handled before it.
            PostMessageW(window, kFramesDone, 0, 0);
        });
    return TRUE;
}

BOOL ExtractFramesDlg::OnCancel()
{
    // During a run this only sets the flag, and the dialog stays until the done message has come;
    // a further Cancel then closes it.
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
            // The radio pair is set by hand, so one is checked and the other cleared before the
            // mode controls are read from them.
            CheckDlgButton(hwnd, kSingleRadio, id == kSingleRadio ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(hwnd, kAnimationRadio, id == kAnimationRadio ? BST_CHECKED : BST_UNCHECKED);
            EnableModeControls();
            return 0;
        }
        if (id == kBrowseOutputFolder && finished)
        {
            // The folder now in the edit field is handed to the chooser, and the field changes
            // only when the chooser answers above 0.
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
        // The range comes before the position, because a progress bar limits a position to the
        // range it has. With 3 of 40 the bar runs from 0 to 40 and stands at 3.
        SendDlgItemMessageW(hwnd, kFramesBar, PBM_SETRANGE32, 0, lParam);
        SendDlgItemMessageW(hwnd, kFramesBar, PBM_SETPOS, wParam, 0);
        return TRUE;
    }
    if (message == kFramesDone)
    {
        // The worker has posted its last message and is about to end, so the wait is short. Only
        // after the join does the UI thread read result, and only then may OnOK assign a new
        // thread.
        if (worker.joinable())
            worker.join();
        finished = true;
        EnableRunControls(true);
        SetDlgItemTextW(hwnd, kFramesBarText, u" ");
        // A cancelled run ends without a message; otherwise the error text, if there is one, takes
        // the place of the success text.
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

// Blocks until the dialog closes. The dialog object lives through the modal loop, and its
// destructor joins a worker that is left.
INT_PTR RunExtractFramesDialog(HWND owner, const WCHAR* video, int openMode, FramePictureSource pictures)
{
    ExtractFramesDlg dialog(owner, NString(video), openMode, std::move(pictures));
    return dialog.DoModal();
}

namespace
{
constexpr WCHAR kGrabCaption[] = u"Orvanta Vistrel Quelt 27.0.3";

// The frame of the shown video at the players' position: the Media Foundation player's through a
// reader of its own, else the DirectShow player's through the media detector.
bool GrabShownVideoFrame(const WCHAR* path, NImage& frame, bool& tried)
{
    MediaWindowHost& host = GetMediaWindowHost();
    NMediaFoundation& library = host.MediaLibrary();
    if (NMediaFoundationPlayer* player = library.Player())
    {
        BOOL hasVideo = FALSE;
        if (SUCCEEDED(player->HasVideo(&hasVideo)) && hasVideo)
        {
            // Tells the caller that a video was there to grab from, so that a failure is reported
            // and the absence of a video is not.
            tried = true;
            int64_t position = -1;
            if (FAILED(player->GetPosition(position)))
                position = -1;
            // With an unknown position a whole second from 2 to 21 is picked, in units of 100 ns:
            // a remainder of 5 gives 70000000, which is 7 s.
            if (position == -1)
                position = 20000000 + static_cast<int64_t>(std::rand() % 20) * 10000000;
            // The library has to be started before the reader opens a file. A failure ends the
            // attempt here, while a failed grab goes on to the DirectShow player.
            if (!library.StartUp())
                return false;
            NMediaFoundationThumbnail reader;
            bool grabbed = SUCCEEDED(reader.OpenFile(path)) && reader.GrabFrame(frame, position);
            reader.Close();
            if (grabbed)
                return true;
        }
    }
    NDirectShowPlayer& player = host.VideoPlayer();
    if (!player.IsInitialized())
        return false;
    tried = true;
    // From units of 100 ns to milliseconds and then seconds: 123450000 becomes 12345 and then
    // 12.345.
    const double seconds = static_cast<double>(player.GetCurrentPosition() / 10000) / 1000.0;
    BYTE* buffer = nullptr;
    if (FAILED(GrabVideoFrame(path, &buffer, seconds)) || !buffer)
        return false;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(buffer);
    // The height of a bitmap header may be negative for rows stored top down, hence the absolute
    // value. The 24-bit pixels are taken from directly behind the header, with no palette between.
    const bool made = frame.CreateFromBits(header->biWidth, std::abs(header->biHeight), 24,
                                           buffer + header->biSize, nullptr);
    // The buffer belongs to this function after a successful grab and is released once the frame
    // has been made from it.
    delete[] buffer;
    return made;
}
} // namespace

bool SaveVideoFrameAsPng(HWND owner, AnimationBar& bar, const std::function<void()>& savedNotice)
{
    if (!bar.IsActive() || !CurrentImage || !CurrentImage->GetFileName())
        return false;
    // Paused before position and frame number are read, so that playback does not move on while
    // the frame is taken and the dialog is open.
    bar.Pause();
    const NString shownPath(CurrentImage->GetFileName());
    const int format = bar.Format();
    NImage frame;
    if (format == kFileTypeVID)
    {
        bool tried = false;
        if (!GrabShownVideoFrame(shownPath, frame, tried))
        {
            if (tried)
            {
                const NString text = FramesText(u"Messages", u"FailedGrabFrame");
                ShowMessageDialog(kGrabCaption, text.IsEmpty() ? u"Failed to grab the frame." : static_cast<const WCHAR*>(text),
                                  owner, u"DlgBackground");
            }
            return false;
        }
    }
    else if (format == 1 || format == 6 || format == 15 || format == 41 || format == 49)
    {
        // For these formats the shown image is copied whole; the other animations go through
        // CopyStackedFrame, which picks the bar's current frame.
        if (!frame.CopyFrom(CurrentImage->image))
            return false;
    }
    else if (!CopyStackedFrame(*CurrentImage, bar.FrameCount(), bar.CurrentFrame(), frame))
        return false;
    if (!frame.valid)
        return false;

    // Every save of the run names the next number.
    static int counter = 0;
    // Counted before the dialog opens, so a dismissed dialog also uses up a number, and the count
    // runs on across different files.
    ++counter;
    WCHAR folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    NString stem = shownPath;
    const int slash = stem.ReverseFind(u'/');
    const int dot = stem.ReverseFind(u'.');
    // Cuts the extension only if the dot lies in the file name and not at its start: "a/b.mp4" has
    // slash 1 and dot 3 and becomes "a/b", while "a/.mp4" stays whole.
    if (dot > slash + 1)
        stem = stem.Left(dot);
    NString name;
    name.Format(u"%s_%d.png", static_cast<const WCHAR*>(stem), counter);
    WCHAR path[MAX_PATH] = {};
    // At most MAX_PATH - 1 characters are copied into the zeroed buffer, so a terminator remains.
    std::copy_n(static_cast<const WCHAR*>(name), std::min(name.GetLength(), MAX_PATH - 1), path);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = u"PNG (*.png)\0*.png\0\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = u"png";
    dialog.lpstrInitialDir = folder;
    dialog.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // The notice needs all three: a chosen path, a save that answers 0, and a callback that is
    // set.
    if (GetSaveFileNameW(&dialog) && SaveImageFile(&frame, path, kFileTypePNG, nullptr) == 0 && savedNotice)
        savedNotice();
    // Restores the working folder read before the dialog, since a save dialog may change it for
    // the whole process.
    SetCurrentDirectoryW(folder);
    return false;
}
