#pragma once
// The caption of the shown JPEG: the dialog edits the IPTC Caption/Abstract of the file (its
// Headline or the file's comment stand in while it has none) and writes it into the file in place,
// keeping the file's times. The file's own comment segment stays as it is.
#include "base/NString.h"
#include "imagefile/NImageFile.h"
#include "ui/NButton.h"
#include "ui/NDialogResizable.h"

class EditJPGCommentDlg : public NDialogResizable
{
public:
    static constexpr int kResource = 353;
    explicit EditJPGCommentDlg(HWND owner);

    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    // The caption the dialog starts with: the record's Caption/Abstract, else its Headline, else the
    // comment when it is longer than one character; at most 2047 characters.
    static NString InitialCaption(const NImageMetadata& metadata);
    // The caption (at most 1999 characters) into the record in memory, in place of every caption
    // it held, and into the file; false when the file was not written (it is then as it was).
    static bool WriteCaption(NImageMetadata& metadata, const WCHAR* path, const WCHAR* caption);

private:
    NButton okButton, cancelButton;
};
