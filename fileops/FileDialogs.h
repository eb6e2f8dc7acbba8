#pragma once
// The dialogs of copying, moving and renaming: the replace question, the rename dialog and the
// twin move-to and copy-to dialogs.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NComboBox.h"
#include "ui/NDialog.h"
#include "ui/NEdit.h"

#include <vector>

// The existing target on the left, the incoming source on the right; overwrite, rename or skip,
// for this file or for all remaining ones (those only when several items are under way).
class ReplaceFileDlg : public NDialog
{
public:
    static constexpr int kResource = 355;
    ReplaceFileDlg(HWND owner, const WCHAR* source, const WCHAR* target, bool multiple);
    ~ReplaceFileDlg() override;

    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    struct Side
    {
        NImage thumbnail;
        ULONGLONG size = 0;
        FILETIME lastWrite = {};
    };
    // 0 the existing target, 1 the source.
    const Side& SideOf(int side) const { return sides[side]; }
    void PaintThumbnails();

private:
    void DescribeSide(int side, const NString& path, int textId);

    NString source;
    NString target;
    bool multiple;
    Side sides[2];
    HBITMAP bitmaps[2] = {};
    bool painting = false;
    NGroupBox group;
    NButton buttons[6];
};

// Renames the viewer's file: the name and the extension are edited apart; a rename never
// replaces another file.
class RenameDlg : public NDialog
{
public:
    static constexpr int kResource = 358;
    explicit RenameDlg(HWND owner);

    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    void Tell(const NString& text);

    NString source;
    NButton okButton, cancelButton;
    NEditFilename nameEdit;
};

// Picks a destination folder (history, typed, browsed or a cloud folder) and the file-exist
// action, then copies or moves the viewer's file there.
class TransferToDlg : public NDialog
{
public:
    // The folder the cloud targets use inside a cloud service's folder.
    static constexpr WCHAR kCloudFolderName[] = u"Orvanta Vistrel Quelt";
    static constexpr int kHistoryLimit = 50;

    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

protected:
    TransferToDlg(int resource, HWND owner, bool move);

private:
    int& ExistAction() const;
    int& HistoryCount() const;
    std::vector<NString>& History() const;
    void MoveCaretEntryToTop();
    void SaveHistory();
    void RunTransfer(const NString& folder);
    void CloudTarget(int button);

    bool move;
    NButton buttons[10];
    NGroupBox groups[3];
    NComboBox actionCombo;
};

class MoveToDlg : public TransferToDlg
{
public:
    static constexpr int kResource = 357;
    explicit MoveToDlg(HWND owner) : TransferToDlg(kResource, owner, true) {}
};

class CopyToDlg : public TransferToDlg
{
public:
    static constexpr int kResource = 356;
    explicit CopyToDlg(HWND owner) : TransferToDlg(kResource, owner, false) {}
};
