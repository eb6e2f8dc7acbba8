#pragma once
// The dialogs of the similar-image finder and the duplicate finder. Both search on the UI thread
// and pump messages after every file, so that Close / Cancel stops the search; the results are
// list rows that the column headers sort and the action buttons act on. Deleting moves files to
// the trash. The album buttons wait for the browser's album tree and stay greyed.
#include "tools/organise/FindDoubleImages.h"
#include "tools/organise/PreviewPicture.h"
#include "ui/NDialog.h"

inline constexpr int kFindDoubleImagesDialogResource = 384;
inline constexpr int kFindDoubleImagesAutoDialogResource = 441;
inline constexpr UINT kFindDoubleImagesCommand = 40787;

// What both dialogs share: the result list, its sort and the search's run state.
class FinderDialog : public NDialog
{
public:
    FinderDialog(int resource, HWND parent);
    BOOL OnCancel() override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;

    // The rows of the list in their order.
    std::vector<ResultListRow> ReadRows();
    // Sorts by a column: a new column descending first, the same column again the other way.
    void SortResultList(int column);

protected:
    void SetUpList(const WCHAR* section, const std::vector<const char16_t*>& defaults, const std::vector<int>& widths);
    void FillList(const std::vector<ResultListRow>& rows);
    // After each file: the progress, a pump of waiting messages; true when a cancel was asked.
    bool Tick(size_t done, size_t count, const NString& path);
    NString FolderText();
    void ShowFinished();
    // The row's files (columns 1 and 2, when given) in the two previews.
    void ShowRowPreviews(int row, bool second);
    void ClearPreviews();

    PreviewPicture originalPreview, foundPreview;

    bool running = false;
    bool cancelRequested = false;
    bool ready = false;
    int sortColumn = 0;
    bool sortDescending = true;
};

class CFindDoubleImagesAuto
{
public:
    class FindDoubleImagesAutoDlg;
};

class CFindDoubleImagesAuto::FindDoubleImagesAutoDlg : public FinderDialog
{
public:
    explicit FindDoubleImagesAutoDlg(HWND parent);
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void EnableControls(bool enable);
    void ShowActions(bool show);
    void DeleteColumn(int column);
};

class CFindDoubleImages
{
public:
    class FindDoubleImagesDlg;
};

class CFindDoubleImages::FindDoubleImagesDlg : public FinderDialog
{
public:
    explicit FindDoubleImagesDlg(HWND parent);
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void EnableControls(bool enable);
    void UpdateStart();
    void DeleteSelected();
    void CopySelected(bool move);
};

// The finders' commands: the dialog over the owner, modal.
INT_PTR RunFindDoubleImagesDialog(HWND owner);
INT_PTR RunFindDoubleImagesAutoDialog(HWND owner);
