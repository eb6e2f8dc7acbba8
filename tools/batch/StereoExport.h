#pragma once
// The 3D photo export: the two views of stereo pictures (MPO and side-by-side JPS files) saved
// as plain JPEG files, without the source's metadata.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "browser/FileEntry.h"
#include "tools/batch/JpegToolJobs.h"

#include <functional>
#include <span>
#include <vector>

// The tool's context.
struct C3DPhotoExport : ToolContext
{
    class C3DPhotoExportPage2Dlg;
    class C3DPhotoExportPage3Dlg;
};

// Photo3DExportStyle: the left view, the right view, both as two files, both side by side.
enum StereoExportStyle
{
    kStereoLeft = 0,
    kStereoRight = 1,
    kStereoBoth = 2,
    kStereoSideBySide = 3
};

struct StereoExportJob
{
    int style = kStereoLeft;
    JpegJobProgress progress;
    // The output's name (tool name, extension); MakeWizardOutputName unless set.
    std::function<NString(const WCHAR* toolName, const WCHAR* extension)> outputName;
    std::vector<NString> written;
};

// Exports every entry by the style; a file that is not a stereo pair of two views is skipped with
// its error. True when every entry was exported; otherwise the first failing path is named.
bool ExportStereoPhotos(C3DPhotoExport& context, std::span<const FileEntry> files, StereoExportJob& job,
                        NString& error);
