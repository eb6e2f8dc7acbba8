/*
 * Shows a message or task box by writing a dialog template into memory and running it as a modal
 * dialog. RunSystemBox builds the template with every control at zero size, hands an OpenBox to
 * SystemBoxProc through the dialog's creation parameter, and returns what EndDialog was given. On
 * WM_INITDIALOG the procedure stores that pointer in DWLP_USER and calls LayOut, which measures
 * the strings and gives the controls and the box their real places. The SystemBox and the OpenBox
 * are borrowed by pointer, so both must outlive the modal loop. The enlarged font made during
 * layout is released only after the dialog has ended.
 */
#include "platform/user/SystemBox.h"

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiText.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Dialog.h"
#include "platform/user/DialogState.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <vector>

namespace tvq::user
{
namespace
{
// Button ids must differ from these three, because Place and the icon and font messages find
// controls by id alone.
constexpr int kIconId = 20;
constexpr int kInstructionId = 21;
constexpr int kTextId = 0xFFFF;
constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// The point size of DLGTEMPLATEEX that asks for the system's message font.
constexpr WORD kMessageFont = 0x7FFF;

// Collects the template as little-endian bytes. Callers must write the fields in the exact order
// of DLGTEMPLATEEX, as nothing here checks it.
class TemplateWriter
{
public:
    // Low byte first: 0x0082 becomes 82 00. Dword puts the low word first for the same reason.
    void Word(WORD w) { bytes_.push_back(static_cast<BYTE>(w)), bytes_.push_back(static_cast<BYTE>(w >> 8)); }
    void Dword(DWORD v) { Word(static_cast<WORD>(v)), Word(static_cast<WORD>(v >> 16)); }
    void Text(const std::u16string& t)
    {
        for (char16_t c : t)
            Word(c);
        Word(0);
    }
    // Counts from the start of the buffer, so it matches real addresses only because Aligned
    // copies the bytes to a DWORD boundary.
    void Align()
    {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
    }
    // Each item must start on a multiple of four, hence the Align before the first field; the
    // strings of the previous item can end on any even offset.
    void Item(DWORD style, DWORD id, WORD classOrdinal, const std::u16string& title)
    {
        Align();
        Dword(0), Dword(0), Dword(WS_CHILD | WS_VISIBLE | style);
        Dword(0), Dword(0); // placed when the box opens
        Dword(id);
        // 0xFFFF says that a predefined class ordinal follows instead of a class name: 0x80 is a
        // button, 0x82 a static control.
        Word(0xFFFF), Word(classOrdinal);
        Text(title);
        // Zero bytes of creation data follow.
        Word(0);
    }
    // Kept as 32-bit words, so that the template starts on the boundary its items count from.
    std::vector<DWORD> Aligned() const
    {
        // Rounds up to whole words: 13 bytes give (13 + 3) / 4 = 4 words, with the last three
        // bytes left zero.
        std::vector<DWORD> words((bytes_.size() + 3) / 4, 0);
        std::copy(bytes_.begin(), bytes_.end(), reinterpret_cast<BYTE*>(words.data()));
        return words;
    }

private:
    std::vector<BYTE> bytes_;
};

std::vector<DWORD> BuildTemplate(const SystemBox& box)
{
    TemplateWriter w;
    // Must equal the number of Item calls below, since the dialog reads exactly this many. Two
    // buttons with an icon and no instruction make 2 + 1 + 1 + 0 = 4.
    const int items = static_cast<int>(box.buttons.size()) + 1 + (box.icon ? 1 : 0) + (box.instruction.empty() ? 0 : 1);
    w.Word(1), w.Word(0xFFFF), w.Dword(0);
    w.Dword(WS_EX_DLGMODALFRAME | (box.topmost ? WS_EX_TOPMOST : 0u));
    w.Dword(kBoxStyle);
    w.Word(static_cast<WORD>(items));
    // Position and size stay zero until LayOut; the next two words stand for no menu and the
    // standard dialog class.
    w.Word(0), w.Word(0), w.Word(0), w.Word(0);
    w.Word(0), w.Word(0), w.Text(box.caption);
    w.Word(kMessageFont), w.Word(FW_NORMAL), w.Word(0x0100); // italic 0, charset 1
    w.Text(u"MS Shell Dlg");
    if (box.icon)
        w.Item(SS_ICON, kIconId, 0x82, u"");
    if (!box.instruction.empty())
        w.Item(SS_LEFT | SS_NOPREFIX, kInstructionId, 0x82, box.instruction);
    w.Item(SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, kTextId, 0x82, box.text);
    bool first = true;
    for (const SystemBoxButton& b : box.buttons)
    {
        const DWORD type = b.id == box.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        // Only the buttons are tab stops. WS_GROUP on the first one opens a group that the later
        // buttons belong to, so the arrow keys move among them.
        w.Item(type | WS_TABSTOP | (first ? WS_GROUP : 0u), static_cast<DWORD>(b.id), 0x80, b.text);
        first = false;
    }
    return w.Aligned();
}

struct OpenBox
{
    // Borrowed from the caller of RunSystemBox.
    const SystemBox* box = nullptr;
    // Created by LayOut only when there is an instruction, and deleted by RunSystemBox.
    HFONT instructionFont = nullptr;
};

SIZE MeasureText(HDC dc, HFONT font, const std::u16string& text, int maxWidth, UINT format)
{
    // The old font goes back before returning, so that the font is not still selected in the dc
    // when it is deleted later.
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, maxWidth, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    SelectObject(dc, old);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

HFONT LargerFont(HFONT font)
{
    LOGFONTW lf{};
    GetObjectW(font, sizeof(lf), &lf);
    // Multiplying before dividing keeps the precision, and the sign of the height survives: -12 *
    // 4 / 3 = -16. The caller owns the new font.
    lf.lfHeight = lf.lfHeight * 4 / 3;
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&lf);
}

void Place(HWND dialog, int id, int x, int y, int cx, int cy)
{
    SetWindowPos(GetDlgItem(dialog, id), nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lays the box out in pixels: the icon at the top left, the instruction and the text beside it,
// the buttons in a row at the bottom right; then the box centred on its owner or the screen.
void LayOut(HWND dialog, OpenBox& open)
{
    const SystemBox& box = *open.box;
    // Four by eight dialog units are one base unit each way, so the mapped corner is the base unit
    // in pixels. With unitX 8 and unitY 16, the margin is 14, the gap 8 and a button at least 100
    // by 28.
    RECT du{0, 0, 4, 8};
    MapDialogRect(dialog, &du);
    const int unitX = du.right, unitY = du.bottom;
    const int margin = MulDivRounded(7, unitX, 4);
    const int gap = MulDivRounded(4, unitX, 4);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));

    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(box.owner ? box.owner : dialog, MONITOR_DEFAULTTOPRIMARY), &mi);
    const RECT work = mi.rcWork;
    const int iconSize = box.icon ? GetSystemMetrics(SM_CXICON) : 0;
    const int textLeft = margin + (box.icon ? iconSize + margin : 0);
    // Lines wrap at three fifths of the work area less the space left of the text, but not below
    // 100 pixels. On a 1920 wide work area with a margin of 14 and a 32 pixel icon, that is 1152 -
    // 60 = 1092.
    const int maxText = std::max(100, (work.right - work.left) * 3 / 5 - textLeft);

    HDC dc = GetDC(dialog);
    SIZE instruction{};
    if (!box.instruction.empty())
    {
        open.instructionFont = LargerFont(font);
        SendDlgItemMessageW(dialog, kInstructionId, WM_SETFONT, reinterpret_cast<WPARAM>(open.instructionFont), FALSE);
        instruction = MeasureText(dc, open.instructionFont, box.instruction, maxText, DT_WORDBREAK | DT_NOPREFIX);
    }
    const SIZE text = MeasureText(dc, font, box.text, maxText, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    const int buttonHeight = MulDivRounded(14, unitY, 8);
    std::vector<int> widths;
    int row = 0;
    for (const SystemBoxButton& b : box.buttons)
    {
        const SIZE label = MeasureText(dc, font, b.text, 1000, DT_SINGLELINE);
        widths.push_back(std::max(MulDivRounded(50, unitX, 4), label.cx + 2 * gap));
        // The gap is added only from the second button on: three buttons of 100 with a gap of 8
        // make 316.
        row += widths.back() + (row ? gap : 0);
    }
    ReleaseDC(dialog, dc);

    const int textTop = margin + (instruction.cy ? instruction.cy + gap : 0);
    const int contentHeight = std::max(iconSize, textTop - margin + text.cy);
    // The wider of the text block and the button row decides. With a margin of 14, textLeft 60,
    // text 200 wide and a row of 208, it is max(274, 236) = 274, and the row starts at 274 - 14 -
    // 208 = 52.
    const int width = std::max(textLeft + std::max(instruction.cx, text.cx) + margin, row + 2 * margin);
    const int buttonTop = margin + contentHeight + margin;
    const int height = buttonTop + buttonHeight + margin;

    if (box.icon)
        Place(dialog, kIconId, margin, margin, iconSize, iconSize);
    if (instruction.cy)
        Place(dialog, kInstructionId, textLeft, margin, instruction.cx, instruction.cy);
    Place(dialog, kTextId, textLeft, textTop, text.cx, text.cy);
    int x = width - margin - row;
    for (size_t i = 0; i < box.buttons.size(); ++i)
    {
        Place(dialog, box.buttons[i].id, x, buttonTop, widths[i], buttonHeight);
        x += widths[i] + gap;
    }

    RECT frame{0, 0, width, height};
    // The sizes so far are of the client area; this adds caption and borders for SetWindowPos,
    // which takes the outer size.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT around = work;
    // A hidden or minimised owner has no useful place on screen, so the work area is used instead.
    if (box.owner && IsWindowVisible(box.owner) && !IsIconic(box.owner))
        GetWindowRect(box.owner, &around);
    int left = (around.left + around.right - w) / 2, top = (around.top + around.bottom - h) / 2;
    // The upper limit is applied first and the lower one last, so a box larger than the work area
    // keeps its left and top edges, and with them its caption, in view.
    left = std::max<int>(work.left, std::min<int>(left, work.right - w));
    top = std::max<int>(work.top, std::min<int>(top, work.bottom - h));
    SetWindowPos(dialog, box.topmost ? HWND_TOPMOST : nullptr, left, top, w, h,
                 SWP_NOACTIVATE | (box.topmost ? 0u : SWP_NOZORDER));
}

bool HasButton(const SystemBox& box, int id)
{
    return std::any_of(box.buttons.begin(), box.buttons.end(), [&](const SystemBoxButton& b) { return b.id == id; });
}

INT_PTR CALLBACK SystemBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored it, and messages can arrive earlier; WM_COMMAND tests
    // for that.
    auto* open = reinterpret_cast<OpenBox*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message)
    {
    case WM_INITDIALOG:
    {
        open = reinterpret_cast<OpenBox*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        const SystemBox& box = *open->box;
        // Set before LayOut, so that the size given there replaces one the control may take from
        // its icon.
        if (box.icon)
            SendDlgItemMessageW(dialog, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(box.icon), 0);
        LayOut(dialog, *open);
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(box.defaultId), 0);
        if (HWND button = GetDlgItem(dialog, box.defaultId))
            SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
        if (box.foreground)
            SetForegroundWindow(dialog);
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
    {
        if (!open || HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        const int id = LOWORD(wParam);
        // Escape and the close box arrive as IDCANCEL; only some boxes may be escaped.
        if (id == IDCANCEL && !HasButton(*open->box, IDCANCEL))
        {
            if (open->box->escapeId)
                EndDialog(dialog, open->box->escapeId);
            return TRUE;
        }
        if (HasButton(*open->box, id))
            EndDialog(dialog, id);
        return TRUE;
    }
    default: return FALSE;
    }
}

// Returns only the windows that were enabled, so that undoing it does not enable one that was
// disabled before. They are gathered first and disabled afterwards, which keeps the messages sent
// by EnableWindow out of the enumeration.
std::vector<HWND> DisableThreadWindows()
{
    std::vector<HWND> windows;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM list)
        {
            if (IsWindowEnabled(w))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    for (HWND w : windows)
        EnableWindow(w, FALSE);
    return windows;
}
} // namespace

INT_PTR RunSystemBox(const SystemBox& box)
{
    const std::vector<DWORD> words = BuildTemplate(box);
    OpenBox open;
    open.box = &box;
    // Done before the dialog exists, or the dialog would be among the windows disabled.
    const std::vector<HWND> disabled = box.disableThreadWindows && !box.owner ? DisableThreadWindows()
                                                                               : std::vector<HWND>();
    const INT_PTR result = DialogBoxFromTemplate(words.data(), words.size() * sizeof(DWORD), nullptr, box.owner,
                                                 SystemBoxProc, reinterpret_cast<LPARAM>(&open), box.filterCode);
    for (HWND w : disabled)
        if (IsWindow(w))
            EnableWindow(w, TRUE);
    if (open.instructionFont)
        DeleteObject(open.instructionFont);
    return result;
}
} // namespace tvq::user
