// The font dialog: the installed faces (as fontconfig reports them), the style, the size in
// points, the effects and their colour, and a sample of the choice.
#include "platform/comdlg/DialogKit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/user/ControlCodes.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/user/WinUser.h"

#include <algorithm>
#include <array>
#include <set>

namespace tvq::comdlg
{
namespace
{
constexpr int kFaceEdit = 1152, kFaceList = 0x0470, kStyleList = 0x0471, kSizeEdit = 1154, kSizeList = 0x0472;
// The label of the colour list uses kColour + 100, so that id must stay free too.
constexpr int kColour = 0x0473, kStrikeOut = 0x0410, kUnderline = 0x0411, kSample = 0x0444, kEffects = 0x0431;
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedColour
{
    const char16_t* name;
    COLORREF colour;
};
// The position in this table is also the position in the combo box: Init adds the names in this
// order and Take turns the selected index back into a colour. The list must therefore stay
// unsorted.
constexpr std::array<NamedColour, 16> kColours = {{
    {u"Black", RGB(0, 0, 0)},        {u"Maroon", RGB(128, 0, 0)},   {u"Green", RGB(0, 128, 0)},
    {u"Olive", RGB(128, 128, 0)},    {u"Navy", RGB(0, 0, 128)},     {u"Purple", RGB(128, 0, 128)},
    {u"Teal", RGB(0, 128, 128)},     {u"Gray", RGB(128, 128, 128)}, {u"Silver", RGB(192, 192, 192)},
    {u"Red", RGB(255, 0, 0)},        {u"Lime", RGB(0, 255, 0)},     {u"Yellow", RGB(255, 255, 0)},
    {u"Blue", RGB(0, 0, 255)},       {u"Fuchsia", RGB(255, 0, 255)}, {u"Aqua", RGB(0, 255, 255)},
    {u"White", RGB(255, 255, 255)},
}};
// The index is a small code: 2 for bold plus 1 for italic. Init computes it and UpdateSample takes
// it apart, so the order can't change alone.
const char16_t* const kStyles[] = {u"Regular", u"Italic", u"Bold", u"Bold Italic"};

// Gathers face names into a set, which sorts them and drops a face reported more than once, as
// happens with several character sets. Names starting with "@" are the variants for vertical text
// and are left out. Returning 1 keeps the enumeration going.
int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data)
{
    auto* faces = reinterpret_cast<std::set<std::u16string>*>(data);
    if (font && font->lfFaceName[0] && font->lfFaceName[0] != u'@')
    {
        size_t n = 0;
        // Bounded by the array, since a name that fills all LF_FACESIZE units has no terminator.
        while (n < LF_FACESIZE && font->lfFaceName[n])
            ++n;
        faces->insert(std::u16string(font->lfFaceName, n));
    }
    return 1;
}

// A negative index, which is what a list without a selection reports, gives an empty string.
std::u16string ItemText(HWND list, LRESULT index)
{
    WCHAR text[256] = {};
    if (index >= 0)
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// The dialog behind ChooseFontW. The edit fields hold the current face and size, and the lists
// only write into them. UpdateSample reads the controls into chosen_, and Take checks the values
// and copies chosen_ to the caller's record.
class FontDialog : public HookedDialog<CHOOSEFONTW>
{
public:
    FontDialog(CHOOSEFONTW* cf, std::vector<std::u16string> faces)
        : HookedDialog(cf, CF_ENABLEHOOK), cf_(cf), faces_(std::move(faces))
    {
    }
    BOOL Run();

private:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Init() override;
    void Before(UINT message) override;
    void UpdateSample();
    bool Take();
    int Points() const;
    int DpiY() const;
    bool Flag(DWORD f) const { return (cf_->Flags & f) != 0; }

    CHOOSEFONTW* cf_;
    std::vector<std::u16string> faces_;
    // The font now shown by the sample control. It is owned here and must exist for as long as the
    // control uses it.
    HFONT sample_ = nullptr;
    // What the controls said at the last UpdateSample. Take refreshes it before copying from it.
    LOGFONTW chosen_{};
    // True while Init sets the controls. Setting an edit field's text raises EN_CHANGE, which
    // would otherwise rebuild the sample from half-filled controls.
    bool filling_ = false;
};

// Uses the caller's device when there is one, so that points and heights match the device the font
// is meant for. Only a DC obtained here is released. A result that isn't positive becomes 96,
// which keeps the divisions by it valid.
int FontDialog::DpiY() const
{
    HDC dc = cf_->hDC ? cf_->hDC : GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    if (!cf_->hDC)
        ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

void FontDialog::Before(UINT message)
{
    // WM_NCDESTROY comes after the child windows are gone, so the sample control no longer uses
    // the font when it is deleted.
    if (message == WM_NCDESTROY && sample_)
    {
        DeleteObject(sample_);
        sample_ = nullptr;
    }
}

// Fills the lists, then sets the controls from the caller's record, and draws the sample once at
// the end. The lists must be filled first, because the starting face, style and colour are
// selected by looking into them or by index.
void FontDialog::Init()
{
    filling_ = true;
    HWND faces = GetDlgItem(dialog_, kFaceList);
    for (const std::u16string& f : faces_)
        SendMessageW(faces, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    HWND styles = GetDlgItem(dialog_, kStyleList);
    for (const char16_t* s : kStyles)
        SendMessageW(styles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    HWND sizes = GetDlgItem(dialog_, kSizeList);
    for (int s : kSizes)
        if (!Flag(CF_LIMITSIZE) || (s >= cf_->nSizeMin && s <= cf_->nSizeMax))
        {
            std::u16string text;
            for (char c : std::to_string(s))
                text.push_back(static_cast<char16_t>(c));
            SendMessageW(sizes, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    HWND colours = GetDlgItem(dialog_, kColour);
    for (const NamedColour& c : kColours)
        SendMessageW(colours, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));

    // Stays all zero when the caller gives no starting font, which leads to the first face, the
    // regular style and a size taken from iPointSize or the default.
    LOGFONTW start{};
    if (Flag(CF_INITTOLOGFONTSTRUCT) && cf_->lpLogFont)
        start = *cf_->lpLogFont;
    std::u16string face;
    for (size_t i = 0; i < LF_FACESIZE && start.lfFaceName[i]; ++i)
        face.push_back(start.lfFaceName[i]);
    if (face.empty() && !faces_.empty())
        face = faces_.front();
    SetDlgItemTextW(dialog_, kFaceEdit, face.c_str());
    // A face that isn't installed gives -1, and selecting -1 clears the list's selection. The name
    // still stands in the edit field.
    LRESULT at = SendMessageW(faces, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(face.c_str()));
    SendMessageW(faces, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    // A weight of 700 with italic gives 2 + 1 = 3, "Bold Italic". A weight below FW_BOLD, such as
    // 600, counts as regular.
    int style = (start.lfWeight >= FW_BOLD ? 2 : 0) + (start.lfItalic ? 1 : 0);
    SendMessageW(styles, LB_SETCURSEL, static_cast<WPARAM>(style), 0);
    // The size comes from the first source that has one: the font's height, then iPointSize, which
    // is in tenths of a point, then 10. A height of -16 at 96 dots per inch is 16 * 72 / 96 = 12
    // points, and an iPointSize of 120 also gives 12.
    int points = 10;
    if (start.lfHeight != 0)
        points = Scale(start.lfHeight < 0 ? -start.lfHeight : start.lfHeight, 72, DpiY());
    else if (cf_->iPointSize > 0)
        points = cf_->iPointSize / 10;
    SetDlgItemInt(dialog_, kSizeEdit, static_cast<UINT>(points), FALSE);
    CheckDlgButton(dialog_, kStrikeOut, start.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog_, kUnderline, start.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    // A colour that isn't in the table shows as the first entry, black. The mask drops the top
    // byte of the COLORREF, which is not part of the red, green and blue values.
    int colour = 0;
    for (size_t i = 0; i < kColours.size(); ++i)
        if (kColours[i].colour == (cf_->rgbColors & 0xFFFFFF))
            colour = static_cast<int>(i);
    SendMessageW(colours, CB_SETCURSEL, static_cast<WPARAM>(colour), 0);
    // Without CF_EFFECTS the whole group disappears, its frame and the colour label included. The
    // hidden controls keep their values, so Take tests the flag again before it uses them.
    if (!Flag(CF_EFFECTS))
        for (int id : {kStrikeOut, kUnderline, kColour, kEffects, kColour + 100})
            ShowWindow(GetDlgItem(dialog_, id), SW_HIDE);
    // Cleared before the call below, so that changes made by the user from here on reach the
    // sample.
    filling_ = false;
    UpdateSample();
    CentreOverOwner(dialog_, cf_->hwndOwner);
}

// Gives 0 when the field is empty or not a number, which Take refuses and UpdateSample replaces
// with 1. Larger entries are cut to 1638.
int FontDialog::Points() const
{
    BOOL ok = FALSE;
    UINT points = GetDlgItemInt(dialog_, kSizeEdit, &ok, FALSE);
    return ok ? static_cast<int>(std::min(points, 1638u)) : 0;
}

// Builds a font from the controls, keeps its description in chosen_ and shows it in the sample. It
// runs after each relevant change, and again from Take.
void FontDialog::UpdateSample()
{
    LOGFONTW font{};
    WCHAR face[LF_FACESIZE] = {};
    // Read from the edit field and not the list, so a typed name is tried as well.
    GetDlgItemTextW(dialog_, kFaceEdit, face, LF_FACESIZE);
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    LRESULT style = SendDlgItemMessageW(dialog_, kStyleList, LB_GETCURSEL, 0, 0);
    // With no style selected the index is -1, which passes neither test and gives a regular font.
    font.lfWeight = style >= 2 ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (style == 1 || style == 3) ? 1 : 0;
    font.lfUnderline = IsDlgButtonChecked(dialog_, kUnderline) ? 1 : 0;
    font.lfStrikeOut = IsDlgButtonChecked(dialog_, kStrikeOut) ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    // A negative height asks for the size of the characters without the internal leading, as point
    // sizes are meant: 12 points at 96 dots per inch give -16. At least one point is used because
    // a height of 0 would ask for the default size.
    font.lfHeight = -Scale(std::max(Points(), 1), DpiY(), 72);
    chosen_ = font;
    HFONT next = CreateFontIndirectW(&font);
    // The control gets the new font before the old one is deleted, so it does not hold a deleted
    // font in between.
    SendDlgItemMessageW(dialog_, kSample, WM_SETFONT, reinterpret_cast<WPARAM>(next), TRUE);
    if (sample_)
        DeleteObject(sample_);
    sample_ = next;
}

// Checks the face and size, then writes the result to the caller's record. Both checks come before
// the first write, so a refused value leaves the record as it was. The focus then goes to the
// field to correct and the dialog stays open.
bool FontDialog::Take()
{
    WCHAR face[LF_FACESIZE] = {};
    GetDlgItemTextW(dialog_, kFaceEdit, face, LF_FACESIZE);
    // The search covers the whole list for the exact name and gives a negative value when it isn't
    // there. Without the flag, names that aren't installed are accepted.
    if (Flag(CF_FORCEFONTEXIST) &&
        SendDlgItemMessageW(dialog_, kFaceList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(face)) < 0)
    {
        MessageBoxW(dialog_, u"There is no font with that name.\nChoose a font from the list of fonts.", u"Font",
                    MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(dialog_, kFaceEdit));
        return false;
    }
    int points = Points();
    // Both limits are allowed values: with 8 and 72, sizes 8 and 72 pass while 7 and 73 are
    // refused.
    if (points <= 0 || (Flag(CF_LIMITSIZE) && (points < cf_->nSizeMin || points > cf_->nSizeMax)))
    {
        std::u16string text = u"Size must be a number";
        if (Flag(CF_LIMITSIZE))
        {
            auto number = [](int v)
            {
                std::u16string s;
                for (char c : std::to_string(v))
                    s.push_back(static_cast<char16_t>(c));
                return s;
            };
            text = u"Size must be between " + number(cf_->nSizeMin) + u" and " + number(cf_->nSizeMax) + u" points.";
        }
        MessageBoxW(dialog_, text.c_str(), u"Font", MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(dialog_, kSizeEdit));
        return false;
    }
    UpdateSample();
    if (cf_->lpLogFont)
    {
        // When the caller supplied a starting font, the fields this dialog does not offer, such as
        // the escapement and the character set, keep the caller's values. Otherwise they start at
        // zero.
        LOGFONTW result = Flag(CF_INITTOLOGFONTSTRUCT) ? *cf_->lpLogFont : LOGFONTW{};
        result.lfHeight = chosen_.lfHeight;
        // A width of 0 lets the font mapper choose the width that suits the new height. An old
        // width would distort the new face.
        result.lfWidth = 0;
        result.lfWeight = chosen_.lfWeight;
        result.lfItalic = chosen_.lfItalic;
        // With the effects hidden, the check boxes were not offered to the user, so the value
        // already in result stands.
        result.lfUnderline = Flag(CF_EFFECTS) ? chosen_.lfUnderline : result.lfUnderline;
        result.lfStrikeOut = Flag(CF_EFFECTS) ? chosen_.lfStrikeOut : result.lfStrikeOut;
        if (!Flag(CF_INITTOLOGFONTSTRUCT))
            result.lfCharSet = DEFAULT_CHARSET;
        std::copy(std::begin(chosen_.lfFaceName), std::end(chosen_.lfFaceName), result.lfFaceName);
        *cf_->lpLogFont = result;
    }
    // In tenths of a point: 12 points are stored as 120.
    cf_->iPointSize = points * 10;
    if (Flag(CF_EFFECTS))
    {
        LRESULT c = SendDlgItemMessageW(dialog_, kColour, CB_GETCURSEL, 0, 0);
        // The index matches kColours. Without a selection it is negative and the caller's colour
        // stays.
        if (c >= 0 && static_cast<size_t>(c) < kColours.size())
            cf_->rgbColors = kColours[static_cast<size_t>(c)].colour;
    }
    WORD type = SCREEN_FONTTYPE;
    type |= chosen_.lfWeight >= FW_BOLD ? BOLD_FONTTYPE : REGULAR_FONTTYPE;
    if (chosen_.lfItalic)
        type |= ITALIC_FONTTYPE;
    cf_->nFontType = type;
    return true;
}

// Handles commands only. Choosing a face or size in a list writes the text into its edit field,
// and the EN_CHANGE that follows updates the sample, so lists and typing share one path.
INT_PTR FontDialog::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return FALSE;
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    switch (id)
    {
    case kFaceList:
        if (code == LBN_SELCHANGE)
        {
            HWND list = GetDlgItem(dialog_, kFaceList);
            SetDlgItemTextW(dialog_, kFaceEdit, ItemText(list, SendMessageW(list, LB_GETCURSEL, 0, 0)).c_str());
        }
        return TRUE;
    case kSizeList:
        if (code == LBN_SELCHANGE)
        {
            HWND list = GetDlgItem(dialog_, kSizeList);
            SetDlgItemTextW(dialog_, kSizeEdit, ItemText(list, SendMessageW(list, LB_GETCURSEL, 0, 0)).c_str());
        }
        return TRUE;
    case kFaceEdit:
    case kSizeEdit:
        if (code == EN_CHANGE && !filling_)
            UpdateSample();
        return TRUE;
    case kStyleList:
    case kStrikeOut:
    case kUnderline:
        // The notification code isn't checked here, so any message from these controls redraws the
        // sample, which costs a new font but changes nothing else.
        if (!filling_)
            UpdateSample();
        return TRUE;
    case IDOK:
        // Take has shown its message when it returns false, and the dialog stays open.
        if (Take())
            EndDialog(dialog_, IDOK);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog_, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// Builds the template in dialog units and runs it. Controls with id -1 are not addressed later.
BOOL FontDialog::Run()
{
    TemplateWriter t(DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU, 270, 200, u"Font");
    t.Add(u"STATIC", u"&Font:", WS_VISIBLE, -1, 6, 4, 100, 9);
    t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kFaceEdit, 6, 14, 110, 12);
    t.Add(u"LISTBOX", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS, kFaceList,
          6, 27, 110, 80);
    t.Add(u"STATIC", u"Font st&yle:", WS_VISIBLE, -1, 122, 4, 70, 9);
    // Has no LBS_SORT, because the position of an entry is its meaning (see kStyles).
    t.Add(u"LISTBOX", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS, kStyleList, 122, 14,
          72, 50);
    t.Add(u"STATIC", u"&Size:", WS_VISIBLE, -1, 200, 4, 40, 9);
    t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kSizeEdit, 200, 14, 30, 12);
    t.Add(u"LISTBOX", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS, kSizeList,
          200, 27, 30, 80);
    t.Add(u"BUTTON", u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 236, 14, 30, 14);
    t.Add(u"BUTTON", u"Cancel", WS_VISIBLE | WS_TABSTOP, IDCANCEL, 236, 32, 30, 14);
    t.Add(u"BUTTON", u"Effects", WS_VISIBLE | BS_GROUPBOX, kEffects, 6, 112, 110, 80);
    t.Add(u"BUTTON", u"Stri&keout", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, kStrikeOut, 12, 124, 90, 10);
    t.Add(u"BUTTON", u"&Underline", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, kUnderline, 12, 138, 90, 10);
    t.Add(u"STATIC", u"&Color:", WS_VISIBLE, kColour + 100, 12, 152, 90, 9);
    t.Add(u"COMBOBOX", u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kColour, 12, 162, 96, 100);
    t.Add(u"BUTTON", u"Sample", WS_VISIBLE | BS_GROUPBOX, -1, 122, 112, 144, 80);
    t.Add(u"STATIC", u"AaBbYyZz", WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, kSample, 128, 124, 132, 62);
    // False covers a cancelled dialog as well as one that didn't start.
    if (!Modal(t))
        return FALSE;
    // Clears the thread's error so that a value from an earlier call isn't read as belonging to
    // this one.
    SetLastDialogError(0);
    return TRUE;
}
} // namespace
} // namespace tvq::comdlg

BOOL ChooseFontW(LPCHOOSEFONTW cf)
{
    using namespace tvq::comdlg;
    if (!RecordFits(cf))
        return FALSE;
    // The result is delivered through lpLogFont, so a call without it is refused before any dialog
    // appears.
    if (!cf->lpLogFont)
    {
        SetLastDialogError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if (!HookGiven(cf->Flags, CF_ENABLEHOOK, cf->lpfnHook))
        return FALSE;
    // Equal limits are allowed and leave a single size.
    if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin)
    {
        SetLastDialogError(CFERR_MAXLESSTHANMIN);
        return FALSE;
    }
    std::set<std::u16string> faces;
    HDC dc = cf->hDC ? cf->hDC : GetDC(nullptr);
    LOGFONTW all{};
    // With an empty face name and DEFAULT_CHARSET, the enumeration covers all faces in all
    // character sets. The same face can come up repeatedly, and the set keeps one.
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &all, tvq::comdlg::CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
    if (!cf->hDC)
        ReleaseDC(nullptr, dc);
    if (faces.empty())
    {
        SetLastDialogError(CFERR_NOFONTS);
        return FALSE;
    }
    // The set hands the names over in sorted order without duplicates. It isn't empty here, so
    // Init can take the first one as the starting face.
    tvq::comdlg::FontDialog dialog(cf, {faces.begin(), faces.end()});
    return dialog.Run();
}
