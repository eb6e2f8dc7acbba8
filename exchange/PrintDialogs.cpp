// The classic print of the main window: its options dialog, the printer and the print.
#include "exchange/PrintDialogs.h"

#include "app/AppState.h"
#include "imagefile/NImageFile.h"

bool RunClassicPrint(HWND owner, AnimationBar* frames)
{
    if (!CurrentImage || !CurrentImage->image.valid)
        return false;
    CPrintImage print;
    if (print.RunPrintDialog(owner) != IDOK)
        return false;
    if (!print.CreatePrinterDC(owner, false, PrintSettings.PrinterName))
        return false;
    int printed = print.PrintCurrentImage(owner, false, frames);
    print.ReleaseDC();
    return printed == 1;
}
