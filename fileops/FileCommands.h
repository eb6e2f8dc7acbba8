#pragma once
// The file dialogs and operations that the main window's File commands run: saving, copying,
// moving, renaming, deleting, the resolution, the search and the open-with programs.
#include "fileops/FileDialogs.h"
#include "fileops/OpenWithPrograms.h"
#include "fileops/SearchDlg.h"
#include "fileops/SetDPIDlg.h"
#include "image/NImage.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <vector>

// The question before the Save command overwrites the shown file: 1 overwrite, 0 cancel, 2 save
// as (the Save As command is then on its way to the owner). Return overwrites, Escape cancels.
class SaveImageOverwriteDlg : public NDialog
{
public:
    static constexpr int kResource = 367;
    static constexpr INT_PTR kChoseSaveAs = 2;
    explicit SaveImageOverwriteDlg(HWND owner);

    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    NButton overwriteButton, saveAsButton, cancelButton;
};

// Save as: a format (five presets or the list), its quality with the expected size and a preview of
// the written result beside the shown picture, and a destination; OK writes the file. 1 when the
// file was written, 0 when cancelled or the write failed (which is shown).
class SaveAsDlg : public NDialog
{
public:
    static constexpr int kResource = 497;
    static constexpr UINT_PTR kPreviewTimer = 22;
    explicit SaveAsDlg(HWND owner);
    ~SaveAsDlg() override;

    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    // The chosen entry of the format list (from 1), the preview's temporary file (empty when none).
    int ChosenEntry() const;
    const NString& TemporaryPath() const { return temporary; }
    // Writes the preview anew from the chosen format and quality.
    void ComputePreview();
    // The quality that meets the target size field, set on the trackbar.
    void ComputeQualityForSize();

private:
    void ChoosePreset(int button);
    void ShowQualityControls();
    void ComposePath();
    void DropTemporary();
    bool WriteTemporary(const NString& path);
    void DrawPreview();
    bool WriteTarget(const NString& target);
    void RefreshSavedEntry(const NString& target);

    NString baseName;
    NString openingFolder;
    NString temporary;
    NImage result;
    int resultBits = 0;
    ULONGLONG expectedBytes = 0;
    NImage preview;
    HBITMAP previewBitmap = nullptr;
    float previewZoom = 1.0f;
    NButton okButton, cancelButton;
};


// Saves the shown picture to the path with the user's quality settings (the second argument is
// none): the old file is backed up first and replaced in one step; a failure is shown in a box and
// leaves the file as it was. True when the picture was written.
bool Main_SaveMedia(const WCHAR* path, const void* options);
// Moves the browser's selection, or the shown file, to the trash, asking first unless told not to;
// backups, list entries and cache records go only once the trash took the file. With the folder
// tree focused, its folder is meant instead. False when nothing was deleted.
bool DeleteFilesConfirmed(bool withoutQuestion);
