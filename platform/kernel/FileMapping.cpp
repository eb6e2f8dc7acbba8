/*
 * Carries the Windows section calls on top of mmap. CreateFileMappingW checks the file handle's
 * rights, settles the size and registers a MappingObject; MapViewOfFile looks that object up, maps
 * its descriptor and enters the view's address and length in a process-wide table. UnmapViewOfFile
 * and FlushViewOfFile receive only an address, so they depend on that table for the length. A view
 * holds no reference to its mapping object, because the system keeps mapped pages valid after the
 * descriptor is closed.
 */
#include "platform/kernel/FileMapping.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvq::file;

namespace
{
// Stricter than mmap, which asks only for page alignment: with 4096-byte pages an offset of 4096
// would map, but is refused here.
constexpr ULONGLONG kGranularity = 65536;

class MappingObject : public KernelObject
{
public:
    ~MappingObject() override
    {
        // Closes only the mapping's own descriptor; the one in the FileObject belongs to that
        // object.
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1; // own duplicate of the file's descriptor, or the memory of a file-less mapping
    bool writable = false;
    ULONGLONG size = 0;
    // Keeps the file's share entry alive as long as the mapping is, as Windows keeps the file
    // in use while a section of it exists.
    std::shared_ptr<FileObject> file;
};

struct ViewTable
{
    std::mutex lock;
    // Start address of each live view to its length in bytes, guarded by lock. An address inside a
    // view is not a key and is not found.
    std::map<uintptr_t, size_t> views;
};

ViewTable& Views()
{
    static ViewTable* table = new ViewTable; // never destroyed: views may be unmapped during exit
    return *table;
}
} // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name)
{
    // A high part of 1 and a low part of 0 give 4294967296 bytes.
    ULONGLONG size = (static_cast<ULONGLONG>(maximumSizeHigh) << 32) | maximumSizeLow;
    bool writable;
    // Only the low byte selects the protection; higher flag bits are ignored.
    switch (protect & 0xFF)
    {
    case PAGE_READONLY:
    // Counts as not writable because copy views write to private pages and never to the file.
    case PAGE_WRITECOPY:
        writable = false;
        break;
    case PAGE_READWRITE:
        writable = true;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mapping = std::make_shared<MappingObject>();
    mapping->writable = writable;
    if (file == INVALID_HANDLE_VALUE)
    {
        // Without a file there is no length to fall back on, so 0 is an error here.
        if (size == 0)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Memory of the mapping itself, so that all its views see the same bytes.
        mapping->fd = ::memfd_create("tvq-mapping", MFD_CLOEXEC);
        // ftruncate extends the empty memory file with zeros. On failure the destructor closes the
        // descriptor.
        if (mapping->fd < 0 || ::ftruncate(mapping->fd, static_cast<off_t>(size)) != 0)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        mapping->size = size;
        return RegisterKernelObject(std::move(mapping));
    }
    auto object = LookupKernelObjectAs<FileObject>(file);
    if (!object)
        return nullptr;
    // Read access is needed even for a read-write mapping, since every view is mapped with
    // PROT_READ.
    if (object->isDirectory || !(object->access & GENERIC_READ) ||
        (writable && !(object->access & GENERIC_WRITE)))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat st;
    if (::fstat(object->fd, &st) != 0)
    {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    ULONGLONG fileSize = static_cast<ULONGLONG>(st.st_size);
    if (size == 0)
    {
        if (fileSize == 0)
        {
            SetLastError(ERROR_FILE_INVALID);
            return nullptr;
        }
        size = fileSize;
    }
    else if (size > fileSize)
    {
        if (!writable)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // The file itself must grow: touching a mapped page wholly past the end of a file raises
        // SIGBUS. The new length remains after the mapping is closed.
        if (::ftruncate(object->fd, static_cast<off_t>(size)) != 0)
        {
            SetLastError(errno == EFBIG ? ERROR_DISK_FULL : Win32ErrorFromErrno(errno));
            return nullptr;
        }
    }
    mapping->fd = ::fcntl(object->fd, F_DUPFD_CLOEXEC, 0);
    if (mapping->fd < 0)
    {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    mapping->size = size;
    mapping->file = std::move(object);
    HANDLE handle = RegisterKernelObject(std::move(mapping));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    auto object = LookupKernelObjectAs<MappingObject>(mapping);
    if (!object)
        return nullptr;
    ULONGLONG offset = (static_cast<ULONGLONG>(offsetHigh) << 32) | offsetLow;
    bool wantWrite = (desiredAccess & FILE_MAP_WRITE) != 0;
    // FILE_MAP_ALL_ACCESS contains both the copy and the write bit, so write has to win; otherwise
    // full access would yield a private view whose changes never reach the file.
    bool copy = (desiredAccess & FILE_MAP_COPY) != 0 && !wantWrite;
    // Refusing an offset past the size also keeps the unsigned subtraction below from wrapping.
    if ((wantWrite && !object->writable) || offset % kGranularity != 0 || offset > object->size)
    {
        SetLastError(wantWrite && !object->writable ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ULONGLONG length = bytes ? bytes : object->size - offset;
    // With a size of 100000 and an offset of 65536, 34464 bytes are left: a request for 0 maps
    // them all, one for 40000 fails. An offset equal to the size leaves nothing to map.
    if (length == 0 || length > object->size - offset)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A copy view is writable even over a read-only descriptor, because MAP_PRIVATE sends its
    // writes to the process's own pages.
    int prot = PROT_READ | ((wantWrite || copy) ? PROT_WRITE : 0);
    int flags = copy ? MAP_PRIVATE : MAP_SHARED;
    void* view = ::mmap(nullptr, length, prot, flags, object->fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED)
    {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(errno));
        return nullptr;
    }
    auto& table = Views();
    std::lock_guard guard(table.lock);
    table.views[reinterpret_cast<uintptr_t>(view)] = static_cast<size_t>(length);
    return view;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress)
{
    size_t length;
    {
        auto& table = Views();
        std::lock_guard guard(table.lock);
        auto it = table.views.find(reinterpret_cast<uintptr_t>(baseAddress));
        if (it == table.views.end())
        {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = it->second;
        // The entry goes before munmap runs. In the other order a new view could get the freed
        // address in between, and its entry would be the one erased.
        table.views.erase(it);
    }
    ::munmap(const_cast<void*>(baseAddress), length);
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytes)
{
    size_t length;
    {
        auto& table = Views();
        std::lock_guard guard(table.lock);
        auto it = table.views.find(reinterpret_cast<uintptr_t>(baseAddress));
        if (it == table.views.end())
        {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // A count of 0, or one beyond the view, means the whole view.
        length = bytes && bytes < it->second ? bytes : it->second;
    }
    // Waits until the data is written, with the table lock already released so that a slow flush
    // does not hold up other views.
    if (::msync(const_cast<void*>(baseAddress), length, MS_SYNC) != 0)
    {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
