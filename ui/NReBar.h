#pragma once
// The rebar that holds tool bars in bands. Unlike the other controls it is not superclassed: it
// is a window of the system class "ReBarWindow32" with band operations and a little custom
// drawing, a two-pixel strip in a skin colour along its left edge.
#include "platform/comctl/CommCtrl.h"
#include "ui/NWindow.h"

class NReBar : public NWindow
{
public:
    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual LRESULT DeleteBand(int position);
    virtual int GetBandIndex(HWND child);
    virtual LRESULT GetBandCount();
    virtual LRESULT GetBandInfo(int position, REBARBANDINFOW* band);
    virtual LRESULT GetBarInfo(REBARINFO* bar);
    virtual LRESULT InsertBand(int position, REBARBANDINFOW* band);
    virtual void SetBandHeight(int position, int height);
    virtual LRESULT SetBandColors(int position, COLORREF foreground, COLORREF background);
    virtual LRESULT SetBandBitmap(int position, HBITMAP bitmap);
    virtual LRESULT SetBandInfo(int position, REBARBANDINFOW* band);
    virtual LRESULT SetBarInfo(REBARINFO* bar);
    virtual bool ShowBand(int position, bool show);
    virtual LRESULT OnCustomDraw(NMCUSTOMDRAW* draw, LRESULT* result);
};
