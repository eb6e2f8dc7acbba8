// The small services the creative wizards' pages share.
#include "tools/creative/CreativeSupport.h"

#include "image/NImage.h"
#include "ui/NWinApp.h"

// Serves the wizard pages with language texts, check box states, pictures for controls and font
// labels. Without an application object CreativeText gives an empty text, which callers can test
// for.
NString CreativeText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

bool IsChecked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void SetChecked(HWND dialog, int id, bool on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void ShowPictureInControl(HWND dialog, int id, NImage* picture)
{
    HBITMAP copy = nullptr;
    if (picture && picture->valid)
    {
        // A bitmap cannot be read while its own DC holds it.
        picture->DeselectBitmap();
        copy = static_cast<HBITMAP>(CopyImage(picture->bitmap, IMAGE_BITMAP, 0, 0, 0));
        picture->SelectBitmap();
    }
    HBITMAP old = reinterpret_cast<HBITMAP>(
        SendDlgItemMessageW(dialog, id, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(copy)));
    // STM_SETIMAGE returns the bitmap the control held before and leaves deleting it to the
    // sender, so skipping this would leak one bitmap per call.
    if (old && old != copy)
        DeleteObject(old);
}

NString FontLabel(const LOGFONTW& font, int points)
{
    // The extra unit keeps the name terminated even when all 32 units of lfFaceName are in use.
    WCHAR face[33] = {};
    std::copy_n(font.lfFaceName, 32, face);
    NString label;
    label.Format(u"%s - Pt:%d", face, points);
    return label;
}
