#pragma once
// The description panel's side of editing a picture's description or tags in place: the
// in-place editor, an NEdit that commits on Enter or when it loses the focus and discards on
// Escape, and the panel's operation that takes the edited text.
#include "base/NString.h"
#include "ui/NEdit.h"

class NImageFile;

class MyDescriptionWindow : public NWindow
{
public:
    class EditWindow : public NEdit
    {
    public:
        void OnCreate() override;
        void OnDestroy(WPARAM wParam, LPARAM lParam) override;
        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

        // The longest text the editor takes.
        static constexpr int kLimit = 1024;

    private:
        void HandOver(HWND window);

        BYTE commit = 1;
    };

    // With a file shown: the text becomes its description (editing mode 1) or its tags (mode 2),
    // the panel is refreshed and the data marked changed.
    virtual void ApplyEditedText(NString text);
    // When visible, places the window and its side window at the bottom of the parent's client area
    // within the viewer's margins; until the description window is built it stays where it is.
    virtual void Reposition();
    // Loads the description of the viewer's file (or none) and shows or hides the strip with the
    // viewer's controls.
    virtual void SetFile(NImageFile* file, bool show);
    // Forgets the shown file's description and tags (its file is closed).
    virtual void ResetToPlaceholder();

    // What the strip holds: 0 nothing, else a description kind; and whether it is marked shown.
    int descriptionKind = 0;
    bool markedVisible = false;

    int editingMode = 1;
    bool fileShown = false;
    bool dataChanged = false;
    NString description;
    NString tags;
};
