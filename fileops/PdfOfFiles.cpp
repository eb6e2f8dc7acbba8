// Several picture files written as the pages of one PDF.
#include "fileops/PdfOfFiles.h"

#include "editor/EditObject.h"
#include "formats/NImageFilePDF.h"
#include "image/NImage.h"
#include "image/NImageAlpha.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/winapi.h"

#include <memory>

namespace
{
bool IsPageSource(const WCHAR* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const NImageFileType type = FileNameToFileType(path);
    return type != 0 && type != kFileTypeSND && type != kFileTypeVID && type != 46;
}

// The loaded picture on white at its own size, its objects drawn on top.
bool MakePage(NImageFile& file, EditObjectList& objects, NImage& page)
{
    NImage& picture = file.image;
    if (!picture.valid || picture.width <= 0 || picture.height <= 0 ||
        !page.Create(picture.width, picture.height, 24, RGB(255, 255, 255)) || !page.dc)
        return false;
    const bool alpha = picture.bitCount == 32;
    if (alpha)
        picture.PremultiplyAlpha();
    AlphaBlendImage(page.dc, 0, 0, picture, 255, alpha ? AC_SRC_ALPHA : 0);
    if (alpha)
        picture.UnpremultiplyAlpha();
    if (objects.Count() > 0)
        objects.Draw(page.dc, true, page.width, page.height, nullptr, 0, 0, 1.0f, false, 0, 0, false, false);
    return true;
}
} // namespace

bool WriteFilesToPdf(const WCHAR* target, const std::vector<NString>& paths)
{
    NImageFilePDF pdf;
    if (!target || !*target || pdf.BeginMultiPage(target, nullptr) != kImageFileNoError)
        return false;
    for (const NString& path : paths)
    {
        if (path.IsEmpty() || !IsPageSource(path))
            continue;
        EditObjectList objects;
        NImageFileLoadOptions options;
        // Readers that compose transparency onto a background compose it onto the page's white.
        options.backgroundColor = RGB(255, 255, 255);
        options.autoRotate = 0;
        options.document = &objects;
        std::unique_ptr<NImageFile> file;
        if (OpenImageFile(file, path, false, false, &options, 0) != kImageFileNoError || !file)
            continue;
        NImage page;
        if (MakePage(*file, objects, page))
            pdf.AddPage(&page);
    }
    // The document is written only here: a failure now is the failure of the whole.
    return pdf.EndMultiPage() == kImageFileNoError;
}
