// The JPEG caption dialog: the caption read from the shown file's IPTC record and written back.
#include "fileinfo/EditJPGCommentDlg.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/DialogTexts.h"
#include "imagefile/KeepFileTimes.h"
#include "imagefile/NImageFile.h"
#include "ui/NWinApp.h"

#include <string>

namespace
{
constexpr int kCaptionEdit = 1038;
constexpr int kRecordApplication = 2, kTagCaption = 120, kTagHeadline = 105;
// Both limits count the terminating null, so at most 2047 characters are shown and 1999 written.
constexpr int kShownUnits = 2048, kWrittenUnits = 2000;
} // namespace

EditJPGCommentDlg::EditJPGCommentDlg(HWND owner) : NDialogResizable(kResource, owner) {}

void EditJPGCommentDlg::ApplyLanguageTexts()
{
    ApplyEditJPGCommentDlgTexts(hwnd);
}

// Works from the metadata alone, without the window. The order of the tests is the order of
// preference: the headline is asked for only when no caption could be read, the comment only when
// the record gave neither.
NString EditJPGCommentDlg::InitialCaption(const NImageMetadata& metadata)
{
    WCHAR text[kShownUnits] = {};
    if (metadata.iptc.present && (metadata.iptc.GetText(text, kShownUnits, kRecordApplication, kTagCaption) ||
                                  metadata.iptc.GetText(text, kShownUnits, kRecordApplication, kTagHeadline)))
        return NString(text);
    // A comment of a single character counts as none, so "x" starts the dialog with an empty
    // field.
    if (metadata.comment.GetLength() > 1)
    {
        const std::u16string comment(static_cast<const WCHAR*>(metadata.comment));
        // Cut to what the IPTC buffer above could hold: a comment of 3000 characters is shown as
        // its first 2047.
        return NString(comment.substr(0, kShownUnits - 1).c_str());
    }
    return NString();
}

// The record in memory is changed first and then written out, so a false from the later steps can
// leave the metadata different from the file.
bool EditJPGCommentDlg::WriteCaption(NImageMetadata& metadata, const WCHAR* path, const WCHAR* caption)
{
    if (!path || !*path)
        return false;
    // Must be created before the write, which would otherwise change the times it is to restore.
    const KeepFileTimes times(path);
    // A null caption is treated as an empty one.
    const std::u16string text = std::u16string(caption ? caption : u"").substr(0, kWrittenUnits - 1);
    NIptcBlock& iptc = metadata.iptc;
    // Only the caption datasets are removed, so the rest of an existing record is kept. A file
    // without a record gets a new empty one.
    if (iptc.present && iptc.data)
        iptc.RemoveDatasets(kRecordApplication, kTagCaption);
    else
        iptc.CreateEmpty();
    // The data is tested again because the branch above may just have had to create it.
    if (!iptc.data || !iptc.AddText(text.c_str(), kRecordApplication, kTagCaption))
        return false;
    if (!iptc.WriteToJpeg(path))
        return false;
    times.Restore();
    return true;
}

BOOL EditJPGCommentDlg::OnInitDialog()
{
    LoadBackgroundImage(u"DlgBackground", true, false);
    NDialogResizable::OnInitDialog();
    // The buttons keep to the bottom and stay centred across the width (no horizontal flag).
    DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, IDOK), kAnchorBottomFollows);
    DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, IDCANCEL), kAnchorBottomFollows);
    // Tied to all four sides, the edit field takes up the space when the dialog is resized.
    DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, kCaptionEdit),
                                   kAnchorTopFixed | kAnchorLeftFixed | kAnchorRightFollows |
                                       kAnchorBottomFollows);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    if (CurrentImage)
        SetDlgItemTextW(hwnd, kCaptionEdit, InitialCaption(CurrentImage->metadata));
    return TRUE;
}

BOOL EditJPGCommentDlg::OnOK()
{
    if (CurrentImage)
    {
        // The same size as the limit in WriteCaption, which therefore cuts nothing more from the
        // typed text.
        WCHAR text[kWrittenUnits] = {};
        GetDlgItemTextW(hwnd, kCaptionEdit, text, kWrittenUnits);
        // A failed write leaves the file as it was; the caption stays in memory, and the user is
        // told that the file did not take it.
        if (!WriteCaption(CurrentImage->metadata, CurrentImage->GetFileName(), text))
        {
            NWinApp* app = NGetWinApp();
            // The built-in English sentence below covers both a missing application object and a
            // missing translation.
            NString message = app ? app->GetLanguage().GetText(u"Messages", u"CaptionWriteFailed", true) : NString();
            if (message.IsEmpty())
                message = u"The caption could not be written into the file; it stayed as it was.";
            // The message is passed as an argument, not as the format, so a percent sign in a
            // translation is shown as it is.
            ShowInfoMessage(u"%s", static_cast<const WCHAR*>(message));
        }
    }
    return NDialogResizable::OnOK();
}
