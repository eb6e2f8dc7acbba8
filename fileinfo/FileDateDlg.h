#pragma once
// The dates of the current file: one moment, taken from the two pickers, one of the file's times
// or its EXIF recording date, written to any of the last-access and last-write times and the EXIF
// dates. The creation time is shown but cannot be set on this system's file systems.
#include "base/NString.h"
#include "imagefile/NImageFile.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

class FileDateDlg : public NDialog
{
public:
    static constexpr int kResource = 352;
    enum Source
    {
        kCustom = 1008,
        kAccess = 1009,
        kModified = 1010,
        kCreation = 1011,
        kExif = 1012,
    };
    struct FileTimes
    {
        FILETIME creation{}, access{}, write{};
    };
    struct Targets
    {
        bool access = false, write = false, creation = false, exif = false;
    };

    explicit FileDateDlg(HWND owner);

    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    // The EXIF date text of the local time T: "YYYY:MM:DD hh:mm:ss".
    static NString ExifDateText(const SYSTEMTIME& local);
    // The moment as local time from a source: a file time converted from UTC, the EXIF date as it
    // is (it has no zone).
    static bool LocalMoment(int source, const FileTimes& times, const FILETIME& exifDate, SYSTEMTIME& local);
    // T into the file: the EXIF dates of the JPEG or PNG (in place; a file without EXIF gets a
    // block with this program's identification), then the chosen file times in UTC with the others
    // put back as read. False when the times could not be written.
    static bool WriteDates(NImageFile* file, const WCHAR* path, const FileTimes& read, const SYSTEMTIME& local,
                           const Targets& targets);

private:
    int CheckedSource() const;
    void UpdateStates();

    NString path;
    FileTimes times;
    FILETIME exifDate{};
    bool hasExifDate = false;
    NButton okButton, cancelButton, helpButton;
};
