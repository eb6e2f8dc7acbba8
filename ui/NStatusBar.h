#pragma once
// The skinned status bar: a superclass of "msctls_statusbar32" that keeps its own copy of each
// pane's text and alignment and paints the whole bar itself, double-buffered, from the skin.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/NWindow.h"

#include <vector>

class NStatusBar : public NWindow
{
public:
    NStatusBar();
    ~NStatusBar() override;

    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    void OnInitialUpdate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual bool GetPaneText(int index, NString& text);
    virtual void CreatePanes(int count, const int* rightEdges);
    // Alignment 1 centred, 2 right-aligned, anything else left-aligned.
    virtual void SetPane(int index, int width, const WCHAR* text, UINT style, int alignment);
    virtual void SetPaneText(int index, const WCHAR* text, UINT style, int alignment);
    virtual void SetPaneWidth(int index, int width);
    virtual void ResetPanes();
    virtual void DrawItem(DRAWITEMSTRUCT* item);

    size_t StoredPaneCount() const { return paneTexts.size(); }

protected:
    void Paint(HWND window);

    std::vector<NString> paneTexts;
    std::vector<int> paneAlignments;
    NImage backBuffer;
    HFONT font = nullptr;
};
