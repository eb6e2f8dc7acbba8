#pragma once
// The colour choice of the dialogs' colour buttons. The program's own colour picker lives above the
// window framework: the program registers it once at start-up; until then, and where nothing is
// registered, the system's colour dialog answers.
#include "platform/winapi.h"

// Implemented by the colour picker of the effects library, registered by the application.
class ColourChooser
{
public:
    // Shows the chooser for the owner with colour as the start; true (colour changed) on OK.
    virtual bool ChooseColour(HWND owner, COLORREF& colour) = 0;

protected:
    ~ColourChooser() = default;
};

ColourChooser* GetColourChooser();
// Registers the chooser (null: back to the system's dialog); answers the one it replaces.
ColourChooser* SetColourChooser(ColourChooser* chooser);

// Through the registered chooser or the system's colour dialog; colour stays as it was unless
// the user chose one.
bool ChooseColour(HWND owner, COLORREF& colour);
