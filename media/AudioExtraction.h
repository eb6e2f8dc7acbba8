#pragma once
// The sound of a media file (MP3, WMA, AAC in MP4, a video's sound track ...) as a PCM WAV file:
// the first sound stream decoded, at most 30 minutes of it, the format of its first samples. The
// slideshow's video builder turns the background music into a temporary WAV file with it.
#include "platform/kernel/WinTypes.h"

constexpr DWORD kMaxExtractedAudioMs = 1'800'000;

// True when the WAV file was written completely; failures are logged. A file left by a failure
// has sizes of 0, so no reader takes it for a whole one.
bool ExtractAudioToWav(const WCHAR* inputPath, const WCHAR* outputPath, DWORD maxMilliseconds = kMaxExtractedAudioMs);
