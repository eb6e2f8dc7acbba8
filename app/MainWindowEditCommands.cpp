// The main window's commands that change the shown picture or its drawing objects, and the
// endings they share.
#include "app/AppCommands.h"
#include "app/AppLog.h"
#include "app/AppState.h"
#include "app/EditCommandRules.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ProductNames.h"
#include "app/TutorialTopic.h"
#include "app/ViewerGeometry.h"
#include "app/ZoomSteps.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "editor/quickfix/PictureClipboard.h"
#include "effects/PhotoContent.h"
#include "effects/PictureSizeDialogs.h"
#include "effects/VisionLibrary.h"
#include "effects/ShownPictureEdits.h"
#include "fileops/SaveMedia.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFilePNG.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/DpiHelpers.h"
#include "ui/NMessageBox.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace
{
// What the effects and the quick transforms ask of the main window.
class MainWindowPictureHost final : public ShownPictureHost
{
public:
    NImageFile* ShownFile() override { return CurrentImage; }
    NUndoHistory& History() override { return Window().UndoHistory(); }
    EditObjectList* Objects() override { return &Window().objectEditor.objects; }
    void ShowEditOverlay() override { Window().ShowBusyOverlay(); }
    void RequestFit() override { ImageAreaChanged = 1; }
    void RefreshAfterEdit(bool refreshCommands) override { RefreshAfterImageChange(Window(), refreshCommands); }
    void SizeWindowForPicture() override
    {
        if (CurrentImage)
            Main_ComputeWinSize(static_cast<int>(static_cast<float>(CurrentImage->image.width) * ZoomLevel),
                                static_cast<int>(static_cast<float>(CurrentImage->image.height) * ZoomLevel), MainHwnd);
        RedrawWindow(MainHwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    void RefreshCommandStates() override { Window().UpdateCommandStates(); }
    void ReloadShownFile() override
    {
        if (!CurrentImage)
            return;
        const NString path(CurrentImage->GetFileName());
        // A lossless turn keeps the file's times: the thumbnail of the entry as it was must go, and
        // the entry takes the new size.
        const bool listed = FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount &&
                            path.CompareNoCase(FileList[CurrentFileIndex].Path) == 0;
        if (listed)
        {
            FileEntry& entry = FileList[CurrentFileIndex];
            {
                std::lock_guard hold(Window().thumbnailCache.Lock());
                Window().thumbnailCache.InvalidatePath(entry.Path, entry.LastWriteTime, entry.Size);
            }
            HANDLE file = CreateFileW(entry.Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            LARGE_INTEGER size{};
            if (file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &size))
                entry.Size = static_cast<ULONGLONG>(size.QuadPart);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
        }
        Main_OpenMedia(path);
        if (listed && Window().BrowserOpen())
            Window().RefreshBrowser(false);
    }
    UINT TrackMenu(HMENU menu, int x, int y, UINT flags) override
    {
        return static_cast<UINT>(Window().menuBar.TrackPopupMenu(menu, x, y, flags));
    }
    HWND CommandWindow() override { return MainHwnd; }
    RECT Selection() override { return SelectionRect; }
    NImage* DisplayCopy() override
    {
        MyMainWindow& w = Window();
        NImage& copy = w.viewerImages[3];
        return copy.valid && w.painter.ViewCacheZoom() == ZoomLevel ? &copy : nullptr;
    }
    float Zoom() override { return ZoomLevel; }
    void DropDisplayCopy() override { Window().painter.DropViewCache(); }
    void AdjustPanelOpened(const NImage& before, int height) override
    {
        CompareMode = AppSettings.AdjustImageCompareMode;
        Window().viewerImages[4].CopyFrom(before);
        ImageAreaMargins.bottom += height;
        Window().SelectMainTab(1);
    }
    int PanelBottomInset() override
    {
        HWND bar = Window().statusBar.GetHwnd();
        RECT r{};
        return bar && IsWindowVisible(bar) && GetWindowRect(bar, &r) ? int(r.bottom - r.top) : 0;
    }
    void AdjustPanelClosed(int height) override
    {
        ImageAreaMargins.bottom = std::max<LONG>(0, ImageAreaMargins.bottom - height);
        AppSettings.AdjustImageCompareMode = CompareMode;
        CompareMode = 0;
    }
    bool BackUpBeforeReplacing(const WCHAR* path) override { return ::BackUpBeforeReplacing(path); }
    void BackUpAfterReplacing(const WCHAR* path) override { ::BackUpAfterReplacing(path); }
    void OpenHelpTopic(const WCHAR* topic) override { OpenTutorialTopic(topic); }
    void ShowInfo(const WCHAR* text) override { ShowInfoMessage(u"%s", text); }
    int ConfirmSaveModified() override { return Main_ConfirmSaveModified(); }
    bool ShowNewPicture(NImage& picture, const WCHAR* path) override
    {
        auto file = std::make_unique<NImageFilePNG>();
        file->image.Swap(picture);
        file->SetFileName(path);
        // The old file closes only now that the new picture exists; the close frees it.
        Main_CloseMedia();
        CloseAnimationBar();
        CurrentImage = file.release();
        MediaLoadState = kMediaWithoutFile;
        ZoomLevel = 1.0f;
        MyMainWindow& w = Window();
        w.ViewerFirst();
        RefreshAfterImageChange(w, false);
        w.quickFixEditor.SelectTool(0, false);
        SetWindowTextW(MainHwnd, path);
        SizeWindowForPicture();
        EnableMenuItem(GetMenu(MainHwnd), 40670, MF_BYCOMMAND | MF_GRAYED);
        w.UpdateCommandStates();
        RedrawWindow(MainHwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        w.SelectMainTab(MyMainTabCtrl::kTabEdit);
        return true;
    }
    void UpdateStatusBar() override { Window().statusBar.UpdateText(); }
    void CloseAnimationBar() override { TheApplication->animationBar.Close(); }

private:
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
};

MainWindowPictureHost pictureHost;
const bool pictureHostRegistered = (SetShownPictureHost(&pictureHost), true);

NString MessageText(const WCHAR* key)
{
    return TheApplication ? TheApplication->GetLanguage().GetText(u"Messages", key, true) : NString(key);
}
} // namespace

void MyMainWindow::ViewerFirst()
{
    if (browser.IsShowing())
        SendMessageW(hwnd, WM_COMMAND, kCommandSwitchMode, 0);
}

void MyMainWindow::PictureChanged()
{
    if (CurrentImage)
        UndoHistory().AddStep(CurrentImage->image, &objectEditor.objects);
    RefreshAfterImageChange(*this, true);
    UpdateCommandStates();
}

void MyMainWindow::SidePanelTail()
{
    const bool panelOpen = imageAdjust.IsOpen() || frameCenter.IsOpen();
    if (descriptionWindow.GetHwnd())
        ShowWindow(descriptionWindow.GetHwnd(), panelOpen ? SW_HIDE : SW_SHOW);
    if (panelOpen)
        thumbnailBar.SetVisible(false);
    else if (!browser.IsShowing())
        thumbnailBar.SetVisible(true);
    UpdateCommandStates();
    SendMessageW(hwnd, WM_COMMAND, 40116, 0);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, 0);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void MyMainWindow::UndoStep(UINT id)
{
    NUndoHistory& history = UndoHistory();
    const bool can = id == 40303 ? history.CanRedo() : history.CanUndo();
    if (can && CurrentImage)
    {
        if (id == 40079)
            history.Undo(CurrentImage->image, objectEditor.objects);
        else if (id == 40303)
            history.Redo(CurrentImage->image, objectEditor.objects);
        else
            history.RevertToFirst(CurrentImage->image, &objectEditor.objects);
        RefreshAfterImageChange(*this, true);
        if (MainTab() == MyMainTabCtrl::kTabEdit)
        {
            const bool objects = objectEditor.objects.Count() > 0;
            if (id == 40303)
            {
                if (objects)
                    objectEditor.SwitchEditObject(objectEditor.CurrentObject(), true);
            }
            else if (id == 40079 && objects)
            {
                objectEditor.SelectTool(0, 1, true);
                objectEditor.SwitchEditObject(objectEditor.CurrentObject(), true);
            }
            else
            {
                objectEditor.SetCurrentObject(0);
                objectEditor.SelectTool(0, 1, true);
            }
        }
    }
    UpdateCommandStates();
}

void MyMainWindow::RunClipboardCommand(UINT id)
{
    ClipboardFacts facts;
    facts.editTab = MainTab() == MyMainTabCtrl::kTabEdit;
    facts.browserShowing = browser.IsShowing();
    facts.selectedItems = browser.IsOpen() ? browser.contentView.list.GetSelectedCount() : 0;
    facts.fileShown = CurrentImage != nullptr;
    facts.shownIsPicture = CurrentImage && IsImageFile(CurrentImage->GetFileName());
    facts.filesOnClipboard = IsClipboardFormatAvailable(CF_HDROP) != FALSE;
    switch (RouteClipboardCommand(id, facts))
    {
    case ClipboardTarget::Objects:
        objectEditor.OnCommand(hwnd, id, 0);
        break;
    case ClipboardTarget::Files:
        if (id == 40054)
            browser.contentView.list.PasteFiles();
        else
            browser.contentView.list.CopyFilesToClipboard(id == 40052);
        break;
    case ClipboardTarget::Picture:
        if (id == 40054)
        {
            PasteFromClipboard(false, false);
            // A pasted new picture has no file to save into yet.
            const RECT selection = quickFixEditor.Selection();
            if (IsRectEmpty(&selection) && menuBar.GetMenu())
                EnableMenuItem(menuBar.GetMenu(), kCommandSave, MF_BYCOMMAND | MF_GRAYED);
        }
        else
        {
            CopyToClipboard(id == 40052, false);
        }
        break;
    case ClipboardTarget::None:
        break;
    }
    UpdateCommandStates();
}

void MyMainWindow::RunOneClickEffect(UINT id)
{
    const OneClickEffect* effect = FindOneClickEffect(id);
    if (!effect)
        return;
    if (CurrentImage && DehazeWarns(id, static_cast<long long>(CurrentImage->image.width) * CurrentImage->image.height))
        ShowMessageDialog(kProductName, MessageText(u"DehazeWait"), hwnd, u"DlgBackground");
    ApplyEffectToCurrentImage(effect->effect, 1);
    if (effect->compare && AppSettings.ViewerDualViewAfterAction)
        PostMessageW(hwnd, WM_COMMAND, 40915, 0);
}

void MyMainWindow::SelectQuickFixTool(UINT id)
{
    const QuickFixToolCommand* tool = FindQuickFixTool(id);
    if (!tool)
        return;
    quickFixEditor.SelectTool(tool->tool, true);
    if (tool->help && AppSettings.*(tool->help))
        AppSettings.*(tool->help) = quickFixEditor.RunHelpWindow() ? 1 : 0;
}

void MyMainWindow::RunEffectBrowser()
{
    ViewerFirst();
    if (quickFixEditor.CurrentTool() != 1)
        quickFixEditor.SelectTool(0, true);
    POINT at{};
    HWND bar = tabCtrl.toolBars[MyMainTabCtrl::kTabQuickFix].GetHwnd();
    if (bar)
    {
        RECT button{};
        const auto index = static_cast<WPARAM>(SendMessageW(bar, TB_COMMANDTOINDEX, 40032, 0));
        SendMessageW(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&button));
        RECT window{};
        GetWindowRect(bar, &window);
        at = POINT{window.left + (button.left + button.right) / 2, window.top + button.bottom};
    }
    int effect = 0, strength = 1;
    const int dialog = ScaleByDpi(1050) < GetSystemMetrics(SM_CYSCREEN) ? 468 : 480;
    if (RunBrowseForEffectsDlg(GetDesktopWindow(), effect, strength, at.x, at.y, dialog, 1089, 185, 185) && effect)
        ApplyEffectToCurrentImage(effect, strength);
}

void MyMainWindow::ToggleSidePanel(UINT id)
{
    const bool adjust = id == 40751;
    bool& fromBrowser = adjust ? adjustPanelFromBrowser : frameCenterFromBrowser;
    if (adjust ? imageAdjust.IsOpen() : frameCenter.IsOpen())
    {
        if (adjust)
            imageAdjust.Close();
        else
            frameCenter.Close();
        if (DisplayMode != 2 && !AppSettings.ViewerMaximizeWindow && !IsZoomed(hwnd))
            ShowWindow(hwnd, SW_SHOWNORMAL);
        if (fromBrowser && browser.IsOpen())
            browser.ShowPanes();
        fromBrowser = false;
        if (!adjust && CurrentImage)
        {
            const NString path(CurrentImage->GetFileName());
            Main_OpenMedia(path);
        }
    }
    else
    {
        if (adjust)
            AppSettings.GeneralImageCompareDisplayStyle = 0;
        fromBrowser = browser.IsShowing();
        if (fromBrowser)
            SendMessageW(hwnd, WM_COMMAND, kCommandSwitchMode, 0);
        if (adjust)
        {
            imageAdjust.Open(hwnd, InstanceHandle);
        }
        else
        {
            frameCenter.Open(hwnd, InstanceHandle);
            frameCenter.LoadTemplates();
        }
    }
    SidePanelTail();
}

void MyMainWindow::RunPictureDialog(UINT id)
{
    ViewerFirst();
    switch (id)
    {
    case 40049: ResizeImageDlg(hwnd).DoModal(); break;
    case 40344: ResizeImageCanvasDlg(hwnd).DoModal(); break;
    case 40684: BlurDlg(hwnd).DoModal(); break;
    case 40686: UnsharpMaskDlg(hwnd).DoModal(); break;
    case 40714: RotateImageByShearDlg(hwnd).DoModal(); break;
    default: break;
    }
    UpdateCommandStates();
}

void MyMainWindow::CheckPhotoContent()
{
    HMODULE module = nullptr;
    if (CurrentImage && LoadVisionDll(&module))
    {
        BYTE photoClass = 0;
        PhotoFaces faces;
        ClassifyPhotoContent(module, CurrentImage->image, &photoClass, faces, true);
        FreeLibrary(module);
    }
    RefreshAfterImageChange(*this, true);
}

bool MyMainWindow::RunEditCommand(UINT id)
{
    if (FindOneClickEffect(id))
    {
        RunOneClickEffect(id);
        return true;
    }
    if (FindQuickFixTool(id))
    {
        SelectQuickFixTool(id);
        return true;
    }
    if (const int depth = ConvertedBitDepth(id))
    {
        if (CurrentImage)
        {
            UndoHistory().AddFirstStep(CurrentImage->image, &objectEditor.objects);
            CurrentImage->image.ConvertBitDepth(static_cast<BYTE>(depth), depth == 24);
            PictureChanged();
        }
        return true;
    }
    switch (id)
    {
    case 40079:
    case 40303:
    case 41005:
        UndoStep(id);
        return true;
    case 40052:
    case 40053:
    case 40054:
        RunClipboardCommand(id);
        return true;
    case 40811:
    case 40812:
        // The selected files on disk while the browser shows; the viewer's turn comes with its tools.
        if (!browser.IsShowing())
            return false;
        browser.contentView.list.RotateSelectedFiles(id == 40811);
        return true;
    case 40084:
    case 40085:
        if (browser.IsOpen())
            browser.contentView.list.CopyNamesToClipboard(id == 40085);
        return true;
    case 41073:
        if (browser.IsOpen())
            browser.contentView.list.CopyMetadataToClipboard();
        return true;
    case 40057:
        CropToSelection();
        UpdateCommandStates();
        return true;
    case kCommandDeleteObject:
        if (MainTab() == MyMainTabCtrl::kTabEdit)
            objectEditor.OnCommand(hwnd, id, 0);
        UpdateCommandStates();
        return true;
    case 40005:
        if (GetKeyState(VK_CONTROL) < 0)
        {
            CheckPhotoContent();
            return true;
        }
        FlipCurrentImage();
        UpdateCommandStates();
        return true;
    case 40006:
        MirrorCurrentImage();
        UpdateCommandStates();
        return true;
    case 40011:
        RotateCurrentImageLeft();
        UpdateCommandStates();
        return true;
    case 40012:
        RotateCurrentImageRight();
        UpdateCommandStates();
        return true;
    case 254:
        RotateCurrentImage180();
        UpdateCommandStates();
        return true;
    case 40049:
    case 40344:
    case 40684:
    case 40686:
    case 40714:
        RunPictureDialog(id);
        return true;
    case 40951:
        RunEffectBrowser();
        return true;
    case 40751:
    case 40813:
        ToggleSidePanel(id);
        return true;
    case 40069:
    case 40820:
    case 40821:
    case 40823:
    case 40824:
    case 40825:
    case 40826:
    case 40827:
    case 40828:
    case 40829:
    case 40830:
    case 40831:
    case 40840:
    case 40841:
    case 40858:
    case 40870:
    case 40968:
    case 41034:
    case 41044:
    case 41105:
    case 41106:
    case 41107:
    case 41108:
        ViewerFirst();
        objectEditor.OnCommand(hwnd, id, 0);
        return true;
    default:
        return false;
    }
}
