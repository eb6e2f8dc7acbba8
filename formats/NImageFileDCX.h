#pragma once
// DCX files: a table of up to 1024 page offsets followed by PCX pictures, read one page at a time
// and written page by page through the PCX stream routines.
#include "imagefile/NPagedImageFile.h"

#include <array>
#include <memory>

class ByteWriter;
class NFile;

class NImageFileDCX : public NPagedImageFile
{
public:
    NImageFileDCX();
    ~NImageFileDCX() override;

    // The first load counts the pages of the table; every load decodes the page of the page
    // index. Result 0, 103, 200 (no DCX magic), 205 (no pages, or a page index at or beyond the
    // page count), 404 (the page is not a PCX picture), or that of ReadPcxStream.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // DCX files are only written page by page: 202.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The file is replaced when EndMultiPage commits it. AddPage writes the picture as the page
    // writePageIndex (0 to 1023): 0, 104 with no file open, 206 for a page number beyond the table,
    // a page that would start beyond 4 GiB or a side above 65535, 400 without a valid picture. EndMultiPage writes the
    // table: 0, or 104 when a write failed.
    NImageFileResult BeginMultiPage(const WCHAR* path, NImage* reference) override;
    NImageFileResult AddPage(NImage* pageImage) override;
    NImageFileResult EndMultiPage() override;

    static constexpr DWORD kMagic = 0x3ADE68B1;
    static constexpr size_t kTableEntries = 1024;

    DWORD magic = kMagic;
    std::array<DWORD, kTableEntries> pageTable{};

private:
    std::unique_ptr<NFile> m_output;
    std::unique_ptr<ByteWriter> m_writer;
};
