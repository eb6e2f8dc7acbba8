#pragma once
// The about box: the product title with its architecture and build, the copyright notice, the
// credits of the libraries the program rests on and a link to the maker's web site.
#include "base/NString.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"
#include "ui/NStatic.h"

class AboutDlg : public NDialog
{
public:
    static constexpr int kResource = 345;
    // The title the online-services binding names, or empty for the product's own.
    AboutDlg(HWND owner, const WCHAR* displayTitle);

    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    // "TITLE (64-Bit, DATE, TIME)" with the compile date and time of the program.
    static NString TitleLine(const WCHAR* title);
    static const WCHAR* CopyrightText();
    static const WCHAR* CreditsText();

private:
    NString title;
    NButton okButton;
    NHyperLink link;
    NGroupBox upperGroup, lowerGroup;
};
