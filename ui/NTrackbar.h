#pragma once
// The common track bar superclassed as "NTrackbar": painted from the skin's "TrackBar" and
// "TrackBarThumb" pictures; it never keeps the focus and passes keys and some mouse input to its
// parent.
#include "ui/NWindow.h"

class NTrackbar : public NWindow
{
public:
    NTrackbar();
    ~NTrackbar() override;

    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};
