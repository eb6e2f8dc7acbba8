#pragma once
// The list of format plug-ins. At start-up every "TVQ_*.so" library of the plug-in folder is
// loaded once, asked for its information record and unloaded again; the list keeps the records.
// Every later decode or encode loads the library again for that one call (NImageFilePLUGIN). The
// format tables consult the list for plug-in extensions, names and filter entries; an empty list
// changes nothing there.
#include "base/NString.h"
#include "image/NImage.h"
#include "imagefile/ImagePlugInInterface.h"
#include "imagefile/NImageFile.h"
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <vector>

// The host's record of one plug-in. No library stays loaded between operations; a record in the
// host's list always has module null and loaded clear.
struct ImagePlugIn
{
    ImagePlugInInfo info;
    ImagePlugInFormatInfo formatInfo; // the record of the last decode
    HMODULE module;
    uint8_t loaded;

    // Loads the library (when not loaded yet) and asks it for its record; true when it answered
    // interface version 2, or has no Dll_GetPlugInInfo (then with an empty record), and then the
    // library stays loaded. A library that cannot be loaded is logged, and shown in a message box
    // when showFailure is set, which only the user-interface thread may ask for.
    bool Load(const WCHAR* libraryPath, bool showFailure);
    // Calls Dll_UninitializePlugIn when present and frees the library; true.
    bool Unload();

    // The extensions field split at "|"; an empty field gives one empty entry.
    void GetExtensions(std::vector<NString>& list) const;
    // The names of the plug-in's own files, from the loaded library. They are the plug-in's claim,
    // not paths: only plain names of files in the plug-in's folder are kept (no separator, no "..").
    void GetPlugInFiles(std::vector<NString>& list);

    // Decodes the file into the target with Dll_GetFormatInfo and Dll_DecodeFormat (or
    // Dll_DecodeFormatPreview for a thumbnail when the plug-in offers a preview); the library must be
    // loaded. kImageFilePlugInFunctionPointer for a missing export, kImageFileImageCreationFailed for a
    // picture the target cannot be made at, kImageFileFormatSubfeatureNotSupported for one larger than 2^28
    // pixels, else the plug-in's result.
    NImageFileResult Decode(const WCHAR* path, NImage& target, bool thumbnail, bool firstFrameOnly,
                            int32_t exposure, bool rawDecodeJpeg);
    // Writes the image with Dll_EncodeFormat; kImageFileImageNotValid for an invalid image or no path,
    // kImageFilePlugInFunctionPointer without the export, else the plug-in's result.
    NImageFileResult Encode(const WCHAR* path, NImage& source);

    // One call per export on the loaded library. The decoding and encoding ones answer
    // kImageFilePlugInFunctionPointer when the export is missing; the others do nothing then and answer 0.
    int32_t InitializePlugIn();
    int32_t UninitializePlugIn();
    int32_t GetPlugInInfo(ImagePlugInInfo* record);
    int32_t GetPlugInFiles(WCHAR* buffer, int32_t count);
    int32_t IsFormat(const BYTE* data, uint32_t position, uint32_t size);
    int32_t GetFormatInfo(const WCHAR* path, ImagePlugInFormatInfo* format);
    int32_t DecodeFormat(const WCHAR* path, ImagePlugInFormatInfo* format, BYTE* pixels, BYTE* palette);
    int32_t DecodeFormatPreview(const WCHAR* path, ImagePlugInFormatInfo* format, BYTE* pixels,
                                BYTE* palette);
    int32_t EncodeFormat(const WCHAR* path, ImagePlugInFormatInfo* format, BYTE* pixels, BYTE* palette);
};

struct ImagePlugInHost
{
    ImagePlugInHost() = default;
    ImagePlugInHost(const ImagePlugInHost&) = delete;
    ImagePlugInHost& operator=(const ImagePlugInHost&) = delete;
    ~ImagePlugInHost();

    // Scans the folder for "TVQ_*.so" and appends every library that loads and is accepted. The
    // process's current folder is left alone: libraries are loaded by their full paths.
    void LoadFolder(const WCHAR* folder);
    // The per-file step of the scan; true when the library was appended.
    bool AddPlugIn(const WCHAR* libraryPath);

    // Written by every plug-in factory call on any thread, hence atomic.
    std::atomic<int32_t> current{0};
    // Changed only by StartImagePlugIns and StopImagePlugIns (the user-interface thread) under the
    // exclusive lock; every reader holds the shared lock while it walks the list or uses a record
    // of it, GetCurrentImagePlugIn's answer included.
    std::vector<ImagePlugIn> plugIns;
    mutable std::shared_mutex lock;
};

ImagePlugInHost& GetImagePlugInHost();
// The record at the host's current index; null when the list is empty or the index lies outside it.
// The caller holds the host's lock (shared) for as long as it uses the record.
ImagePlugIn* GetCurrentImagePlugIn();

// Enters the plug-in class of identifier 48 with the factories; then kImageFilePlugInMissing when the folder
// does not exist, otherwise scans it and answers 0. The list is appended to: a rescan stops the plug-ins
// first.
NImageFileResult StartImagePlugIns(const WCHAR* folder);
// Empties the list; 0.
NImageFileResult StopImagePlugIns();

// The first plug-in of the list that can decode (encode) files with the path's extension: it becomes
// the current one and its library path is copied out. False when none lists the extension.
bool ChooseImagePlugIn(const WCHAR* path, bool encode, NString& libraryPath);
// Keeps the format record of a finished decode in the list's record of that library, so that the
// current plug-in's record tells what the last decode reported (its position, for one).
void RememberImagePlugInDecode(const WCHAR* libraryPath, const ImagePlugInFormatInfo& format);
