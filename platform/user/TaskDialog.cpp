/*
 * Turns a task dialog configuration into a SystemBox and runs it modally. Texts and the icon are
 * resolved first, from direct pointers or from resources of the given instance. Custom buttons
 * then go in ahead of the common ones, and the default and escape answers are settled once the
 * button list is complete. What RunSystemBox returns becomes the caller's chosen button or an
 * error code.
 */
#include "platform/user/TaskDialog.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Dialog.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemBox.h"
#include "platform/user/Window.h"

namespace
{
// A text of the configuration: the text itself, or a string resource of the instance.
std::u16string TextOf(HINSTANCE instance, LPCWSTR text)
{
    if (!text)
        return {};
    if (!IS_INTRESOURCE(text))
        return std::u16string(U16View(text));
    // With a size of 0, LoadStringW stores a pointer to the resource's own text here. That text
    // need not end in a terminator, so the copy relies on the returned length.
    LPCWSTR resource = nullptr;
    const int length = LoadStringW(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)),
                                   reinterpret_cast<LPWSTR>(&resource), 0);
    return length > 0 && resource ? std::u16string(resource, static_cast<size_t>(length)) : std::u16string();
}

HICON MainIcon(const TASKDIALOGCONFIG& c)
{
    // hMainIcon and pszMainIcon share a union, so this flag must be tested before the value is
    // read as a name or predefined identifier.
    if (c.dwFlags & TDF_USE_HICON_MAIN)
        return c.hMainIcon;
    if (!c.pszMainIcon)
        return nullptr;
    if (c.pszMainIcon == TD_INFORMATION_ICON)
        return LoadIconW(nullptr, IDI_INFORMATION);
    if (c.pszMainIcon == TD_WARNING_ICON)
        return LoadIconW(nullptr, IDI_WARNING);
    if (c.pszMainIcon == TD_ERROR_ICON)
        return LoadIconW(nullptr, IDI_ERROR);
    if (c.pszMainIcon == TD_SHIELD_ICON)
        return LoadIconW(nullptr, IDI_SHIELD);
    return LoadIconW(c.hInstance, c.pszMainIcon);
}
} // namespace

HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* button, int* radioButton, BOOL* verificationChecked)
{
    using namespace tvq::user;
    // Outputs are cleared before validation, so a failed call leaves zeros. The radio and
    // verification results keep these values even on success.
    if (button)
        *button = 0;
    if (radioButton)
        *radioButton = 0;
    if (verificationChecked)
        *verificationChecked = FALSE;
    if (!config || config->cbSize != sizeof(TASKDIALOGCONFIG) || (config->cButtons && !config->pButtons))
        return E_INVALIDARG;
    const TASKDIALOGCONFIG& c = *config;
    SystemBox box;
    // An owner that is no longer a window is dropped, and the box then runs without one.
    box.owner = c.hwndParent && IsWindow(c.hwndParent) ? c.hwndParent : nullptr;
    box.caption = TextOf(c.hInstance, c.pszWindowTitle);
    box.instruction = TextOf(c.hInstance, c.pszMainInstruction);
    box.text = TextOf(c.hInstance, c.pszContent);
    box.icon = MainIcon(c);
    for (UINT i = 0; i < c.cButtons; ++i)
    {
        if (!c.pButtons[i].pszButtonText)
            return E_INVALIDARG;
        box.buttons.push_back({c.pButtons[i].nButtonID, TextOf(c.hInstance, c.pButtons[i].pszButtonText)});
    }
    // Table order, not the caller's flags, fixes the left-to-right order: Yes, No and Cancel flags
    // (2 | 4 | 8 = 14) give exactly those three, after any custom buttons.
    static const struct
    {
        int flag;
        int id;
        const char16_t* text;
    } kCommon[] = {{TDCBF_OK_BUTTON, IDOK, u"OK"},           {TDCBF_YES_BUTTON, IDYES, u"&Yes"},
                   {TDCBF_NO_BUTTON, IDNO, u"&No"},          {TDCBF_RETRY_BUTTON, IDRETRY, u"&Retry"},
                   {TDCBF_CANCEL_BUTTON, IDCANCEL, u"Cancel"}, {TDCBF_CLOSE_BUTTON, IDCLOSE, u"&Close"}};
    for (const auto& common : kCommon)
        if (c.dwCommonButtons & common.flag)
            box.buttons.push_back({common.id, common.text});
    if (box.buttons.empty())
        box.buttons.push_back({IDOK, u"OK"}); // a task dialog always has a way out
    // The first button is the default unless nDefaultButton matches an identifier in the list; an
    // unknown identifier leaves the first one chosen.
    box.defaultId = box.buttons.front().id;
    for (const SystemBoxButton& b : box.buttons)
        if (b.id == c.nDefaultButton)
            box.defaultId = b.id;
    // Otherwise escapeId stays 0, and Escape and the close box do nothing.
    if ((c.dwFlags & TDF_ALLOW_DIALOG_CANCELLATION) || (c.dwCommonButtons & TDCBF_CANCEL_BUTTON))
        box.escapeId = IDCANCEL;
    const INT_PTR result = RunSystemBox(box);
    if (result == -1)
        return E_FAIL;
    if (button)
        *button = static_cast<int>(result);
    return S_OK;
}
