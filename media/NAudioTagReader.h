#pragma once
// The descriptive tags of an audio file: title, album, artist, year, comment and genre. One reader
// per container parses the file itself; the audio player and the information texts pick the reader
// by the file's extension and show the six texts.
#include "base/NString.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <string_view>

// Each text is collected in 127 units and a terminator; longer texts are cut.
constexpr int kAudioTagTextUnits = 128;

// The six texts of one tag while a reader collects them, in the order of the reader's members.
struct AudioTagTexts
{
    WCHAR title[kAudioTagTextUnits] = {};
    WCHAR album[kAudioTagTextUnits] = {};
    WCHAR artist[kAudioTagTextUnits] = {};
    WCHAR year[kAudioTagTextUnits] = {};
    WCHAR comment[kAudioTagTextUnits] = {};
    WCHAR genre[kAudioTagTextUnits] = {};
};

class NAudioTagReader
{
public:
    virtual ~NAudioTagReader() = default;
    // The base knows no container and answers false.
    virtual bool Read(const WCHAR* path);

    NString m_title;
    NString m_album;
    NString m_artist;
    NString m_year;
    NString m_comment;
    NString m_genre;

protected:
    // Bars become blanks (the callers join tag texts with '|'), then the six members take the texts.
    void AssignTexts(AudioTagTexts& texts);
};

// 8-bit tag bytes into a text buffer: Windows-1252, the code page the tags were written in; bytes
// that are valid UTF-8 are decoded as UTF-8 instead when utf8 is set. The text ends at the first
// zero byte and is cut to the buffer.
void AudioTagBytesToText(std::string_view bytes, bool utf8, WCHAR (&text)[kAudioTagTextUnits]);

// ASCII letters compared without regard to case, as tag names and signatures are.
bool SameBytesNoCase(std::string_view a, std::string_view b);
