// The writer of NImageFilePDF: the document in memory, page by page, then one file image.
#include "base/NFile.h"
#include "base/NLogMessage.h"
#include "formats/ByteReader.h"
#include "formats/NImageFilePDF.h"
#include "formats/TemporaryFile.h"
#include "imagefile/NImageFileJPG.h"
#include "platform/kernel/Time.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr const char* kProducer = "NImageFilePDF 1.0";
// A cross-reference entry holds ten digits of offset.
constexpr uint64_t kLargestOffset = 9999999999ull;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Two decimals with a point whatever the locale: "%.2f" would follow LC_NUMERIC and write a
// comma where the program's locale says so, which PDF readers refuse.
std::string Fixed2(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

std::string XmpPacket(const char* date, const char* title, const char* keywords, const char* subject,
                      const char* creator)
{
    return Format("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiNzreSzRTczkc5d\"?>\n"
                  "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                  "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                  "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" rdf:about=\"\">\n"
                  "<dc:title>%s</dc:title>\n"
                  "<dc:subject>%s</dc:subject>\n"
                  "<dc:creator>%s</dc:creator>\n"
                  "<dc:date>%s</dc:date>\n"
                  "</rdf:Description>\n"
                  "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\">\n"
                  "<xmp:CreateDate>%s</xmp:CreateDate>\n"
                  "<xmp:CreatorTool>%s</xmp:CreatorTool>\n"
                  "<xmp:MetadataDate>%s</xmp:MetadataDate>\n"
                  "</rdf:Description>\n"
                  "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" rdf:about=\"\">\n"
                  "<pdf:Keywords>%s</pdf:Keywords>\n"
                  "<pdf:PDFVersion>1.4</pdf:PDFVersion>\n"
                  "<pdf:Producer>%s</pdf:Producer>\n"
                  "</rdf:Description>\n"
                  "</rdf:RDF>\n"
                  "</x:xmpmeta>\n"
                  "<?xpacket end=\"r\"?>\n",
                  title, subject, creator, date, date, creator, date, keywords, kProducer);
}

// Appends an object's text at the running length, where its cross-reference entry points.
void AppendObject(PdfDocument& document, std::string& to, uint32_t object, const std::string& text)
{
    NImageFilePDF::SetXrefEntry(document, object, document.runningLength);
    to += text;
    document.runningLength += text.size();
}

bool ReadWholeFile(const WCHAR* path, std::vector<BYTE>& bytes, bool& opened)
{
    NFile file;
    opened = file.Open(path, kOpenReadShared);
    if (!opened)
        return false;
    const ULONGLONG length = file.GetLength();
    if (length > UINT32_MAX)
        return false;
    try
    {
        bytes.resize(size_t(length));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return file.Read(bytes.data(), DWORD(length)) == length;
}
} // namespace

std::unique_ptr<PdfDocument> NImageFilePDF::CreateDocument()
{
    std::unique_ptr<PdfDocument> document(new (std::nothrow) PdfDocument());
    if (!document)
        return nullptr;
    document->xref.push_back(Format("%010d 65535 f \n", 0));
    document->header = Format("%%PDF-1.4\n%%%cNImageFilePDF 1.0%c\n", 0xFF, 0xFF);
    document->runningLength = document->header.size();
    return document;
}

void NImageFilePDF::SetXrefEntry(PdfDocument& document, uint32_t object, uint64_t offset)
{
    if (document.xref.size() <= object)
        document.xref.resize(size_t(object) + 1);
    document.xref[object] = Format("%010llu 00000 %c \n", static_cast<unsigned long long>(offset), 'n');
}

NImageFileResult NImageFilePDF::AddImagePage(PdfDocument& document, uint32_t width, uint32_t height,
                                             uint32_t length, const BYTE* data)
{
    if (document.pageCount >= PdfDocument::kMaxPages)
    {
        ShowNLogMessage(u"Max Page Number (%d) for PDF.", int(PdfDocument::kMaxPages));
        return kImageFileFormatSubfeatureNotSupported;
    }
    try
    {
        PdfPage page;
        page.jpeg.assign(data, data + length);
        page.width = width;
        page.height = height;
        const uint32_t k = document.nextObject;
        // The image object's text begins with a newline; its entry points just after it.
        SetXrefEntry(document, k, document.runningLength + 1);
        page.head = Format("\n%u 0 obj\n<</Subtype/Image /Width %u /Height %u /BitsPerComponent 8 /ColorSpace/%s "
                           "/Filter/%s /Length %u>>\nstream\n",
                           k, width, height, "DeviceRGB", "DCTDecode", length);
        page.foot = "\nendstream\nendobj\n";
        document.runningLength += page.head.size() + length + page.foot.size();

        page.pageObject = k + 1;
        AppendObject(document, page.foot, k + 1,
                     Format("%u 0 obj\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 %u %u]/Contents %u 0 R/Resources "
                            "%u 0 R>>\nendobj\n",
                            k + 1, width, height, k + 2, k + 4));
        // The page has the picture's size: the picture sits at 0, 0 at its own scale.
        const std::string content = Format("q\n1 0 0 1 %s %s cm\n%s 0 0 %s 0 0 cm\n/I%u Do\nQ\n",
                                           Fixed2(0).c_str(), Fixed2(0).c_str(), Fixed2(width).c_str(),
                                           Fixed2(height).c_str(), document.imageIndex);
        AppendObject(document, page.foot, k + 2,
                     Format("%u 0 obj\n<</Length %u 0 R>>stream\n%sendstream\nendobj\n", k + 2, k + 3,
                            content.c_str()));
        AppendObject(document, page.foot, k + 3, Format("%u 0 obj\n%zu\nendobj\n", k + 3, content.size()));
        AppendObject(document, page.foot, k + 4,
                     Format("%u 0 obj\n<</ProcSet[/PDF/%s]/XObject<</I%u %u 0 R>>>>\nendobj\n", k + 4, "ImageC",
                            document.imageIndex, k));
        document.pages.push_back(std::move(page));
        document.nextObject = k + 5;
        ++document.imageIndex;
        ++document.pageCount;
    }
    catch (const std::bad_alloc&)
    {
        return kImageFileMemoryAllocationFailed;
    }
    return kImageFileNoError;
}

NImageFileResult NImageFilePDF::AddJpegPage(PdfDocument& document, const NImage& picture)
{
    TemporaryFile temporary(u"gor");
    if (!temporary.IsReserved())
        return kImageFileFailedOpenWrite;
    NImageFileJPG jpeg;
    if (!jpeg.image.CopyFrom(picture) || (jpeg.image.bitCount != 24 && !jpeg.image.ConvertBitDepth(24, 0)))
        return kImageFileImageCreationFailed;
    if (NImageFileResult result = jpeg.Save(temporary.Path(), nullptr, nullptr))
        return result;
    std::vector<BYTE> data;
    bool opened = false;
    if (!ReadWholeFile(temporary.Path(), data, opened))
        return opened ? kImageFileMemoryAllocationFailed : kImageFileFailedOpenWrite;
    return AddImagePage(document, uint32_t(jpeg.image.width), uint32_t(jpeg.image.height), uint32_t(data.size()),
                        data.data());
}

uint64_t NImageFilePDF::WriteDocumentTail(PdfDocument& document, const char* date, const char* title,
                                          const char* author, const char* keywords, const char* subject,
                                          const char* creator)
{
    const uint32_t n = document.nextObject;
    std::string& tail = document.tail;
    tail.clear();
    const std::string packet = XmpPacket(date, title, keywords, subject, creator);
    AppendObject(document, tail, n,
                 Format("%u 0 obj\n<</Type/Metadata /Subtype/XML /Length %zu>>\nstream\n%sendstream\nendobj\n", n,
                        packet.size(), packet.c_str()));
    AppendObject(document, tail, n + 1,
                 Format("%u 0 obj\n<<\n/Title (%s)\n/Author (%s)\n/Keywords (%s)\n/Subject (%s)\n/Producer (%s)\n"
                        "/Creator (%s)\n/CreationDate (D:%s)\n/ModDate (D:%s)\n>>\nendobj\n",
                        n + 1, title, author, keywords, subject, kProducer, creator, date, date));
    AppendObject(document, tail, n + 2,
                 Format("%u 0 obj\n<</Type/Catalog /Pages 1 0 R /Metadata %u 0 R>>\nendobj\n", n + 2, n));
    std::string kids;
    for (const PdfPage& page : document.pages)
        kids += Format("%u 0 R ", page.pageObject);
    if (!kids.empty())
        kids.pop_back();
    AppendObject(document, tail, 1,
                 Format("1 0 obj\n<</Type/Pages /Kids [%s] /Count %u>>\nendobj\n", kids.c_str(), document.pageCount));
    const uint64_t xrefStart = document.runningLength;
    if (xrefStart > kLargestOffset)
        return 0;
    std::string section = Format("xref\n0 %u\n", n + 3);
    document.xref.resize(size_t(n) + 3);
    for (const std::string& entry : document.xref)
        section += entry;
    section += Format("trailer\n<</Root %u 0 R /Info %u 0 R /Size %u>>\n", n + 2, n + 1, n + 3);
    section += Format("startxref\n%llu\n%%%%EOF\n", static_cast<unsigned long long>(xrefStart));
    tail += section;
    document.runningLength += section.size();
    if (document.header.empty() || document.tail.empty())
        return 0;
    return document.runningLength;
}

bool NImageFilePDF::AssembleDocument(PdfDocument& document, BYTE* buffer, uint64_t& length)
{
    const bool fits = buffer && length >= document.runningLength;
    uint64_t at = 0;
    auto put = [&](const void* data, size_t size)
    {
        std::memcpy(buffer + at, data, size);
        at += size;
    };
    if (fits)
    {
        put(document.header.data(), document.header.size());
        for (const PdfPage& page : document.pages)
        {
            put(page.head.data(), page.head.size());
            put(page.jpeg.data(), page.jpeg.size());
            put(page.foot.data(), page.foot.size());
        }
        put(document.tail.data(), document.tail.size());
    }
    length = at;
    document.pages.clear();
    document.pages.shrink_to_fit();
    return fits;
}

std::string NImageFilePDF::DateText()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return Format("%.2d%.2d%.2d%2.2d%2.2d%2.2d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
}

NImageFileResult NImageFilePDF::WriteDocument(PdfDocument& document, NFile& file)
{
    const std::string date = DateText();
    uint64_t length = WriteDocumentTail(document, date.c_str(), "", "", "", "", kProducer);
    if (length == 0)
        return kImageFileFormatSubfeatureNotSupported;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size_t(length)]);
    if (!buffer)
    {
        document.pages.clear();
        return kImageFileMemoryAllocationFailed;
    }
    if (!AssembleDocument(document, buffer.get(), length))
        return kImageFileMemoryAllocationFailed;
    bool written = true;
    for (uint64_t done = 0; done < length && written;)
    {
        const DWORD part = DWORD(std::min<uint64_t>(length - done, 1u << 30));
        written = file.Write(buffer.get() + done, part);
        done += part;
    }
    return written && file.Commit() ? kImageFileNoError : kImageFileFailedOpenWrite;
}

NImageFileResult NImageFilePDF::Save(const WCHAR* path, NImage* picture, NImageMetadata*)
{
    const NImage& source = picture ? *picture : image;
    if (!source.valid || !source.pixels)
        return kImageFileImageNotValid;
    NFile file;
    if (!path || !file.OpenForSafeSave(path))
        return kImageFileFailedOpenWrite;
    std::unique_ptr<PdfDocument> document = CreateDocument();
    if (!document)
        return kImageFileFormatInitialization;
    // A page that cannot be made leaves the target as it was: an empty document would replace it.
    if (NImageFileResult result = AddJpegPage(*document, source))
        return result;
    return WriteDocument(*document, file);
}

NImageFileResult NImageFilePDF::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileResult NImageFilePDF::BeginMultiPage(const WCHAR* path, NImage*)
{
    m_document.reset();
    m_output.reset();
    auto file = std::make_unique<NFile>();
    if (!path || !file->OpenForSafeSave(path))
        return kImageFileFailedOpenWrite;
    m_output = std::move(file);
    m_document = CreateDocument();
    return m_document ? kImageFileNoError : kImageFileFormatInitialization;
}

NImageFileResult NImageFilePDF::AddPage(NImage* pageImage)
{
    if (!m_document)
        return kImageFileFormatInitialization;
    if (!pageImage || !pageImage->valid || !pageImage->pixels)
        return kImageFileImageNotValid;
    return AddJpegPage(*m_document, *pageImage);
}

NImageFileResult NImageFilePDF::EndMultiPage()
{
    NImageFileResult result = kImageFileNoError;
    if (m_document && m_output)
        result = WriteDocument(*m_document, *m_output);
    m_document.reset();
    m_output.reset();
    return result;
}
