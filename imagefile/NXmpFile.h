#pragma once
// A file's XMP packet through the XMP toolkit (exempi) and its smart file handlers. On an update
// the JPEG, TIFF and Photoshop handlers also write what they reconcile from the packet into the
// file's EXIF and IPTC data. The toolkit is started once per process and stays up: starting and
// ending it around each call would race with readers on other threads, for its state is global.
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _Xmp* XmpPtr;
typedef struct _XmpFile* XmpFilePtr;

// The toolkit's four-character file format codes (XMP_FileFormat).
inline constexpr uint32_t kXmpFormatUnknown = 0x20202020u;   // '    '
inline constexpr uint32_t kXmpFormatJpeg = 0x4A504547u;      // 'JPEG'
inline constexpr uint32_t kXmpFormatTiff = 0x54494646u;      // 'TIFF'
inline constexpr uint32_t kXmpFormatPhotoshop = 0x50534420u; // 'PSD '
inline constexpr uint32_t kXmpFormatPng = 0x504E4720u;       // 'PNG '
inline constexpr uint32_t kXmpFormatWmav = 0x574D4156u;      // 'WMAV'
inline constexpr uint32_t kXmpFormatMpeg4 = 0x4D503420u;     // 'MP4 '
inline constexpr uint32_t kXmpFormatAvi = 0x41564920u;       // 'AVI '
inline constexpr uint32_t kXmpFormatMp3 = 0x4D503320u;       // 'MP3 '

// The published namespaces of the properties the program reads and writes.
inline constexpr const char kXmpBasicNamespace[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr const char kMicrosoftPhotoNamespace[] = "http://ns.microsoft.com/photo/1.0/";

// True once the toolkit runs (started on the first call, with the Microsoft photo namespace
// registered under its prefix MicrosoftPhoto); false for good when it cannot be started.
bool XmpToolkitReady();

class NXmpFile
{
public:
    NXmpFile() = default;
    NXmpFile(const NXmpFile&) = delete;
    NXmpFile& operator=(const NXmpFile&) = delete;
    // Closes the file without writing.
    ~NXmpFile();

    // Opens the file with the smart handler of the format and reads its packet (an empty one when
    // the file has none). False when the toolkit is not ready, the file cannot be opened, the
    // handler found is of another format, or the file's packet cannot be parsed.
    bool Open(const WCHAR* path, uint32_t format, bool forUpdate);

    // The integer property; false when it is missing or no integer.
    bool GetInt(const char* space, const char* name, int& value) const;
    bool SetInt(const char* space, const char* name, int value);
    // The property's text, or the texts of its items when it is an array (a bag of keywords, an
    // alternative of languages); false when it is missing.
    bool GetTexts(const char* space, const char* name, std::vector<std::string>& texts) const;

    // Puts the changed packet into the file, when its handler can take it, and closes the file
    // through a temporary that replaces it only when all was written. False when nothing was
    // written.
    bool PutAndClose();

private:
    void Close();
    // False when the packet the file holds is there but is no XMP.
    bool FilePacketParses() const;

    XmpFilePtr m_file = nullptr;
    XmpPtr m_packet = nullptr;
};
