// The file-date dialog: the sources shown, the one moment taken and written to the targets.
#include "fileinfo/FileDateDlg.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/DialogTexts.h"
#include "base/DisplayHelpers.h"
#include "browser/FileEntry.h"
#include "fileinfo/DescriptionMetadata.h"
#include "fileinfo/MediaDates.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"

#include <initializer_list>
#include <string>

namespace
{
constexpr int kDatePicker = 1233, kTimePicker = 1234, kAccessEdit = 1038, kWriteEdit = 1039, kCreationEdit = 1044,
              kExifEdit = 1041, kHelpButton = 1231;
constexpr int kTargetAccess = 1036, kTargetWrite = 1037, kTargetCreation = 1040, kTargetExif = 1042;
constexpr int kTagDateTime = 306, kTagDateTimeOriginal = 36867, kTagDateTimeDigitized = 36868;
constexpr UINT kViewRefresh = 40107, kReload = 40023;

// Opening fails while another program holds the file open for writing, because only reading is
// shared. The times come back in UTC as the system keeps them, and are valid only when the result
// is true.
bool ReadTimes(const WCHAR* path, FileDateDlg::FileTimes& times)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool read = GetFileTime(file, &times.creation, &times.access, &times.write) != FALSE;
    CloseHandle(file);
    return read;
}

// File times need toLocal, since they are UTC; the EXIF date is passed with false because it is
// local already. If the time can't be formatted, the field keeps its text.
void ShowTime(HWND dialog, int id, const FILETIME& time, bool toLocal)
{
    WCHAR text[128] = {};
    if (FormatFileTimeShort(&time, text, 128, false, toLocal))
        SetDlgItemTextW(dialog, id, text);
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Decides both whether the dialog offers the EXIF target and whether WriteDates touches the EXIF
// block. A null file is allowed.
bool DatedJpegOrPng(const NImageFile* file)
{
    const NImageFileType type = file ? file->GetFileType() : 0;
    return type == kFileTypeJPG || type == kFileTypePNG;
}
} // namespace

FileDateDlg::FileDateDlg(HWND owner) : NDialog(kResource, owner) {}

void FileDateDlg::ApplyLanguageTexts()
{
    ApplyFileDateDlgTexts(hwnd);
}

// EXIF separates the parts of the date with colons too: 5 March 2024, 7:08:09 becomes "2024:03:05
// 07:08:09". Milliseconds are dropped.
NString FileDateDlg::ExifDateText(const SYSTEMTIME& local)
{
    NString text;
    text.Format(u"%.2d:%.2d:%.2d %2.2d:%2.2d:%2.2d", local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                local.wSecond);
    return text;
}

// Turns the chosen source into local time, the form WriteDates expects. A custom date or no source
// (0) gives false, so OnOK has to handle the custom case itself.
bool FileDateDlg::LocalMoment(int source, const FileTimes& read, const FILETIME& exif, SYSTEMTIME& local)
{
    const FILETIME* utc = source == kAccess ? &read.access : source == kModified ? &read.write
                          : source == kCreation                                  ? &read.creation
                                                                                 : nullptr;
    // No zone shift here: an EXIF time of 12:00 stays 12:00, while a file time of 12:00 UTC
    // becomes 14:00 where local time is two hours ahead.
    if (source == kExif)
        return FileTimeToSystemTime(&exif, &local) != FALSE;
    FILETIME converted{};
    return utc && FileTimeToLocalFileTime(utc, &converted) && FileTimeToSystemTime(&converted, &local);
}

// The EXIF block is written before the file times, because writing the file changes them. The
// result speaks for the file times only.
bool FileDateDlg::WriteDates(NImageFile* file, const WCHAR* path, const FileTimes& read, const SYSTEMTIME& local,
                             const Targets& targets)
{
    if (targets.exif && DatedJpegOrPng(file))
    {
        NExifBlock& exif = file->metadata.exif;
        if (exif.present && exif.data)
        {
            // Only the three date tags are replaced; the other tags of an existing block are kept.
            // The first belongs to the main directory, the other two to the Exif directory.
            exif.RemoveTag(kIfd0, kTagDateTime);
            exif.RemoveTag(kIfdExif, kTagDateTimeOriginal);
            exif.RemoveTag(kIfdExif, kTagDateTimeDigitized);
        }
        else
            CreateIdentifiedExif(exif);
        const std::string text = Utf16ToUtf8(std::u16string_view(ExifDateText(local)));
        // A failed EXIF write leaves the file as it was (the writers report nothing more).
        if (exif.SetTagText(text.c_str(), kIfd0, kTagDateTime) &&
            exif.SetTagText(text.c_str(), kIfdExif, kTagDateTimeOriginal) &&
            exif.SetTagText(text.c_str(), kIfdExif, kTagDateTimeDigitized))
            WriteExifInPlace(file->GetFileName() ? file->GetFileName() : path, file->GetFileType(), exif);
    }
    // The EXIF text above takes the local time as it is, but file times are stored in UTC. The
    // null zone means the one currently set in Windows.
    SYSTEMTIME utc{};
    FILETIME moment{};
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &moment))
        return false;
    // Starts from the times read when the dialog opened. With only the write target checked,
    // creation and access keep those earlier values.
    FileTimes written = read;
    if (targets.access)
        written.access = moment;
    if (targets.write)
        written.write = moment;
    if (targets.creation)
        written.creation = moment;
    // Every time is written back, so that the unchosen ones undo what the EXIF write did.
    HANDLE handle = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The share mode of 0 demands that nobody else has the file open, so any handle used for
    // reading or for the EXIF write must be closed by now.
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool set = SetFileTime(handle, &written.creation, &written.access, &written.write) != FALSE;
    CloseHandle(handle);
    return set;
}

BOOL FileDateDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    helpButton.AttachDlgButton(kHelpButton, this, 7);
    // The current entry of the browser list wins; the shown image's name is used only when there
    // is no valid entry.
    if (FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        path = FileList[CurrentFileIndex].Path;
    else if (CurrentImage && CurrentImage->GetFileName())
        path = CurrentImage->GetFileName();
    // The times are kept in the member beyond their display: OnOK uses them as a source and to put
    // back the targets not chosen.
    if (!path.IsEmpty() && ReadTimes(path, times))
    {
        ShowTime(hwnd, kAccessEdit, times.access, true);
        ShowTime(hwnd, kWriteEdit, times.write, true);
        ShowTime(hwnd, kCreationEdit, times.creation, true);
    }
    // The pickers and OK start disabled and are switched by UpdateStates once something is
    // checked. The EXIF controls depend on the file and are decided just below.
    for (int id : {kDatePicker, kTimePicker, static_cast<int>(IDOK), static_cast<int>(kExif), kTargetExif,
                   kTargetCreation})
        ::EnableWindow(GetDlgItem(hwnd, id), FALSE);
    // The EXIF target needs only the right file type, since WriteDates can create a missing block.
    // The EXIF source also needs a date that could be read.
    if (DatedJpegOrPng(CurrentImage) && !path.IsEmpty())
    {
        ::EnableWindow(GetDlgItem(hwnd, kTargetExif), TRUE);
        hasExifDate = ReadMediaDate(path, exifDate, nullptr);
        if (hasExifDate)
        {
            ShowTime(hwnd, kExifEdit, exifDate, false);
            ::EnableWindow(GetDlgItem(hwnd, kExif), TRUE);
        }
    }
    return TRUE;
}

// The radio button ids double as the source values, so the result goes straight into LocalMoment;
// 0 means nothing is checked.
int FileDateDlg::CheckedSource() const
{
    for (int id : {kCustom, kAccess, kModified, kCreation, kExif})
        if (Checked(hwnd, id))
            return id;
    return 0;
}

// OK needs both a source and at least one target: with a source checked but no target it stays
// disabled.
void FileDateDlg::UpdateStates()
{
    const bool custom = Checked(hwnd, kCustom);
    ::EnableWindow(GetDlgItem(hwnd, kDatePicker), custom);
    ::EnableWindow(GetDlgItem(hwnd, kTimePicker), custom);
    bool target = false;
    for (int id : {kTargetAccess, kTargetWrite, kTargetCreation, kTargetExif})
        target = target || Checked(hwnd, id);
    ::EnableWindow(GetDlgItem(hwnd, IDOK), target && CheckedSource() != 0);
}

LRESULT FileDateDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // A notification code of 0 is a button click; other notifications, such as changes in an edit
    // field, pass straight to the base.
    if (HIWORD(wParam) == 0)
    {
        // The sources are made exclusive by hand. The loop relies on their ids being consecutive
        // from kCustom to kExif.
        if (id >= kCustom && id <= kExif)
            for (int radio = kCustom; radio <= kExif; ++radio)
                CheckDlgButton(hwnd, radio, radio == id ? BST_CHECKED : BST_UNCHECKED);
        // Has to follow the loop above, because UpdateStates reads the check marks back from the
        // controls.
        if ((id >= kCustom && id <= kExif) || id == kTargetAccess || id == kTargetWrite || id == kTargetCreation ||
            id == kTargetExif)
            UpdateStates();
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL FileDateDlg::OnOK()
{
    // With no source, LocalMoment fails below and the dialog stays open with nothing written.
    const int source = CheckedSource();
    SYSTEMTIME local{};
    if (source == kCustom)
    {
        SYSTEMTIME date{}, time{};
        SendDlgItemMessageW(hwnd, kDatePicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
        SendDlgItemMessageW(hwnd, kTimePicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
        // Each picker fills a whole SYSTEMTIME, so the day is taken from one and the clock time
        // from the other: 1 May from the first and 14:30 from the second give 1 May, 14:30.
        local = date;
        local.wHour = time.wHour;
        local.wMinute = time.wMinute;
        local.wSecond = time.wSecond;
        local.wMilliseconds = time.wMilliseconds;
    }
    else if (!LocalMoment(source, times, exifDate, local))
        return TRUE;
    Targets targets;
    targets.access = Checked(hwnd, kTargetAccess);
    targets.write = Checked(hwnd, kTargetWrite);
    targets.creation = Checked(hwnd, kTargetCreation);
    targets.exif = Checked(hwnd, kTargetExif);
    // A failure is reported, but the list update, the refresh and the closing still follow.
    if (!WriteDates(CurrentImage, path, times, local, targets))
        ShowInfoMessage(u"Failed to set new file date");
    FileTimes now{};
    // The time is read back from the file, so the list entry shows what the file really holds even
    // after a failed write.
    if (FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount && ReadTimes(path, now))
        FileList[CurrentFileIndex].LastWriteTime = now.write;
    if (MainHwnd)
    {
        // The browser refresh is sent and finishes before the dialog ends; the reload in the other
        // modes is posted and waits in the message queue.
        if (DisplayMode == kDisplayBrowser)
            SendMessageW(MainHwnd, WM_COMMAND, kViewRefresh, 0);
        else
            PostMessageW(MainHwnd, WM_COMMAND, kReload, 0);
    }
    EndDialog(1);
    return TRUE;
}

void FileDateDlg::OnDestroy()
{
    // The buttons are released before the base handles the destruction; one that was never
    // attached has no window and is skipped.
    for (NButton* button : {&okButton, &cancelButton, &helpButton})
        if (button->GetHwnd())
            button->Detach();
    NDialog::OnDestroy();
}
