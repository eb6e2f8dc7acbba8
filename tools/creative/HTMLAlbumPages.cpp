// The HTML album wizard's pages: page 2 edits the album's settings and chooses the design from
// the previews in the designs folder; page 3 writes the album.
#include "tools/creative/HTMLAlbumPages.h"

#include "base/BrowseForFolder.h"
#include "base/DialogTexts.h"
#include "fileops/MessageDialog.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/comctl/CommCtrl.h"
#include "tools/creative/CreativeSupport.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/DpiHelpers.h"

#include <algorithm>

namespace
{
constexpr int kDirectoryEdit = 1038, kBrowseButton = 1047, kFormatList = 1067, kNameEdit = 1039,
              kTypeList = 1068, kShrinkCheck = 1037, kShrinkWidth = 1040, kShrinkHeight = 1041,
              kTitleEdit = 1043, kSubtitleEdit = 1044, kDesignList = 1089;

// Ties a check box to the setting it edits. OnInitDialog and OnOK both walk the table below, so a
// new row needs no code in this page; to be kept and shown it also needs a line in
// LoadHTMLAlbumSettings, SaveHTMLAlbumSettings, AnySwitch and WriteInfoItems.
struct Switch
{
    int id;
    bool HTMLAlbumSettings::*field;
};
constexpr Switch kSwitches[] = {{1060, &HTMLAlbumSettings::writeFilename},
                                {1063, &HTMLAlbumSettings::writeImageAttributes},
                                {1058, &HTMLAlbumSettings::writeFilesize},
                                {1059, &HTMLAlbumSettings::writeFiledate},
                                {1064, &HTMLAlbumSettings::writeCaption}};

// GetDlgItemTextW counts the terminator in units, so 260 yields at most 259 characters, the limit
// OnInitDialog puts on the directory box. The zeroed buffer makes a failed read an empty string.
NString ItemText(HWND dialog, int id, int units)
{
    std::vector<WCHAR> buffer(static_cast<size_t>(units) + 1, 0);
    GetDlgItemTextW(dialog, id, buffer.data(), units);
    return NString(buffer.data());
}

// Page 2's check for existing files and page 3's writer both take the list from here, so both plan
// the same names while the wizard's list stays unchanged.
std::vector<FileEntry> ChosenEntries()
{
    if (const WizardFileList* list = GetToolWizardHost().files)
        return list->entries;
    return {};
}
} // namespace

CreateHTMLAlbumPage2Dlg::CreateHTMLAlbumPage2Dlg() : NDialog(kHTMLAlbumPageResource, nullptr) {}

CreateHTMLAlbumPage2Dlg::~CreateHTMLAlbumPage2Dlg()
{
    DestroyPreviews();
}

void CreateHTMLAlbumPage2Dlg::ApplyLanguageTexts()
{
    ApplyCreateHTMLAlbumDlgTexts(hwnd);
}

// Clearing the member at the end makes repeated calls harmless: FillDesignList, OnDestroy and the
// destructor all call this. Without a window only the image list itself is freed.
void CreateHTMLAlbumPage2Dlg::DestroyPreviews()
{
    if (!previews)
        return;
    // The list view would destroy its image list again when it goes; it must forget ours first.
    HWND list = hwnd ? GetDlgItem(hwnd, kDesignList) : nullptr;
    if (list && IsWindow(list) &&
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0)) == previews)
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    ImageList_Destroy(previews);
    previews = nullptr;
}

// Disabling keeps the numbers in the boxes, and OnOK stores them whether or not shrinking is on.
void CreateHTMLAlbumPage2Dlg::EnableSizes()
{
    const BOOL on = IsChecked(hwnd, kShrinkCheck) ? TRUE : FALSE;
    ::EnableWindow(GetDlgItem(hwnd, kShrinkWidth), on);
    ::EnableWindow(GetDlgItem(hwnd, kShrinkHeight), on);
}

BOOL CreateHTMLAlbumPage2Dlg::OnInitDialog()
{
    // While this is false OnCommand ignores messages of the shrink check box, which may arrive
    // while the controls are being filled.
    initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    LoadHTMLAlbumSettings();
    HTMLAlbumSettings& s = CreateHTMLAlbumSettings();
    SetDlgItemTextW(hwnd, kNameEdit, s.outputFilename);
    SendDlgItemMessageW(hwnd, kDirectoryEdit, EM_LIMITTEXT, 259, 0);
    SetDlgItemTextW(hwnd, kDirectoryEdit, s.outputDirectory);
    SHAutoComplete(GetDlgItem(hwnd, kDirectoryEdit), SHACF_FILESYS_DIRS);
    SetChecked(hwnd, kShrinkCheck, s.shrinkImages);
    // The cast to unsigned would turn a stored -5 into 4294967291, so negative sizes are shown as
    // 0.
    SetDlgItemInt(hwnd, kShrinkWidth, static_cast<UINT>(std::max(0, s.shrinkWidth)), FALSE);
    SetDlgItemInt(hwnd, kShrinkHeight, static_cast<UINT>(std::max(0, s.shrinkHeight)), FALSE);
    EnableSizes();

    // OnOK stores the chosen index itself as outputFormat, so the order here must follow the
    // values of the format constants.
    static const WCHAR* const formats[] = {u"GIF - Graphics Interchange Format (*.gif)",
                                           u"JPG - Joint Photographic Experts Group (*.jpg)",
                                           u"PNG - Portable Network Graphics (*.png)"};
    SendDlgItemMessageW(hwnd, kFormatList, CB_RESETCONTENT, 0, 0);
    for (const WCHAR* item : formats)
        SendDlgItemMessageW(hwnd, kFormatList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // A stored format outside the list still selects an entry: 7 becomes 2, the PNG line.
    SendDlgItemMessageW(hwnd, kFormatList, CB_SETCURSEL,
                        static_cast<WPARAM>(std::clamp(s.outputFormat, 0, 2)), 0);

    // One translated text holds all the entries, separated by "|". Their order matters, because
    // the index is stored as outputType.
    NString types = CreativeText(u"Dlg_CreateHTMLAlbum", u"OutputTypeCBX");
    if (types.IsEmpty())
        types = u"Type1|Type2|Type3";
    std::vector<NString> items;
    types.Split(items, u'|');
    SendDlgItemMessageW(hwnd, kTypeList, CB_RESETCONTENT, 0, 0);
    for (const NString& item : items)
        SendDlgItemMessageW(hwnd, kTypeList, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(item)));
    SendDlgItemMessageW(hwnd, kTypeList, CB_SETCURSEL, static_cast<WPARAM>(s.outputType), 0);

    SetDlgItemTextW(hwnd, kTitleEdit, s.title);
    SetDlgItemTextW(hwnd, kSubtitleEdit, s.subTitle);
    for (const Switch& sw : kSwitches)
        SetChecked(hwnd, sw.id, s.*sw.field);
    FillDesignList();
    initialised = true;
    return TRUE;
}

void CreateHTMLAlbumPage2Dlg::FillDesignList()
{
    HWND list = GetDlgItem(hwnd, kDesignList);
    // An index into designPaths is also the item's index in the list view and its image's index in
    // previews; the loops below must keep all three in step.
    designPaths = FindHTMLAlbumDesigns();
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    DestroyPreviews();
    const int w = ScaleByDpi(130), h = ScaleByDpi(110);
    previews = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, static_cast<int>(designPaths.size()), 0);
    for (const NString& design : designPaths)
    {
        NString path = design;
        path += u"_preview.jpg";
        NImage preview;
        // A preview that does not load is replaced by a blank one of the same size. Skipping it
        // would shift the images of all later designs.
        if (LoadImageFile(&preview, path, false, true, nullptr, 0) == 0 && preview.valid)
        {
            preview.Resize(w, h, 9, false);
            preview.ConvertBitDepth(32, 0);
        }
        else
            preview.Create(w, h, 32, GetSysColor(COLOR_WINDOW));
        // A bitmap should not be selected into a device context while ImageList_Add reads it.
        preview.DeselectBitmap();
        if (previews)
            ImageList_Add(previews, preview.bitmap, nullptr);
    }
    // The message hands back the list set before. DestroyPreviews has already detached ours, so
    // another one found here has to be freed separately.
    HIMAGELIST previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(previews)));
    if (previous && previous != previews)
        ImageList_Destroy(previous);
    for (size_t i = 0; i < designPaths.size(); ++i)
    {
        const NString& design = designPaths[i];
        NString name = design.Mid(design.ReverseFind(u'/') + 1);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<WCHAR*>(static_cast<const WCHAR*>(name));
        item.iImage = static_cast<int>(i);
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Selecting the first item makes the list view send LVN_ITEMCHANGED, through which DialogProc
    // sets the design. The design is not among the settings read from the registry.
    if (!designPaths.empty())
    {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    }
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(ScaleByDpi(134), ScaleByDpi(130)));
}

LRESULT CreateHTMLAlbumPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (IsButtonPress(wParam, lParam))
    {
        if (id == kShrinkCheck && initialised)
            EnableSizes();
        else if (id == 9)
            return 0; // the tutorial is not part of this program
        else if (id == kBrowseButton)
        {
            const NString start = ItemText(hwnd, kDirectoryEdit, 260);
            WCHAR chosen[260] = {};
            // A cancelled dialog or an empty choice leaves the typed folder as it was.
            if (BrowseForFolder(hwnd, start, chosen, 260) && chosen[0])
                SetDlgItemTextW(hwnd, kDirectoryEdit, chosen);
            return 0;
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

INT_PTR CreateHTMLAlbumPage2Dlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && window == hwnd)
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == kDesignList && header->code == LVN_ITEMCHANGED)
        {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // Moving the selection sends one change for the item that loses it and one for the
            // item that gains it; only the gain sets the design.
            if (!(change->uNewState & LVIS_SELECTED))
                return 0;
            if (change->iItem >= 0 && static_cast<size_t>(change->iItem) < designPaths.size())
            {
                const NString& path = designPaths[static_cast<size_t>(change->iItem)];
                // Only the name after the last slash is kept, since the writer joins it with the
                // designs folder again.
                CreateHTMLAlbumSettings().design = path.Mid(path.ReverseFind(u'/') + 1);
            }
        }
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

BOOL CreateHTMLAlbumPage2Dlg::OnOK()
{
    HTMLAlbumSettings& s = CreateHTMLAlbumSettings();
    s.outputFilename = ItemText(hwnd, kNameEdit, 1024);
    s.outputDirectory = ItemText(hwnd, kDirectoryEdit, 260);
    const LRESULT format = SendDlgItemMessageW(hwnd, kFormatList, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives a negative value when nothing is selected; the default then stands in.
    s.outputFormat = format >= 0 ? static_cast<int>(format) : kHTMLAlbumJpg;
    s.shrinkImages = IsChecked(hwnd, kShrinkCheck);
    s.shrinkWidth = static_cast<int>(GetDlgItemInt(hwnd, kShrinkWidth, nullptr, FALSE));
    s.shrinkHeight = static_cast<int>(GetDlgItemInt(hwnd, kShrinkHeight, nullptr, FALSE));
    const LRESULT type = SendDlgItemMessageW(hwnd, kTypeList, CB_GETCURSEL, 0, 0);
    s.outputType = type >= 0 ? static_cast<int>(type) : kHTMLAlbumPhotoPages;
    s.title = ItemText(hwnd, kTitleEdit, 1024);
    s.subTitle = ItemText(hwnd, kSubtitleEdit, 1024);
    for (const Switch& sw : kSwitches)
        s.*sw.field = IsChecked(hwnd, sw.id);
    // Saving also strips the extension from outputFilename, so this must come before the check for
    // existing files, which builds page names from it.
    SaveHTMLAlbumSettings();
    // The parent goes first, because CreateDirectoryW makes one level only. Its result is not
    // looked at: a folder that exists already counts as a failure too.
    CreateDirectoryW(s.outputDirectory, nullptr);
    NString images = s.outputDirectory;
    images += u"/images";
    CreateDirectoryW(images, nullptr);

    // An album of the same name in the folder is replaced only when the user says so.
    auto* context = static_cast<CCreateHTMLAlbum*>(GetUserData());
    const std::vector<FileEntry> files = ChosenEntries();
    const NString existing = ExistingHTMLAlbumFile(s, s.outputFilename, files);
    bool replace = false;
    if (!existing.IsEmpty())
    {
        NString question = CreativeText(u"Dlg_CreateHTMLAlbum", u"ReplaceAlbum");
        if (question.IsEmpty())
            question = u"The folder holds files of an album of this name already. Replace them?";
        question += u"\n\n";
        question += existing;
        if (RunMessageDialog(u"Orvanta Vistrel Quelt 27", question, GetToolWizardHost().mainWindow,
                             u"DlgBackground") != IDYES)
            return 0;
        replace = true;
    }
    // Set on each pass, also to false, so that a Yes given for an earlier name or folder does not
    // carry over.
    if (context)
        context->ReplaceExisting = replace;
    return 1;
}

void CreateHTMLAlbumPage2Dlg::OnDestroy()
{
    // Done before the base class handles the destruction, while the list view can still be told to
    // let go of the images.
    DestroyPreviews();
    NDialog::OnDestroy();
}

bool CreateHTMLAlbumPage3Dlg::RunJob(HWND, NString& error)
{
    // The context comes from the wizard as user data and carries the replace answer of page 2.
    // Without it the job fails and error stays as it was.
    auto* context = static_cast<CCreateHTMLAlbum*>(GetUserData());
    if (!context)
        return false;
    const std::vector<FileEntry> files = ChosenEntries();
    return WriteHTMLGallery(*context, hwnd, CreateHTMLAlbumSettings().outputFilename, files, error);
}
