/*
 * Opens libtiff handles over a file descriptor, a memory block or an NFile, and sends libtiff's
 * messages to the log. Each opener builds a short-lived Options with the allocation limit and
 * message handlers. For memory and NFile it also allocates a small client object, which libtiff
 * passes to the callbacks here for every read, write and seek. Once the open succeeds the close
 * callback deletes that object; until then it belongs to the opener. The bytes or NFile behind it
 * are borrowed and must outlive the handle.
 */
#include "imagefile/TiffHandles.h"

#include "base/NLogMessage.h"
#include "platform/kernel/Stdio.h"
#include "platform/kernel/Utf.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
// libtiff's own buffers (strips, tiles, directories) stay below this; larger requests of a damaged
// or hostile file fail in libtiff instead of exhausting memory.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(1) << 30;

// Formats into a fixed buffer, so a message is cut after 1023 bytes. The finished text is passed
// on as an argument, not as a format, which keeps percent signs in it literal.
void LogMessage(const char* kind, const char* module, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    const std::u16string wide = Utf8ToUtf16(text);
    const std::u16string where = Utf8ToUtf16(module ? module : "");
    const std::u16string what = Utf8ToUtf16(kind);
    WriteNLogMessage(u"%s: %s - %s", what.c_str(), where.c_str(), wide.c_str());
}

int HandleError(TIFF*, void*, const char* module, const char* format, va_list args)
{
    LogMessage("TIFF error", module, format, args);
    return 1; // handled: the global handlers stay silent
}

int HandleWarning(TIFF*, void*, const char* module, const char* format, va_list args)
{
    LogMessage("TIFF warning", module, format, args);
    return 1;
}

void GlobalError(thandle_t, const char* module, const char* format, va_list args)
{
    LogMessage("TIFF error", module, format, args);
}

void GlobalWarning(thandle_t, const char* module, const char* format, va_list args)
{
    LogMessage("TIFF warning", module, format, args);
}

// Needed only during the open call, since libtiff copies the settings into the handle. When the
// allocation fails the pointer stays null and libtiff opens with its defaults, leaving messages to
// the global handlers installed first.
struct Options
{
    TIFFOpenOptions* options;
    Options() : options(TIFFOpenOptionsAlloc())
    {
        RouteTiffMessagesToLog();
        if (!options)
            return;
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, HandleError, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, HandleWarning, nullptr);
    }
    ~Options() { TIFFOpenOptionsFree(options); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
};

struct MemorySource
{
    const BYTE* data;
    toff_t size;
    toff_t position;
};

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t count)
{
    MemorySource* source = static_cast<MemorySource*>(handle);
    // A seek may have moved past the end. Returning here keeps the subtraction below from
    // wrapping. With 100 bytes, position 90 and a request for 20, the read delivers 10.
    if (count <= 0 || source->position >= source->size)
        return 0;
    const toff_t left = source->size - source->position;
    const toff_t taken = static_cast<toff_t>(count) < left ? static_cast<toff_t>(count) : left;
    std::memcpy(buffer, source->data + source->position, static_cast<size_t>(taken));
    source->position += taken;
    return static_cast<tmsize_t>(taken);
}

tmsize_t MemoryWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence)
{
    MemorySource* source = static_cast<MemorySource*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = source->position;
    else if (whence == SEEK_END)
        base = source->size;
    // Offsets are unsigned here; libtiff passes negative moves as their two's complement.
    source->position = base + offset;
    return source->position;
}

int MemoryClose(thandle_t handle)
{
    delete static_cast<MemorySource*>(handle);
    return 0;
}

toff_t MemorySize(thandle_t handle)
{
    return static_cast<MemorySource*>(handle)->size;
}

// Offers the caller's buffer itself as the mapping, so libtiff can read from it without copying.
// MemoryUnmap has nothing to release for the same reason.
int MemoryMap(thandle_t handle, void** base, toff_t* size)
{
    MemorySource* source = static_cast<MemorySource*>(handle);
    *base = const_cast<BYTE*>(source->data);
    *size = source->size;
    return 1;
}

void MemoryUnmap(thandle_t, void*, toff_t) {}

struct FileTarget
{
    NFile* file;
    bool* writeFailed;
    void Failed() const
    {
        if (writeFailed)
            *writeFailed = true;
    }
};

tmsize_t FileRead(thandle_t handle, void* buffer, tmsize_t count)
{
    FileTarget* target = static_cast<FileTarget*>(handle);
    if (count <= 0)
        return 0;
    tmsize_t total = 0;
    BYTE* at = static_cast<BYTE*>(buffer);
    while (total < count)
    {
        // Read takes a 32-bit count, so large requests go in parts of at most 1 GiB; 2.5 GiB takes
        // three. A part that comes back short ends the loop, and libtiff sees the smaller total.
        const tmsize_t part = count - total > 0x40000000 ? 0x40000000 : count - total;
        const DWORD got = target->file->Read(at + total, static_cast<DWORD>(part));
        total += got;
        if (got < part)
            break;
    }
    return total;
}

tmsize_t FileWrite(thandle_t handle, void* buffer, tmsize_t count)
{
    FileTarget* target = static_cast<FileTarget*>(handle);
    if (count < 0)
        return -1;
    tmsize_t total = 0;
    const BYTE* at = static_cast<const BYTE*>(buffer);
    while (total < count)
    {
        const tmsize_t part = count - total > 0x40000000 ? 0x40000000 : count - total;
        if (!target->file->Write(at + total, static_cast<DWORD>(part)))
        {
            // The flag tells the owner of the NFile about the failure even where libtiff's own
            // result does not reach it.
            target->Failed();
            return -1;
        }
        total += part;
    }
    return total;
}

toff_t FileSeek(thandle_t handle, toff_t offset, int whence)
{
    FileTarget* target = static_cast<FileTarget*>(handle);
    const DWORD origin = whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : 0;
    const ULONGLONG position = target->file->Seek(static_cast<LONGLONG>(offset), origin);
    // Position 0 is taken as a failed seek unless the request was for the absolute start, the one
    // case where 0 is the expected answer.
    if (position == 0 && !(origin == 0 && offset == 0))
    {
        target->Failed();
        return static_cast<toff_t>(-1);
    }
    return position;
}

int FileClose(thandle_t handle)
{
    delete static_cast<FileTarget*>(handle);
    return 0;
}

toff_t FileSize(thandle_t handle)
{
    return static_cast<FileTarget*>(handle)->file->GetLength();
}

// Returning 0 declines the mapping, so libtiff falls back to the read and seek callbacks.
int NoMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void NoUnmap(thandle_t, void*, toff_t) {}
} // namespace

void RouteTiffMessagesToLog()
{
    // The handlers are process-wide, so they are set once even when several threads open files
    // together. Clearing the plain handlers silences libtiff's default output to standard error;
    // the extended ones then receive the messages.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       TIFFSetErrorHandler(nullptr);
                       TIFFSetWarningHandler(nullptr);
                       TIFFSetErrorHandlerExt(GlobalError);
                       TIFFSetWarningHandlerExt(GlobalWarning);
                   });
}

TIFF* OpenTiffForReading(const WCHAR* path)
{
    if (!path || !*path)
        return nullptr;
    const int descriptor = _wopen(path, _O_RDONLY | _O_BINARY);
    if (descriptor < 0)
        return nullptr;
    Options options;
    // libtiff maps the descriptor and closes it with the handle; a failed open leaves it here.
    TIFF* tiff = TIFFFdOpenExt(descriptor, Utf16ToUtf8(U16View(path)).c_str(), "rM", options.options);
    if (!tiff)
        _close(descriptor);
    return tiff;
}

TIFF* OpenTiffInMemory(const BYTE* data, size_t size)
{
    if (!data || size == 0)
        return nullptr;
    Options options;
    MemorySource* source = new MemorySource{data, static_cast<toff_t>(size), 0};
    TIFF* tiff = TIFFClientOpenExt("memory", "rM", source, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                   MemorySize, MemoryMap, MemoryUnmap, options.options);
    // A failed open leaves the client data to the caller; TIFFClose frees it otherwise.
    if (!tiff)
        delete source;
    return tiff;
}

TIFF* OpenTiffOnFile(NFile& file, const char* mode, bool* writeFailed)
{
    if (!file.IsOpen())
        return nullptr;
    Options options;
    FileTarget* target = new FileTarget{&file, writeFailed};
    TIFF* tiff = TIFFClientOpenExt("file", mode, target, FileRead, FileWrite, FileSeek, FileClose, FileSize,
                                   NoMap, NoUnmap, options.options);
    // libtiff does not call FileClose after a failed open, so the target is freed here. The NFile
    // stays open in either case.
    if (!tiff)
        delete target;
    return tiff;
}

// For a handle opened for writing, TIFFClose still flushes pending data and the directory through
// FileWrite. The writeFailed flag given to OpenTiffOnFile is therefore final only after this call.
void CloseTiff(TIFF* tiff)
{
    if (tiff)
        TIFFClose(tiff);
}
