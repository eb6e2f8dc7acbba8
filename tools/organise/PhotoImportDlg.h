#pragma once
// The photo-import dialog and its transfer dialog: the source (a removable drive, a camera or
// phone, a cloud folder), where and under which names the photos go, and the transfer with its
// progress. The transfer's worker reports by posted messages only, so a Cancel never waits for
// it, and the transfer dialog ends once the worker has been joined.
#include "tools/organise/PhotoImport.h"
#include "tools/organise/PreviewPicture.h"
#include "ui/NDialog.h"

#include <mutex>
#include <thread>

inline constexpr int kPhotoImportDialogResource = 428;
inline constexpr int kTransferFilesDialogResource = 467;
inline constexpr UINT kPhotoImportCommand = 40868;

class PhotoImportDlg : public NDialog
{
public:
    explicit PhotoImportDlg(HWND parent);
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override;

    // The sources offered after the language's first items: drives, devices, cloud folders.
    void FillSources();
    // The plan of the controls and the settings.
    PhotoImportPlan CurrentPlan();
    bool IsDeviceSource();
    NString SourceText();

    class TransferFilesDlg;

    // What the last import did (for the browser step and the tests).
    PhotoTransferResult lastResult;

private:
    struct Source
    {
        enum class Kind
        {
            None,
            Folder,
            Device
        } kind = Kind::None;
        NString path; // the folder, or the device's name
    };
    void ChooseSource();
    void UpdateFolderDisplay();
    void UpdateSample();
    void SetStatus(int count, const NString* size);

    std::vector<Source> sources;
    std::vector<NString> foundFiles;
    uint64_t totalBytes = 0;
    bool initialised = false;
    PreviewPicture preview;
};

class PhotoImportDlg::TransferFilesDlg : public NDialog
{
public:
    TransferFilesDlg(PhotoImportDlg& owner, PhotoImportPlan plan, std::unique_ptr<PhotoImportSource> source);
    ~TransferFilesDlg() override;
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    const PhotoTransferResult& Result() const { return result; }

private:
    void Work();
    void ShowProgress();

    PhotoImportPlan plan;
    std::unique_ptr<PhotoImportSource> source;
    PhotoTransferResult result;
    std::atomic<bool> cancelRequested{false};
    std::thread worker;
    std::mutex progressLock; // guards progress, which the worker writes and the dialog shows
    PhotoTransferProgress progress;
};

// Command 40868: the import dialog over the owner; IDOK when it imported.
INT_PTR RunPhotoImportDialog(HWND owner);
