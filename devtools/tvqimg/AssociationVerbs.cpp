// The verb of the desktop integration: the catalogue's kinds with their MIME types and owners, and
// the registration and removal the program's "-i" and "-u" run, in the XDG folders of the
// environment.
#include "devtools/tvqimg/Verbs.h"
#include "platform/kernel/Utf.h"
#include "settings/AutoPlayHandler.h"
#include "settings/DesktopIntegration.h"
#include "settings/FileAssociationCatalogue.h"
#include "settings/FileAssociations.h"

#include <cstdio>
#include <string_view>

int AssociationsVerb(VerbArguments arguments)
{
    if (arguments.size() != 1)
        return Usage();
    const std::string_view action = arguments[0];
    if (action == "install")
        ApplyFileAssociations(nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 0, 1);
    else if (action == "remove")
        ApplyFileAssociations(nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 1, 0);
    else if (action != "list")
        return Usage();
    DesktopIntegration integration;
    for (const FileAssociationKind& kind : AllAssociationKinds())
        std::printf("%s\t%s\t%s\t%s\n", Utf16ToUtf8(kind.progId).c_str(), Utf16ToUtf8(kind.probe).c_str(),
                    AssociationMimeType(kind.probe, &kind).c_str(),
                    integration.IsExtensionOwned(kind.progId, kind.probe) ? "owned" : "-");
    std::printf("AUTOPLAY\t\t\t%s\n", IsAutoPlayHandlerRegistered() ? "registered" : "-");
    return 0;
}
