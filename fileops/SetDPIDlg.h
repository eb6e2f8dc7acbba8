#pragma once
// The resolution of the shown picture: horizontal and vertical dots per inch with the print size
// they give. OK puts them into the picture's metadata and, for a JPEG that carries EXIF data, into
// the file at once, keeping its times.
#include "imagefile/NImageFile.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"
#include "ui/NCheckBox.h"

class SetDPIDlg : public NDialog
{
public:
    static constexpr int kResource = 359;
    explicit SetDPIDlg(HWND owner);

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    BOOL OnOK() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    // The print size texts of a picture at that resolution: "%2.2f x %2.2f %s" in centimetres and
    // in inches; false when either resolution is 0.
    static bool PrintSizeTexts(int width, int height, unsigned dpiX, unsigned dpiY, const WCHAR* centimetres,
                               const WCHAR* inches, NString& first, NString& second);
    // The resolution into the picture's record and, for a JPEG with EXIF data, into its file
    // (XResolution, YResolution, unit inches) keeping its times; a 0 leaves that direction as it
    // is. False when the file could not be written.
    static bool ApplyResolution(NImageFile& file, unsigned dpiX, unsigned dpiY);

private:
    void ShowPrintSize();

    NGroupBox groupBox;
    NButton okButton, cancelButton, helpButton;
};
