// The about box's texts and controls.
#include "fileops/AboutDlg.h"

#include "app/ProductNames.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "platform/kernel/Utf.h"

#include <string>

namespace
{
// Fills the about box with its texts, attaches the control members to the dialog's items and lets
// go of them on destruction. The three text functions are static and touch no window, so they can
// be called without a dialog. OnInitDialog must run before the attached members are used. The
// numbers here have to match the dialog resource.
constexpr int kTitleEdit = 1038, kCopyright = 303, kCredits = 302, kLink = 1333, kUpperGroup = 1377,
              kLowerGroup = 1378;
} // namespace

// A null and an empty title both fall back to kProductCaption, so the title field is set before
// any window exists.
AboutDlg::AboutDlg(HWND owner, const WCHAR* displayTitle)
    : NDialog(kResource, owner), title(displayTitle && *displayTitle ? displayTitle : kProductCaption)
{
}

// Only null falls back to the caption here; an empty string stays empty. With the stamp below the
// result reads "TITLE (64-Bit, Nov 12 2026, 14:29:21)". The stamp moves only when this source file
// is compiled again.
NString AboutDlg::TitleLine(const WCHAR* productTitle)
{
    // The build stamp is the compile date and time of this file, as "Nov 12 2026" and "14:29:21".
    const std::u16string date = Utf8ToUtf16(__DATE__), time = Utf8ToUtf16(__TIME__);
    NString line;
    line.Format(u"%s (%s, %s, %s)", productTitle ? productTitle : kProductCaption, u"64-Bit", date.c_str(),
                time.c_str());
    return line;
}

const WCHAR* AboutDlg::CopyrightText()
{
    return u"Copyright (c) 2026 Orvanta\r\nAll rights reserved.\r\n";
}

const WCHAR* AboutDlg::CreditsText()
{
    return u"libjpeg-turbo: the libjpeg-turbo Project and Thomas G. Lane, 1991-2024\r\n"
           u"libpng: the PNG Reference Library Authors, 1995-2024\r\n"
           u"zlib: Jean-loup Gailly and Mark Adler, 1995-2024\r\n"
           u"libtiff: Sam Leffler and Silicon Graphics, 1988-1997\r\n"
           u"libexif: the libexif authors, 2001-2024\r\n"
           u"libiptcdata: David Moore, 2005-2008\r\n"
           u"Exempi: Hubert Figuiere and Adobe Systems, 2002-2024\r\n"
           u"FFmpeg: the FFmpeg developers, 2000-2024\r\n";
}

void AboutDlg::ApplyLanguageTexts()
{
    ApplyAboutDlgTexts(hwnd);
    // Set after the language texts, so the window caption is the product's whatever they contain.
    SetWindowTextW(hwnd, kProductCaption);
}

BOOL AboutDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    SetDlgItemTextW(hwnd, kTitleEdit, TitleLine(title));
    SetDlgItemTextW(hwnd, kCopyright, CopyrightText());
    SetDlgItemTextW(hwnd, kCredits, CreditsText());
    okButton.AttachDlgButton(IDOK, this, kButtonNoIcon);
    link.AttachDlgItem(kLink, this);
    link.SetUrl(AppSettings.GeneralMakerWebAddress);
    SetDlgItemTextW(hwnd, kLink, AppSettings.GeneralMakerWebAddress);
    upperGroup.AttachDlgItem(kUpperGroup, this);
    lowerGroup.AttachDlgItem(kLowerGroup, this);
    return TRUE;
}

void AboutDlg::OnDestroy()
{
    // Each member is detached only if it holds a window, and before the base class handles the
    // destruction.
    if (okButton.GetHwnd())
        okButton.Detach();
    if (link.GetHwnd())
        link.Detach();
    for (NGroupBox* group : {&upperGroup, &lowerGroup})
        if (group->GetHwnd())
            group->Detach();
    NDialog::OnDestroy();
}
