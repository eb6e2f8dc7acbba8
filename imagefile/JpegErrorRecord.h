#pragma once
// What the JPEG decoder and encoder runs share: the error record through which the library's
// errors come back to the run's recovery point, and the marker codes the class reads and writes.
#include "imagefile/NImageFileJPG.h"

// jpeglib.h needs the declarations of <cstdio> first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>

constexpr int kJpegMarkerCom = JPEG_COM;
constexpr int kJpegMarkerApp1 = JPEG_APP0 + 1;
constexpr int kJpegMarkerApp2 = JPEG_APP0 + 2;
constexpr int kJpegMarkerApp13 = JPEG_APP0 + 13;

// The XMP standard's namespace signature for JPEG, with its terminator.
constexpr char kJpegXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr unsigned kJpegXmpSignatureSize = sizeof kJpegXmpSignature; // 29

// The error record of every run: the library sees only its first member.
struct JpegErrorRecord
{
    jpeg_error_mgr manager;
    jmp_buf recovery;
    NImageFileJPG* owner; // receives the message; may be null
    bool tooManyScans;
    char message[JMSG_LENGTH_MAX];
};

// The library's standard manager with JpegErrorExit as its exit and no printed warnings.
void PrepareJpegErrorRecord(JpegErrorRecord& record, NImageFileJPG* owner);
