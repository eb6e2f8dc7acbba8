#pragma once
// Buffered file I/O with RIFF chunks, as the multimedia file functions give it: files on disk or
// blocks of memory, chunks found, created and closed (their sizes fixed on the way out), and the
// I/O buffer open to the caller for direct reading and writing. Our own reader and writer: no
// Linux facility has RIFF chunks.
#include "platform/kernel/WinTypes.h"

typedef DWORD FOURCC;
typedef char* HPSTR;
TVQ_DECLARE_HANDLE(HMMIO);
typedef UINT MMRESULT;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return FOURCC(BYTE(a)) | (FOURCC(BYTE(b)) << 8) | (FOURCC(BYTE(c)) << 16) | (FOURCC(BYTE(d)) << 24);
}
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')

#define MMSYSERR_NOERROR 0
#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)

// mmioOpen.
#define MMIO_READ 0x00000000u
#define MMIO_WRITE 0x00000001u
#define MMIO_READWRITE 0x00000002u
#define MMIO_CREATE 0x00001000u
#define MMIO_ALLOCBUF 0x00010000u
// MMIOINFO.dwFlags and MMCKINFO.dwFlags: the buffer, or the chunk's size, still has to be written.
#define MMIO_DIRTY 0x10000000u
// mmioDescend and mmioCreateChunk.
#define MMIO_FINDCHUNK 0x0010u
#define MMIO_FINDRIFF 0x0020u
#define MMIO_FINDLIST 0x0040u
#define MMIO_CREATERIFF 0x0020u
#define MMIO_CREATELIST 0x0040u

#define MMIO_DEFAULTBUFFER 8192

struct MMIOINFO
{
    DWORD dwFlags;
    FOURCC fccIOProc; // FOURCC_MEM: the file is the memory block pchBuffer of cchBuffer bytes
    void* pIOProc;
    UINT wErrorRet;
    void* htask;
    LONG cchBuffer;
    HPSTR pchBuffer;
    HPSTR pchNext;     // the next byte read or written in the buffer
    HPSTR pchEndRead;  // the end of the bytes the buffer holds
    HPSTR pchEndWrite; // the end of the buffer
    LONG lBufOffset;   // the file offset of the buffer's first byte
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};
typedef MMIOINFO* LPMMIOINFO;

struct MMCKINFO
{
    FOURCC ckid;
    DWORD cksize;       // the chunk's data size (after the 8-byte head)
    FOURCC fccType;     // the form type of RIFF and LIST chunks
    DWORD dwDataOffset; // the file offset of the chunk's data
    DWORD dwFlags;
};
typedef MMCKINFO* LPMMCKINFO;

// A memory file (info->fccIOProc FOURCC_MEM) reads and writes the caller's block, which must
// outlive the handle. Null with info->wErrorRet set when the file cannot be opened.
HMMIO mmioOpenW(LPWSTR name, LPMMIOINFO info, DWORD flags);
MMRESULT mmioClose(HMMIO file, UINT flags);
// The bytes moved; -1 on an error. Reading stops at the end of the file.
LONG mmioRead(HMMIO file, HPSTR buffer, LONG count);
LONG mmioWrite(HMMIO file, const char* buffer, LONG count);
// The new offset, or -1 (a position before the start or past what 32 bits hold).
LONG mmioSeek(HMMIO file, LONG offset, int origin);
MMRESULT mmioGetInfo(HMMIO file, LPMMIOINFO info, UINT flags);
MMRESULT mmioSetInfo(HMMIO file, const MMIOINFO* info, UINT flags);
// Writes the buffer when it is dirty and fills it from the file at the offset that follows the
// bytes used (info's pchNext), for reading or writing.
MMRESULT mmioAdvance(HMMIO file, LPMMIOINFO info, UINT flags);
// Enters the next chunk (MMIO_FINDCHUNK: of that ckid; MMIO_FINDRIFF, MMIO_FINDLIST: a RIFF or
// LIST of that form type) within the parent, or from the current position to the end of the file.
MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags);
// Leaves the chunk: a chunk made by mmioCreateChunk gets its size (and a pad byte to even length).
MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT flags);
MMRESULT mmioCreateChunk(HMMIO file, LPMMCKINFO chunk, UINT flags);
