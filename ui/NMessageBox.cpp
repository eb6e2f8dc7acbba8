/*
 * Builds a dialog template in memory, runs it modally and returns the answer. Show allocates what
 * TemplateSize computes and WriteTemplate fills it without a bounds check, so a change to the
 * layout has to be made in both. Once the window exists, OnInitDialog gives it background, font
 * and buttons, and the command handlers turn clicks, Enter and Esc into EndDialog calls.
 */
#include "ui/NMessageBox.h"

#include "base/NLanguage.h"
#include "image/DrawPrimitives.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/NWinException.h"

#include <cstring>

namespace
{
size_t Length(const NString& text)
{
    size_t n = 0;
    if (!text.IsEmpty())
        for (const WCHAR* c = text; *c; ++c)
            ++n;
    return n;
}

// Little-endian template writer; every item starts on a 4-byte boundary.
class TemplateWriter
{
public:
    explicit TemplateWriter(BYTE* memory) : base(memory) {}
    void Word(unsigned value)
    {
        base[at++] = static_cast<BYTE>(value & 0xFF);
        base[at++] = static_cast<BYTE>((value >> 8) & 0xFF);
    }
    void Dword(unsigned value)
    {
        Word(value & 0xFFFF);
        Word(value >> 16);
    }
    void Text(const NString& text)
    {
        if (!text.IsEmpty())
            for (const WCHAR* c = text; *c; ++c)
                Word(*c);
        Word(0);
    }
    // Counts from the start of the buffer, so the buffer itself must start on a 4-byte boundary.
    // At offset 34 two zero bytes are added, at 36 none.
    void Align()
    {
        while (at % 4)
            base[at++] = 0;
    }
    size_t Size() const { return at; }

private:
    BYTE* base;
    size_t at = 0;
};

struct ButtonSpec
{
    int id;
    const WCHAR* text;
    int x;
};

// Places the buttons symmetrically about the middle of the box. With unscaled values type 3 gives
// x = 45, 105 and 165: three buttons 50 wide, gaps of 10, and 45 left over on both sides.
std::vector<ButtonSpec> ButtonsOf(int type)
{
    const int bw = ScaleByDpi(50), g = ScaleByDpi(10), m = ScaleByDpi(260) / 2, hb = bw / 2;
    switch (type)
    {
    case 0: return {{IDOK, u"OK", m - hb}};
    case 1: return {{IDOK, u"OK", m - bw - g}, {IDCANCEL, u"Cancel", m + g}};
    case 2: return {{IDYES, u"Yes", m - bw - g}, {IDNO, u"No", m + g}};
    case 3: return {{IDYES, u"Yes", m - hb - bw - g}, {IDNO, u"No", m - hb}, {IDCANCEL, u"Cancel", m + hb + g}};
    default: return {};
    }
}
} // namespace

NMessageBox::NMessageBox(int boxType, const WCHAR* title, const WCHAR* text, HWND parent, const WCHAR* background)
    : type(boxType), caption(title ? title : u""), message(text ? text : u"")
{
    parentHwnd = parent;
    fromTemplate = 1;
    if (background)
    {
        backgroundNamed = 1;
        backgroundName = background;
    }
}

NMessageBox::~NMessageBox()
{
    if (font)
        DeleteObject(font);
    font = nullptr;
}

void NMessageBox::SetBackgroundName(const WCHAR* name)
{
    backgroundNamed = 1;
    backgroundName = name ? name : u"";
}

size_t NMessageBox::TemplateSize() const
{
    // 22 bytes of header, menu and class words plus the title with its terminator, rounded up to
    // 4. A title of 5 characters takes 22 + 12 = 34 and so 36 bytes: (10 + 27) / 4 * 4.
    const size_t head = (2 * Length(caption) + 27) / 4 * 4;
    // The same sum for the text item, with 2 more bytes for its creation-data word.
    const size_t text = (2 * Length(message) + 29) / 4 * 4;
    // A button takes 24 bytes plus its terminated label, and a following button starts on a
    // multiple of 4: OK 30; OK and Cancel 32 + 38 = 70; Yes, No and Cancel 32 + 32 + 38 = 102. Yes
    // and No need 32 + 30 = 62 and leave 8 spare.
    const size_t buttons = type == 0 ? 30 : type == 3 ? 102 : 70;
    return head + text + buttons;
}

void NMessageBox::WriteTemplate(BYTE* memory) const
{
    const std::vector<ButtonSpec> buttons = ButtonsOf(type);
    TemplateWriter w(memory);
    const int width = ScaleByDpi(260);
    // DS_SETFONT is not among the styles, so no font data may stand between the title and the
    // first item.
    w.Dword(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME);
    w.Dword(WS_EX_TOPMOST);
    w.Word(static_cast<unsigned>(1 + buttons.size()));
    w.Word(0), w.Word(0), w.Word(static_cast<unsigned>(width)), w.Word(static_cast<unsigned>(ScaleByDpi(90)));
    w.Word(0); // no menu
    w.Word(0); // the dialog class
    w.Text(caption);
    w.Align();
    // The text item: file names in messages keep their ampersands (SS_NOPREFIX).
    w.Dword(WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX);
    w.Dword(0);
    w.Word(static_cast<unsigned>(ScaleByDpi(10))), w.Word(static_cast<unsigned>(ScaleByDpi(5)));
    w.Word(static_cast<unsigned>(width - ScaleByDpi(20))), w.Word(static_cast<unsigned>(ScaleByDpi(60)));
    w.Word(kTextId);
    // 0xFFFF announces a class atom in place of a class name: 0x0082 is the static control, 0x0080
    // below the button.
    w.Word(0xFFFF), w.Word(0x0082);
    w.Text(message);
    w.Word(0);
    for (const ButtonSpec& b : buttons)
    {
        w.Align();
        w.Dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW);
        w.Dword(0);
        w.Word(static_cast<unsigned>(b.x) & 0xFFFF), w.Word(static_cast<unsigned>(ScaleByDpi(65)));
        w.Word(static_cast<unsigned>(ScaleByDpi(50))), w.Word(static_cast<unsigned>(ScaleByDpi(16)));
        w.Word(static_cast<unsigned>(b.id));
        w.Word(0xFFFF), w.Word(0x0080);
        w.Text(NString(b.text));
        w.Word(0);
    }
}

INT_PTR NMessageBox::Show()
{
    const size_t size = TemplateSize();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    // The value 2 equals IDCANCEL, so callers see a failed allocation as a cancelled box.
    if (!memory)
        return 2;
    auto* bytes = static_cast<BYTE*>(GlobalLock(memory));
    if (!bytes)
    {
        GlobalFree(memory);
        return 2;
    }
    WriteTemplate(bytes);
    INT_PTR result = 0;
    try
    {
        if (hwnd && IsWindow(hwnd))
            throw NWinException(u"NDialog::DoModal ... Window already exists");
        modal = 1;
        modernTitleBar = 1;
        SetHook();
        NWinApp* app = NGetWinApp();
        result = DialogBoxIndirectParamW(app ? app->GetInstanceHandle() : nullptr,
                                         reinterpret_cast<const DLGTEMPLATE*>(bytes), parentHwnd, StaticDialogProc, 0);
        RemoveHook();
        // Cleared so that the object can be shown again, even if the system has given the old
        // handle value to another window.
        hwnd = nullptr;
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
        result = 0;
    }
    GlobalUnlock(memory);
    GlobalFree(memory);
    return result;
}

void NMessageBox::ApplyLanguageTexts()
{
    NWinApp* app = NGetWinApp();
    if (!app)
        return;
    const struct
    {
        int id;
        const WCHAR* key;
    } texts[] = {{IDOK, u"Ok"}, {IDCANCEL, u"Cancel"}, {IDYES, u"Yes"}, {IDNO, u"No"}};
    for (const auto& t : texts)
    {
        // The box has only the buttons of its type. An empty translation keeps the template's
        // label.
        if (!GetDlgItem(hwnd, t.id))
            continue;
        const NString text = app->GetLanguage().GetText(u"Messages", t.key, true);
        if (!text.IsEmpty())
            SetControlText(t.id, text);
    }
}

BOOL NMessageBox::OnInitDialog()
{
    if (NWindow* parent = FromHandle(parentHwnd))
        SetIconSmall(parent->GetIconSmall());
    NSkin* skin = CurrentSkin();
    if (backgroundNamed && !backgroundName.IsEmpty())
        LoadBackgroundImage(backgroundName, true, false);
    else if (skin)
    {
        RECT client{};
        GetClientRect(hwnd, &client);
        NImage back;
        if (back.Create(std::max<int>(1, client.right), std::max<int>(1, client.bottom), 24, 0))
        {
            DrawGradientRect(back.dc, 0, 0, back.width, back.height, skin->GetSkinColor(u"MessageBoxColorStart"),
                             skin->GetSkinColor(u"MessageBoxColorEnd"), kGradientTopToBottom);
            SetBackgroundImage(back);
        }
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW logFont = metrics.lfMessageFont;
    logFont.lfHeight = FontHeightFromPoints(12);
    logFont.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    if (font)
        DeleteObject(font);
    font = CreateFontIndirectW(&logFont);
    SetFont(font);
    const struct
    {
        int id;
        NButton* button;
        int icon;
    } buttons[] = {{IDOK, &okButton, 0}, {IDCANCEL, &cancelButton, 1}, {IDYES, &yesButton, 0}, {IDNO, &noButton, 5}};
    for (const auto& b : buttons)
    {
        if (!GetDlgItem(hwnd, b.id))
            continue;
        b.button->AttachDlgButton(b.id, this, kButtonNoIcon);
        b.button->SetIconIndex(b.icon);
        b.button->SetFont(font);
    }
    SendDlgItemMessageW(hwnd, kTextId, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (HWND ok = GetDlgItem(hwnd, IDOK))
        SetFocus(ok);
    else if (HWND yes = GetDlgItem(hwnd, IDYES))
        SetFocus(yes);
    // FALSE keeps the dialog manager from replacing the focus set above with its own choice.
    return FALSE;
}

LRESULT NMessageBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDYES || LOWORD(wParam) == IDNO)
        EndDialog(LOWORD(wParam));
    return NDialog::OnCommand(wParam, lParam);
}

BOOL NMessageBox::OnOK()
{
    // Types 2 and 3 have no OK button, yet Enter can arrive as IDOK. It means No when that button
    // has the focus, otherwise Yes; the first test keeps an unattached button from matching a null
    // focus.
    if (type == 2 || type == 3)
        EndDialog(noButton.GetHwnd() && GetFocus() == noButton.GetHwnd() ? IDNO : IDYES);
    else
        EndDialog(IDOK);
    return TRUE;
}

BOOL NMessageBox::OnCancel()
{
    // Type 2 has no Cancel button, so cancelling it counts as No.
    EndDialog(type == 2 ? IDNO : IDCANCEL);
    return TRUE;
}

void NMessageBox::OnDestroy()
{
    // Only the buttons of the box's type were attached. The wrappers are members and outlive the
    // dialog's controls.
    for (NButton* button : {&okButton, &cancelButton, &yesButton, &noButton})
        if (button->GetHwnd())
            button->Detach();
    if (font)
        DeleteObject(font);
    font = nullptr;
}

INT_PTR ShowMessageDialog(const WCHAR* caption, const WCHAR* message, HWND parent, const WCHAR* backgroundName)
{
    NMessageBox box(0, caption, message, parent, backgroundName);
    return box.Show();
}

int PresentInfoBox(const WCHAR* caption, const WCHAR* text)
{
    // Setting a handler returns the former one. It is swapped for an empty handler, tested, and
    // put back before a box opens, so that it can still answer the system box below.
    MessageBoxHandler answering = SetMessageBoxHandler({});
    const bool tested = static_cast<bool>(answering);
    SetMessageBoxHandler(std::move(answering));
    if (tested)
        return MessageBoxW(GetDesktopWindow(), text, caption, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    return static_cast<int>(ShowMessageDialog(caption, text, nullptr, nullptr));
}
