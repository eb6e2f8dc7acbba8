// The editor's text dialog with the live update of the current object.
#include "editor/objects/EditTextDlg.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "base/NLogMessage.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "ui/NSkin.h"

#include <vector>

namespace
{
// Shows the text of the current drawing object in an edit control and writes each change straight
// into that object. OnInitDialog loads and selects the start text and moves the dialog beside the
// object; from then on an EN_CHANGE notification leads to UpdateCurrentObject, which stores the
// text through the owner's object list and asks for a repaint. OnOK hands the final text to the
// caller in the text member. OnCancel only ends the dialog, so the live changes are still in the
// object when it returns. With a null owner, placement and live update are skipped.
constexpr int kEditId = 1038;
// The dialog's text buffer: at most 8191 characters and the terminating zero.
constexpr int kTextUnits = kFixedTextUnits;

NString DialogText(const char16_t* section, const char16_t* key)
{
    NAppServices* app = NGetApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}
} // namespace

EditTextDlg::EditTextDlg(HWND parent, CEditObjectsHandler* owner, std::u16string start)
    : NDialogResizable(409, parent), owner(owner), text(std::move(start))
{
}

EditTextDlg::~EditTextDlg() = default;

void EditTextDlg::ApplyLanguageTexts()
{
    // An empty string, also returned when there are no application services, leaves the caption of
    // the dialog template in place.
    const NString title = DialogText(u"Dlg_EditObjects", u"EditTextTitle");
    if (!title.IsEmpty())
        SetWindowTextW(hwnd, title);
    const NString ok = DialogText(u"Messages", u"Ok"), cancel = DialogText(u"Messages", u"Cancel");
    if (!ok.IsEmpty())
        SetDlgItemTextW(hwnd, IDOK, ok);
    if (!cancel.IsEmpty())
        SetDlgItemTextW(hwnd, IDCANCEL, cancel);
}

BOOL EditTextDlg::OnInitDialog()
{
    staticTextColourSet = 1;
    staticTextColour = SkinColour(u"AppOptionsDlgStaticTextColor");
    LoadBackgroundImage(u"DlgBackground", true, true);
    NDialogResizable::OnInitDialog();
    DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, IDOK), kAnchorRightFollows | kAnchorBottomFollows);
    DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, IDCANCEL), kAnchorRightFollows | kAnchorBottomFollows);
    DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, kEditId),
                                   kAnchorTopFixed | kAnchorLeftFixed | kAnchorRightFollows | kAnchorBottomFollows);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);

    HWND edit = GetDlgItem(hwnd, kEditId);
    SetWindowTextW(edit, reinterpret_cast<const WCHAR*>(text.c_str()));
    // The focus is set by hand, which is why the method returns FALSE: with TRUE, Windows would
    // give the focus to its default control.
    SetFocus(edit);
    // A single typed character is continued; a longer text is replaced by typing.
    if (text.size() <= 1)
        SendMessageW(edit, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
    else
        SendMessageW(edit, EM_SETSEL, 0, -1);
    PlaceAtCurrentObject();
    // The touch keyboard of tablets is a program of another system: none is started here.
    return FALSE;
}

void EditTextDlg::PlaceAtCurrentObject()
{
    const EditObject* object = owner ? owner->objects.GetCurrentObject() : nullptr;
    if (!object)
        return;
    // The target is the object's top right corner: picture coordinates times the zoom, plus the
    // picture's offset in the main window. A right edge of 200 at zoom 1.5 with an offset of 40
    // gives x = 340.
    POINT at{static_cast<int>(static_cast<float>(object->Rect.right) * ZoomLevel) + ImagePosition.x,
             static_cast<int>(static_cast<float>(object->Rect.top) * ZoomLevel) + ImagePosition.y};
    // SetWindowPos places a top-level window in screen coordinates, so the client point is
    // converted first.
    if (MainHwnd)
        ClientToScreen(MainHwnd, &at);
    SetWindowPos(hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    MoveWindowIntoWorkArea(hwnd, at.x, at.y);
}

void EditTextDlg::UpdateCurrentObject()
{
    if (!owner)
        return;
    std::vector<WCHAR> buffer(kTextUnits, 0);
    GetDlgItemTextW(hwnd, kEditId, buffer.data(), kTextUnits);
    EditObjectList& objects = owner->objects;
    const uint32_t id = static_cast<uint32_t>(objects.CurrentId);
    // The owner's active tool picks the branch. Text objects are changed by Id through the list;
    // hints and callouts keep their text in the payload, so the type and the payload are tested
    // before PayloadAs casts it.
    switch (owner->CurrentTool())
    {
    case kToolText:
        objects.SetObjectText(id, buffer.data());
        break;
    case kToolHint:
        for (size_t i = 0; i < objects.Count(); ++i)
            if (EditObject* o = objects.At(i); o->Id == id && o->Type == kObjectHint && o->Payload)
                CopyFixedText(o->PayloadAs<HintObjectData>()->Text, buffer.data());
        break;
    case kToolCallout:
        for (size_t i = 0; i < objects.Count(); ++i)
            if (EditObject* o = objects.At(i); o->Id == id && o->Type == kObjectCallout && o->Payload)
                CopyFixedText(o->PayloadAs<CalloutObjectData>()->Text, buffer.data());
        break;
    default:
        break;
    }
    // The next paint draws the new text.
    if (EditObject* current = objects.GetCurrentObject())
    {
        current->ShadowPlane.Destroy();
        current->ScaledPlane.Destroy();
        current->RotatedShadowPlane.Destroy();
        current->RotatedPlane.Destroy();
    }
    if (MainHwnd)
        InvalidateRect(MainHwnd, nullptr, TRUE);
}

LRESULT EditTextDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == EN_CHANGE)
        UpdateCurrentObject();
    return NDialog::OnCommand(wParam, lParam);
}

INT_PTR EditTextDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NDialogResizable::DialogProc(window, message, wParam, lParam);
}

BOOL EditTextDlg::OnOK()
{
    // The edit is read again instead of the object, so the result is right even when there was no
    // object to update.
    std::vector<WCHAR> buffer(kTextUnits, 0);
    GetDlgItemTextW(hwnd, kEditId, buffer.data(), kTextUnits);
    text = reinterpret_cast<const char16_t*>(buffer.data());
    EndDialog(IDOK);
    return TRUE;
}

BOOL EditTextDlg::OnCancel()
{
    EndDialog(IDCANCEL);
    return TRUE;
}
