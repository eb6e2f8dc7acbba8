#pragma once
// The edit control superclassed as "NEdit", every edit message as an operation, plus the whole
// text through an NString. NEditFilename refuses characters that may not appear in file names;
// NEditNumber takes only digits, minus, point and backspace; both beep on a refused character.
#include "base/NString.h"
#include "ui/NWindow.h"

// The edit control's word-break procedure.
using NEditWordBreakProc = int(CALLBACK*)(WCHAR* text, int current, int length, int action);

class NEdit : public NWindow
{
public:
    NEdit();
    ~NEdit() override;

    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual LRESULT CanUndo();
    virtual LRESULT CharFromPos(int x, int y);
    virtual LRESULT EmptyUndoBuffer();
    virtual LRESULT FmtLines(BOOL flag);
    virtual LRESULT GetFirstVisibleLine();
    virtual LRESULT GetHandle();
    virtual LRESULT GetLimitText();
    virtual LRESULT GetLine(int line, WCHAR* buffer);
    virtual LRESULT GetLineCount();
    virtual LRESULT GetMargins();
    virtual LRESULT GetModify();
    virtual LRESULT GetPasswordChar();
    virtual LRESULT GetRect(RECT* rect);
    virtual LRESULT GetSel(DWORD* start, DWORD* end);
    virtual LRESULT GetThumb();
    virtual LRESULT GetWordBreakProc();
    virtual LRESULT LimitText(int count);
    virtual LRESULT LineFromChar(int index);
    virtual LRESULT LineIndex(int line);
    virtual LRESULT LineLength(int index);
    virtual LRESULT LineScroll(int characters, int lines);
    virtual LRESULT PosFromChar(int index);
    virtual LRESULT ReplaceSel(const WCHAR* text, BOOL canUndo);
    virtual LRESULT Scroll(int action);
    virtual LRESULT ScrollCaret();
    virtual LRESULT SetHandle(HANDLE memory);
    virtual LRESULT SetLimitText(int count);
    virtual LRESULT SetMargins(UINT which, int left, int right);
    virtual LRESULT SetModify(BOOL flag);
    virtual LRESULT SetPasswordChar(WCHAR character);
    virtual LRESULT SetReadOnly(BOOL flag);
    virtual LRESULT SetRect(const RECT* rect);
    virtual LRESULT SetRectNP(const RECT* rect);
    virtual LRESULT SetSel(int start, int end);
    virtual LRESULT SetTabStops(int count, const int* stops);
    virtual LRESULT SetWordBreakProc(NEditWordBreakProc procedure);
    virtual LRESULT Undo();
    virtual LRESULT Copy();
    virtual LRESULT Cut();
    virtual LRESULT Paste();
    virtual bool SetText(const WCHAR* text);
    // False, with an empty text, when the control is empty.
    virtual bool GetText(NString& text);
};

class NEditFilename : public NEdit
{
public:
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    static bool Refuses(WCHAR character);
};

class NEditNumber : public NEdit
{
public:
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    static bool Accepts(WCHAR character);
};
