// The multimedia file functions: a buffer over a file descriptor or a memory block, and RIFF
// chunks on top. Reads, writes and seeks go past the buffer (which is written first when dirty and
// starts empty at the new position); the direct access of mmioGetInfo and mmioAdvance uses it.
#include "platform/media/Mmio.h"

#include "platform/kernel/Utf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct HMMIO__
{
    int fd = -1;
    char* memory = nullptr; // a memory file: the caller's block
    int64_t memorySize = 0;
    bool writable = false;

    std::vector<char> buffer;
    int64_t bufferOffset = 0; // the file offset of buffer[0]
    size_t next = 0;
    size_t filled = 0; // bytes of the buffer that hold the file's contents (or new ones)
    bool dirty = false;

    ~HMMIO__()
    {
        if (fd >= 0)
            ::close(fd);
    }

    int64_t Position() const { return bufferOffset + int64_t(next); }

    int64_t ReadAt(int64_t offset, char* to, int64_t count) const
    {
        if (count <= 0 || offset < 0)
            return 0;
        if (memory)
        {
            const int64_t n = std::clamp<int64_t>(memorySize - offset, 0, count);
            if (n == 0)
                return 0;
            std::memcpy(to, memory + offset, size_t(n));
            return n;
        }
        int64_t done = 0;
        while (done < count)
        {
            const ssize_t n = ::pread(fd, to + done, size_t(count - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 && done == 0 ? -1 : done;
            done += n;
        }
        return done;
    }

    bool WriteAt(int64_t offset, const char* from, int64_t count)
    {
        if (!writable || offset < 0)
            return false;
        if (memory)
        {
            if (offset + count > memorySize)
                return false;
            std::memcpy(memory + offset, from, size_t(count));
            return true;
        }
        int64_t done = 0;
        while (done < count)
        {
            const ssize_t n = ::pwrite(fd, from + done, size_t(count - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Writes the buffer's new bytes when it is dirty.
    bool Flush()
    {
        if (!dirty)
            return true;
        dirty = false;
        return WriteAt(bufferOffset, buffer.data(), int64_t(std::max(filled, next)));
    }

    // Empties the buffer at the offset.
    bool MoveTo(int64_t offset)
    {
        const bool written = Flush();
        bufferOffset = offset;
        next = filled = 0;
        return written;
    }

    int64_t FileSize() const
    {
        if (memory)
            return memorySize;
        struct stat facts{};
        return ::fstat(fd, &facts) == 0 ? int64_t(facts.st_size) : 0;
    }
};

namespace
{
constexpr UINT kAccessMask = MMIO_WRITE | MMIO_READWRITE;

bool FitsLong(int64_t value) { return value >= 0 && value <= LONG_MAX; }

bool ReadExactly(HMMIO file, void* to, LONG count)
{
    return mmioRead(file, static_cast<HPSTR>(to), count) == count;
}

bool WriteDword(HMMIO file, DWORD value)
{
    char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    return mmioWrite(file, bytes, 4) == 4;
}

DWORD Dword(const unsigned char* bytes)
{
    return DWORD(bytes[0]) | (DWORD(bytes[1]) << 8) | (DWORD(bytes[2]) << 16) | (DWORD(bytes[3]) << 24);
}
} // namespace

HMMIO mmioOpenW(LPWSTR name, LPMMIOINFO info, DWORD flags)
{
    auto file = std::make_unique<HMMIO__>();
    const DWORD access = flags & kAccessMask;
    file->writable = access != MMIO_READ;
    LONG bufferSize = MMIO_DEFAULTBUFFER;
    if (info && info->fccIOProc == FOURCC_MEM)
    {
        if (!info->pchBuffer || info->cchBuffer <= 0)
        {
            info->wErrorRet = MMIOERR_CANNOTOPEN;
            return nullptr;
        }
        file->memory = info->pchBuffer;
        file->memorySize = info->cchBuffer;
    }
    else
    {
        if (!name)
        {
            if (info)
                info->wErrorRet = MMIOERR_FILENOTFOUND;
            return nullptr;
        }
        int mode = access == MMIO_READ ? O_RDONLY : access == MMIO_WRITE ? O_WRONLY : O_RDWR;
        if (flags & MMIO_CREATE)
            mode |= O_CREAT | O_TRUNC;
        // Reading and writing at offsets need a descriptor that can read for the buffer's fill.
        if (access == MMIO_WRITE)
            mode = (mode & ~O_WRONLY) | O_RDWR;
        file->fd = ::open(Utf16ToPathBytes(U16View(name)).c_str(), mode | O_CLOEXEC, 0666);
        if (file->fd < 0)
        {
            if (info)
                info->wErrorRet = errno == ENOENT ? MMIOERR_FILENOTFOUND : MMIOERR_CANNOTOPEN;
            return nullptr;
        }
        struct stat facts{};
        if (::fstat(file->fd, &facts) != 0 || !S_ISREG(facts.st_mode))
        {
            if (info)
                info->wErrorRet = MMIOERR_CANNOTOPEN;
            return nullptr;
        }
        if (info && info->cchBuffer > 0)
            bufferSize = info->cchBuffer;
    }
    file->buffer.assign(size_t(bufferSize), 0);
    if (info)
        info->wErrorRet = MMSYSERR_NOERROR;
    return file.release();
}

MMRESULT mmioClose(HMMIO file, UINT)
{
    if (!file)
        return MMIOERR_CANNOTCLOSE;
    const bool written = file->Flush();
    delete file;
    return written ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

LONG mmioRead(HMMIO file, HPSTR buffer, LONG count)
{
    if (!file || count < 0 || (count > 0 && !buffer))
        return -1;
    const int64_t at = file->Position();
    if (!file->MoveTo(at))
        return -1;
    const int64_t n = file->ReadAt(at, buffer, count);
    if (n < 0)
        return -1;
    file->bufferOffset = at + n;
    return LONG(n);
}

LONG mmioWrite(HMMIO file, const char* buffer, LONG count)
{
    if (!file || count < 0 || (count > 0 && !buffer))
        return -1;
    const int64_t at = file->Position();
    if (!file->MoveTo(at) || !FitsLong(at + count) || !file->WriteAt(at, buffer, count))
        return -1;
    file->bufferOffset = at + count;
    return count;
}

LONG mmioSeek(HMMIO file, LONG offset, int origin)
{
    if (!file)
        return -1;
    int64_t base = 0;
    if (origin == SEEK_CUR)
        base = file->Position();
    else if (origin == SEEK_END)
    {
        if (!file->Flush())
            return -1;
        base = file->FileSize();
    }
    else if (origin != SEEK_SET)
        return -1;
    const int64_t target = base + offset;
    if (!FitsLong(target) || !file->MoveTo(target))
        return -1;
    return LONG(target);
}

MMRESULT mmioGetInfo(HMMIO file, LPMMIOINFO info, UINT)
{
    if (!file || !info)
        return MMIOERR_CANNOTREAD;
    std::memset(info, 0, sizeof(*info));
    info->dwFlags = file->dirty ? MMIO_DIRTY : 0;
    info->fccIOProc = file->memory ? FOURCC_MEM : FOURCC_DOS;
    info->cchBuffer = LONG(file->buffer.size());
    info->pchBuffer = file->buffer.data();
    info->pchNext = info->pchBuffer + file->next;
    info->pchEndRead = info->pchBuffer + file->filled;
    info->pchEndWrite = info->pchBuffer + file->buffer.size();
    info->lBufOffset = LONG(std::min<int64_t>(file->bufferOffset, LONG_MAX));
    info->lDiskOffset = info->lBufOffset;
    info->hmmio = file;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO file, const MMIOINFO* info, UINT)
{
    if (!file || !info)
        return MMIOERR_CANNOTWRITE;
    char* const start = file->buffer.data();
    char* const end = start + file->buffer.size();
    // Pointers outside the buffer are refused rather than trusted.
    if (info->pchBuffer != start || info->pchNext < start || info->pchNext > end || info->pchEndRead < start ||
        info->pchEndRead > end)
        return MMIOERR_UNBUFFERED;
    file->next = size_t(info->pchNext - start);
    file->filled = size_t(info->pchEndRead - start);
    if (info->dwFlags & MMIO_DIRTY)
    {
        if (!file->writable)
            return MMIOERR_CANNOTWRITE;
        file->dirty = true;
        file->filled = std::max(file->filled, file->next);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT mmioAdvance(HMMIO file, LPMMIOINFO info, UINT flags)
{
    if (!file)
        return MMIOERR_CANNOTREAD;
    if (info)
    {
        const MMRESULT set = mmioSetInfo(file, info, 0);
        if (set != MMSYSERR_NOERROR)
            return set;
    }
    const int64_t at = file->Position();
    if (!file->MoveTo(at))
        return MMIOERR_CANNOTWRITE;
    const int64_t n = file->ReadAt(at, file->buffer.data(), int64_t(file->buffer.size()));
    if (n < 0 && (flags & kAccessMask) == MMIO_READ)
        return MMIOERR_CANNOTREAD;
    file->filled = size_t(std::max<int64_t>(n, 0));
    if (info)
        mmioGetInfo(file, info, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags)
{
    if (!file || !chunk)
        return MMIOERR_CHUNKNOTFOUND;
    const int64_t end = parent ? int64_t(parent->dwDataOffset) + parent->cksize : INT64_MAX;
    const FOURCC wantedId = chunk->ckid;
    const FOURCC wantedType = chunk->fccType;
    for (;;)
    {
        const int64_t at = file->Position();
        if (at + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        unsigned char head[12];
        if (!ReadExactly(file, head, 8))
            return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found{Dword(head), Dword(head + 4), 0, DWORD(at + 8), 0};
        if (!FitsLong(at + 8))
            return MMIOERR_CHUNKNOTFOUND;
        const bool form = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
        if (form)
        {
            if (found.cksize < 4 || !ReadExactly(file, head + 8, 4))
                return MMIOERR_CHUNKNOTFOUND;
            found.fccType = Dword(head + 8);
        }
        bool match = true;
        if (flags & MMIO_FINDCHUNK)
            match = found.ckid == wantedId;
        else if (flags & MMIO_FINDRIFF)
            match = found.ckid == FOURCC_RIFF && found.fccType == wantedType;
        else if (flags & MMIO_FINDLIST)
            match = found.ckid == FOURCC_LIST && found.fccType == wantedType;
        if (match)
        {
            *chunk = found;
            return MMSYSERR_NOERROR;
        }
        const int64_t following = int64_t(found.dwDataOffset) + found.cksize + (found.cksize & 1);
        if (following > end || !FitsLong(following) || mmioSeek(file, LONG(following), SEEK_SET) < 0)
            return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT)
{
    if (!file || !chunk)
        return MMIOERR_CANNOTSEEK;
    if (chunk->dwFlags & MMIO_DIRTY)
    {
        const int64_t size = file->Position() - int64_t(chunk->dwDataOffset);
        if (size < 0 || size > int64_t(UINT32_MAX))
            return MMIOERR_CANNOTWRITE;
        if (size & 1)
        {
            const char pad = 0;
            if (mmioWrite(file, &pad, 1) != 1)
                return MMIOERR_CANNOTWRITE;
        }
        const int64_t after = file->Position();
        chunk->cksize = DWORD(size);
        if (mmioSeek(file, LONG(chunk->dwDataOffset - 4), SEEK_SET) < 0 || !WriteDword(file, chunk->cksize) ||
            mmioSeek(file, LONG(after), SEEK_SET) < 0)
            return MMIOERR_CANNOTWRITE;
        chunk->dwFlags &= ~MMIO_DIRTY;
        return MMSYSERR_NOERROR;
    }
    const int64_t following = int64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
    if (!FitsLong(following) || mmioSeek(file, LONG(following), SEEK_SET) < 0)
        return MMIOERR_CANNOTSEEK;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioCreateChunk(HMMIO file, LPMMCKINFO chunk, UINT flags)
{
    if (!file || !chunk)
        return MMIOERR_CANNOTWRITE;
    if (flags & MMIO_CREATERIFF)
        chunk->ckid = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST)
        chunk->ckid = FOURCC_LIST;
    const bool form = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
    const int64_t at = file->Position();
    if (!FitsLong(at + 12) || !WriteDword(file, chunk->ckid) || !WriteDword(file, form ? 4 : chunk->cksize))
        return MMIOERR_CANNOTWRITE;
    chunk->dwDataOffset = DWORD(at + 8);
    chunk->cksize = form ? 4 : chunk->cksize;
    chunk->dwFlags = MMIO_DIRTY;
    if (form && !WriteDword(file, chunk->fccType))
        return MMIOERR_CANNOTWRITE;
    return MMSYSERR_NOERROR;
}
