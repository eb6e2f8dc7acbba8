#pragma once
// Sound and video files described in words and numbers: rows of the file-information list, a
// short tab-separated text for the browser, or a '|'-separated summary for its Audio-Folder
// columns. The facts come from the file's own header (Ogg, AVI), the shell's property store, the
// MediaInfo library and the tag readers. Nothing here throws or shows a message; false means that
// nothing useful was found. Any thread.
#include "platform/kernel/WinTypes.h"

#include <cstdio>
#include <vector>

enum AudioInfoForm
{
    kAudioInfoShort = 0,   // "Audio:\t<codec> (<bit rate>)\n"
    kAudioInfoRows = 1,    // rows of the information list; the out text may be null
    kAudioInfoSummary = 2, // "codec|length|rate Hz|bits Bit|channels|bit rate"
};

// The out text (capacity in characters) is cut to fit and always terminated; a capacity of 0
// writes nothing, a negative one writes an empty text.
bool GetAudioInfoText(const WCHAR* path, int form, WCHAR* out, int capacity);
// Twelve '|'-separated fields: title, album, artist, comment, year, genre and the summary; an
// empty field is "-". False only without a path or an out text.
bool GetAudioTagSummary(const WCHAR* path, WCHAR* out, int capacity);
// Labelled: rows of the information list (the out text may be null); else the short text.
bool GetVideoInfoText(const WCHAR* path, bool labelled, WCHAR* out, int capacity);

// The captions of the six tags: artist, album, title, comment, year, genre.
class NString;
std::vector<NString> SoundTagCaptions();

// Two bytes little-endian; 0 when they cannot be read.
WORD ReadFileUInt16(FILE* stream);

// The shared texts: a channel count, a bit rate in kbit/s, a length in milliseconds.
void FormatChannelText(int channels, WCHAR* out, int capacity);
void FormatBitRateText(int kbits, WCHAR* out, int capacity);
void FormatLengthText(DWORD milliseconds, WCHAR* out, int capacity);
