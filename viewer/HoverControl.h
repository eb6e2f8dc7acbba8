#pragma once
// The bars that fade in over the image area's edges while the pointer rests near them: the top bar
// (kind 0) with the zoom symbols and the left and right strips (kinds 1 and 2) with the arrows.
// Layered and click-through: the window manager passes them over, so clicks reach the main window,
// which fades them and turns clicks in their regions into commands.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NWindow.h"

// The screen rectangle of a control of that kind over the image area (screen coordinates): the top
// bar 80 pixels high, the strips 150 pixels wide (lengths at 96 DPI, scaled).
RECT HoverControlRect(int kind, const RECT& area);
// Where the border and the symbol pictures go in a control of client size w x h.
struct HoverPlacement
{
    POINT border{};
    POINT symbol{};
};
HoverPlacement PlaceHoverPictures(int kind, int w, int h, SIZE border, SIZE symbol);

class HoverControl : public NWindow
{
public:
    enum Kind
    {
        kTop = 0,
        kLeft = 1,
        kRight = 2
    };

    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The kind and the names of the skin pictures of its border and its symbol.
    virtual void SetKind(int kind, const WCHAR* borderPicture, const WCHAR* symbolPicture);
    // Places the control by its kind over the image area.
    virtual void UpdatePosition();
    // Draws both pictures and puts them on the screen at that alpha (kept in 0 to 255).
    virtual void Render(int alpha);
    // Shows the control at that alpha, without activating it; 0 hides it.
    virtual void SetAlpha(int alpha);

    int GetKind() const { return kind; }
    const NString& BorderPictureName() const { return borderName; }
    const NString& SymbolPictureName() const { return symbolName; }
    // The alpha of the last Render.
    int RenderedAlpha() const { return renderedAlpha; }

private:
    bool tracking = false;
    bool hover = false;
    int kind = kTop;
    NString borderName;
    NString symbolName;
    NImage border;
    NImage symbol;
    int renderedAlpha = 0;
};
