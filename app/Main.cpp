// The program's entry: the application object with its skin, then the framework's first window,
// titled with the product name and showing the skin's background, until it is closed.
#include "app/FirstWindow.h"
#include "formats/BuiltInFormats.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"

int main()
{
    RegisterBuiltInFormats();
    MakeProcessDpiAware();
    SetDpi(GetDesktopDpi());
    NWinApp app(GetModuleHandleW(nullptr), 192, NString(u"Software\\Orvanta\\Orvanta Vistrel Quelt 27"));
    // The settings value "SkinName" defaults to "Default"; an unknown skin falls back to it.
    if (!app.GetSkin()->LoadSkin(u"Default"))
        return 1;
    FirstWindow window;
    app.SetMainWindow(&window);
    if (!window.Open())
        return 1;
    const int result = app.Run();
    app.SetMainWindow(nullptr);
    return result;
}
