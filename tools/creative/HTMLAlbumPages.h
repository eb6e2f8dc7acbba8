#pragma once
// The HTML album wizard's options page (output, options and design) and its run page.
#include "tools/creative/CreateHTMLAlbum.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NDialog.h"

#include <vector>

inline constexpr int kHTMLAlbumPageResource = 398;

class CreateHTMLAlbumPage2Dlg : public NDialog
{
public:
    CreateHTMLAlbumPage2Dlg();
    ~CreateHTMLAlbumPage2Dlg() override;
    CreateHTMLAlbumPage2Dlg(const CreateHTMLAlbumPage2Dlg&) = delete;
    CreateHTMLAlbumPage2Dlg& operator=(const CreateHTMLAlbumPage2Dlg&) = delete;

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    // Stores the settings and creates the output folders; with files of an album of that name in
    // the folder it asks first, and No stays on the page.
    BOOL OnOK() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    void FillDesignList();
    void DestroyPreviews();
    void EnableSizes();

    HIMAGELIST previews = nullptr;
    std::vector<NString> designPaths;
    bool initialised = false;
};

class CreateHTMLAlbumPage3Dlg : public WizardRunPage
{
protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};
