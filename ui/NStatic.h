#pragma once
// Labels: the static control superclassed as "NStatic", drawn transparently in the skin's text
// colour over the skin background or the dialog's background picture, with switchable bold,
// italic and underline. NHyperLink opens its web address when clicked; NMenuStatic is a
// hover-underlined title in the menu colours; NStaticMenuItem is a menu-like item of a pop-up
// dialog that posts a command when clicked.
#include "base/NString.h"
#include "ui/NWindow.h"

class NStatic : public NWindow
{
public:
    NStatic();
    ~NStatic() override;

    bool AttachDlgItem(int id, NWindow* parent) override;
    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    bool SetFont(HFONT font) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void SetTextColor(COLORREF colour);
    virtual void SetBold(bool on);
    virtual void SetItalic(bool on);
    virtual void SetUnderline(bool on);
    virtual LRESULT RebuildFonts();
    virtual void FreeFonts();

    LRESULT SetBitmap(HBITMAP bitmap);
    LRESULT SetIcon(HICON icon);
    LRESULT SetCursor(HCURSOR cursor);
    LRESULT SetEnhMetaFile(HENHMETAFILE metafile);
    LRESULT GetBitmap();
    LRESULT GetIcon();
    LRESULT GetCursor();
    LRESULT GetEnhMetaFile();

    HFONT GetOwnFont() const { return ownFont; }

protected:
    // The label's text colour when no custom colour is set.
    virtual COLORREF TextColour();
    HBRUSH ColourLabel(HDC dc);

    HFONT ownFont = nullptr;
    COLORREF customColour = 0;
    BYTE customColourSet = 0;
    BYTE bold = 0, italic = 0, underline = 0;
};

class NHyperLink : public NStatic
{
public:
    NHyperLink();
    ~NHyperLink() override;

    bool AttachDlgItem(int id, NWindow* parent) override;
    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    bool SetFont(HFONT font) override;
    void OnCreate() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT RebuildFonts() override;
    void FreeFonts() override;

    void SetUrl(const WCHAR* target);
    // Opens the target with the shell when it is an http or https address; true when opened.
    bool OpenLink();
    // Only web addresses are opened: a link's text comes from templates and language files.
    static bool IsWebAddress(const WCHAR* target);

    bool IsVisited() const { return visited != 0; }
    bool IsHovered() const { return hovered != 0; }
    const NString& GetTarget() const { return target; }

protected:
    COLORREF TextColour() override;

    BYTE tracking = 0, hovered = 0, visited = 0;
    HCURSOR cursor = nullptr;
    HFONT hoverFont = nullptr;
    HFONT normalFont = nullptr;
    NString target;
};

class NMenuStatic : public NStatic
{
public:
    NMenuStatic();
    ~NMenuStatic() override;

    bool AttachDlgItem(int id, NWindow* parent) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    bool SetFont(HFONT font) override;
    void OnCreate() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetBold(bool on) override;
    void SetItalic(bool on) override;
    void SetUnderline(bool on) override;
    LRESULT RebuildFonts() override;
    void FreeFonts() override;

protected:
    COLORREF TextColour() override;

    BYTE tracking = 0, hovered = 0;
    HCURSOR cursor = nullptr;
    HFONT hoverFont = nullptr;
    HFONT normalFont = nullptr;
};

class NStaticMenuItem : public NStatic
{
public:
    NStaticMenuItem();
    ~NStaticMenuItem() override;

    bool AttachDlgItem(int id, NWindow* parent) override;
    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    LRESULT RebuildFonts() override;
    void FreeFonts() override;

    RECT itemRect{};
    NString text;
    NString shortcut;
    UINT_PTR command = 0;
    HWND targetWindow = nullptr;
    int imageIndex = -1;
    HICON icon = nullptr;
    BYTE separator = 0;
    BYTE disabled = 0;

    bool IsHovered() const { return hovered != 0; }
    HFONT NormalFont() const { return normalFont; }
    HFONT SelectedFont() const { return selectedFont; }

protected:
    BYTE tracking = 0, hovered = 0;
    HCURSOR cursor = nullptr;
    HFONT selectedFont = nullptr;
    HFONT normalFont = nullptr;
};

// The two picture strips of a menu item's image cells, held as the item window's user data.
struct NStaticMenuImages
{
    class NImage* normal = nullptr;
    class NImage* dimmed = nullptr;
};
