/*
 * Saves the two views of stereo photos as JPEG files: the left, the right, both, or the two side
 * by side. ExportStereoPhotos walks the list and calls ExportOne for each file, which checks the
 * type, cuts the views it needs out of the stacked bitmap with CutView and stores them through
 * SaveView. The job carries the style in and collects the names of the saved files in written.
 */
#include "tools/batch/StereoExport.h"

#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "tools/wizard/ToolWizard.h"

#include <memory>
#include <string>

namespace stereoexport
{

// View 0 (left) or 1 (right) of the stacked pair: the stereo loaders put the file's first view in
// the top band of the device rows and the second below it.
bool CutView(NImageFile& file, int view, NImage& out)
{
    // Width and height are those of one view. With a height of 1080, view 0 is copied from row 0
    // and view 1 from row 1080.
    NImage& stacked = file.image;
    const int width = stacked.width, height = stacked.height;
    if (!out.Create(width, height, 24, RGB(255, 255, 255)) || !stacked.SelectBitmap() || !out.SelectBitmap())
        return false;
    return stacked.StretchBlitRect(out.dc, 0, 0, width, height, 0, view * height, width, height, SRCCOPY);
}

// The job's own naming function comes first; without one the wizard's naming is used.
NString OutputName(StereoExportJob& job, const std::u16string& tool)
{
    if (job.outputName)
        return job.outputName(tool.c_str(), u"jpg");
    NString name;
    MakeWizardOutputName(name, tool.c_str(), u"jpg");
    return name;
}

// An empty name counts as a failure. The name joins written only after the save has worked, so the
// list holds no file that was not saved.
bool SaveView(StereoExportJob& job, NImage& view, const std::u16string& base, const WCHAR* suffix)
{
    const NString output = OutputName(job, base + suffix);
    if (output.IsEmpty() || SaveImageFile(&view, output, kFileTypeJPG, nullptr) != kImageFileNoError)
        return false;
    job.written.push_back(output);
    return true;
}

// On false, reason says why. It can hold text after a success too, so it means something only on
// failure.
bool ExportOne(StereoExportJob& job, const WCHAR* path, NString& reason)
{
    std::unique_ptr<NImageFile> file;
    const NImageFileResult loaded = OpenImageFile(file, path, false, false, nullptr, 0);
    if (loaded != kImageFileNoError || !file || !file->image.valid)
    {
        reason = loaded != kImageFileNoError ? ImageFileErrorName(loaded) : u"cannot be read";
        return false;
    }
    const NImageFileType type = file->GetFileType();
    if ((type != kFileTypeMPO && type != kFileTypeJPS) || file->GetPageCount() < 2)
    {
        reason = u"not a stereo picture of two views";
        return false;
    }
    // Only the folder is cut off and the extension stays: "C:\Pics\a.mpo" gives "a.mpo", and the
    // left view is named from "a.mpo_Left".
    std::u16string base(path);
    if (const size_t slash = base.find_last_of(u"/\\"); slash != std::u16string::npos)
        base.erase(0, slash + 1);
    NImage left, right;
    const bool leftWanted = job.style == kStereoLeft || job.style == kStereoBoth || job.style == kStereoSideBySide;
    const bool rightWanted = job.style == kStereoRight || job.style == kStereoBoth || job.style == kStereoSideBySide;
    // With other styles refused here, the default case of the switch below can only be side by
    // side.
    if (job.style < kStereoLeft || job.style > kStereoSideBySide)
    {
        reason = u"unknown export style";
        return false;
    }
    if ((leftWanted && !CutView(*file, 0, left)) || (rightWanted && !CutView(*file, 1, right)))
    {
        reason = u"the views cannot be cut";
        return false;
    }
    // The views are copies, so the source can be released before anything is saved.
    file.reset();
    reason = u"cannot be saved";
    switch (job.style)
    {
    case kStereoLeft:
        return SaveView(job, left, base, u"_Left");
    case kStereoRight:
        return SaveView(job, right, base, u"_Right");
    // The right view is not tried when the left fails. If only the right fails, the left stays on
    // disk and in written.
    case kStereoBoth:
        return SaveView(job, left, base, u"_Left") && SaveView(job, right, base, u"_Right");
    default:
    {
        // Two views of 1920 pixels give a picture 3840 wide, with the right one starting at column
        // 1920.
        NImage both;
        if (!both.Create(2 * left.width, left.height, 24, RGB(255, 255, 255)) || !both.SelectBitmap() ||
            !left.Blit(both.dc, 0, 0, SRCCOPY) || !right.Blit(both.dc, left.width, 0, SRCCOPY))
            return false;
        return SaveView(job, both, base, u"_SBS");
    }
    }
}

} // namespace stereoexport

using namespace stereoexport;

// A file that fails does not stop the rest; the first failure is the one named, and the result is
// then false.
bool ExportStereoPhotos(C3DPhotoExport& context, std::span<const FileEntry> files, StereoExportJob& job,
                        NString& error)
{
    context.CancelRequested = false;
    context.Idle = false;
    error.Empty();
    bool all = !files.empty();
    if (files.empty())
        error = u"No files to export.";
    for (size_t i = 0; i < files.size(); ++i)
    {
        const WCHAR* path = files[i].Path;
        if (job.progress)
            job.progress(i, files.size(), path);
        NString reason;
        if (!ExportOne(job, path, reason))
        {
            if (all)
                error.Format(u"%s: %s", path, static_cast<const WCHAR*>(reason));
            all = false;
        }
        const bool goOn = !job.progress || job.progress(i + 1, files.size(), nullptr);
        if ((!goOn || context.CancelRequested) && i + 1 < files.size())
        {
            // A failure already named is kept in preference to the cancel message.
            if (all)
                error = u"Cancelled.";
            all = false;
            break;
        }
    }
    context.Idle = true;
    return all;
}
