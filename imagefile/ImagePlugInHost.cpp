/*
 * Runs image plug-ins: shared libraries whose exported functions are looked up by name. At
 * start-up the folder is searched, each library is opened just long enough to read its
 * description, and the record joins the host's list with the library closed again.
 * ChooseImagePlugIn later finds a record by extension, notes its index as current and copies out
 * its library path. A record must be loaded again before Decode or Encode can reach any function.
 * Changes to the list or its records take the host's lock exclusively, while the choice by
 * extension shares it.
 */
#include "imagefile/ImagePlugInHost.h"

#include "base/NLogMessage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFilePLUGIN.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/WStr.h"

#include <cstring>
#include <mutex>
#include <string>

namespace
{
constexpr size_t kLibraryPathUnits = sizeof(ImagePlugInInfo::libraryPath) / sizeof(WCHAR);
// Room for 256 colours of three bytes, the most a depth of 8 bits can use.
constexpr size_t kPaletteBytes = 768;

template <size_t N> void Terminate(WCHAR (&field)[N])
{
    // A text that fills the field loses its last character; a shorter one is unchanged.
    field[N - 1] = 0;
}

// A plug-in may fill a text field to its end; the readers of the list rely on every text ending
// inside its field.
void TerminateTexts(ImagePlugInInfo& info)
{
    Terminate(info.displayName);
    Terminate(info.defaultExtension);
    Terminate(info.extensions);
    Terminate(info.filterLabel);
    Terminate(info.filterPattern);
    Terminate(info.plugInName);
    Terminate(info.author);
    Terminate(info.webAddress);
}

void SplitAtBars(const WCHAR* text, size_t capacity, std::vector<NString>& list)
{
    list.clear();
    // "png|jpg" has length 7: the bar at 3 closes the piece 0 to 3, and the end at 7 closes the
    // piece 4 to 7. The loop runs up to and including the length, because no bar follows the last
    // piece. An empty text gives one empty piece, and so does a trailing bar, so callers have to
    // skip those.
    const size_t length = u16nlen(text, capacity);
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == u'|')
        {
            NString piece;
            piece.AssignCopy(static_cast<int>(i - start), text + start);
            list.push_back(std::move(piece));
            start = i + 1;
        }
    }
}

// A file name the settings page may join to the plug-in folder: one plain component.
bool IsPlainFileName(const NString& name)
{
    if (name.IsEmpty())
        return false;
    const WCHAR* text = name;
    // The dots are looked for anywhere in the name, so a name such as a..b is refused as well.
    return !u16chr(text, u'/') && !u16chr(text, u'\\') && !u16str(text, u"..");
}

bool IsDecodableDepth(int32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Makes the target at the reported size and depth. Depths up to 8 are made with a palette (zeros
// for now) so that they keep their depth: the plug-in writes rows of exactly that depth.
NImageFileResult CreateTarget(NImage& target, int32_t width, int32_t height, int32_t bits)
{
    // Signed sizes are tested before the casts below, which would turn a negative one into a huge
    // positive number.
    if (width <= 0 || height <= 0 || !IsDecodableDepth(bits))
        return kImageFileImageCreationFailed;
    // Refused whatever the plug-in reports.
    if (!FitsPixelLimit(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
        return kImageFileFormatSubfeatureNotSupported;
    static const BYTE kZeroPalette[kPaletteBytes] = {};
    const bool created = target.Create(width, height, bits, 0, bits <= 8 ? kZeroPalette : nullptr);
    // The plug-in will write rows of the reported depth straight into these pixels. An image that
    // came out at another depth would have rows of another length, so it is refused here.
    if (!created || target.bitCount != bits || !target.pixels)
        return kImageFileImageCreationFailed;
    return kImageFileNoError;
}

std::u16string ExtensionOfPath(const WCHAR* path)
{
    if (!path)
        return {};
    const WCHAR* dot = u16rchr(path, u'.');
    const WCHAR* slash = u16rchr(path, u'/');
    // In /pics.old/scan the last dot is at 5 and the last slash at 9, so the dot belongs to the
    // folder and the file has no extension.
    if (!dot || (slash && slash > dot))
        return {};
    return u16dup(dot + 1, 15);
}

bool ListsExtension(const ImagePlugIn& plugIn, const std::u16string& extension)
{
    std::vector<NString> extensions;
    plugIn.GetExtensions(extensions);
    for (const NString& candidate : extensions)
    {
        // Empty pieces come from stray bars in the plug-in's list and must match nothing.
        if (!candidate.IsEmpty() && u16icmp(candidate, extension.c_str()) == 0)
            return true;
    }
    return false;
}

template <typename Function> Function Bind(const ImagePlugIn& plugIn, const char* name)
{
    // Each call looks its function up anew, so no pointer can outlive the library. Null means an
    // unloaded record or a missing export, and the wrappers below decide what that is worth.
    if (!plugIn.loaded || !plugIn.module)
        return nullptr;
    return reinterpret_cast<Function>(GetProcAddress(plugIn.module, name));
}
} // namespace

bool ImagePlugIn::Load(const WCHAR* libraryPath, bool showFailure)
{
    if (!libraryPath)
        return false;
    // Cleared first, so that a failed load does not leave the description of an earlier one.
    std::memset(&info, 0, sizeof info);
    // A cut path would name another file.
    if (u16len(libraryPath) >= kLibraryPathUnits)
    {
        WriteNLogMessage(u"No PlugIn Load: %s", libraryPath);
        return false;
    }
    u16ncpy(info.libraryPath, kLibraryPathUnits, libraryPath);
    // A record that is already loaded keeps its library and only has its description read again.
    if (!loaded)
    {
        module = LoadLibraryW(libraryPath);
        if (!module)
        {
            if (showFailure)
                ShowNLogMessage(u"No PlugIn Load: %s", libraryPath);
            else
                WriteNLogMessage(u"No PlugIn Load: %s", libraryPath);
            return false;
        }
        // Set before the initialisation call, because Bind refuses a record that is not marked as
        // loaded.
        loaded = 1;
        InitializePlugIn();
    }
    // The host enters its own version before asking. A plug-in that writes a different one is
    // turned away below; one that leaves the field alone passes.
    info.interfaceVersion = kImagePlugInInterfaceVersion;
    GetPlugInInfo(&info);
    if (info.interfaceVersion != kImagePlugInInterfaceVersion)
    {
        Unload();
        return false;
    }
    // The path is the host's: a plug-in's answer never decides which file is loaded later.
    std::memset(info.libraryPath, 0, sizeof info.libraryPath);
    u16ncpy(info.libraryPath, kLibraryPathUnits, libraryPath);
    TerminateTexts(info);
    return true;
}

bool ImagePlugIn::Unload()
{
    if (loaded && module)
    {
        // The order matters: the plug-in's clean-up is code inside the library, and Bind still
        // needs the module and the loaded mark to find it. Afterwards both are cleared, so a
        // second call does nothing. The description stays, and the host's list depends on that.
        UninitializePlugIn();
        FreeLibrary(module);
    }
    module = nullptr;
    loaded = 0;
    return true;
}

void ImagePlugIn::GetExtensions(std::vector<NString>& list) const
{
    // Works from the description alone, so it also serves records whose library is closed.
    SplitAtBars(info.extensions, sizeof(info.extensions) / sizeof(WCHAR), list);
}

void ImagePlugIn::GetPlugInFiles(std::vector<NString>& list)
{
    std::vector<WCHAR> buffer(kImagePlugInFilesCapacity, 0);
    if (!loaded)
        ShowNLogMessage(u"No PlugIn Load GetPlugInFiles: %s", info.libraryPath);
    else
        GetPlugInFiles(buffer.data(), kImagePlugInFilesCapacity);
    // The plug-in may have filled the buffer to its end. When the record is not loaded, the buffer
    // is all zeros and splits into one empty piece, which the filter below drops, leaving an empty
    // list.
    buffer.back() = 0;
    std::vector<NString> pieces;
    SplitAtBars(buffer.data(), buffer.size(), pieces);
    list.clear();
    for (NString& piece : pieces)
    {
        if (IsPlainFileName(piece))
            list.push_back(std::move(piece));
    }
}

NImageFileResult ImagePlugIn::Decode(const WCHAR* path, NImage& target, bool thumbnail, bool firstFrameOnly,
                                     int32_t exposure, bool rawDecodeJpeg)
{
    std::memset(&formatInfo, 0, sizeof formatInfo);
    // The plug-in gets this wish and the record's size before it describes the file; the record
    // was cleared just above, so both must be set after that.
    formatInfo.rawDecodeJpeg = rawDecodeJpeg ? 1 : 0;
    formatInfo.size = kImagePlugInFormatInfoSize;
    if (!Bind<DllGetFormatInfoFunction>(*this, "Dll_GetFormatInfo"))
        return kImageFilePlugInFunctionPointer;
    NImageFileResult result = GetFormatInfo(path, &formatInfo);
    if (result != kImageFileNoError)
        return result;
    // Set only after the plug-in has filled the record, since its answer could overwrite them.
    formatInfo.hdrExposure = exposure;
    if (firstFrameOnly)
        formatInfo.frameInfo = 0;

    BYTE palette[kPaletteBytes] = {};
    // A thumbnail request falls back to the full picture when the file has no preview.
    const bool preview = thumbnail && formatInfo.hasPreview != 0;
    if (preview)
    {
        // The target is made from the preview's own size and depth, not the picture's, because the
        // plug-in writes directly into its pixels. It must therefore exist before the decode call.
        result = CreateTarget(target, formatInfo.previewWidth, formatInfo.previewHeight,
                              formatInfo.previewBitsPerPixel);
        if (result != kImageFileNoError)
            return result;
        result = DecodeFormatPreview(path, &formatInfo, target.pixels, palette);
    }
    else
    {
        result = CreateTarget(target, formatInfo.width, formatInfo.height, formatInfo.bitsPerPixel);
        if (result != kImageFileNoError)
            return result;
        result = DecodeFormat(path, &formatInfo, target.pixels, palette);
    }
    // The colours are known only after decoding, so they replace the zeros from CreateTarget now.
    // A 4-bit picture takes 1 << 4 = 16 entries.
    if (target.bitCount <= 8)
        target.SetPalette(palette, 1 << target.bitCount);
    return result;
}

NImageFileResult ImagePlugIn::Encode(const WCHAR* path, NImage& source)
{
    if (!source.valid || !path)
        return kImageFileImageNotValid;
    // Only the size, dimensions and depth are given; every other field reaches the plug-in as
    // zero.
    ImagePlugInFormatInfo format;
    std::memset(&format, 0, sizeof format);
    format.size = kImagePlugInFormatInfoSize;
    format.width = source.width;
    format.height = source.height;
    format.bitsPerPixel = source.bitCount;
    BYTE palette[kPaletteBytes] = {};
    if (source.bitCount <= 8)
    {
        // At 4 bits there are 16 entries, the last in bytes 45 to 47, in the order red, green,
        // blue. Deeper pictures skip this and pass a palette of zeros.
        const int entries = 1 << source.bitCount;
        for (int i = 0; i < entries; ++i)
        {
            palette[3 * i] = source.palette[i].rgbtRed;
            palette[3 * i + 1] = source.palette[i].rgbtGreen;
            palette[3 * i + 2] = source.palette[i].rgbtBlue;
        }
    }
    return EncodeFormat(path, &format, source.pixels, palette);
}

int32_t ImagePlugIn::InitializePlugIn()
{
    // An export missing here or in the wrappers down to IsFormat counts as the answer 0. The
    // format, decode and encode wrappers after them return kImageFilePlugInFunctionPointer
    // instead, so that Decode and Encode can report the lack.
    auto function = Bind<DllInitializePlugInFunction>(*this, "Dll_InitializePlugIn");
    return function ? function() : 0;
}

int32_t ImagePlugIn::UninitializePlugIn()
{
    auto function = Bind<DllUninitializePlugInFunction>(*this, "Dll_UninitializePlugIn");
    return function ? function() : 0;
}

int32_t ImagePlugIn::GetPlugInInfo(ImagePlugInInfo* record)
{
    auto function = Bind<DllGetPlugInInfoFunction>(*this, "Dll_GetPlugInInfo");
    return function ? function(record) : 0;
}

int32_t ImagePlugIn::GetPlugInFiles(WCHAR* buffer, int32_t count)
{
    auto function = Bind<DllGetPlugInFilesFunction>(*this, "Dll_GetPlugInFiles");
    return function ? function(buffer, count) : 0;
}

int32_t ImagePlugIn::IsFormat(const BYTE* data, uint32_t position, uint32_t size)
{
    auto function = Bind<DllIsFormatFunction>(*this, "Dll_IsFormat");
    return function ? function(data, position, size) : 0;
}

int32_t ImagePlugIn::GetFormatInfo(const WCHAR* path, ImagePlugInFormatInfo* format)
{
    auto function = Bind<DllGetFormatInfoFunction>(*this, "Dll_GetFormatInfo");
    return function ? function(path, format) : kImageFilePlugInFunctionPointer;
}

int32_t ImagePlugIn::DecodeFormat(const WCHAR* path, ImagePlugInFormatInfo* format, BYTE* pixels,
                                  BYTE* palette)
{
    auto function = Bind<DllDecodeFormatFunction>(*this, "Dll_DecodeFormat");
    return function ? function(path, format, pixels, palette) : kImageFilePlugInFunctionPointer;
}

int32_t ImagePlugIn::DecodeFormatPreview(const WCHAR* path, ImagePlugInFormatInfo* format, BYTE* pixels,
                                         BYTE* palette)
{
    // The preview export has the same signature as the full decode and so shares its function
    // type.
    auto function = Bind<DllDecodeFormatFunction>(*this, "Dll_DecodeFormatPreview");
    return function ? function(path, format, pixels, palette) : kImageFilePlugInFunctionPointer;
}

int32_t ImagePlugIn::EncodeFormat(const WCHAR* path, ImagePlugInFormatInfo* format, BYTE* pixels,
                                  BYTE* palette)
{
    auto function = Bind<DllEncodeFormatFunction>(*this, "Dll_EncodeFormat");
    return function ? function(path, format, pixels, palette, nullptr) : kImageFilePlugInFunctionPointer;
}

ImagePlugInHost::~ImagePlugInHost()
{
    // Records entered by AddPlugIn are already closed, and for them this does nothing; it matters
    // for any that were loaded since.
    for (ImagePlugIn& plugIn : plugIns)
        plugIn.Unload();
}

void ImagePlugInHost::LoadFolder(const WCHAR* folder)
{
    if (!folder || !*folder)
        return;
    std::u16string base(folder);
    // Reading the last character relies on the check above that the folder is not empty.
    if (base.back() != u'/')
        base += u'/';
    const std::u16string pattern = base + u"TVQ_*.so";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
    {
        // In this loop, continue goes to the condition at the bottom, so the search still
        // advances.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::u16string path = base + found.cFileName;
        // The answer is ignored on purpose of the loop: one library that fails does not keep the
        // others out. The order found here becomes the order of the list, in which
        // ChooseImagePlugIn takes the first match.
        AddPlugIn(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool ImagePlugInHost::AddPlugIn(const WCHAR* libraryPath)
{
    if (!libraryPath)
        return false;
    // Loading a library runs its code: a folder or file that another account can write is no
    // place to take it from.
    if (!IsLibraryLocationTrusted(libraryPath))
    {
        WriteNLogMessage(u"PlugIn not trusted: %s", libraryPath);
        return false;
    }
    ImagePlugIn record;
    // Load opens the library only when the loaded mark is 0, so the record has to start as zeros.
    std::memset(&record, 0, sizeof record);
    if (!record.Load(libraryPath, true))
        return false;
    // The library is closed before the record is copied into the list; only its description is
    // kept. The lock is taken after that, so the plug-in's code never runs under it here and
    // readers do not wait for a library to load.
    record.Unload();
    std::unique_lock guard(lock);
    plugIns.push_back(record);
    return true;
}

ImagePlugInHost& GetImagePlugInHost()
{
    static ImagePlugInHost host;
    return host;
}

ImagePlugIn* GetCurrentImagePlugIn()
{
    ImagePlugInHost& host = GetImagePlugInHost();
    // StopImagePlugIns empties the list without resetting this index, so it is compared with the
    // list's size each time. The result points into the host's list and is not a copy.
    const int32_t index = host.current.load();
    if (index < 0 || static_cast<size_t>(index) >= host.plugIns.size())
        return nullptr;
    return &host.plugIns[static_cast<size_t>(index)];
}

NImageFileResult StartImagePlugIns(const WCHAR* folder)
{
    // Registered before the folder is looked at, so plug-in objects can be made even when the
    // folder is missing and the list stays empty.
    RegisterImageFileClass(kFileTypePlugIn, CreateNImageFilePLUGIN);
    const DWORD attributes = folder ? GetFileAttributesW(folder) : INVALID_FILE_ATTRIBUTES;
    // The invalid value has all bits set, the directory bit included, so it needs a test of its
    // own.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return kImageFilePlugInMissing;
    GetImagePlugInHost().LoadFolder(folder);
    return kImageFileNoError;
}

NImageFileResult StopImagePlugIns()
{
    ImagePlugInHost& host = GetImagePlugInHost();
    // Waits for a choice in progress to finish before the records it reads are removed.
    std::unique_lock guard(host.lock);
    for (ImagePlugIn& plugIn : host.plugIns)
        plugIn.Unload();
    host.plugIns.clear();
    return kImageFileNoError;
}

bool ChooseImagePlugIn(const WCHAR* path, bool encode, NString& libraryPath)
{
    const std::u16string extension = ExtensionOfPath(path);
    if (extension.empty())
        return false;
    ImagePlugInHost& host = GetImagePlugInHost();
    // A shared lock is enough: the list is only read, and the current index is atomic.
    std::shared_lock guard(host.lock);
    for (size_t i = 0; i < host.plugIns.size(); ++i)
    {
        const ImagePlugIn& plugIn = host.plugIns[i];
        if ((encode ? plugIn.info.canEncode : plugIn.info.canDecode) == 0 ||
            !ListsExtension(plugIn, extension))
            continue;
        // The first match wins, and its position in the list becomes the current index. The path
        // is copied while the lock is held, so the caller's text does not depend on the list
        // afterwards.
        host.current.store(static_cast<int32_t>(i));
        const WCHAR* field = plugIn.info.libraryPath;
        libraryPath.AssignCopy(static_cast<int>(u16nlen(field, kLibraryPathUnits)), field);
        return true;
    }
    return false;
}

void RememberImagePlugInDecode(const WCHAR* libraryPath, const ImagePlugInFormatInfo& format)
{
    if (!libraryPath)
        return;
    ImagePlugInHost& host = GetImagePlugInHost();
    // Exclusive, because a record in the list is written.
    std::unique_lock guard(host.lock);
    for (ImagePlugIn& plugIn : host.plugIns)
    {
        // The record is found by its library path, not by the current index, which another choice
        // may have moved since. When no record has this path, nothing is stored.
        if (u16ncmp(plugIn.info.libraryPath, libraryPath, kLibraryPathUnits) == 0)
        {
            plugIn.formatInfo = format;
            return;
        }
    }
}
