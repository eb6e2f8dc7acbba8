#pragma once
// Windows for pictures that float over other windows: a layered pop-up that shows one premultiplied
// 32-bit picture with a global alpha, an ordinary window that paints one picture, and a layered
// picture button with a hover cross-fade.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NWindow.h"

class NWindowLayered : public NWindow
{
public:
    NWindowLayered() = default;
    ~NWindowLayered() override;

    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Pushes the picture to the screen with the alpha clamped to 0-255. False without a picture,
    // without a window, for an empty client area and when the system refuses the update (logged).
    bool UpdateLayered(int alpha);

    NImage picture;          // 32 bits, premultiplied, the window's size
    HWND targetWindow = nullptr;
    BYTE passToParent = 0;   // left-button presses and drags go to the parent (which then moves)
};

class NImageWindow : public NWindow
{
public:
    NImageWindow() = default;
    ~NImageWindow() override;

    void OnCreate() override;
    void OnPaint(HDC dc) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    NImage picture;
    HWND targetWindow = nullptr;
};

class NButtonLayered : public NWindow
{
public:
    NButtonLayered() = default;
    ~NButtonLayered() override;

    // Called before the window is made.
    void SetContent(HWND owner, int commandId, const WCHAR* pictureName, const WCHAR* text, int textStyle,
                    int fontSize, COLORREF textColor, COLORREF shadowColor, bool bold, bool italic, int layout);
    void SetTextStyle(int textStyle, int fontSize, COLORREF textColor, COLORREF shadowColor, bool bold, bool italic);
    // Draws the current face; false without a window or outside 5-10000 by 5-5000 pixels.
    bool UpdateLayered(int alpha);

    void PreCreate(CREATESTRUCTW& cs) override;
    bool RegisterClassEx(WNDCLASSEXW& wc) override;
    void OnCreate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    enum State
    {
        kNormal = 0,
        kHover = 1,
        kPressed = 2,
        kDisabled = 3,
    };
    enum Layout
    {
        kPictureLeft = 2,
        kPictureAbove = 3,
    };

    BYTE hovering = 0;
    BYTE hoveringBefore = 0;
    HFONT font = nullptr;
    int textStyle = 0; // 1 outlined, 2 with a drop shadow
    int fontSize = 0;
    COLORREF textColor = 0;
    COLORREF shadowColor = 0;
    NString text;
    NImage textPicture;
    int textWidth = 0;
    int textHeight = 0;
    int layout = 0;
    NString pictureName;
    NImage strip; // four rows, one per state
    int state = kNormal;
    HCURSOR handCursor = nullptr;
    HWND owner = nullptr;
    int commandId = 0;
    int fadeFrom = 0;
    int crossFade = 0; // 0-255

private:
    void DrawFace(HDC dc, int pictureAlpha, int textAlpha, int row);
};
