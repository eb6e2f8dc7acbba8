#pragma once
// A JPEG held as its marker sections, byte for byte, so that the EXIF block can be replaced and the
// file written back with every other byte (other sections, stray bytes, scan data, bytes after EOI)
// unchanged.
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <vector>

class JpegData
{
public:
    struct Section
    {
        int marker = 0;          // the code after FF; 0 for bytes kept as they are
        std::vector<BYTE> bytes; // everything of the section as in the file, marker included
    };

    bool LoadFile(const WCHAR* path);
    void ParseBytes(const BYTE* data, size_t size);
    // Replaces the first EXIF APP1 section, or places a new one right after SOI. The bytes are the
    // payload of the section ("Exif", two zero bytes, the TIFF structure); false when they do not fit.
    bool SetExifData(const std::vector<BYTE>& payload);
    bool ToBytes(std::vector<BYTE>& out) const;
    // Through a safe save: on any failure the file keeps its old contents.
    bool SaveFile(const WCHAR* path) const;

    const std::vector<Section>& Sections() const { return m_sections; }

private:
    std::vector<Section> m_sections;
};
