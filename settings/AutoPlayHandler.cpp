// The AutoPlay handler: the hidden entry for cards and cameras, and the still-image launch.
#include "settings/AutoPlayHandler.h"

#include "platform/kernel/Utf.h"
#include "platform/winapi.h"
#include "settings/DesktopIntegration.h"
#include "settings/PageHelpers.h"

namespace
{
// Announces the program as an importer in two places: a hidden desktop entry for the media types
// below, and a launch registration with the still-image service. RegisterAutoPlayHandler writes
// the entry first and takes the program path from the same DesktopIntegration for RegisterLaunch;
// UnregisterAutoPlayHandler undoes both, passing null to mean removal. The query looks at the
// desktop entry alone.
const std::vector<std::string> kAutoPlayTypes = {"x-content/image-dcf", "x-content/camera"};
constexpr WCHAR kLaunchName[] = u"Orvanta Vistrel Quelt";

// The still-image service's launch registration; left out when the service cannot be had.
void RegisterLaunch(const std::u16string* program)
{
    IStillImageW* service = nullptr;
    if (FAILED(StiCreateInstanceW(GetModuleHandleW(nullptr), STI_VERSION_REAL | STI_VERSION_FLAG_UNICODE, &service,
                                  nullptr)) ||
        !service)
        return;
    std::u16string name = kLaunchName;
    if (program)
    {
        // The service takes pointers to writable text, hence local copies instead of the constant
        // and the caller's string.
        std::u16string path = *program;
        service->RegisterLaunchApplication(name.data(), path.data());
    }
    else
        service->UnregisterLaunchApplication(name.data());
    service->Release();
}
} // namespace

void RegisterAutoPlayHandler()
{
    NString action = settingspages::PageText(u"Messages", u"Autoplay2");
    const WCHAR* text = action;
    const std::u16string name = text && *text ? text : u"Import pictures with Orvanta Vistrel Quelt";
    std::u16string program;
    // The callback also fills program, so it has to run before RegisterLaunch reads it.
    WithDesktopIntegration(
        [&](DesktopIntegration& integration)
        {
            integration.AddHiddenEntry(kAutoPlayEntryName, Utf16ToUtf8(name), "-b -t=%f", kAutoPlayTypes);
            program = integration.Program();
        });
    RegisterLaunch(&program);
}

void UnregisterAutoPlayHandler()
{
    WithDesktopIntegration([](DesktopIntegration& integration) { integration.RemoveHiddenEntry(kAutoPlayEntryName); });
    RegisterLaunch(nullptr);
}

bool IsAutoPlayHandlerRegistered()
{
    // Uses the active integration if there is one; a temporary object answers otherwise.
    if (DesktopIntegration* active = DesktopIntegration::Active())
        return active->IsHiddenEntryListed(kAutoPlayEntryName, kAutoPlayTypes);
    DesktopIntegration integration;
    return integration.IsHiddenEntryListed(kAutoPlayEntryName, kAutoPlayTypes);
}
