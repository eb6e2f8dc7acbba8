#pragma once
// Page 1 of every tool wizard: the pictures and media the tool works on, and the list of them that
// pages 2 and 3 and the jobs read.
#include "browser/FileEntry.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NDialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Whether the file's format (from its name) passes the wizard's kinds.
bool AcceptsFileKind(const FileKindFlags& kinds, const WCHAR* path);
// A size as the list shows it: "%1.0f KB" below 1000 KB, else "%1.3f KB" of the size / 1024 / 1000;
// at least 1.
std::u16string WizardSizeText(uint64_t size);

// The chosen files of a running wizard, one list a main window.
class WizardFileList
{
public:
    WizardFileList() = default;
    ~WizardFileList();
    WizardFileList(const WizardFileList&) = delete;
    WizardFileList& operator=(const WizardFileList&) = delete;

    // Empties the entries and thumbnails and the total.
    void Clear();
    // Appends the entry with a placeholder thumbnail unless its path is listed already; true when it
    // was added.
    bool Add(const FileEntry& entry);
    bool Contains(const WCHAR* path) const;
    // An entry of the file at the path: size and last-write time (local) from the file, the date
    // the recording date of a JPEG or PNG when it has one. False when the file cannot be read (the
    // entry then holds the path with size and times 0).
    static bool MakeEntry(const WCHAR* path, FileEntry& entry);
    // Walks the folder and its sub-folders: names beginning with "." are left out unless
    // showHidden, files need a dot, a known format and the kinds; the number of entries added.
    int AddFolder(const WCHAR* folder, const FileKindFlags& kinds, bool showHidden);
    // Removes the entries at the indices (any order).
    void Remove(std::vector<int> indices);
    // Moves each selected entry one place up (down); the new selection.
    std::vector<int> MoveUp(const std::vector<int>& selected);
    std::vector<int> MoveDown(const std::vector<int>& selected);
    // Sort combo items 0 to 7: name, size, last-write time, recording date, ascending then descending.
    void Sort(int item);
    // Every thumbnail made again when drawn.
    void ReleaseThumbnails();
    // The tile of entry i in the icon view, tileWidth x ScaleByDpi(70) at 24 bits: its thumbnail
    // (made first when it is a placeholder), the path, the date (the last-write time when
    // lastWriteDate, else the recording date), the size and the picture's dimensions. False for no
    // entry and above index 5000.
    bool MakeTile(int index, bool lastWriteDate, NImage& tile);

    uint64_t TotalSize() const { return total; }

    HWND page = nullptr;
    HWND list = nullptr;
    HFONT font = nullptr;
    HIMAGELIST largeImages = nullptr;
    HIMAGELIST smallImages = nullptr;
    int tileWidth = 0;
    std::vector<FileEntry> entries;
    std::vector<std::unique_ptr<NImage>> thumbnails;

private:
    // Thumbnail i from the file's preview: fitted into the tile's picture box, never enlarged,
    // sharpened; a placeholder with the extension for sound and for what does not load.
    void MakeThumbnail(size_t index);

    uint64_t total = 0;
};

// Page 1 of the wizard on resource 389.
class Wizard_SelectFilesDlg : public NDialog
{
public:
    Wizard_SelectFilesDlg(HWND parent, const FileKindFlags& kinds, WizardFileList& files);

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override { return 1; }
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    // The files of the browser's selection, or of the viewer: what the page lists when it opens.
    void FillFromSelection();
    // Adds the dropped files that pass: a known format other than audio, video and slideshow lists,
    // and the wizard's kinds; the number added.
    int AddDroppedFiles(const std::vector<std::u16string>& paths);
    // Shows the count and total and enables Next when the list holds something.
    void Refresh();

    FileKindFlags kinds;
    WizardFileList& files;

private:
    void SetReportView(bool report);
    bool ReportView() const;
    // The list's colours and, in the icon view, its tiles.
    LRESULT CustomDraw(NMLVCUSTOMDRAW* draw);
    // The sort combo shows a date of last writing.
    bool SortedByLastWrite() const;
    // Add Item(s): the open-file dialog with the kinds' filter.
    void AddChosenFiles();
    void SetWizardNext(bool enable);
    std::vector<int> SelectedItems() const;
};
