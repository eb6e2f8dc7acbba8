// The registered colour chooser of the colour buttons, with the system's dialog behind it.
#include "ui/ColourChoice.h"

#include "platform/comdlg/CommDlg.h"

namespace
{
// Being a local static behind a function, the pointer is ready even when another file's static
// initialiser registers a chooser.
ColourChooser*& Registered()
{
    static ColourChooser* chooser = nullptr;
    return chooser;
}
} // namespace

ColourChooser* GetColourChooser() { return Registered(); }

ColourChooser* SetColourChooser(ColourChooser* chooser)
{
    ColourChooser* previous = Registered();
    Registered() = chooser;
    return previous;
}

bool ChooseColour(HWND owner, COLORREF& colour)
{
    if (ColourChooser* chooser = Registered())
        return chooser->ChooseColour(owner, colour);
    // Static, so custom colours the user mixes in the dialog are still there at the next call.
    static COLORREF custom[16] = {};
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = owner;
    // Only the three colour bytes go in: 0xFF0000FF becomes 0x000000FF.
    choose.rgbResult = colour & 0xFFFFFF;
    choose.lpCustColors = custom;
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorW(&choose))
        return false;
    colour = choose.rgbResult;
    return true;
}
