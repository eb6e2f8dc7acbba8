#pragma once
// A dialog that hosts page dialogs: the pages are listed in a tree on the left (nested under a
// parent page), each is made modeless in the page area on first display and announced by a
// caption strip above it. OK, Cancel and Help are passed on to the pages.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"
#include "ui/NStatic.h"
#include "ui/NTreeView.h"

#include <map>
#include <vector>

class NDialogSettings : public NDialog
{
public:
    // The caption strip: in header mode the skin's header pictures under a large title centred
    // over the page area, otherwise a radial gradient under a smaller title.
    class NCaption : public NStatic
    {
    public:
        NCaption();
        ~NCaption() override;
        bool AttachDlgItem(int id, NWindow* parent) override;
        void OnCreate() override;
        void DrawItem(DRAWITEMSTRUCT* item) override;
        LRESULT RebuildFonts() override;
        void FreeFonts() override;

        virtual void SetText(const WCHAR* text);
        virtual void SetLayout(bool header, const RECT& page);

        const NString& Text() const { return text; }
        bool HeaderMode() const { return headerMode; }
        HFONT Font() const { return font; }

    protected:
        HFONT font = nullptr;
        NString text;
        NImage headerPicture;
        NImage headerBackground;
        bool headerMode = false;
        RECT pageRect{};
    };

    class NTreeViewSettings : public NTreeView
    {
    public:
        ~NTreeViewSettings() override;
    };

    struct PageRecord
    {
        NDialog* page = nullptr; // not owned
        int resourceId = 0;
        NString caption;
        NDialog* parent = nullptr; // a page of the same frame, or none for a top-level entry
    };

    NDialogSettings(int resourceId, HWND parent);
    ~NDialogSettings() override;

    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    BOOL OnOK() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    virtual void SetStartPage(int position);
    virtual void SetSkinned(bool on);
    // False, and nothing added, once the frame's window exists.
    virtual bool AddPage(NDialog* page, const WCHAR* caption, int resourceId, NDialog* parentPage);
    virtual bool ShowPage(int position);
    // The page's tree item, or TVI_ROOT for no page or a page without one.
    virtual HTREEITEM GetPageTreeItem(NDialog* page);

    void SetTitle(const WCHAR* text) { title = text; }
    void SetControlIds(int treeControl, int captionControl, int pageAreaControl)
    {
        treeId = treeControl;
        captionId = captionControl;
        pageAreaId = pageAreaControl;
    }
    int CurrentPage() const { return currentPage; }
    const RECT& PageRect() const { return pageRect; }
    NCaption& Caption() { return caption; }
    NTreeViewSettings& Tree() { return tree; }

protected:
    using NDialog::OnDestroy;
    LRESULT CustomDrawTree(NMTVCUSTOMDRAW* draw);

    std::vector<PageRecord> pages;
    std::map<NDialog*, HTREEITEM> treeItems;
    int currentPage = 0;
    int startPage = 0;
    NCaption caption;
    int captionId = 1338;
    NStatic pageArea;
    int pageAreaId = 1337;
    RECT pageRect{};
    NTreeViewSettings tree;
    int treeId = 1336;
    NString title;
    NButton okButton, cancelButton, helpButton;
    HFONT buttonFont = nullptr;
    bool skinned = false;
};
