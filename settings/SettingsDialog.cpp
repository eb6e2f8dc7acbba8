// The settings dialog put together: the frame on its template, the fifteen pages in the order of
// the page list with their parents in the tree, and the commands that open it.
#include "settings/SettingsDialog.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "settings/SettingsPages.h"
#include "ui/NDialogSettings.h"

#include <vector>

namespace
{
constexpr int kFrameResource = 368;
constexpr int kPageCount = 15;

struct CommandPage
{
    UINT command;
    int page;
};
constexpr CommandPage kCommandPages[] = {{40033, 0}, {40904, 5}, {40903, 6}, {40324, 7}, {40091, 11}, {40126, 12}};

// Item 0 is the window title, items 1 to 15 the page titles; a short list gives empty titles.
struct Captions
{
    std::vector<NString> items;
    const WCHAR* operator[](size_t index) const
    {
        if (index >= items.size())
            return u"";
        return items[index];
    }
};
} // namespace

int SettingsStartPageForCommand(UINT command)
{
    for (const CommandPage& entry : kCommandPages)
        if (entry.command == command)
            return entry.page;
    return -1;
}

void RunSettingsDialog(int startPage)
{
    Captions captions;
    if (NAppServices* app = NGetApp())
        app->GetLanguage().GetTextList(u"SettingsCaptions", u"Captions", captions.items);

    NDialogSettings frame(kFrameResource, MainHwnd);
    frame.SetControlIds(1336, 1338, 1337);
    frame.SetSkinned(true);
    frame.SetTitle(captions[0]);

    // The pages in the order of the page list; a parent is added before its children.
    Settings_GeneralDlg general(MainHwnd);
    frame.AddPage(&general, captions[1], 369, nullptr);
    Settings_ViewerDlg viewer(MainHwnd);
    frame.AddPage(&viewer, captions[2], 370, nullptr);
    Settings_BrowserDlg browser(MainHwnd);
    frame.AddPage(&browser, captions[3], 371, nullptr);
    Settings_MediaFilesDlg media(MainHwnd);
    frame.AddPage(&media, captions[4], 373, nullptr);
    Settings_ViewStyleDlg viewStyle(MainHwnd);
    frame.AddPage(&viewStyle, captions[5], 375, &viewer);
    Settings_FileAssociationsDlg associations(MainHwnd);
    frame.AddPage(&associations, captions[6], 381, &general);
    Settings_SkinDlg skin(MainHwnd);
    frame.AddPage(&skin, captions[7], 374, &general);
    Settings_PresentationDlg presentation(MainHwnd);
    frame.AddPage(&presentation, captions[8], 376, &viewer);
    Settings_EditQuickFixToolsDlg quickFix(MainHwnd);
    frame.AddPage(&quickFix, captions[9], 377, nullptr);
    Settings_DBMaintenanceDlg maintenance(MainHwnd);
    frame.AddPage(&maintenance, captions[10], 378, &browser);
    Settings_PlugInsDlg plugIns(MainHwnd);
    frame.AddPage(&plugIns, captions[11], 379, nullptr);
    Settings_LanguageDlg language(MainHwnd);
    frame.AddPage(&language, captions[12], 380, &general);
    Settings_BrowserThumbDlg thumbnails(MainHwnd);
    frame.AddPage(&thumbnails, captions[13], 418, &browser);
    Settings_ImportExportDlg importExport(MainHwnd);
    frame.AddPage(&importExport, captions[14], 453, nullptr);
    Settings_PhotoBackupDlg backups(MainHwnd);
    frame.AddPage(&backups, captions[15], 483, nullptr);
    static_assert(kPageCount == 15);

    frame.SetStartPage(startPage);
    // Whatever a page does on OK happens inside its own OnOK: the result is not needed.
    frame.DoModal(true, true);
}
