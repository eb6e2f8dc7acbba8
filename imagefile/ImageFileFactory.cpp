/*
 * Turns a file type identifier or a path into a format object and runs its Load or Save. Loading
 * goes through RunChain: the given or extension's class first, then the class that content
 * detection names; when neither ends the search, the callers scan for an embedded JPEG. Saving
 * makes one writer and has no such fallback. Constructors come from one table of atomics that
 * RegisterImageFileClass fills, so a class must be entered before a load can use it. Plug-in
 * objects take their own route, since the plug-in is chosen by the path and its library path
 * travels in the options.
 */
#include "imagefile/ImageFileFactory.h"

#include "base/LoadResourceData.h"
#include "base/NFile.h"
#include "imagefile/ContentTests.h"
#include "imagefile/DetectFileType.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFileJPG.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/WStr.h"

#include <array>
#include <atomic>
#include <type_traits>
#include <vector>

namespace
{
// Filled at start-up; decoders only read it.
std::array<std::atomic<NImageFileConstructor>, kFileTypeCount>& ClassTable()
{
    // A local static exists from its first use, so an entry may be made however early at start-up.
    // Slots without an entry hold null.
    static std::array<std::atomic<NImageFileConstructor>, kFileTypeCount> table{};
    return table;
}

std::unique_ptr<NImageFile> MakeObject(NImageFileType type)
{
    // This test must stay ahead of the table access below, which indexes without a range check of
    // its own.
    if (!FileTypeHasClass(type))
        return nullptr;
    // The JPEG class belongs to this layer: the embedded-JPEG scan of the last resort needs it too.
    if (type == kFileTypeJPG)
        return std::make_unique<NImageFileJPG>();
    // An empty slot ends as a null object, which TryClass takes as "no such class, go on" and the
    // save functions as kImageFileFormatUnknown.
    NImageFileConstructor constructor = ClassTable()[static_cast<size_t>(type)].load();
    return std::unique_ptr<NImageFile>(constructor ? constructor() : nullptr);
}

void SetLibraryPath(NString& field, const WCHAR* libraryPath)
{
    // The bound is that of the plug-in record's own field, so the options never carry a path
    // longer than that record could hold.
    const size_t capacity = sizeof(ImagePlugInInfo::libraryPath) / sizeof(WCHAR);
    field.AssignCopy(static_cast<int>(u16nlen(libraryPath, capacity)), libraryPath);
}

std::unique_ptr<NImageFile> CreateReaderFor(NImageFileType type, const WCHAR* path,
                                            NImageFileLoadOptions* options)
{
    // Only the plug-in reader needs the path here, because the path's extension decides which
    // library will do the work.
    if (type == kFileTypePlugIn)
        return CreatePlugInReader(path, options);
    return MakeObject(type);
}

// A stacked animation keeps all frames in one image whose height field is one frame: reducing it
// would rebuild only the first frame under the frame list of all of them.
void ReduceOpaqueThirtyTwoBits(NImage& image, const NImageFile& file)
{
    if (file.multiPage || !image.valid || image.bitCount != 32 || image.HasAlpha())
        return;
    // The fourth channel is made opaque while the image still has one; after the conversion to 24
    // bits it is gone.
    image.FillChannel(4, 255);
    image.ConvertBitDepth(24, 0);
}

// One try of the chain: true when it ended the search, with the object and its result.
bool TryClass(NImageFileType type, const WCHAR* path, bool thumbnail, bool firstFrameOnly,
              NImageFileLoadOptions* options, NImage* target, std::unique_ptr<NImageFile>& file,
              NImageFileResult& result)
{
    // Without an object the result is left as it was, and the chain goes on.
    std::unique_ptr<NImageFile> candidate = CreateReaderFor(type, path, options);
    if (!candidate)
        return false;
    if (options)
        candidate->SetLoadOptions(options);
    result = candidate->Load(path, thumbnail, firstFrameOnly, target);
    // Only this result lets the search continue. Any other failure, such as a damaged file of the
    // right format, ends it, and the object goes out with that error.
    if (result == kImageFileFormatWrongId)
        return false;
    file = std::move(candidate);
    return true;
}

// The given or the extension's class, then once the class detection names (never the same class
// twice). True when a try ended the search.
bool RunChain(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImageFileLoadOptions* options,
              NImageFileType type, NImage* target, std::unique_ptr<NImageFile>& file,
              NImageFileResult& result)
{
    // For example, photo.png holding JPEG data with type 0: the PNG class comes first and reports
    // a wrong identifier, detection then names JPEG, and that class gets the second and last try.
    // Had detection named PNG again, the chain would stop there. The file's content is examined
    // only after the first try has failed.
    const NImageFileType first = type != kFileTypeUnknown ? type : FileNameToFileType(path);
    if (TryClass(first, path, thumbnail, firstFrameOnly, options, target, file, result))
        return true;
    const NImageFileType detected = DetectFileType(path);
    if (detected == kFileTypeUnknown || detected == first)
        return false;
    return TryClass(detected, path, thumbnail, firstFrameOnly, options, target, file, result);
}

const WCHAR* ExtensionByContent(const BYTE* bytes, uint64_t size)
{
    // TGA files have no signature at their start, so their test comes after the formats that do.
    // An empty answer leaves the temporary file without a telling extension, and the load then
    // depends on content detection.
    if (IsBmpData(bytes, 0, size))
        return u".bmp";
    if (IsPngData(bytes, 0, size))
        return u".png";
    if (IsJpegData(bytes, 0, size))
        return u".jpg";
    if (IsTgaData(bytes, 0, size))
        return u".tga";
    return u"";
}
} // namespace

void RegisterImageFileClass(NImageFileType type, NImageFileConstructor constructor)
{
    // The range is checked before the cast, which would turn a negative identifier into a huge
    // index.
    if (type < 0 || type >= kFileTypeCount)
        return;
    ClassTable()[static_cast<size_t>(type)].store(constructor);
}

std::unique_ptr<NImageFile> CreateImageFileReader(NImageFileType type)
{
    // A plug-in object made here would have no library chosen, since there is no path to choose
    // by.
    if (type == kFileTypePlugIn)
        return nullptr;
    return MakeObject(type);
}

std::unique_ptr<NImageFile> CreateImageFileWriter(NImageFileType type)
{
    if (!FileTypeIsWritable(type))
        return nullptr;
    return MakeObject(type);
}

NImageFileResult OpenImageFile(std::unique_ptr<NImageFile>& file, const WCHAR* path, bool thumbnail,
                               bool firstFrameOnly, NImageFileLoadOptions* options, NImageFileType type)
{
    // Released before the path is checked, so that a call without a path leaves no object of an
    // earlier load behind.
    file.reset();
    if (!path || !*path)
        return kImageFileNotFound;
    NImageFileResult result = kImageFileFormatWrongId;
    // With a null target the picture goes into the object's own image, which is therefore the one
    // reduced below.
    if (RunChain(path, thumbnail, firstFrameOnly, options, type, nullptr, file, result))
    {
        if (result == kImageFileNoError)
            ReduceOpaqueThirtyTwoBits(file->image, *file);
        return result;
    }
    // The last resort: a JPEG stream somewhere in the first bytes of the file.
    NImageFileJPG jpeg;
    // The scan decodes into the local JPEG object, so the picture has to be copied into the
    // generic object before this function returns.
    result = LoadEmbeddedJpeg(&jpeg, path, nullptr);
    auto generic = std::make_unique<NImageFileGeneric>();
    generic->SetFileName(path);
    if (result != kImageFileFormatWrongId)
    {
        // The object keeps the type of its extension, not JPEG, although the picture came from a
        // JPEG stream.
        generic->fileType = FileNameToFileType(path);
        if (jpeg.image.valid)
            generic->image.CopyFrom(jpeg.image);
    }
    file = std::move(generic);
    return result;
}

NImageFileResult LoadImageFile(NImage* target, const WCHAR* path, bool thumbnail, bool firstFrameOnly,
                               NImageFileLoadOptions* options, NImageFileType type)
{
    if (!path || !*path)
        return kImageFileNotFound;
    if (!target)
        return kImageFileImageCreationFailed;
    std::unique_ptr<NImageFile> file;
    NImageFileResult result = kImageFileFormatWrongId;
    if (RunChain(path, thumbnail, firstFrameOnly, options, type, target, file, result))
    {
        // The pixels are in the caller's image; the object is needed only for its multiPage flag
        // and is destroyed on return.
        if (result == kImageFileNoError)
            ReduceOpaqueThirtyTwoBits(*target, *file);
        return result;
    }
    NImageFileJPG jpeg;
    return LoadEmbeddedJpeg(&jpeg, path, target);
}

NImageFileResult SaveOpenImageFile(NImageFile* source, const WCHAR* path, NImageFileType type,
                                   NImageFileSaveOptions* options)
{
    if (!path || !*path || !source)
        return kImageFileNotFound;
    // Settled before the comparison below, so identifier 0 always takes the path of the object's
    // own Save.
    if (type == kFileTypeUnknown)
        type = source->GetFileType();
    if (type == source->GetFileType())
    {
        if (options)
            source->SetSaveOptions(options);
        return source->Save(path, nullptr, nullptr);
    }
    // CreatePlugInWriter puts the library path into the caller's options, so they may be handed to
    // the writer only after this call. Without options it has already given the writer a record of
    // its own.
    std::unique_ptr<NImageFile> writer =
        type == kFileTypePlugIn ? CreatePlugInWriter(path, options) : CreateImageFileWriter(type);
    if (!writer)
        return kImageFileFormatUnknown;
    if (options)
        writer->SetSaveOptions(options);
    return writer->SaveFrom(path, source);
}

NImageFileResult SaveImageFile(NImage* source, const WCHAR* path, NImageFileType type,
                               NImageFileSaveOptions* options)
{
    if (!path || !*path)
        return kImageFileNotFound;
    if (type == kFileTypeUnknown)
        type = FileNameToFileType(path);
    std::unique_ptr<NImageFile> writer =
        type == kFileTypePlugIn ? CreatePlugInWriter(path, options) : CreateImageFileWriter(type);
    if (!writer)
        return kImageFileFormatUnknown;
    if (options)
        writer->SetSaveOptions(options);
    return writer->Save(path, source, nullptr);
}

NImageFileResult LoadImageFromResource(NImage* target, HMODULE module, const WCHAR* name, const WCHAR* type)
{
    DWORD size = 0;
    // The first call passes no buffer and only asks for the size; the second fills a buffer of
    // that size.
    if (!LoadResourceData(module, name, type, nullptr, &size) || size == 0)
        return kImageFileResourceNotValid;
    std::vector<BYTE> bytes(size);
    if (!LoadResourceData(module, name, type, bytes.data(), &size))
        return kImageFileResourceLoadFailed;

    WCHAR folder[MAX_PATH];
    WCHAR reserved[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns the length it needs when the buffer is too small, so a value of
    // MAX_PATH or more is a failure too. The 0 lets GetTempFileNameW pick an unused name and
    // create the empty file that holds it.
    if (length == 0 || length >= MAX_PATH || GetTempFileNameW(folder, u"orv", 0, reserved) == 0)
        return kImageFileFailedOpenWrite;
    NString path(reserved);
    // The content's extension goes after the whole reserved name, so name.tmp becomes name.tmp.png
    // for PNG data and two files exist. For unrecognised content both names are the same and the
    // reserved file itself is written.
    path += ExtensionByContent(bytes.data(), size);
    NImageFileResult result = kImageFileFailedOpenWrite;
    if (NFile::SaveFileSafely(path, bytes.data(), bytes.size()))
    {
        result = LoadImageFile(target, path, false, true, nullptr, 0);
        DeleteFileW(path);
    }
    // The name was reserved by an empty file of its own.
    if (path.Compare(reserved) != 0)
        DeleteFileW(reserved);
    return result;
}

namespace
{
// The plug-in bridge object, with the plug-in chosen for the path in the caller's options or, without
// them, in a fresh record of its own.
template <typename Options> std::unique_ptr<NImageFile> CreatePlugInFile(const WCHAR* path, Options* options)
{
    // One template serves both directions: the type of the options record tells reading from
    // writing.
    constexpr bool writing = std::is_same_v<Options, NImageFileSaveOptions>;
    NImageFileConstructor constructor = ClassTable()[kFileTypePlugIn].load();
    if (!constructor)
        return nullptr;
    std::unique_ptr<NImageFile> file(constructor());
    if (!file)
        return nullptr;
    // Copied out under the host's lock: the settings page may change the list meanwhile.
    NString libraryPath;
    // No plug-in lists the extension: the object is still returned, but without a library path, so
    // a null result means only that no object could be made.
    if (!ChooseImagePlugIn(path, writing, libraryPath))
        return file;
    if (options)
    {
        // The record is only filled here. Passing it to the object is left to the caller, as
        // TryClass and the save functions do after creation.
        SetLibraryPath(options->plugInPath, libraryPath);
        return file;
    }
    // Callers without options never call the setters, so the library path must reach the object
    // from here.
    Options fresh;
    SetLibraryPath(fresh.plugInPath, libraryPath);
    if constexpr (writing)
    {
        file->SetSaveOptions(&fresh);
    }
    else
    {
        // A record of zeros, as the plug-in bridge expects without the caller's options.
        fresh.backgroundColor = 0;
        file->SetLoadOptions(&fresh);
    }
    return file;
}
} // namespace

std::unique_ptr<NImageFile> CreatePlugInReader(const WCHAR* path, NImageFileLoadOptions* options)
{
    return CreatePlugInFile(path, options);
}

std::unique_ptr<NImageFile> CreatePlugInWriter(const WCHAR* path, NImageFileSaveOptions* options)
{
    return CreatePlugInFile(path, options);
}
