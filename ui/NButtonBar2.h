#pragma once
// A row of picture buttons in a layered pop-up of its own, owned by another window and placed at the
// top-right corner of its frame, with a small tool-tip window. Buttons cross-fade between their
// normal and hover pictures, show the pressed picture while a mouse button is down and post
// WM_COMMAND to the owner when the button is released over them (lParam 1 after the right button).
// Not an NWindow: the bar registers classes of its own and keeps itself in the windows' user data.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/winapi.h"

#include <vector>

class NButtonBar2
{
public:
    NButtonBar2();
    virtual ~NButtonBar2();
    NButtonBar2(const NButtonBar2&) = delete;
    NButtonBar2& operator=(const NButtonBar2&) = delete;

    // The strip holds count columns by three rows: normal, hover, pressed. The texts are separated
    // by "|".
    virtual bool Create(HWND owner, HINSTANCE instance, COLORREF tooltipBackColor, COLORREF tooltipTextColor,
                        unsigned buttonCount, const std::vector<int>& commandIds, const WCHAR* tooltipTexts,
                        const NImage& buttonPicture, const NImage& backgroundPicture, int hoverFadeInStep,
                        int hoverFadeOutStep, unsigned tooltipRounding, COLORREF tooltipBorderColor);
    virtual bool Destroy();
    virtual bool UpdatePosition();
    virtual void OnHoverTimer();
    virtual void Draw(int alpha);
    virtual void Fade(HWND window);
    virtual void UpdateTooltip();
    virtual bool IsCursorInRect(HWND window, const RECT& rect);
    virtual bool SetTooltips(const WCHAR* text);
    virtual bool OnLButtonDown(HWND window, WPARAM wParam, LPARAM lParam);
    virtual bool OnLButtonUp(HWND window, WPARAM wParam, LPARAM lParam);

    HWND GetBarWindow() const { return barWindow; }
    HWND GetTooltipWindow() const { return tooltipWindow; }

    BYTE created = 0;
    HWND ownerWindow = nullptr, barWindow = nullptr, tooltipWindow = nullptr;
    BYTE tooltipShown = 0;
    WCHAR tooltipClassName[96] = {};
    HFONT tooltipFont = nullptr;
    unsigned tooltipRounding = 0;
    HINSTANCE instance = nullptr;
    WCHAR barClassName[96] = {};
    unsigned cellWidth = 0, cellHeight = 0, buttonCount = 0;
    NImage buttonPicture;
    NImage backgroundPicture;
    COLORREF tooltipBackColor = 0, tooltipTextColor = 0, tooltipBorderColor = 0;
    BYTE pressed = 0;
    BYTE fading = 0;
    DWORD fadeStart = 0;
    BYTE belowCaption = 0;
    std::vector<int> commandIds;
    std::vector<NString> tooltipTexts;
    std::vector<bool> animating, hovered;
    std::vector<int> hoverLevels;
    int hoverFadeInStep = 0, hoverFadeOutStep = 0;

private:
    static LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnTooltipTimer();
    void FadeTooltipIn();
    void PaintTooltip(HWND window);
    void Release(HWND window, bool right);
};

// Deletes a held GDI object and forgets it; nothing for null.
void DeleteGdiObject(HGDIOBJ& object);
template <typename Handle>
void DeleteGdiObject(Handle& object)
{
    HGDIOBJ held = object;
    DeleteGdiObject(held);
    object = nullptr;
}
