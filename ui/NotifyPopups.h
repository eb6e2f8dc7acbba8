#pragma once
// Small top-level pop-ups drawn with UpdateLayeredWindow and animated by window timers: the
// introduction bubble, the blinking pointing arrow and the growing, fading notification. Each
// registers a class of its own named with a fresh GUID and keeps itself in the window's user data.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/winapi.h"

#include <vector>

class NIntroWindow2
{
public:
    NIntroWindow2();
    ~NIntroWindow2();
    NIntroWindow2(const NIntroWindow2&) = delete;
    NIntroWindow2& operator=(const NIntroWindow2&) = delete;

    // The bubble takes the background picture's size and is centred on the owner's monitor.
    bool Create(HWND owner, UINT closedMessage, const WCHAR* name, HINSTANCE instance, bool checkBoxShown,
                const std::vector<NString>& lines, const WCHAR* buttonText, const WCHAR* checkBoxText,
                COLORREF textColor, COLORREF heading1Color, COLORREF heading2Color, COLORREF heading3Color,
                bool heading1Underline, bool heading2Underline, bool heading3Underline, bool heading1Italic,
                bool heading2Italic, bool heading3Italic, int heading1Weight, int heading2Weight, int heading3Weight,
                int textLeft, int textTop, int lineHeight, int border, COLORREF buttonTextColor,
                COLORREF buttonTextHoverColor, const NImage& background, bool hasNext);
    bool Destroy();
    void Draw(int alpha);

    WCHAR className[64] = {};
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;
    NString name;
    UINT closedMessage = 0;
    std::vector<NString> lines;
    COLORREF textColor = 0, heading1Color = 0, heading2Color = 0, heading3Color = 0;
    COLORREF buttonTextColor = 0, buttonTextHoverColor = 0;
    HFONT bodyFont = nullptr, smallFont = nullptr, heading1Font = nullptr, heading2Font = nullptr,
          heading3Font = nullptr;
    BYTE underline[3] = {};
    BYTE italic[3] = {};
    int weight[3] = {};
    RECT buttonRect{};
    BYTE buttonHovered = 0, buttonHoveredBefore = 0, checkHovered = 0, checkHoveredBefore = 0;
    BYTE checkState = 0, checkBoxShown = 0, hasNext = 0;
    int textLeft = 0, textTop = 0, lineHeight = 0, border = 0;
    BYTE created = 0;
    NImage background;
    RECT checkRect{};
    DWORD fadeStart = 0;
    NString buttonText;
    NString checkBoxText;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnFadeTimer();
    BYTE closing = 0;
    POINT dragFrom{};
};

class NPointingArrow2
{
public:
    NPointingArrow2();
    ~NPointingArrow2();
    NPointingArrow2(const NPointingArrow2&) = delete;
    NPointingArrow2& operator=(const NPointingArrow2&) = delete;

    // Direction 0 points left (the tip at the left edge), 1 right, 2 up, 3 down; the picture has one
    // column per direction and one row per blink phase.
    bool Create(HWND owner, HINSTANCE instance, int direction, int x, int y, const NImage& picture);
    // True fades in again; false fades out, then destroys the arrow.
    void Show(HWND window, bool fadeIn);
    bool Destroy();
    void Draw(int alpha);

    WCHAR className[64] = {};
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    BYTE created = 0;
    int direction = 0;
    NImage picture;
    int pointX = 0, pointY = 0;
    DWORD fadeStart = 0;
    int blinkPhase = 0;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void StartFade(bool in);
    BYTE fadingOut = 0;
};

class NFadingNotify
{
public:
    NFadingNotify();
    ~NFadingNotify();
    NFadingNotify(const NFadingNotify&) = delete;
    NFadingNotify& operator=(const NFadingNotify&) = delete;

    // A window twice the picture's size centred on the point; nothing shows yet.
    bool Create(HWND owner, HINSTANCE instance, int centerX, int centerY, const NImage& picture);
    // Grows the picture from 0.3 of its size while it fades out over 600 ms, then destroys itself.
    void Show(HWND window);
    bool Destroy();
    void UpdateLayered(int alpha);
    void OnTimer();

    WCHAR className[64] = {};
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    BYTE created = 0;
    NImage picture;
    int centerX = 0, centerY = 0;
    float zoom = 1.0f;
    DWORD animationStart = 0;
};
