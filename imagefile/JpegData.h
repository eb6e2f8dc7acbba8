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
    // Replaces the first EXIF APP1 section, or places a new one after SOI and a JFIF or JFXX APP0
    // that opens the file (a JFIF reader expects its header first). The bytes are the payload of
    // the section ("Exif", two zero bytes, the TIFF structure); false when they do not fit.
    bool SetExifData(const std::vector<BYTE>& payload);
    // The Photoshop 3.0 image resources of the file's APP13 sections as one block, opened by the
    // "Photoshop 3.0" header (a block split over several sections is joined); empty when none.
    std::vector<BYTE> PhotoshopBlock() const;
    // Puts the block (with its header) in place of the first Photoshop APP13 section and drops the
    // further parts of a split block, or places a new section after the last APPn section that
    // precedes the tables; false when the block is no Photoshop block or does not fit one section.
    bool SetPhotoshopBlock(const std::vector<BYTE>& block);
    bool ToBytes(std::vector<BYTE>& out) const;
    // Through a safe save: on any failure the file keeps its old contents.
    bool SaveFile(const WCHAR* path) const;

    const std::vector<Section>& Sections() const { return m_sections; }
    // Whether the sections reach a scan header whole: a file cut or damaged before its picture
    // data is no JPEG a writer may change.
    bool HasScan() const;

private:
    std::vector<Section> m_sections;
};
