#pragma once
// The question when a copy or move meets an existing file.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"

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
