#pragma once
// PDF: written as PDF 1.4 with one JPEG picture a page, each page exactly the picture's size (a
// pixel is a point), single or page by page; read as the pictures a PDF file carries, without
// rendering: every embedded JPEG stream is a page, and a file without one is read through its first
// Flate-compressed RGB image.
#include "formats/PdfDocument.h"
#include "imagefile/NPagedImageFile.h"

#include <memory>
#include <vector>

class ByteReader;
class NFile;

class NImageFilePDF : public NPagedImageFile
{
public:
    NImageFilePDF();
    ~NImageFilePDF() override;

    // The current page. The first full load decodes the first JPEG stream of the first 102400
    // bytes and counts every JPEG stream of the file as a page; a thumbnail or first-frame load
    // counts none. Result 0, 103, 200 (no "%PDF"), 205 (on the Flate road a keyword missing or a
    // side outside 5 to 20000; a page index at or beyond the page count), 206 (a picture beyond
    // the decoding limit), 300, 302 (the Flate data does not inflate), 403, or the JPEG decoder's.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // A one-page document; the metadata is not used. Result 0, 104 (the file cannot be created or
    // written), 300 (no memory for the file image), 400, or the JPEG encoder's; the target is left
    // as it was on any failure.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // Page by page into one file, which EndMultiPage writes in one piece and commits. The reference
    // picture is not used. BeginMultiPage: 0 or 104. AddPage: 0, 205 without a document, 206 past
    // the page limit (after the limit message), 300, 104 or the JPEG encoder's result.
    // EndMultiPage: 0 (also when nothing was begun), 300 or 104.
    NImageFileResult BeginMultiPage(const WCHAR* path, NImage* reference) override;
    NImageFileResult AddPage(NImage* pageImage) override;
    NImageFileResult EndMultiPage() override;

    // The steps of writing, in the order of use.
    // A document holding the header and the free entry of object 0.
    static std::unique_ptr<PdfDocument> CreateDocument();
    // Encodes the picture as a JPEG of quality 85 at 24 bits and adds it as the next page.
    NImageFileResult AddJpegPage(PdfDocument& document, const NImage& picture);
    // Adds one page of DCT data: 0, 206 when the document is full (the limit message is shown),
    // 300 without memory.
    static NImageFileResult AddImagePage(PdfDocument& document, uint32_t width, uint32_t height,
                                         uint32_t length, const BYTE* data);
    static void SetXrefEntry(PdfDocument& document, uint32_t object, uint64_t offset);
    // Builds the closing objects; answers the file's whole length, or 0 when it cannot be written
    // (offsets beyond what a cross-reference entry holds).
    static uint64_t WriteDocumentTail(PdfDocument& document, const char* date, const char* title,
                                      const char* author, const char* keywords, const char* subject,
                                      const char* creator);
    // Copies the file image into the buffer of at least length bytes and sets length to the bytes
    // copied; false when the buffer is too small. The pages are released either way.
    static bool AssembleDocument(PdfDocument& document, BYTE* buffer, uint64_t& length);
    // The local time as fourteen digits, year first.
    static std::string DateText();

    // The position just after the first occurrence of the text at or after the reader's position,
    // or 0; the reader is left after the match.
    static uint64_t FindInStream(ByteReader& in, const char* text, size_t length);

    // The file offsets of the JPEG streams, one a page.
    std::vector<uint64_t> jpegOffsets;

private:
    NImageFileResult LoadPage(const WCHAR* path, NImage& picture);
    NImageFileResult LoadFirst(const WCHAR* path, bool countPages, NImage& picture);
    NImageFileResult CountPages(const WCHAR* path);
    NImageFileResult LoadFlateImage(const WCHAR* path, NImage& picture);
    // Finishes the document and writes it to the open file, which is committed.
    static NImageFileResult WriteDocument(PdfDocument& document, NFile& file);

    std::unique_ptr<NFile> m_output;
    std::unique_ptr<PdfDocument> m_document;
};
