// The verbs of the layered document's drawing objects: flatten and renderobject.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Pam.h"
#include "devtools/tvqimg/Verbs.h"
#include "editor/EditObject.h"
#include "editor/TvqDocument.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/gdiplus/GdiPlus.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The settings' defaults of the shadows the editor draws.
constexpr int kShadowOffset = 3;
constexpr int kShadowBlur = 4;

// GDI+ for the painter, for the verb's life.
class PainterSession
{
public:
    PainterSession()
    {
        GdiplusStartupInput input;
        started = GdiplusStartup(&token, &input, nullptr) == Ok;
    }
    ~PainterSession()
    {
        if (started)
            GdiplusShutdown(token);
    }
    PainterSession(const PainterSession&) = delete;
    PainterSession& operator=(const PainterSession&) = delete;

private:
    ULONG_PTR token = 0;
    bool started = false;
};

bool EndsWith(const std::u16string& text, const char16_t* ending)
{
    const std::u16string e(ending);
    return text.size() >= e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0;
}

// A PAM file for ".pam", else the format of the extension.
int WritePicture(NImage& picture, const std::u16string& path)
{
    if (EndsWith(path, u".pam"))
        return WritePam(WholeImage(picture), path) ? 0 : Fail(kImageFileFailedOpenWrite, "write");
    const NImageFileResult result = SaveImageFile(&picture, path.c_str(), 0, nullptr);
    return result == kImageFileNoError ? 0 : Fail(result, "save");
}

NImageFileResult ReadDocument(const char* path, EditObjectList& objects, NImage& picture)
{
    const std::u16string source = Wide(path);
    return ReadTvqDocument(objects, picture, source.c_str(), nullptr, nullptr, nullptr, 0, nullptr, nullptr);
}
} // namespace

int FlattenVerb(VerbArguments arguments)
{
    if (arguments.size() != 2)
        return Usage();
    PainterSession painter;
    EditObjectList objects;
    NImage picture;
    const NImageFileResult result = ReadDocument(arguments[0], objects, picture);
    if (result != kImageFileNoError)
        return Fail(result, "read");
    if (picture.bitCount < 24)
        picture.ConvertBitDepth(24, 0);
    objects.Draw(picture.dc, true, picture.width, picture.height, nullptr, 0, 0, 1.0f, false, kShadowOffset,
                 kShadowBlur, false, false);
    return WritePicture(picture, Wide(arguments[1]));
}

int RenderObjectVerb(VerbArguments arguments)
{
    if (arguments.size() < 3 || arguments.size() > 4)
        return Usage();
    const bool opaque = arguments.size() == 4;
    if (opaque && std::strcmp(arguments[3], "--opaque") != 0)
        return Usage();
    long id = 0;
    if (!ParseNumber(arguments[1], 0, 0x7FFFFFFF, id))
        return Usage();
    PainterSession painter;
    EditObjectList objects;
    NImage picture;
    const NImageFileResult result = ReadDocument(arguments[0], objects, picture);
    if (result != kImageFileNoError)
        return Fail(result, "read");
    EditObject* object = nullptr;
    for (size_t i = 0; i < objects.Count() && !object; ++i)
        if (objects.At(i)->Id == static_cast<uint32_t>(id))
            object = objects.At(i);
    if (!object)
    {
        std::fprintf(stderr, "tvqimg: no object %ld\n", id);
        return 1;
    }
    NImage target;
    if (!objects.RenderObjectToImage(object, target, 50, kShadowOffset, kShadowBlur, !opaque))
        return Fail(kImageFileImageCreationFailed, "render");
    return WritePicture(target, Wide(arguments[2]));
}
