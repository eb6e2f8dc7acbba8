#include "formats/NImageFileDCX.h"

#include "base/NFile.h"
#include "formats/ByteReader.h"
#include "formats/ByteWriter.h"
#include "formats/NImageFilePCX.h"

#include <algorithm>

namespace
{
constexpr DWORD kFirstDcxPage = 4 + 4 * NImageFileDCX::kTableEntries;
} // namespace

NImageFileDCX::NImageFileDCX() = default;

NImageFileDCX::~NImageFileDCX() = default;

namespace
{
// The pages of the table in file order: a full table (its first entry 4100) holds its pages
// wherever they stand; a short one ends at its first 0.
uint32_t CountDcxPages(ByteReader& in, std::array<DWORD, NImageFileDCX::kTableEntries>& table)
{
    table.fill(0);
    const DWORD first = in.LE32();
    in.Seek(4);
    if (first == kFirstDcxPage)
    {
        uint32_t count = 0;
        for (DWORD& entry : table)
        {
            entry = in.LE32();
            if (entry != 0)
                table[count++] = entry;
        }
        std::fill(table.begin() + count, table.end(), 0);
        return count;
    }
    uint32_t count = 0;
    while (count < table.size())
    {
        const DWORD entry = in.LE32();
        if (entry == 0 || in.Truncated())
            break;
        table[count++] = entry;
    }
    return count;
}
} // namespace

NImageFileResult NImageFileDCX::Load(const WCHAR* path, bool, bool, NImage* target)
{
    SetFileName(path);
    NFile file;
    if (!path || !file.Open(path, kOpenReadShared))
        return kImageFileFailedOpenRead;
    ByteReader in(file);
    if (in.LE32() != kMagic)
        return kImageFileFormatWrongId;
    std::array<DWORD, kTableEntries> pages{};
    const uint32_t count = CountDcxPages(in, pages);
    if (count == 0)
        return kImageFileFormatInitialization;
    if (pageCount == 0)
    {
        multiPage = count > 1;
        pageCount = count;
        page = 0;
    }
    // The pages counted in this reading only: table entries that were not read are never used.
    const uint32_t index = std::min<uint32_t>(page, kTableEntries - 1);
    if (index >= count)
        return kImageFileFormatInitialization;
    in.Seek(pages[index]);
    NImage& picture = target ? *target : image;
    const NImageFileResult result = NImageFilePCX::ReadPcxStream(in, picture);
    if (result == kImageFileFormatWrongId)
        return kImageFileImageDecodeFailed;
    if (result != kImageFileNoError)
        return result;
    bytesRead = in.Position();
    originalWidth = picture.width;
    originalHeight = picture.height;
    return kImageFileNoError;
}

NImageFileResult NImageFileDCX::Save(const WCHAR*, NImage*, NImageMetadata*)
{
    return kImageFileFormatNotSupported;
}

NImageFileResult NImageFileDCX::SaveFrom(const WCHAR*, NImageFile*)
{
    return kImageFileFormatNotSupported;
}

NImageFileType NImageFileDCX::GetFileType() const
{
    return kFileTypeDCX;
}

NImageFileResult NImageFileDCX::BeginMultiPage(const WCHAR* path, NImage*)
{
    m_writer.reset();
    m_output.reset();
    auto file = std::make_unique<NFile>();
    if (!path || !file->OpenForSafeSave(path))
        return kImageFileFailedOpenWrite;
    m_output = std::move(file);
    m_writer = std::make_unique<ByteWriter>(*m_output);
    pageTable.fill(0);
    m_writer->PutLE32(magic);
    for (size_t i = 0; i < kTableEntries; ++i)
        m_writer->PutLE32(0);
    return kImageFileNoError;
}

NImageFileResult NImageFileDCX::AddPage(NImage* pageImage)
{
    if (!m_writer)
        return kImageFileFailedOpenWrite;
    if (!pageImage || !pageImage->valid || !pageImage->pixels)
        return kImageFileImageNotValid;
    if (writePageIndex < 0 || size_t(writePageIndex) >= kTableEntries || !NImageFilePCX::FitsHeader(*pageImage))
        return kImageFileFormatSubfeatureNotSupported;
    m_writer->Flush();
    const ULONGLONG offset = m_output->GetPosition();
    if (offset > UINT32_MAX)
        return kImageFileFormatSubfeatureNotSupported;
    pageTable[size_t(writePageIndex)] = DWORD(offset);
    NImageFilePCX::WritePcxStream(*m_writer, *pageImage);
    return kImageFileNoError;
}

NImageFileResult NImageFileDCX::EndMultiPage()
{
    if (!m_writer)
        return kImageFileNoError;
    bool written = m_writer->Flush();
    m_writer.reset();
    if (written && m_output->Seek(4, 0) == 4)
    {
        ByteWriter table(*m_output);
        for (DWORD entry : pageTable)
            table.PutLE32(entry);
        written = table.Flush();
    }
    else
        written = false;
    const bool committed = written && m_output->Commit();
    m_output.reset();
    return committed ? kImageFileNoError : kImageFileFailedOpenWrite;
}
