// The verbs that write a file: convert.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "editor/EditObject.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileMNG.h"
#include "imagefile/NImageFilePNG.h"

#include <cstring>
#include <memory>

// An animation given as PNG (by --type 31 or the extension) is written as an animated PNG, and a
// multi-page GIF given as MNG as an MNG animation.
int ConvertVerb(VerbArguments arguments)
{
    if (arguments.size() < 2)
        return Usage();
    long type = 0;
    long quality = -1;
    for (size_t i = 2; i < arguments.size(); ++i)
    {
        if (!std::strcmp(arguments[i], "--type") && i + 1 < arguments.size() &&
            ParseNumber(arguments[i + 1], 0, kFileTypeCount - 1, type))
            ++i;
        else if (!std::strcmp(arguments[i], "--quality") && i + 1 < arguments.size() &&
                 ParseNumber(arguments[i + 1], 1, 100, quality))
            ++i;
        else
            return Usage();
    }
    const std::u16string source = Wide(arguments[0]);
    const std::u16string target = Wide(arguments[1]);
    const NImageFileType output =
        type ? static_cast<NImageFileType>(type) : FileNameToFileType(target.c_str());
    if (output == kFileTypePNG)
    {
        std::unique_ptr<NImageFile> file;
        if (OpenImageFile(file, source.c_str(), false, false, nullptr, 0) == kImageFileNoError &&
            file->IsAnimation() && file->GetPageCount() > 1)
        {
            NImageFilePNG writer;
            const NImageFileResult written =
                writer.SaveAnimationFrom(target.c_str(), file.get(), nullptr, false, true, false, false);
            return written == kImageFileNoError ? 0 : Fail(written, "save");
        }
    }
    if (output == kFileTypeMNG)
    {
        std::unique_ptr<NImageFile> file;
        if (OpenImageFile(file, source.c_str(), false, false, nullptr, 0) == kImageFileNoError &&
            file->GetFileType() == kFileTypeGIF && file->GetPageCount() > 1)
        {
            NImageFileMNG writer;
            const NImageFileResult written = writer.SaveFrom(target.c_str(), file.get());
            return written == kImageFileNoError ? 0 : Fail(written, "save");
        }
    }
    NImage image;
    NImageFileResult result = LoadImageFile(&image, source.c_str(), false, false, nullptr, 0);
    if (result != kImageFileNoError)
        return Fail(result, "load");
    NImageFileSaveOptions options;
    // A converted picture has no drawing objects, and the layered-document writer wants a list.
    EditObjectList noObjects;
    if (output == kFileTypeTVQ)
        options.document = &noObjects;
    if (quality > 0)
    {
        const int q = static_cast<int>(quality);
        options.jpegQuality = options.jngQuality = options.jxlQuality = options.jxrQuality =
            options.webpQuality = q;
        options.jxlLossless = options.jxrLossless = options.webpLossless = q == 100;
        options.jp2Lossless = q == 100;
    }
    result = SaveImageFile(&image, target.c_str(), static_cast<NImageFileType>(type), &options);
    if (result != kImageFileNoError)
        return Fail(result, "save");
    return 0;
}
