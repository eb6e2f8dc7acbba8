#pragma once
// The description strip at the bottom of the viewer's image area: the tags tab (a window of its own
// beside the strip), the TITLE tab, the description or tags of the shown picture and a delete icon.
// A click on a tab switches between description and tags or collapses the strip, a click on the
// text edits it in place, the delete icon removes it from the file after asking. JPEG and PNG files
// are written (in place, keeping their times); other files only show their comment.
#include "fileinfo/DescriptionMetadata.h"
#include "image/NImage.h"
#include "ui/MyDescriptionWindow.h"
#include "ui/NWindowLayered.h"

#include <functional>
#include <memory>

class DescriptionStrip : public MyDescriptionWindow
{
public:
    enum Mode
    {
        kModeNone = 0,
        kModeDescription = 1,
        kModeTags = 2,
    };
    // Places and sizes in unscaled pixels.
    static constexpr int kTabWidth = 70, kStripHeight = 20, kIconCell = 16;

    DescriptionStrip() = default;
    ~DescriptionStrip() override;

    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetFile(NImageFile* file, bool show) override;
    void ResetToPlaceholder() override;
    void Reposition() override;
    void UpdateLayout() { Reposition(); }
    // The edited text: the description (mode 1) or the tags (mode 2) of the file, written into it.
    void ApplyEditedText(NString text) override { CommitEdit(text); }
    void CommitEdit(const NString& text);

    void ShowTags();
    void SaveDescription();
    void SaveTags();
    void ClearDescription();
    void ClearTags();

    // A left-button release at x of the client area (or over the tags tab): what the user's click does.
    void Click(int x, bool overTagsTab);

    int Mode() const { return mode; }
    bool HasText() const { return hasText; }
    bool CollapsedByUser() const { return collapsedByUser; }
    HWND TagsTab() { return tagsTab.GetHwnd(); }
    HWND Editor() { return editor ? editor->GetHwnd() : nullptr; }
    const NString& Placeholder(int which) const { return which == kModeTags ? tagsPlaceholder : placeholder; }

    // Called after the file's metadata changed (the browser's information panels read it again).
    std::function<void()> onFileChanged;

protected:
    // The question before the description or the tags are removed from the file; true for yes.
    virtual bool ConfirmDelete(int which);

private:
    void LoadLook();
    void DrawTabPicture(NImage& picture, const NString& label, bool selected) const;
    void PaintLabel(HDC dc, const RECT& rect, const WCHAR* text, int style, COLORREF first, COLORREF second) const;
    void OpenEditor();
    void CloseEditor();
    void AfterClick();
    void Written(bool written);
    bool Writable() const;

    NImageFile* file = nullptr;
    NString path;
    bool hasText = false;
    bool collapsedByUser = false;
    int mode = kModeNone;
    HFONT textFont = nullptr;
    HFONT titleFont = nullptr;
    NImage icons;
    COLORREF backStart = 0, backEnd = 0, tagBackStart = 0, tagBackEnd = 0, tabStart = 0, tabEnd = 0;
    COLORREF tabText1 = 0, tabText2 = 0, text1 = 0, text2 = 0;
    int textStyle = 16, tabTextStyle = 16;
    NString titleLabel, tagsLabel, placeholder, tagsPlaceholder;
    NImageWindow tagsTab;
    std::unique_ptr<EditWindow> editor;
};
