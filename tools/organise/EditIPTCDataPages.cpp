// The IPTC wizard's options page and run page.
#include "tools/organise/EditIPTCDataPages.h"

#include "browser/BrowserFrame.h"
#include "browser/FileEntry.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <vector>

namespace
{
// Shows the IPTC options and texts for editing and then runs the job on the wizard's files. The
// options page loads the stored values when it opens, and its OnOK puts the controls back into the
// shared options and the context and saves both. The run page takes the same kind of context from
// its user data, passes it to ApplyIPTCData and turns failed paths into one message. Both pages
// depend on the wizard having set that user data beforehand.
constexpr int kDeleteAllCheck = 1036, kEmptyDeletesCheck = 1041, kOverwriteCheck = 1042;
constexpr int kIptcHelp = 9;

// Binds an edit control to a context member; OnInitDialog and OnOK use the same table, so a field
// added here is shown and read back. The units are the buffer size with the NUL, so the typing
// limit is one less.
struct FieldEdit
{
    int id;
    NString CEditIPTCData::*field;
    int units;
};
constexpr FieldEdit kFieldEdits[] = {
    {1038, &CEditIPTCData::headline, kIptcFieldUnits},   {1050, &CEditIPTCData::caption, kIptcCaptionUnits},
    {1043, &CEditIPTCData::keywords, kIptcFieldUnits},   {1046, &CEditIPTCData::objectName, kIptcFieldUnits},
    {1047, &CEditIPTCData::country, kIptcFieldUnits},    {1048, &CEditIPTCData::city, kIptcFieldUnits},
    {1044, &CEditIPTCData::credit, kIptcFieldUnits},     {1045, &CEditIPTCData::copyright, kIptcFieldUnits},
    {1049, &CEditIPTCData::byline, kIptcFieldUnits},
};

// Gives an empty text without an application object. Callers treat empty as "no translation" and
// fall back to the text they have.
NString IptcText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}
} // namespace

EditIPTCDataPage2Dlg::EditIPTCDataPage2Dlg() : NDialog(kEditIPTCDataPageResource, nullptr) {}

// The casts check nothing at run time: the user data must be a non-null CEditIPTCData before
// OnInitDialog or OnOK runs.
CEditIPTCData& EditIPTCDataPage2Dlg::Context()
{
    return *static_cast<CEditIPTCData*>(static_cast<ToolContext*>(GetUserData()));
}

void EditIPTCDataPage2Dlg::ApplyLanguageTexts()
{
    const struct
    {
        const char16_t* key;
        int id;
    } texts[] = {{u"Opt1", 1036},     {u"Opt2", 1041},       {u"Opt3", 1042},    {u"Headline", 1370},
                 {u"Caption", 1338},  {u"Keywords", 1371},   {u"ObjectName", 1372}, {u"Country", 1373},
                 {u"City", 1374},     {u"Credit", 1375},     {u"Copyright", 303}, {u"Byline", 1376}};
    for (const auto& text : texts)
    {
        const NString value = IptcText(u"Dlg_EditIPTCData", text.key);
        // Without a translation the control keeps the text from the dialog resource.
        if (!value.IsEmpty())
            SetDlgItemTextW(hwnd, text.id, value);
    }
}

BOOL EditIPTCDataPage2Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    CEditIPTCData& context = Context();
    for (const FieldEdit& edit : kFieldEdits)
        (context.*edit.field).Empty();
    LoadEditIPTCDataSettings(context);
    const EditIPTCDataOptions& options = GetEditIPTCDataOptions();
    CheckDlgButton(hwnd, kDeleteAllCheck, options.deleteAllMetadataBefore ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kEmptyDeletesCheck, options.emptyFieldsDeleteExisting ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kOverwriteCheck, options.overwriteExisting ? BST_CHECKED : BST_UNCHECKED);
    for (const FieldEdit& edit : kFieldEdits)
    {
        // EM_LIMITTEXT limits what the user types or pastes, not text set by the program, which is
        // why the load has already cut the stored texts to the same length.
        SendDlgItemMessageW(hwnd, edit.id, EM_LIMITTEXT, static_cast<WPARAM>(edit.units - 1), 0);
        SetDlgItemTextW(hwnd, edit.id, context.*edit.field);
    }
    return TRUE;
}

LRESULT EditIPTCDataPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The help command ends here and does not reach the base class.
    if (LOWORD(wParam) == kIptcHelp)
        return 0;
    return NDialog::OnCommand(wParam, lParam);
}

BOOL EditIPTCDataPage2Dlg::OnOK()
{
    EditIPTCDataOptions& options = GetEditIPTCDataOptions();
    options.deleteAllMetadataBefore = IsDlgButtonChecked(hwnd, kDeleteAllCheck) == BST_CHECKED;
    options.emptyFieldsDeleteExisting = IsDlgButtonChecked(hwnd, kEmptyDeletesCheck) == BST_CHECKED;
    options.overwriteExisting = IsDlgButtonChecked(hwnd, kOverwriteCheck) == BST_CHECKED;
    CEditIPTCData& context = Context();
    for (const FieldEdit& edit : kFieldEdits)
    {
        // The buffer starts zeroed, so a failed read yields an empty text. A successful one is
        // terminated within the units, at most 1999 characters for the caption.
        std::vector<WCHAR> text(static_cast<size_t>(edit.units), 0);
        GetDlgItemTextW(hwnd, edit.id, text.data(), edit.units);
        context.*edit.field = text.data();
    }
    // Saving comes last because it reads the shared options as well as the context, both filled
    // just above.
    SaveEditIPTCDataSettings(context);
    return 1;
}

// Leaves without reading the controls, so edits made since the page opened reach neither the
// options nor the registry.
BOOL EditIPTCDataPage2Dlg::OnCancel()
{
    return 1;
}

// Without a context or a file list it returns false and leaves the error text untouched.
bool EditIPTCDataPage3Dlg::RunJob(HWND, NString& error)
{
    auto* context = static_cast<CEditIPTCData*>(static_cast<ToolContext*>(GetUserData()));
    const WizardFileList* list = GetToolWizardHost().files;
    if (!context || !list)
        return false;
    std::vector<NString> failed;
    const bool whole = ApplyIPTCData(*context, WizardProgressOverlay(), list->entries, &failed);
    // Done whatever the result, because some files may have been rewritten even when others
    // failed.
    if (BrowserFrame* browser = GetToolWizardHost().browser)
        browser->RestartLoaderThread();
    if (whole)
        return true;
    NString pattern = IptcText(u"Dlg_EditIPTCData", u"WriteFailed");
    if (pattern.IsEmpty())
        pattern = u"%d files could not be written, the first: %s";
    // The arguments are an int and then a string, so a translated pattern must keep %d before %s.
    // Three failures give "3 files could not be written, the first: " and the first path.
    error.Format(pattern, static_cast<int>(failed.size()),
                 failed.empty() ? u"" : static_cast<const WCHAR*>(failed.front()));
    return false;
}
