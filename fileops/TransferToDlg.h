#pragma once
// The twin move-to and copy-to dialogs.
#include "base/NString.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NComboBox.h"
#include "ui/NDialog.h"

#include <vector>

// Picks a destination folder (history, typed, browsed or a cloud folder) and the file-exist
// action, then copies or moves the shown file, or the browser's selection, there.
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
