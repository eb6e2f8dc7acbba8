#pragma once
// What the frame centre needs of the main window and of the libraries above this one: the shown
// picture with its drawing objects, undo history and zoomed copy, the object editor's steps, the
// save of the shown picture and the tools' output folder. The application implements it and
// registers it while its main window exists; without one the centre does nothing to a window.
#include "base/NString.h"
#include "platform/winapi.h"

#include <cstdint>

class EditObjectList;
class NImage;
class NImageFile;
class NUndoHistory;

class FrameCenterHost
{
public:
    // The shown file (null while none is shown), its drawing objects and its undo history.
    virtual NImageFile* ShownFile() = 0;
    virtual EditObjectList& Objects() = 0;
    virtual NUndoHistory& History() = 0;
    // The viewer's copy of the picture at the current zoom, null without one; dropped, the next paint
    // makes it anew.
    virtual NImage* DisplayCopy() = 0;
    virtual void DropDisplayCopy() = 0;
    // The viewer's zoom, its selection (pixels of the picture) and the room the panes take at the
    // window's edges.
    virtual float& Zoom() = 0;
    virtual RECT& Selection() = 0;
    virtual RECT& Margins() = 0;
    // The object editor: makes an object current (its rectangle the selection), deletes every
    // object and closes its options, or chooses no drawing tool.
    virtual void SwitchEditObject(uint32_t id, bool repaint) = 0;
    virtual void ResetObjectEditor() = 0;
    virtual void SelectNoTool() = 0;
    // The fade of the view with which a new picture begins; the main tab control's tab.
    virtual void ShowFadeOutOverlay() = 0;
    virtual void SelectMainTab(int tab) = 0;
    // The pan limits follow the picture's new size.
    virtual void UpdatePanState() = 0;
    // The yes/no question over the main window; true for Yes.
    virtual bool AskYesNo(const WCHAR* text) = 0;
    // Saves the shown picture with its objects at the path, reporting a failure itself.
    virtual bool SaveShownPicture(const WCHAR* path) = 0;
    // A dated, numbered free path for a result in the tools' output folder; empty when none.
    virtual NString MakeOutputName(const WCHAR* toolName, const WCHAR* extension) = 0;
    // The browser shows the folder of the saved result with the file selected.
    virtual void ShowOutputFolder(const WCHAR* path) = 0;
    // The tutorial at a topic.
    virtual void OpenHelpTopic(const WCHAR* topic) = 0;

protected:
    ~FrameCenterHost() = default;
};

void SetFrameCenterHost(FrameCenterHost* host);
FrameCenterHost* CurrentFrameCenterHost();
