// The collage's stored settings and its job: the composed page as a PNG file or as a layered
// document of one picture object per file.
#include "tools/creative/CreateCollage.h"

#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "base/ProgramFolder.h"
#include "editor/EditObject.h"
#include "editor/TvqDocument.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/FileSystem.h"

#include <algorithm>

// Keeps the collage's choices in one static record, moves them to and from the registry and turns
// them into an output file. The wizard pages edit the record in place, so a change is visible to
// the next composition without being saved. CreateCollage composes the page, then writes it as a
// document or PNG, and refuses a path that is already taken.
CollageSettings& CreateCollageSettings()
{
    static CollageSettings settings = []
    {
        CollageSettings s;
        s.borderPath = DefaultCollageBorderPath();
        return s;
    }();
    return settings;
}

NString DefaultCollageBorderPath()
{
    // The folder is cut to 260 characters and gets a slash only if it lacks one. An empty folder
    // gives a path relative to the current directory.
    NString folder;
    GetProgramFolder(folder);
    if (folder.GetLength() > 260)
        folder = folder.Left(260);
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/')
        folder += u"/";
    folder += u"Collage/Border_Polaroid.png";
    return folder;
}

void LoadCreateCollageSettings()
{
    CollageSettings& s = CreateCollageSettings();
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    // Numbers are taken over as stored. The resolution is brought into range by the options page
    // and again when the page is composed, and unknown styles are laid out as a pinboard.
    s.style = registry.ReadInt(key, u"CreateCollageStyle", 0);
    s.orientation = registry.ReadInt(key, u"CreateCollageOrientation", 1);
    s.colorBackground =
        static_cast<COLORREF>(registry.ReadInt(key, u"CreateCollageColorBackground", 0xFFFFFF));
    s.colorShadow = static_cast<COLORREF>(registry.ReadInt(key, u"CreateCollageColorShadow", 0));
    s.outputType = registry.ReadInt(key, u"CreateCollageOutputType", 0);
    s.outputDpi = registry.ReadInt(key, u"CreateCollageOutputDPI", 300);
    registry.ReadString(key, u"CreateCollageBorderPath", DefaultCollageBorderPath(), s.borderPath);
}

void SaveCreateCollageSettings()
{
    const CollageSettings& s = CreateCollageSettings();
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    registry.WriteInt(key, u"CreateCollageStyle", s.style);
    registry.WriteInt(key, u"CreateCollageOrientation", s.orientation);
    registry.WriteInt(key, u"CreateCollageColorBackground", static_cast<int>(s.colorBackground));
    registry.WriteInt(key, u"CreateCollageColorShadow", static_cast<int>(s.colorShadow));
    registry.WriteInt(key, u"CreateCollageOutputType", s.outputType);
    registry.WriteInt(key, u"CreateCollageOutputDPI", s.outputDpi);
    registry.WriteString(key, u"CreateCollageBorderPath", s.borderPath);
}

// Idle is false just while the job runs. All branches meet at the end so that it is set back after
// a failure too; an early return would leave it false.
bool CreateCollage(CCreateCollage& context, const CollageSettings& settings, const WCHAR* outputPath,
                   std::span<const NString> files, NRandom& random, NString& error)
{
    context.CancelRequested = false;
    context.Idle = false;
    bool ok = false;
    // Attributes can be read for a folder as well as for a file, so either one at this path stops
    // the job. A null path is refused in the same branch.
    if (!outputPath || GetFileAttributesW(outputPath) != INVALID_FILE_ATTRIBUTES)
    {
        error.Format(u"%s exists already", outputPath ? outputPath : u"");
    }
    else if (settings.outputType == kCollageOutputDocument)
    {
        // For a document the photos collect in the object list, and the page keeps only the
        // background of the chosen layout.
        EditObjectList objects;
        NImage page;
        ok = ComposeCollagePage(context, settings, page, files, CollageRun{random, false, &objects}, error);
        if (ok && WriteTvqDocument(objects, page, outputPath, true, nullptr, false, {}, {}) != 0)
        {
            error.Format(u"Cannot write %s", outputPath);
            ok = false;
        }
    }
    else
    {
        // The PNG is composed in the context's own page, the same image the preview uses, so it
        // replaces the preview there.
        ok = ComposeCollagePage(context, settings, context.page, files, CollageRun{random, false, nullptr},
                                error);
        if (ok && SaveImageFile(&context.page, outputPath, kFileTypePNG, nullptr) != 0)
        {
            error.Format(u"Cannot write %s", outputPath);
            ok = false;
        }
    }
    context.Idle = true;
    return ok;
}
