// What the frame centre asks of the main window: the shown picture with its objects, undo history
// and zoomed copy, the object editor, the save and the tools' output folder.
#include "app/MainWindowFrameCenter.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ProductNames.h"
#include "app/TutorialTopic.h"
#include "effects/FrameCenterHost.h"
#include "fileops/FileCommands.h"
#include "fileops/MessageDialog.h"
#include "imagefile/NImageFile.h"
#include "tools/wizard/ToolWizard.h"

namespace
{
class MainWindowFrameCenterHost final : public FrameCenterHost
{
public:
    NImageFile* ShownFile() override { return CurrentImage; }
    EditObjectList& Objects() override { return Window().objectEditor.objects; }
    NUndoHistory& History() override { return Window().UndoHistory(); }
    NImage* DisplayCopy() override
    {
        NImage& copy = Window().viewerImages[3];
        return copy.valid && Window().painter.ViewCacheZoom() == ZoomLevel ? &copy : nullptr;
    }
    void DropDisplayCopy() override { Window().painter.DropViewCache(); }
    float& Zoom() override { return ZoomLevel; }
    RECT& Selection() override { return SelectionRect; }
    RECT& Margins() override { return ImageAreaMargins; }
    void SwitchEditObject(uint32_t id, bool repaint) override { Window().objectEditor.SwitchEditObject(id, repaint); }
    void ResetObjectEditor() override { Window().objectEditor.Reset(); }
    void SelectNoTool() override { Window().objectEditor.SelectTool(0, true, true); }
    void ShowFadeOutOverlay() override { Window().ShowFadeOutOverlay(); }
    void SelectMainTab(int tab) override { Window().SelectMainTab(tab); }
    void UpdatePanState() override { Window().UpdatePanState(); }
    bool AskYesNo(const WCHAR* text) override
    {
        return RunMessageDialog(kProductCaption, text, MainHwnd, u"DlgBackground") == IDYES;
    }
    bool SaveShownPicture(const WCHAR* path) override { return Main_SaveMedia(path, nullptr); }
    NString MakeOutputName(const WCHAR* toolName, const WCHAR* extension) override
    {
        NString path;
        return MakeWizardOutputName(path, toolName, extension) ? path : NString();
    }
    void ShowOutputFolder(const WCHAR* path) override { ShowOutputFolderInBrowser(path); }
    void OpenHelpTopic(const WCHAR* topic) override { OpenTutorialTopic(topic); }

private:
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
};

MainWindowFrameCenterHost frameCenterHost;
} // namespace

void RegisterFrameCenterHost(bool on)
{
    if (on)
        SetFrameCenterHost(&frameCenterHost);
    else if (CurrentFrameCenterHost() == &frameCenterHost)
        SetFrameCenterHost(nullptr);
}
