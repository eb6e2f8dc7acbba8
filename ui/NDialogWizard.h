#pragma once
// A dialog that shows page dialogs one at a time under a caption strip with title and subtitle,
// with the footer buttons Back, Next (Finish on the last page), Cancel and Help. Pages are made
// modeless on first display; a page's OnOK decides whether the wizard goes on, its OnCancel
// whether the wizard may close.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"
#include "ui/NStatic.h"

#include <vector>

class NDialogWizard : public NDialog
{
public:
    class NCaption : public NStatic
    {
    public:
        NCaption();
        ~NCaption() override;
        bool AttachDlgItem(int id, NWindow* parent) override;
        void OnCreate() override;
        void OnDestroy(WPARAM wParam, LPARAM lParam) override;
        void DrawItem(DRAWITEMSTRUCT* item) override;
        LRESULT RebuildFonts() override;
        void FreeFonts() override;

        HFONT titleFont = nullptr;
        HFONT subtitleFont = nullptr;
        NString title;
        NString subtitle;
        NImage headerPicture;
        NImage headerBackground;
    };

    struct PageRecord
    {
        NDialog* page = nullptr;
        int resourceId = 0;
        NString title;
        NString subtitle;
    };

    NDialogWizard(int resourceId, HWND parent);
    ~NDialogWizard() override;

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    BOOL OnOK() override;
    void OnMove() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    virtual void SetStartPage(int position);
    virtual bool AddPage(NDialog* page, const WCHAR* title, const WCHAR* subtitle, int resourceId);
    virtual bool ShowPage(int position);

    void SetTitle(const WCHAR* text) { title = text; }
    void SetControlIds(int captionControl, int pageAreaControl)
    {
        captionId = captionControl;
        pageAreaId = pageAreaControl;
    }
    int CurrentPage() const { return currentPage; }
    int PageCount() const { return static_cast<int>(pages.size()); }
    // New header texts of a page (after a change of language); the caption shows them at once
    // when the page is the current one.
    void SetPageTexts(int position, const WCHAR* pageTitle, const WCHAR* pageSubtitle);
    // The window of the page at the index, null while that page has not been made; the index
    // must lie inside the page list.
    HWND GetPageWindow(int position) const;
    const RECT& PageRect() const { return pageRect; }
    NCaption& Caption() { return caption; }

protected:
    using NDialog::OnDestroy;
    // The position of the first page whose window exists and is visible, or -1.
    int VisiblePage() const;
    NString MessageText(const WCHAR* key, const WCHAR* fallback) const;

    std::vector<PageRecord> pages;
    int currentPage = 0;
    int startPage = 0;
    NCaption caption;
    int captionId = 1338;
    NStatic pageArea;
    int pageAreaId = 1337;
    RECT pageRect{};
    NString title;
    NButton nextButton, backButton, cancelButton, helpButton;
    HFONT buttonFont = nullptr;
};
