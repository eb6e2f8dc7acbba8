// The description strip of the viewer: its tabs, painting, clicks and the writes they start.
#include "fileinfo/DescriptionStrip.h"

#include "app/AppState.h"
#include "app/ProductNames.h"
#include "imagefile/NImageFileType.h"
#include "image/NImageAlpha.h"
#include "ui/DpiHelpers.h"
#include "ui/NMessageBox.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <string>

namespace
{
// Turns a design length into pixels for the current DPI; the k... sizes of the strip go through it
// before they are used.
int S(int length)
{
    return ScaleByDpi(length);
}

// Falls back to the given text when there is no application object or the language has nothing for
// the key, so a label is not left blank.
NString Text(const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(u"Messages", key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

std::u16string StripUnits(const NString& text)
{
    const WCHAR* units = text;
    return units ? units : u"";
}

// Raises only a to z; accented and non-Latin letters of a translated label keep their form.
NString Upper(const NString& text)
{
    std::u16string upper = StripUnits(text);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return NString(upper.c_str());
}

// The user's menu font in the given point size. The caller owns the handle and must delete it.
HFONT MenuFont(int points, bool bold)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // A negative height asks for the character height without the internal leading: 9 points at 96
    // dpi give -12, 10 points give -13.
    font.lfHeight = -(points * dpi / 72);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    return CreateFontIndirectW(&font);
}

// Runs from top to bottom. The vertices want 16-bit colour channels, so a channel is shifted up by
// 8 bits: 0xFF becomes 0xFF00.
void FillGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom)
{
    TRIVERTEX vertices[2] = {
        {rect.left, rect.top, static_cast<COLOR16>(GetRValue(top) << 8), static_cast<COLOR16>(GetGValue(top) << 8),
         static_cast<COLOR16>(GetBValue(top) << 8), 0},
        {rect.right, rect.bottom, static_cast<COLOR16>(GetRValue(bottom) << 8),
         static_cast<COLOR16>(GetGValue(bottom) << 8), static_cast<COLOR16>(GetBValue(bottom) << 8), 0}};
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

bool IsJpegOrPng(const NImageFile* file)
{
    const NImageFileType type = file ? file->GetFileType() : 0;
    return type == kFileTypeJPG || type == kFileTypePNG;
}
} // namespace

// OnDestroy sets both fonts to null after deleting them, so this deletes only what is left when
// the window was not destroyed first.
DescriptionStrip::~DescriptionStrip()
{
    if (textFont)
        DeleteObject(textFont);
    if (titleFont)
        DeleteObject(titleFont);
}

// Can be run again: the fonts are made once and kept, while icons, colours and texts are read
// anew. OnCreate needs it first, since the placeholder and the tab picture come from here.
void DescriptionStrip::LoadLook()
{
    if (!textFont)
        textFont = MenuFont(9, false);
    if (!titleFont)
        titleFont = MenuFont(10, true);
    if (NSkin* skin = CurrentSkin())
    {
        // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by their alpha.
        if (skin->LoadSkinImage(icons, u"DescriptionIcons", true))
            icons.PremultiplyAlpha();
    }
    backStart = SkinColour(u"DescBackColor");
    backEnd = SkinColour(u"DescFrontColor");
    tagBackStart = SkinColour(u"DescTagBackColor");
    tagBackEnd = SkinColour(u"DescTagFrontColor");
    tabStart = SkinColour(u"DescTitleBackStart");
    tabEnd = SkinColour(u"DescTitleBackEnd");
    tabText1 = SkinColour(u"DescTextTitleColor1");
    tabText2 = SkinColour(u"DescTextTitleColor2");
    text1 = SkinColour(u"DescTextColor1");
    text2 = SkinColour(u"DescTextColor2");
    textStyle = SkinInt(u"DescTextShadowStyle");
    tabTextStyle = SkinInt(u"DescTextTitleStyle");
    titleLabel = Upper(Text(u"Title", u"Title"));
    tagsLabel = Upper(Text(u"Tags", u"Tags"));
    // The placeholders are marks as well as texts: SaveDescription and SaveTags compare with them
    // to tell that there is nothing to write.
    placeholder = Text(u"Description", u"Click here to add a description");
    tagsPlaceholder = Text(u"DescriptionTags", u"Click here to add tags");
}

void DescriptionStrip::OnCreate()
{
    LoadLook();
    description = placeholder;
    tags = NString();
    hasText = false;
    path = NString();
    file = nullptr;
    collapsedByUser = false;
    mode = kModeNone;
    HWND owner = ::GetParent(hwnd);
    // The tags tab is created in the strip's parent, not in the strip, so it has to be placed,
    // shown and hidden separately.
    tagsTab.Create(owner, nullptr, WS_CHILD | WS_BORDER);
    tagsTab.targetWindow = hwnd;
    DrawTabPicture(tagsTab.picture, tagsLabel, false);
    if (tagsTab.GetHwnd())
        SetWindowPos(tagsTab.GetHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The editor goes first, while the strip it points to is still whole; the base class gets the
// message last.
void DescriptionStrip::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    CloseEditor();
    path = NString();
    file = nullptr;
    if (textFont)
        DeleteObject(textFont);
    if (titleFont)
        DeleteObject(titleFont);
    textFont = titleFont = nullptr;
    icons.Destroy();
    tagsTab.Destroy();
    MyDescriptionWindow::OnDestroy(wParam, lParam);
}

// `first` changes its part with the style: it is the text's colour in style 0 and the shadow's in
// styles 1 and 2, where `second` colours the text. The shadow is drawn first so that the text
// covers it.
void DescriptionStrip::PaintLabel(HDC dc, const RECT& rect, const WCHAR* text, int style, COLORREF first,
                                COLORREF second) const
{
    // 0 plain, 1 a shadow up and left, 2 down and right; a skin with any other value shows no text.
    if (style < 0 || style > 2 || !text)
        return;
    // DT_NOPREFIX keeps an "&" in a description as a character; without it the "&" would underline
    // the next letter. Text that is too long ends in an ellipsis.
    const UINT format = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    SetBkMode(dc, TRANSPARENT);
    RECT at = rect;
    if (style != 0)
    {
        const int shift = style == 1 ? -1 : 1;
        OffsetRect(&at, shift, shift);
        SetTextColor(dc, first);
        DrawTextW(dc, text, -1, &at, format);
        at = rect;
        SetTextColor(dc, second);
    }
    else
        SetTextColor(dc, first);
    DrawTextW(dc, text, -1, &at, format);
}

// Builds a tab off screen. A selected tab has the two gradient colours exchanged and takes another
// icon. If the picture cannot be created, nothing is drawn.
void DescriptionStrip::DrawTabPicture(NImage& picture, const NString& label, bool selected) const
{
    const int width = S(kTabWidth), height = S(kStripHeight);
    if (!picture.Create(width, height, 24, tabStart) || !picture.dc)
        return;
    const RECT whole{0, 0, width, height};
    FillGradient(picture.dc, whole, selected ? tabEnd : tabStart, selected ? tabStart : tabEnd);
    const int cell = S(kIconCell);
    // The icons lie in one row of square cells: 0 for a plain tab, 1 for the delete icon of
    // OnPaint, 2 for a selected tab. A narrower skin image is skipped, as the cell would lie
    // outside it.
    if (icons.dc && icons.width >= 3 * cell)
        AlphaBlendDC(picture.dc, 4, (height - cell) / 2, cell, cell, icons.dc, selected ? 2 * cell : 0, 0, cell, cell,
                     255, icons.bitCount == 32 ? AC_SRC_ALPHA : 0);
    HGDIOBJ previous = SelectObject(picture.dc, titleFont);
    const RECT text{S(20), 0, width, height};
    PaintLabel(picture.dc, text, label, tabTextStyle, tabText1, tabText2);
    SelectObject(picture.dc, previous);
}

// Paints the background, the title tab and, when the strip is open, the text and the delete icon.
// The tags tab is a window of its own with a ready picture that AfterClick redraws.
void DescriptionStrip::OnPaint(HDC dc)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    const bool tagsShown = hasText && mode == kModeTags;
    FillGradient(dc, r, tagsShown ? tagBackStart : backStart, tagsShown ? tagBackEnd : backEnd);
    NImage tab;
    DrawTabPicture(tab, titleLabel, hasText && mode == kModeDescription);
    tab.Blit(dc, 0, 0, SRCCOPY);
    if (!hasText)
        return;
    RECT textRect = r;
    textRect.left += S(kTabWidth);
    HGDIOBJ previous = SelectObject(dc, textFont);
    if (mode == kModeDescription || mode == kModeTags)
        PaintLabel(dc, textRect, mode == kModeTags ? tags : description, textStyle, text1, text2);
    SelectObject(dc, previous);
    const int cell = S(kIconCell);
    if (icons.dc && icons.width >= 2 * cell)
        AlphaBlendDC(dc, r.right - S(20), (r.bottom - cell) / 2, cell, cell, icons.dc, cell, 0, cell, cell, 255,
                     icons.bitCount == 32 ? AC_SRC_ALPHA : 0);
}

// Does nothing while the strip is hidden, so callers that show the strip must do so before calling
// this.
void DescriptionStrip::Reposition()
{
    if (!hwnd || !IsWindowVisible(hwnd))
        return;
    HWND owner = ::GetParent(hwnd);
    RECT c{};
    GetClientRect(owner, &c);
    const RECT& m = ImageAreaMargins;
    const int h = S(kStripHeight), tab = S(kTabWidth);
    const int top = c.bottom - h - m.bottom;
    const int left = c.left + m.left;
    // The tags tab stands at the left edge and the strip starts one tab further right. With a
    // client area 800 wide, no margins and a tab of 100, an open strip is 700 wide and a closed
    // one 100. In a very narrow parent the max below keeps the width of one tab.
    const int width = hasText ? c.right - m.right - m.left - tab - c.left : tab;
    if (tagsTab.GetHwnd())
        SetWindowPos(tagsTab.GetHwnd(), HWND_TOP, left, top, tab, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetWindowPos(hwnd, nullptr, left + tab, top, std::max(width, tab), h, SWP_NOACTIVATE | SWP_NOZORDER);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Brings the strip back to its state without a picture. Whether the windows are shown is left to
// the caller, and collapsedByUser stays, so the user's choice holds for the next picture.
void DescriptionStrip::ResetToPlaceholder()
{
    CloseEditor();
    file = nullptr;
    path = NString();
    description = placeholder;
    tags = NString();
    hasText = false;
    mode = kModeNone;
    descriptionKind = 0;
    markedVisible = false;
    fileShown = false;
    Reposition();
}

// Keeps the pointer and not a copy, so the picture must live until another SetFile or a reset
// replaces it.
void DescriptionStrip::SetFile(NImageFile* shown, bool show)
{
    // An open editor belongs to the previous picture; closing it first drops the unfinished text,
    // so it cannot be written into the next file.
    CloseEditor();
    description = NString();
    hasText = false;
    file = nullptr;
    const auto showStrip = [&](bool visible)
    {
        if (hwnd)
            ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
        if (tagsTab.GetHwnd())
            ShowWindow(tagsTab.GetHwnd(), visible ? SW_SHOWNA : SW_HIDE);
    };
    if (!shown)
    {
        ResetToPlaceholder();
        showStrip(false);
        return;
    }
    NString found;
    const bool pictureFormat = IsJpegOrPng(shown);
    // For JPEG and PNG the full search is used; for other formats the comment alone, with the same
    // rule that one character is none.
    if (pictureFormat)
        found = FindDescription(shown->metadata);
    else if (shown->metadata.comment.GetLength() > 1)
        found = shown->metadata.comment;
    if (found.IsEmpty())
    {
        // The reset clears file and path, so both are set again after it. A JPEG or PNG without
        // text keeps its strip so that a description can be added; for other formats it is hidden.
        ResetToPlaceholder();
        if (pictureFormat)
        {
            file = shown;
            fileShown = true;
            path = shown->GetFileName() ? NString(shown->GetFileName()) : NString();
            showStrip(show);
        }
        else
            showStrip(false);
        // Needed a second time: the call inside the reset had no effect if the strip was still
        // hidden then.
        Reposition();
        return;
    }
    file = shown;
    fileShown = true;
    path = shown->GetFileName() ? NString(shown->GetFileName()) : NString();
    description = found;
    tags = NString();
    // When the user has closed the strip, or the text is a camera's own, the strip shows just its
    // tab, but the text is still kept and a click on the tab opens it.
    hasText = !collapsedByUser && !IsCameraText(found, pictureFormat);
    mode = kModeDescription;
    descriptionKind = 1;
    markedVisible = hasText;
    showStrip(show);
    Reposition();
}

// Fetches the tags from the metadata afresh. Without tags it sets only the placeholder and leaves
// hasText and mode alone, so Click sets those before it calls this.
void DescriptionStrip::ShowTags()
{
    if (!IsJpegOrPng(file))
    {
        tags = tagsPlaceholder;
        return;
    }
    const NString found = FindTags(file->metadata);
    if (hwnd)
        ShowWindow(hwnd, SW_SHOWNA);
    if (found.IsEmpty())
    {
        tags = tagsPlaceholder;
        return;
    }
    tags = found;
    hasText = true;
    mode = kModeTags;
    Reposition();
}

// A write needs a picture, its path and a format that the writers support; the save and clear
// methods ask this first.
bool DescriptionStrip::Writable() const
{
    return file && !path.IsEmpty() && IsJpegOrPng(file);
}

void DescriptionStrip::Written(bool written)
{
    if (!written)
        // The writers leave the file as it was; the user is told rather than left believing it
        // holds the new text.
        ShowMessageDialog(kProductCaption, Text(u"DescriptionWriteFailed", u"The file could not be changed."), MainHwnd,
                          u"DlgBackground");
    // Called after a failed write as well as after a good one.
    if (onFileChanged)
        onFileChanged();
}

// The placeholder is not written as a description, which also holds when the user types exactly
// that text.
void DescriptionStrip::SaveDescription()
{
    if (!Writable() || description.Compare(placeholder) == 0)
        return;
    Written(WriteDescription(*file, description));
}

void DescriptionStrip::SaveTags()
{
    if (!Writable() || tags.Compare(tagsPlaceholder) == 0)
        return;
    Written(WriteTags(*file, tags));
}

bool DescriptionStrip::ConfirmDelete(int which)
{
    const NString question = which == kModeTags ? Text(u"DescriptionDeleteTags", u"Remove the tags from the file?")
                                                : Text(u"DescriptionDelete", u"Remove the description from the file?");
    NMessageBox box(2, kProductCaption, question, MainHwnd, u"DlgBackground");
    // Only a Yes goes on; another answer leaves the file alone.
    return box.Show() == IDYES;
}

void DescriptionStrip::ClearDescription()
{
    if (!Writable() || !ConfirmDelete(kModeDescription))
        return;
    const bool written = RemoveDescription(*file);
    // The strip is put in its empty state before Written, which may open a message box or call
    // onFileChanged, so both find it settled.
    description = placeholder;
    hasText = false;
    mode = kModeNone;
    descriptionKind = 0;
    markedVisible = false;
    Reposition();
    Written(written);
}

void DescriptionStrip::ClearTags()
{
    if (!Writable() || !ConfirmDelete(kModeTags))
        return;
    const bool written = RemoveTags(*file);
    // ShowTags reads the metadata again at the next opening; until then the placeholder stands for
    // the removed tags.
    tags = tagsPlaceholder;
    hasText = false;
    mode = kModeNone;
    Reposition();
    Written(written);
}

// Takes over the editor's text for the part that mode names. The field is set before the save,
// because the save methods read the field and take no text.
void DescriptionStrip::CommitEdit(const NString& text)
{
    if (path.IsEmpty())
        return;
    // 1023 units are 2046 bytes, as much as FindTags reads back from XPKeywords. A text of 1500
    // units is cut to its first 1023.
    const std::u16string limited = StripUnits(text).substr(0, 1023);
    if (mode == kModeDescription)
    {
        description = limited.c_str();
        descriptionKind = 1;
        SaveDescription();
    }
    else if (mode == kModeTags)
    {
        tags = limited.c_str();
        SaveTags();
    }
    hasText = true;
    markedVisible = true;
    dataChanged = true;
    if (hwnd)
        InvalidateRect(hwnd, nullptr, FALSE);
}

// Opens the edit box over the text, to the right of the title tab, for the description or the tags
// as mode says. An editor that is still open is closed first, and its text is dropped.
void DescriptionStrip::OpenEditor()
{
    CloseEditor();
    RECT r{};
    GetClientRect(hwnd, &r);
    editor = std::make_unique<EditWindow>();
    editor->SetUserData(this);
    editingMode = mode;
    HWND edit = editor->CreateEx(0, u"NEdit", mode == kModeDescription ? description : tags,
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | ES_CENTER | ES_AUTOHSCROLL, r.left + S(kTabWidth),
                                 0, r.right - r.left - S(kTabWidth), r.bottom, hwnd, nullptr, nullptr);
    // Without a window the object is released too, so that a later CloseEditor finds nothing to
    // close.
    if (!edit)
    {
        editor.reset();
        return;
    }
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(textFont), TRUE);
    SetFocus(edit);
    // Selects the whole text, so that typing replaces it, the placeholder included.
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

void DescriptionStrip::CloseEditor()
{
    if (!editor)
        return;
    // The edit window is a child of the strip and may already have gone with it, hence the
    // IsWindow test.
    if (HWND edit = editor->GetHwnd(); edit && IsWindow(edit))
    {
        // Closing is no confirmation: the text goes over only on Enter.
        editor->SetUserData(nullptr);
        // DestroyWindow sends its messages before it returns, so the link to the strip has to be
        // cut before this call. The object is released after it, since those messages may still
        // reach it.
        DestroyWindow(edit);
    }
    editor.reset();
}

// Divides the strip into zones: the tags tab, the title tab at the left, the delete icon at the
// right edge and the text between them. Clicks on the first three close an open editor or change
// the state; one on the text opens the editor.
void DescriptionStrip::Click(int x, bool overTagsTab)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    const int tab = S(kTabWidth);
    if (overTagsTab)
    {
        CloseEditor();
        // From an open or closed description the tags take over and the strip opens. In the other
        // modes the tab acts as a switch: tags shown are hidden, and hidden ones are shown.
        if (mode == kModeDescription)
        {
            hasText = true;
            mode = kModeTags;
            ShowTags();
        }
        else
        {
            hasText = !hasText;
            mode = hasText ? kModeTags : kModeNone;
            if (hasText)
                ShowTags();
        }
    }
    else if (x < tab)
    {
        CloseEditor();
        if (mode == kModeTags)
            mode = kModeDescription;
        else
        {
            // Stores the state before the switch: closing an open strip gives true, and SetFile
            // then keeps the next pictures closed too; opening it gives false again.
            collapsedByUser = hasText;
            hasText = !hasText;
            mode = hasText ? kModeDescription : kModeNone;
        }
    }
    else if (x > r.right - S(kIconCell))
    {
        // The icon is drawn only when the strip is open, so a click there counts only then. The
        // user is asked inside the clear methods.
        if (!path.IsEmpty() && hasText)
        {
            if (mode == kModeDescription)
                ClearDescription();
            else if (mode == kModeTags)
                ClearTags();
        }
    }
    else if (x > tab && x < r.right - tab && hasText)
    {
        // The layout has to be finished first: AfterClick may resize the strip, and OpenEditor
        // takes the editor's size from it.
        AfterClick();
        OpenEditor();
        return;
    }
    markedVisible = hasText && mode == kModeDescription;
    AfterClick();
}

// Brings the windows in line with the new state: the tags tab's picture, then the strip's place,
// then the parent's layout.
void DescriptionStrip::AfterClick()
{
    DrawTabPicture(tagsTab.picture, tagsLabel, mode == kModeTags);
    if (tagsTab.GetHwnd())
        InvalidateRect(tagsTab.GetHwnd(), nullptr, FALSE);
    Reposition();
    if (hwnd)
        UpdateWindow(hwnd);
    if (HWND owner = hwnd ? ::GetParent(hwnd) : nullptr)
    {
        RECT c{};
        GetClientRect(owner, &c);
        // A WM_SIZE with the unchanged client size makes the parent run its layout again, now that
        // the strip is wider or narrower.
        SendMessageW(owner, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    }
    // Puts the tags tab back on top after the parent's layout, without moving it.
    if (tagsTab.GetHwnd())
        SetWindowPos(tagsTab.GetHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT DescriptionStrip::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // OnPaint fills the whole client area, so erasing the background first would only cause
    // flicker.
    case WM_ERASEBKGND: return 0;
    case WM_SHOWWINDOW:
        // The tags tab is not a child of the strip and would otherwise stay on screen when the
        // strip is hidden. The message still goes on to the base class.
        if (tagsTab.GetHwnd())
            ShowWindow(tagsTab.GetHwnd(), wParam ? SW_SHOWNA : SW_HIDE);
        break;
    case WM_LBUTTONUP:
    {
        POINT cursor{};
        GetCursorPos(&cursor);
        // The window under the cursor decides, not the message's coordinates, which for a click on
        // the tags tab need not refer to the strip.
        const bool overTab = tagsTab.GetHwnd() && WindowFromPoint(cursor) == tagsTab.GetHwnd();
        // The cast to short keeps the sign, so 0xFFF6 becomes -10 and not 65526.
        Click(static_cast<short>(LOWORD(lParam)), overTab);
        return 0;
    }
    default: break;
    }
    return MyDescriptionWindow::WndProc(window, message, wParam, lParam);
}
