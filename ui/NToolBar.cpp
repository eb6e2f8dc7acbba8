/*
 * Drives a system tool bar through its TB_ messages and takes over the painting of its buttons.
 * SetButtons fills the bar and numbers the images by position, SetImageList supplies the pictures
 * and SetButtonText the captions; OnCustomDraw later joins these with the colours from
 * LoadTextColors and the fonts from CreateFonts. Some calls name a button by command id and others
 * by position, with CommandToIndex as the bridge between the two. OnCreate must have run before
 * buttons are added, and OnDestroy drops what was tied to the window.
 */
#include "ui/NToolBar.h"

#include "base/LanguageChoice.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"
#include "ui/NWinException.h"

#include <algorithm>
#include <cstdio>

// The LOGFONT comes by value, so a caller can build several fonts from one base. The returned font
// belongs to the caller, who must delete it.
HFONT MakeFlaggedFont(LOGFONTW font, const WCHAR* boldKey, const WCHAR* italicKey, const WCHAR* underlineKey)
{
    // Bold needs exactly 1, while the two flags below accept anything but 0: a skin value of 2
    // gives weight 400 here but would switch italic on.
    font.lfWeight = SkinInt(boldKey) == 1 ? 600 : 400;
    font.lfItalic = static_cast<BYTE>(SkinInt(italicKey) != 0);
    font.lfUnderline = static_cast<BYTE>(SkinInt(underlineKey) != 0);
    return CreateFontIndirectW(&font);
}

bool IsRightToLeftInterface()
{
    NWinApp* app = NGetWinApp();
    return app && IsRightToLeftLanguage(app->GetLanguage().code);
}

namespace
{
// Draws the text in R with the shadow style of its state: 1 shadow up and left, 2 down and
// right, 0 none; any other style draws nothing.
void DrawShadowedText(HDC dc, const WCHAR* text, RECT r, int style, COLORREF shadow, COLORREF colour)
{
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    if (style != 0 && style != 1 && style != 2)
        return;
    if (style != 0)
    {
        // R is a private copy, moved for the shadow and then moved back: with style 2 a left edge
        // of 10 becomes 11 for the shadow and is 10 again for the text drawn over it.
        const int d = style == 1 ? -1 : 1;
        OffsetRect(&r, d, d);
        SetTextColor(dc, shadow);
        DrawTextW(dc, text, -1, &r, format);
        OffsetRect(&r, -d, -d);
    }
    SetTextColor(dc, colour);
    DrawTextW(dc, text, -1, &r, format);
}
} // namespace

// PreCreate puts the same class name into lpszClass, so the two must change together.
NToolBar::NToolBar() { SuperclassControl(TOOLBARCLASSNAMEW, u"NToolBar"); }

NToolBar::~NToolBar()
{
    // Frees what is left if OnDestroy has not run. After OnDestroy the handles are null, so
    // nothing is deleted twice.
    DestroyImageLists();
    if (normalFont)
        DeleteObject(normalFont);
    if (selectedFont)
        DeleteObject(selectedFont);
}

// The control does not free the image lists it is given, so the bar owns them. Each handle is
// cleared after use, which lets OnDestroy and the destructor both call this.
void NToolBar::DestroyImageLists()
{
    for (HIMAGELIST* list : {&normalImages, &hotImages, &disabledImages})
        if (*list)
        {
            ImageList_Destroy(*list);
            *list = nullptr;
        }
}

void NToolBar::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    // Replaces the whole style, so the base class call has to come first. CCS_NOPARENTALIGN and
    // CCS_NORESIZE stop the control from placing and sizing itself along the parent's edge, which
    // leaves its position to the owner.
    createParams.style = static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                                           TBSTYLE_TRANSPARENT | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER |
                                           CCS_NOPARENTALIGN | CCS_NORESIZE);
    createParams.lpszClass = u"NToolBar";
}

void NToolBar::OnCreate()
{
    // The control has to know the size of TBBUTTON before the first button is added.
    SendMessageW(hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // With a mask of 0 the control takes over all the extended styles given.
    // TBSTYLE_EX_MIXEDBUTTONS shows text in list style only on buttons with BTNS_SHOWTEXT, which
    // is why SetButtonText adds that flag.
    SendMessageW(hwnd, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
    customDraw = true;
    cornerRadius = 5;
    LoadTextColors(u"");
    CreateFonts();
}

void NToolBar::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    DestroyImageLists();
    if (normalFont)
        DeleteObject(normalFont);
    if (selectedFont)
        DeleteObject(selectedFont);
    // The destructor tests these handles again, so they must not keep their old values.
    normalFont = selectedFont = nullptr;
    // String indices and button positions mean something only to the window that is going away; a
    // new window numbers its strings afresh.
    textPool.clear();
    imageMap.clear();
    NWindow::OnDestroy(wParam, lParam);
}

LRESULT NToolBar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NWindow::WndProc(window, message, wParam, lParam);
}

void NToolBar::CreateFonts()
{
    NONCLIENTMETRICSW metrics{};
    // SystemParametersInfoW rejects the structure unless its size is filled in first.
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    // The desktop's pixels per inch are the process's current DPI.
    font.lfHeight = FontHeightFromPoints(SkinInt(u"ToolBarFontSize"));
    font.lfQuality = CLEARTYPE_QUALITY;
    if (normalFont)
        DeleteObject(normalFont);
    normalFont = MakeFlaggedFont(font, u"ToolBarFontBold", u"ToolBarFontItalic", u"ToolBarFontUnderline");
    if (selectedFont)
        DeleteObject(selectedFont);
    selectedFont =
        MakeFlaggedFont(font, u"ToolBarFontSelectedBold", u"ToolBarFontSelectedItalic", u"ToolBarFontSelectedUnderline");
    // The control measures captions with its window font, so automatic widths follow the font in
    // which hot and pressed buttons are drawn, not normalFont.
    NWindow::SetFont(selectedFont);
}

// Gives -1 for an id that is not on the bar. Positions count separators too.
int NToolBar::CommandToIndex(int id)
{
    return static_cast<int>(SendMessageW(hwnd, TB_COMMANDTOINDEX, static_cast<WPARAM>(id), 0));
}
void NToolBar::DisableButton(int id) { SendMessageW(hwnd, TB_ENABLEBUTTON, static_cast<WPARAM>(id), FALSE); }
void NToolBar::EnableButton(int id, bool enable)
{
    SendMessageW(hwnd, TB_ENABLEBUTTON, static_cast<WPARAM>(id), enable ? 1 : 0);
}
void NToolBar::HideButton(int id, bool hide)
{
    SendMessageW(hwnd, TB_HIDEBUTTON, static_cast<WPARAM>(id), hide ? TRUE : FALSE);
}
void NToolBar::PressButton(int id, bool press)
{
    SendMessageW(hwnd, TB_PRESSBUTTON, static_cast<WPARAM>(id), press ? TRUE : FALSE);
}
// With custom drawing off, OnNotifyReflect answers 0 and the control paints its buttons itself.
// This setter and the next two only store a value; none of them asks for a repaint, so the change
// shows when the buttons are next drawn.
void NToolBar::SetCustomDraw(bool on) { customDraw = on; }
void NToolBar::SetSkinBackgrounds(bool on) { skinBackgrounds = on; }
void NToolBar::SetRounding(int radius) { cornerRadius = radius; }

// Reads the three text states from the skin, each with a shadow style, a shadow colour and a text
// colour. A null prefix returns false and leaves the present values alone.
bool NToolBar::LoadTextColors(const WCHAR* prefix)
{
    if (!prefix)
        return false;
    // Puts the prefix before the key name: a prefix of "Menu" turns "ToolBarTextColor" into
    // "MenuToolBarTextColor".
    auto key = [prefix](const WCHAR* name)
    {
        std::u16string k = prefix;
        k += name;
        return k;
    };
    // The temporary string lives until the end of the full statement, so the pointer from c_str()
    // holds for the length of the call.
    selectedShadowStyle = SkinInt(key(u"ToolBarTextSelectedColorShadowStyle").c_str());
    hoverShadowStyle = SkinInt(key(u"ToolBarTextHoverColorShadowStyle").c_str());
    normalShadowStyle = SkinInt(key(u"ToolBarTextColorShadowStyle").c_str());
    selectedShadowColour = SkinColour(key(u"ToolBarTextSelectedColorShadow").c_str());
    selectedTextColour = SkinColour(key(u"ToolBarTextSelectedColor").c_str());
    hoverShadowColour = SkinColour(key(u"ToolBarTextHoverColorShadow").c_str());
    hoverTextColour = SkinColour(key(u"ToolBarTextHoverColor").c_str());
    normalShadowColour = SkinColour(key(u"ToolBarTextColorShadow").c_str());
    normalTextColour = SkinColour(key(u"ToolBarTextColor").c_str());
    return true;
}

int NToolBar::GetButtonCount() { return static_cast<int>(SendMessageW(hwnd, TB_BUTTONCOUNT, 0, 0)); }

// The exception does not leave the method: a failure is reported and answered with 0. That is also
// the state of a button with no flags set, so the result alone does not tell the two apart.
int NToolBar::GetButtonState(int id)
{
    try
    {
        const LRESULT state = SendMessageW(hwnd, TB_GETSTATE, static_cast<WPARAM>(id), 0);
        if (state == -1)
            throw NWinException(u"NToolBar::GetButtonState failed");
        return static_cast<int>(state);
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
        return 0;
    }
}

// TB_GETBUTTON wants a position, so the id is translated first. A failure is reported and gives 0,
// which equals BTNS_BUTTON, the style of a plain button.
int NToolBar::GetButtonStyle(int id)
{
    try
    {
        const int position = CommandToIndex(id);
        if (position == -1)
            throw NWinException(u"NToolBar::GetButtonStyle failed to get command ID");
        TBBUTTON button{};
        if (!SendMessageW(hwnd, TB_GETBUTTON, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&button)))
            throw NWinException(u"NToolBar::GetButtonStyle failed");
        return button.fsStyle;
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
        return 0;
    }
}

int NToolBar::GetCommandID(int position)
{
    // The zeroed structure makes a failed query return 0, the same id that SetButtons leaves on
    // separators.
    TBBUTTON button{};
    SendMessageW(hwnd, TB_GETBUTTON, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&button));
    return button.idCommand;
}

bool NToolBar::GetItemRect(int position, RECT* rect)
{
    // From here on the rectangle is emptied before anything can fail, so on false the caller does
    // not go on with old coordinates.
    if (!rect)
        return false;
    *rect = RECT{};
    if (position > GetButtonCount())
        return false;
    return SendMessageW(hwnd, TB_GETITEMRECT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(rect)) != 0;
}

// Gives the position of the button under the mouse pointer, or -1. The loop runs to the end, so if
// rectangles overlapped the last match would win; PtInRect leaves out the right and bottom edges,
// so buttons that only touch do not both match.
int NToolBar::HitTestCursor()
{
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    int hit = -1;
    const int count = GetButtonCount();
    for (int i = 0; i < count; ++i)
    {
        RECT r{};
        if (GetItemRect(i, &r) && PtInRect(&r, p))
            hit = i;
    }
    return hit;
}

// Replaces all the buttons. An id of 0 makes a separator, and a null array or a count of 0 or less
// just empties the bar and counts as success.
bool NToolBar::SetButtons(const int* ids, int count)
{
    try
    {
        // Position 0 is deleted again and again because the rest move down. The break prevents an
        // endless loop when the control refuses a deletion.
        while (GetButtonCount() > 0)
            if (!SendMessageW(hwnd, TB_DELETEBUTTON, 0, 0))
                break;
        if (count <= 0 || !ids)
            return true;
        SendMessageW(hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        int image = 0;
        for (int i = 0; i < count; ++i)
        {
            TBBUTTON button{};
            if (ids[i] != 0)
            {
                button.iBitmap = image;
                button.idCommand = ids[i];
                button.fsState = TBSTATE_ENABLED;
                button.fsStyle = BTNS_BUTTON;
                // The key is the position with separators counted, the value is the image number
                // without them. Starting from an empty map, ids 10, 0, 20 give 0 to 0 and 2 to 1.
                imageMap.emplace(i, image);
                ++image;
            }
            else
                button.fsStyle = BTNS_SEP;
            if (!SendMessageW(hwnd, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button)))
                throw NWinException(u"NToolBar::SetButtons  .. TB_ADDBUTTONS failed ");
        }
        // Zero text rows keep captions hidden until SetButtonText raises the limit to 1.
        SendMessageW(hwnd, TB_SETMAXTEXTROWS, 0, 0);
        SendMessageW(hwnd, TB_AUTOSIZE, 0, 0);
        return true;
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
        return false;
    }
}

void NToolBar::SetButtonSize(int cx, int cy)
{
    SendMessageW(hwnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(cx, cy));
    SendMessageW(hwnd, TB_AUTOSIZE, 0, 0);
}

// The new state replaces the old flags as a whole: passing TBSTATE_CHECKED without TBSTATE_ENABLED
// also disables the button.
void NToolBar::SetButtonState(int id, int state)
{
    SendMessageW(hwnd, TB_SETSTATE, static_cast<WPARAM>(id), MAKELPARAM(LOWORD(state), 0));
}

// Overwrites the style instead of adding to it, so a caller who wants to keep flags must first
// read them with GetButtonStyle, as SetButtonText does.
void NToolBar::SetButtonStyle(int id, int style)
{
    try
    {
        TBBUTTONINFOW info{};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_STYLE;
        info.fsStyle = static_cast<BYTE>(style);
        if (!SendMessageW(hwnd, TB_SETBUTTONINFOW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info)))
            throw NWinException(u"NToolBar::SetButtonStyle  failed");
        SendMessageW(hwnd, TB_AUTOSIZE, 0, 0);
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
    }
}

// Finds or adds the text in the control's string list, then deletes the button and inserts it
// again at the same position with the new string index. The pool lets buttons with equal texts
// share one string, since the control offers no message to remove a single one.
void NToolBar::SetButtonText(int id, const WCHAR* text)
{
    bool redrawOff = false;
    try
    {
        const int position = CommandToIndex(id);
        if (position == -1)
            throw NWinException(u"NToolBar::SetButtonText  failed to get Command ID");
        const std::u16string full = text ? text : u"";
        int index = 0;
        if (auto found = textPool.find(full); found != textPool.end())
            index = found->second;
        else
        {
            if (textPool.empty())
            {
                // String index 0, which every button starts with, then shows nothing.
                const WCHAR empty[2] = {0, 0};
                SendMessageW(hwnd, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(empty));
            }
            WCHAR buffer[80] = {};
            // TB_ADDSTRINGW reads a list of strings that ends with an extra NUL. Copying at most
            // 78 units into the 80 zeroed ones leaves two at the end, so a text of 100 units is
            // cut to 78. The pool key remains the full text.
            const size_t length = std::min<size_t>(full.size(), 78);
            std::copy_n(full.data(), length, buffer);
            const LRESULT added = SendMessageW(hwnd, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(buffer));
            if (added == -1)
                throw NWinException(u"NToolBar::SetButtonText  TB_ADDSTRING failed");
            index = static_cast<int>(added);
            textPool.emplace(full, index);
        }
        // This copy is taken before the deletion because it carries the id, state, style and image
        // over to the inserted button.
        TBBUTTON button{};
        if (!SendMessageW(hwnd, TB_GETBUTTON, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&button)))
            throw NWinException(u"NToolBar::SetButtonText  TB_GETBUTTON failed");
        button.iString = index;
        // Hides the moment in which the button is missing. The flag tells the handler below
        // whether drawing has to be switched on again.
        SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
        redrawOff = true;
        if (!SendMessageW(hwnd, TB_DELETEBUTTON, static_cast<WPARAM>(position), 0))
            throw NWinException(u"NToolBar::SetButtonText  TB_DELETEBUTTON failed");
        if (!SendMessageW(hwnd, TB_INSERTBUTTONW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&button)))
            throw NWinException(u"NToolBar::SetButtonText  TB_INSERTBUTTON failed");
        if (SendMessageW(hwnd, TB_GETTEXTROWS, 0, 0) == 0)
            SendMessageW(hwnd, TB_SETMAXTEXTROWS, 1, 0);
        // Separators have id 0 and get no caption flags. BTNS_AUTOSIZE fits the width to the text.
        // Both style calls handle their own failures, so neither can jump past the line that
        // restores drawing.
        if (button.idCommand != 0)
            SetButtonStyle(id, GetButtonStyle(id) | BTNS_AUTOSIZE | BTNS_SHOWTEXT);
        SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
        RECT r{};
        // Asked for only now, because the new caption may have changed the button's width.
        SendMessageW(hwnd, TB_GETITEMRECT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&r));
        InvalidateRect(hwnd, &r, TRUE);
    }
    catch (const NWinException& e)
    {
        // Drawing is switched on again, so that a failed change does not leave the bar frozen.
        if (redrawOff)
            SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
        ReportNWinException(e);
    }
}

// Takes a position, unlike the setters above. The image map is keyed by position, so the button
// keeps its picture under the new id.
void NToolBar::SetCommandID(int position, int id)
{
    try
    {
        if (!SendMessageW(hwnd, TB_SETCMDID, static_cast<WPARAM>(position), static_cast<LPARAM>(id)))
            throw NWinException(u"NToolBar::SetCommandID failed");
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
    }
}

// Each image is a strip of count pictures side by side, and the normal one sets the cell size for
// all three: 96 by 16 pixels with a count of 6 gives cells of 16 by 16. If the normal image is
// unusable nothing changes; a missing hot or disabled image leaves that list as it was.
void NToolBar::SetImageList(int count, COLORREF mask, NImage* normal, NImage* hot, NImage* disabled)
{
    if (count <= 0 || !normal || !normal->valid)
        return;
    const int width = normal->width / count, height = normal->height;
    if (width <= 0 || height <= 0)
        return;
    auto build = [&](NImage* image, HIMAGELIST& list, int grow, UINT message)
    {
        if (!image || !image->valid)
            return;
        if (list)
            ImageList_Destroy(list);
        list = ImageList_Create(width, height, ILC_MASK | ILC_COLOR32, 0, grow);
        // A bitmap can't be added to an image list while it is selected into a device context. The
        // list takes a copy, so the NImage stays with the caller, and pixels of the mask colour
        // become transparent.
        image->DeselectBitmap();
        ImageList_AddMasked(list, image->bitmap, mask);
        SendMessageW(hwnd, message, 0, reinterpret_cast<LPARAM>(list));
    };
    build(normal, normalImages, 1, TB_SETIMAGELIST);
    build(hot, hotImages, 0, TB_SETHOTIMAGELIST);
    build(disabled, disabledImages, 0, TB_SETDISABLEDIMAGELIST);
}

void NToolBar::SetListStyle(bool on) { ModifyStyle(on ? 0 : TBSTYLE_LIST, on ? TBSTYLE_LIST : 0); }

// An answer of 0 equals CDRF_DODEFAULT, which leaves the drawing to the control.
LRESULT NToolBar::OnNotifyReflect(WPARAM, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == static_cast<UINT>(NM_CUSTOMDRAW) && customDraw)
    {
        LRESULT result = 0;
        return OnCustomDraw(reinterpret_cast<NMTBCUSTOMDRAW*>(lParam), &result);
    }
    return 0;
}

// Is called once per drawing stage. The first stage asks to be called for the items; the item
// stage then paints the button completely and tells the control to skip its own drawing. With no
// skin loaded the item stage answers 0 and the control draws as usual.
LRESULT NToolBar::OnCustomDraw(NMTBCUSTOMDRAW* draw, LRESULT* result)
{
    LRESULT answer = 0;
    NMCUSTOMDRAW& cd = draw->nmcd;
    if (cd.dwDrawStage == CDDS_PREPAINT)
        answer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    else if (cd.dwDrawStage == CDDS_ITEMPREPAINT && LoadedSkin())
    {
        HDC dc = cd.hdc;
        // For a tool bar the item is a command id, so the image lookup below has to translate it
        // to a position.
        const int id = static_cast<int>(cd.dwItemSpec);
        const bool list = (GetStyle() & TBSTYLE_LIST) != 0;
        const int style = GetButtonStyle(id);
        const bool dropDown = (style & BTNS_DROPDOWN) != 0, whole = (style & BTNS_WHOLEDROPDOWN) != 0;
        const bool arrow = dropDown || whole;
        WCHAR text[80] = {};
        // The call without a buffer only returns the length. At most 79 characters fit with their
        // NUL; a longer text or an error of -1 leaves the caption empty.
        const LRESULT length = SendMessageW(hwnd, TB_GETBUTTONTEXTW, static_cast<WPARAM>(id), 0);
        if (length >= 1 && length <= 79)
            SendMessageW(hwnd, TB_GETBUTTONTEXTW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(text));
        else
            text[0] = 0;
        // R shrinks as the image and the arrow take their space, while cd.rc keeps the full button
        // for the arrow's geometry.
        RECT r = cd.rc;
        const bool hot = (cd.uItemState & CDIS_HOT) != 0, pressed = (cd.uItemState & CDIS_SELECTED) != 0;
        NSkin* skin = CurrentSkin();
        HIMAGELIST images = nullptr;
        HGDIOBJ oldFont = nullptr;
        SetBkMode(dc, TRANSPARENT);
        // The drawing of the text waits until the image has moved the rectangle.
        int textStyles[2] = {-1, -1};
        COLORREF shadows[2] = {}, colours[2] = {};
        if (hot || pressed)
        {
            const int w = r.right - r.left, h = r.bottom - r.top;
            if (skinBackgrounds)
            {
                if (hot)
                    AlphaBlendImageStretched(dc, r.left, r.top, w, h, skin->toolbarButtonBackHover, 255, AC_SRC_ALPHA);
                if (pressed)
                    AlphaBlendImageStretched(dc, r.left, r.top, w, h, skin->toolbarButtonBackPressed, 255,
                                             AC_SRC_ALPHA);
            }
            else if (w > 0 && h > 2)
            {
                // TransparentBlt leaves out pure magenta, so the background stays visible at the
                // corners outside the rounded mask. A gradient colour of exactly that value would
                // be left out as well.
                NImage canvas(w, h, 24, RGB(0xFF, 0x00, 0xFF));
                NImage gradient(w, h, 24, 0);
                // One row stays free above and below, which is why the height must exceed 2: a
                // button 24 high gets a gradient of 22 rows starting at row 1. The border further
                // down uses the same inset.
                DrawGradientRect(gradient.dc, 0, 1, w, h - 2, SkinColour(u"ToolBarHoverColorStart"),
                                 SkinColour(u"ToolBarHoverColorEnd"), kGradientTopToBottom);
                NImage mask(w, h, 24, 0);
                FillRoundRectDC(mask.dc, 0, 1, w, h - 2, RGB(0xFF, 0xFF, 0xFF), cornerRadius);
                canvas.BlendImageWithMask(gradient, mask, 0, 0);
                TransparentBlt(dc, r.left, r.top, w, h, canvas.dc, 0, 0, w, h, RGB(0xFF, 0x00, 0xFF));
                DrawStyledRoundRectDC(dc, r.left, r.top + 1, r.right, r.bottom - 1, 1,
                                      SkinColour(u"ToolBarHoverBorderColor"), 0, cornerRadius);
            }
            images = reinterpret_cast<HIMAGELIST>(SendMessageW(hwnd, TB_GETHOTIMAGELIST, 0, 0));
            oldFont = SelectObject(dc, selectedFont);
            if (pressed)
                textStyles[0] = selectedShadowStyle, shadows[0] = selectedShadowColour, colours[0] = selectedTextColour;
            if (hot)
                textStyles[1] = hoverShadowStyle, shadows[1] = hoverShadowColour, colours[1] = hoverTextColour;
        }
        else if (cd.uItemState & CDIS_DISABLED)
        {
            // Without a disabled list this is null, and the button is drawn with its text alone.
            images = disabledImages;
            oldFont = SelectObject(dc, normalFont);
            textStyles[0] = 0, colours[0] = SkinColour(u"ToolBarTextDisabledColor");
        }
        else
        {
            images = normalImages;
            oldFont = SelectObject(dc, normalFont);
            textStyles[0] = normalShadowStyle, shadows[0] = normalShadowColour;
            colours[0] = normalShadowStyle == 0 ? SkinColour(u"ToolBarTextColor") : normalTextColour;
        }
        // The image of the button's position; separators and unknown positions have none.
        if (auto entry = imageMap.find(CommandToIndex(id)); entry != imageMap.end() && images)
        {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(images, &cx, &cy);
            int x, y;
            if (list)
            {
                // List style puts the image at the left, centred and then raised by one pixel:
                // height 24 and image height 16 give 12 - 8 - 1 = 3. The text gets the space to
                // the right.
                x = r.left + 3;
                y = r.top + (r.bottom - r.top) / 2 - cy / 2 - 1;
                r.left += cx;
            }
            else
            {
                // Otherwise the image sits above the text, centred and moved 5 pixels left to make
                // room for an arrow: width 40 and image width 16 give 12, or 7 with an arrow.
                x = r.left + (r.right - r.left) / 2 - cx / 2 - (arrow ? 5 : 0);
                y = r.top + 2;
                r.top += cy;
            }
            ImageList_Draw(images, entry->second, dc, x, y, ILD_TRANSPARENT);
        }
        // Keeps the centred text clear of the arrow, whose longest line starts 11 pixels from the
        // right edge.
        if (arrow)
            r.right -= 11;
        if (text[0])
            for (int i = 0; i < 2; ++i)
                if (textStyles[i] != -1)
                    DrawShadowedText(dc, text, r, textStyles[i], shadows[i], colours[i]);
        // The device context is the control's, and a font must not stay selected in it when
        // CreateFonts or OnDestroy deletes that font.
        SelectObject(dc, oldFont);
        if (dropDown || whole)
        {
            const RECT& c = cd.rc;
            const COLORREF colour = SkinColour(u"ToolBarTextColor");
            const int shift = whole ? 1 : 0;
            // Four lines, each one pixel shorter at both ends, form a triangle pointing down: they
            // span 8, 6, 4 and 2 pixels, the first from right - 11 to right - 3.
            for (int i = 0; i < 4; ++i)
            {
                const int y = (c.bottom - c.top) / 2 + i - 2;
                DrawLineDC(dc, c.right + i - 11 - shift, y, c.right - i - 3 - shift, y, 1, colour);
            }
            // Only a split button gets the dividing line, since its arrow is a separate click
            // area; with BTNS_WHOLEDROPDOWN the whole button opens the menu.
            if (dropDown && !whole && (hot || pressed))
                DrawLineDC(dc, c.right - 14, c.top + 1, c.right - 14, c.bottom - 2, 1, colour);
        }
        answer = CDRF_SKIPDEFAULT;
    }
    if (result)
        *result = answer;
    return answer;
}
