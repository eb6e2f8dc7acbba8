#pragma once
// The AVI file functions for writing: a file, a video stream, its compressed stream under a
// compressor's FourCC and the pictures written into it, through the FFmpeg module's AVI muxer.
// MJPG is written by the mjpeg encoder; XVID, DIVX, DX50, FMP4 and MP4V by mpeg4 under that tag;
// "DIB " as raw pictures. Any other compressor is not found.
#include "platform/kernel/WinTypes.h"

TVQ_DECLARE_HANDLE(PAVIFILE);
TVQ_DECLARE_HANDLE(PAVISTREAM);
struct GUID;

#define OF_READ 0x0000u
#define OF_WRITE 0x0001u
#define OF_READWRITE 0x0002u
#define OF_CREATE 0x1000u

#define MAKE_AVIERR(error) ((HRESULT)(0x80040000u | (0x4000u + (error))))
#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_FILEOPEN MAKE_AVIERR(108)
#define AVIERR_FILEWRITE MAKE_AVIERR(107)
#define AVIERR_NOCOMPRESSOR MAKE_AVIERR(113)
#define AVIERR_BADPARAM MAKE_AVIERR(114)
#define AVIERR_ERROR MAKE_AVIERR(199)

#define streamtypeVIDEO (DWORD('v') | (DWORD('i') << 8) | (DWORD('d') << 16) | (DWORD('s') << 24))
#define streamtypeAUDIO (DWORD('a') | (DWORD('u') << 8) | (DWORD('d') << 16) | (DWORD('s') << 24))
#define AVICOMPRESSF_KEYFRAMES 0x00000004u
#define AVIIF_KEYFRAME 0x00000010u

struct AVISTREAMINFOW
{
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate; // frames per second = dwRate / dwScale
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    WCHAR szName[64];
};

struct AVICOMPRESSOPTIONS
{
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    LPVOID lpFormat;
    DWORD cbFormat;
    LPVOID lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

void AVIFileInit();
void AVIFileExit();
// OF_CREATE | OF_WRITE creates the file (AVIERR_FILEOPEN when it cannot be).
HRESULT AVIFileOpenW(PAVIFILE* file, LPCWSTR path, UINT mode, GUID* handler);
HRESULT AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOW* info);
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options, GUID* handler);
// The compressed stream's format: a BITMAPINFOHEADER of 24 or 32 bits starts the writing.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG size);
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG size, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten);
ULONG AVIStreamRelease(PAVISTREAM stream);
// The last release completes the file; a file that could not be completed is removed.
ULONG AVIFileRelease(PAVIFILE file);
