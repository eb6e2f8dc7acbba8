/*
 * Tests a class that writes pictures as JPEG pages of a PDF document and reads pictures back out
 * of PDF files. The writer tests rebuild the expected document from its numbering and offset rules
 * and compare it with the written bytes; the date and the JPEG streams are first taken from the
 * written file, because they hold the time of writing. The rebuilding helpers pass a running byte
 * position along, so they must be called in file order. Outside programs then check the same
 * output. The reader tests load documents made by the writer, by hand and by other programs, and
 * check sizes, colours, page counts and result codes.
 */
#include "formats/NImageFilePDF.h"

#include "base/NFile.h"
#include "formats/ByteReader.h"
#include "imagefile/NImageFileJPG.h"
#include "platform/user/MessageBox.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <clocale>
#include <cstring>

namespace
{
using namespace formattest;

// The date text of a written document, from its information dictionary.
std::string DateOf(const std::string& pdf)
{
    // The marker is 17 characters long, so the text after it begins at at + 17, and 14 digits are
    // taken, as in 20260101000000. Without a marker the result is empty, which the size check in
    // ADocumentWithoutPages reports.
    const size_t at = pdf.find("/CreationDate (D:");
    return at == std::string::npos ? std::string() : pdf.substr(at + 17, 14);
}

// The expected metadata packet, with the same 14-digit date in three elements. The title, subject
// and keywords stay empty because the tests give none. A single changed byte here alters the
// /Length that Tail writes and shifts the offsets of all objects that follow.
std::string Xmp(const std::string& date)
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiNzreSzRTczkc5d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" rdf:about=\"\">\n"
           "<dc:title></dc:title>\n<dc:subject></dc:subject>\n<dc:creator>NImageFilePDF 1.0</dc:creator>\n"
           "<dc:date>" + date + "</dc:date>\n"
           "</rdf:Description>\n"
           "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\">\n"
           "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n<xmp:CreatorTool>NImageFilePDF 1.0</xmp:CreatorTool>\n"
           "<xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n"
           "</rdf:Description>\n"
           "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" rdf:about=\"\">\n"
           "<pdf:Keywords></pdf:Keywords>\n<pdf:PDFVersion>1.4</pdf:PDFVersion>\n<pdf:Producer>NImageFilePDF 1.0</pdf:Producer>\n"
           "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"r\"?>\n";
}

// The closing objects and cross-reference section of a document whose pages end at `pagesEnd`,
// with the page objects' numbers and the offsets of objects 2 up to the tail.
std::string Tail(const std::string& date, uint32_t n, const std::string& kids, uint32_t count,
                 std::vector<size_t> offsets, size_t pagesEnd)
{
    const std::string xmp = Xmp(date);
    std::string tail;
    // Indexed by object number. Entry 0 stays unused, since the free entry is written as fixed
    // text; 1 to n + 2 are the real objects. offsets[0] belongs to object 2, because object 1 is
    // kept for the page tree.
    std::vector<size_t> all(size_t(n) + 3, 0);
    for (size_t i = 0; i < offsets.size(); ++i)
        all[i + 2] = offsets[i];
    size_t at = pagesEnd;
    // Records where an object starts before adding its text, so the calls below must follow the
    // order in the file, which is not the order of the numbers: n, n + 1, n + 2 and then 1.
    // Swapping two calls would give wrong offsets and wrong text.
    auto object = [&](uint32_t number, const std::string& text)
    {
        all[number] = at;
        tail += text;
        at += text.size();
    };
    // /Length counts the packet alone. The packet ends with its own line feed, so endstream
    // follows directly with no separator.
    object(n, std::to_string(n) + " 0 obj\n<</Type/Metadata /Subtype/XML /Length " + std::to_string(xmp.size()) +
                  ">>\nstream\n" + xmp + "endstream\nendobj\n");
    object(n + 1, std::to_string(n + 1) + " 0 obj\n<<\n/Title ()\n/Author ()\n/Keywords ()\n/Subject ()\n"
                      "/Producer (NImageFilePDF 1.0)\n/Creator (NImageFilePDF 1.0)\n/CreationDate (D:" + date +
                      ")\n/ModDate (D:" + date + ")\n>>\nendobj\n");
    object(n + 2, std::to_string(n + 2) + " 0 obj\n<</Type/Catalog /Pages 1 0 R /Metadata " + std::to_string(n) +
                      " 0 R>>\nendobj\n");
    // The page tree comes last because its list of kids and its count are known once the pages are
    // done. Its number is fixed at 1, so page objects written earlier can already name it as their
    // parent.
    object(1, "1 0 obj\n<</Type/Pages /Kids [" + kids + "] /Count " + std::to_string(count) + ">>\nendobj\n");
    // The position of the xref keyword itself, repeated after startxref as the place where a PDF
    // reader begins.
    const size_t xref = at;
    tail += "xref\n0 " + std::to_string(n + 3) + "\n0000000000 65535 f \n";
    for (uint32_t i = 1; i < n + 3; ++i)
    {
        // An entry takes exactly 20 bytes: ten digits, a blank, five digits, a blank, the letter
        // n, a blank and a line feed. PDF readers find entries by that fixed width, so the blank
        // before the line feed has to stay.
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", all[i]);
        tail += entry;
    }
    tail += "trailer\n<</Root " + std::to_string(n + 2) + " 0 R /Info " + std::to_string(n + 1) + " 0 R /Size " +
            std::to_string(n + 3) + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return tail;
}

// The text with every run of blanks made one blank, for the tables of the poppler tools.
std::string Squeezed(const std::string& text)
{
    // Line feeds are kept, so searches can still tie a match to the start or end of a line. For
    // example, "Pages:    3" becomes "Pages: 3".
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

// The header is 30 bytes long: 9 for the version line and 21 for the comment line with its two
// 0xFF bytes. The tests use this 30 as the offset at which the first object or page begins.
const std::string kHeader = std::string("%PDF-1.4\n%\xFFNImageFilePDF 1.0\xFF\n");

class PdfWriter : public TempFolder
{
};

TEST_F(PdfWriter, ADocumentWithoutPages)
{
    NImageFilePDF file;
    ASSERT_EQ(file.BeginMultiPage(U16("empty.pdf").c_str(), nullptr), 0);
    ASSERT_EQ(file.EndMultiPage(), 0);
    const std::string pdf = ReadBytes(Path("empty.pdf"));
    const std::string date = DateOf(pdf);
    ASSERT_EQ(date.size(), 14u);
    // With no pages the closing objects begin right after the header, and n is 2: metadata is
    // object 2, information 3, catalog 4 and the page tree 1. That makes five entries with the
    // free one, which the literal checks below confirm independently of Tail.
    EXPECT_EQ(pdf, kHeader + Tail(date, 2, "", 0, {}, 30));
    EXPECT_NE(pdf.find("xref\n0 5\n"), std::string::npos);
    EXPECT_NE(pdf.find("<</Root 4 0 R /Info 3 0 R /Size 5>>"), std::string::npos);
    EXPECT_EQ(file.EndMultiPage(), 0) << "nothing begun";
}

TEST_F(PdfWriter, OneAndTwoPagesByteForByte)
{
    auto first = MakeImage(640, 480, 24, [](int x, int y) { return unsigned(x * 3 + y * 5) * 0x010101u; });
    auto second = MakeImage(64, 32, 8, [](int x, int y) { return unsigned(x ^ y); }, Ramp(256));
    // The JPEG streams the JPEG class writes of the pictures at its default options. Their EXIF
    // blocks carry the time of writing, which is left out of the comparison.
    std::vector<std::string> jpegs;
    // The 8-bit picture is brought to 24 bits first, because the page streams are compared with
    // JPEGs of 24-bit pictures. The same file name is reused, so the bytes are read back before
    // the next round overwrites them.
    for (NImage* picture : {first.get(), second.get()})
    {
        NImageFileJPG jpeg;
        jpeg.image.CopyFrom(*picture);
        if (jpeg.image.bitCount != 24)
        {
            ASSERT_TRUE(jpeg.image.ConvertBitDepth(24, 0));
        }
        ASSERT_EQ(jpeg.Save(U16("page.jpg").c_str(), nullptr, nullptr), 0);
        jpegs.push_back(ReadBytes(Path("page.jpg")));
    }
    // Cuts out the first APP1 segment, marker 0xFF 0xE1. Its big-endian length counts its own two
    // bytes but not the marker, so the rest starts at at + 2 + length. A stream without the marker
    // is returned unchanged.
    auto withoutApp1 = [](const std::string& jpeg)
    {
        const size_t at = jpeg.find("\xFF\xE1");
        if (at == std::string::npos)
            return jpeg;
        const size_t length = size_t(BYTE(jpeg[at + 2])) << 8 | BYTE(jpeg[at + 3]);
        return jpeg.substr(0, at) + jpeg.substr(at + 2 + length);
    };
    // The k-th image stream of a written file.
    auto streamOf = [](const std::string& pdf, int k)
    {
        // Starting each search at at + 1 moves on from the previous hit, so k + 1 rounds reach
        // stream k. The marker is 26 characters long, with the decimal length right behind it;
        // stoul stops at the ">" that follows. The data starts 10 bytes after the start of
        // ">>\nstream\n".
        size_t at = 0;
        for (int i = 0; i <= k; ++i)
            at = pdf.find("/Filter/DCTDecode /Length ", at + 1);
        const size_t begin = pdf.find(">>\nstream\n", at) + 10;
        return pdf.substr(begin, std::stoul(pdf.substr(at + 26)));
    };
    // Builds the five objects of one page, numbered from k: image, page, content, content length
    // and resources. It appends their offsets in number order and moves at past them, so pages
    // must be built in sequence with the same offsets and at. The first page uses 2 to 6, the
    // second 7 to 11.
    auto pageObjects = [&](uint32_t k, int w, int h, int index, const std::string& jpeg, std::vector<size_t>& offsets,
                           size_t& at)
    {
        std::string s = "\n" + std::to_string(k) + " 0 obj\n<</Subtype/Image /Width " + std::to_string(w) +
                        " /Height " + std::to_string(h) +
                        " /BitsPerComponent 8 /ColorSpace/DeviceRGB /Filter/DCTDecode /Length " +
                        std::to_string(jpeg.size()) + ">>\nstream\n" + jpeg + "\nendstream\nendobj\n";
        // The image object is preceded by a line feed, which is not part of the object, so its
        // offset is one past the current position. The other four objects follow without such a
        // gap.
        offsets.push_back(at + 1);
        const std::string content = "q\n1 0 0 1 0.00 0.00 cm\n" + std::to_string(w) + ".00 0 0 " + std::to_string(h) +
                                    ".00 0 0 cm\n/I" + std::to_string(index) + " Do\nQ\n";
        const std::string objects[] = {
            std::to_string(k + 1) + " 0 obj\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 " + std::to_string(w) + " " +
                std::to_string(h) + "]/Contents " + std::to_string(k + 2) + " 0 R/Resources " + std::to_string(k + 4) +
                " 0 R>>\nendobj\n",
            std::to_string(k + 2) + " 0 obj\n<</Length " + std::to_string(k + 3) + " 0 R>>stream\n" + content +
                "endstream\nendobj\n",
            std::to_string(k + 3) + " 0 obj\n" + std::to_string(content.size()) + "\nendobj\n",
            std::to_string(k + 4) + " 0 obj\n<</ProcSet[/PDF/ImageC]/XObject<</I" + std::to_string(index) + " " +
                std::to_string(k) + " 0 R>>>>\nendobj\n"};
        at += s.size();
        for (const std::string& o : objects)
        {
            offsets.push_back(at);
            s += o;
            at += o.size();
        }
        return s;
    };

    NImageFilePDF file;
    ASSERT_EQ(file.Save(U16("one.pdf").c_str(), first.get(), nullptr), 0);
    std::string pdf = ReadBytes(Path("one.pdf"));
    EXPECT_EQ(withoutApp1(streamOf(pdf, 0)), withoutApp1(jpegs[0]));
    // After the comparison without EXIF data, the stream really written replaces the reference
    // one, because its time of writing has to match in the byte-for-byte check below.
    jpegs[0] = streamOf(pdf, 0);
    std::vector<size_t> offsets;
    size_t at = 30;
    std::string pages = pageObjects(2, 640, 480, 0, jpegs[0], offsets, at);
    // One page uses objects 2 to 6, so the closing objects start at 7 and the table has 10
    // entries. The kid is object 3, the page itself, not its image in object 2.
    EXPECT_EQ(pdf, kHeader + pages + Tail(DateOf(pdf), 7, "3 0 R", 1, offsets, at));
    EXPECT_NE(pdf.find("xref\n0 10\n"), std::string::npos);

    // The same object that just saved a single page now begins a new document, so this also checks
    // that numbering and offsets start afresh.
    ASSERT_EQ(file.BeginMultiPage(U16("two.pdf").c_str(), nullptr), 0);
    ASSERT_EQ(file.AddPage(first.get()), 0);
    ASSERT_EQ(file.AddPage(second.get()), 0);
    ASSERT_EQ(file.EndMultiPage(), 0);
    pdf = ReadBytes(Path("two.pdf"));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(withoutApp1(streamOf(pdf, i)), withoutApp1(jpegs[size_t(i)])) << i;
        jpegs[size_t(i)] = streamOf(pdf, i);
    }
    offsets.clear();
    at = 30;
    pages = pageObjects(2, 640, 480, 0, jpegs[0], offsets, at);
    pages += pageObjects(7, 64, 32, 1, jpegs[1], offsets, at);
    EXPECT_EQ(pdf, kHeader + pages + Tail(DateOf(pdf), 12, "3 0 R 8 0 R", 2, offsets, at));

    // Every cross-reference entry points at the digit that starts its object line.
    const size_t xref = pdf.find("xref\n0 ");
    // "xref\n0 15\n" is 10 bytes long, and entries of 20 bytes follow from number 0, so the entry
    // of an object is at xref + 10 + 20 * object. The 10 holds for a two-digit table size. The
    // compared length is the digits of the number plus the six characters of " 0 obj".
    for (uint32_t object = 1; object < 15; ++object)
    {
        const size_t offset = std::stoull(pdf.substr(xref + 10 + 20 * object, 10));
        EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0) << object;
    }
}

TEST_F(PdfWriter, EveryDepthBecomesRgbAndTheNumbersIgnoreTheLocale)
{
    // Locales that write a decimal comma, where the system has one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text setlocale returns may be overwritten by its next call, so it is copied before the
    // loop changes the locale.
    const std::string saved = previous ? previous : "C";
    // A name the system lacks returns null and leaves the locale as it was; the first accepted one
    // stays in force while the pages are written. With none of them installed, the test runs in
    // the current locale.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            break;
    NImageFilePDF file;
    ASSERT_EQ(file.BeginMultiPage(U16("depths.pdf").c_str(), nullptr), 0);
    for (int bits : {1, 4, 8, 16, 32})
    {
        auto image = MakeImage(5 + bits, 3, bits, [](int x, int y) { return unsigned(x * 77 + y * 13) | 0x80000000u; },
                               Ramp(256));
        ASSERT_EQ(file.AddPage(image.get()), 0) << bits;
    }
    ASSERT_EQ(file.EndMultiPage(), 0);
    std::setlocale(LC_NUMERIC, saved.c_str());
    const std::string pdf = ReadBytes(Path("depths.pdf"));
    size_t images = 0;
    for (size_t at = pdf.find("/BitsPerComponent 8 /ColorSpace/DeviceRGB"); at != std::string::npos;
         at = pdf.find("/BitsPerComponent 8 /ColorSpace/DeviceRGB", at + 1))
        ++images;
    EXPECT_EQ(images, 5u);
    // The last page comes from the 32-bit picture, which is 5 + 32 = 37 wide and 3 high. Its scale
    // must be written with decimal points even when the locale asks for commas.
    EXPECT_NE(pdf.find("\n37.00 0 0 3.00 0 0 cm\n"), std::string::npos);
    EXPECT_EQ(pdf.find(",00"), std::string::npos);
}

TEST_F(PdfWriter, ThePageLimit)
{
    int boxes = 0;
    std::u16string text;
    MessageBoxHandler previous = SetMessageBoxHandler([&](HWND, std::u16string_view t, std::u16string_view, UINT)
                                                      {
                                                          ++boxes;
                                                          text = t;
                                                          return IDOK;
                                                      });
    std::unique_ptr<PdfDocument> document = NImageFilePDF::CreateDocument();
    ASSERT_TRUE(document);
    // Just the start and end markers of a JPEG, with no picture between them. That is enough to
    // fill the document, since these calls are expected to take the bytes as they are given.
    const BYTE data[4] = {0xFF, 0xD8, 0xFF, 0xD9};
    for (uint32_t i = 0; i < PdfDocument::kMaxPages; ++i)
        ASSERT_EQ(NImageFilePDF::AddImagePage(*document, 1, 1, 4, data), 0) << i;
    EXPECT_EQ(boxes, 0);
    // One page beyond the limit is refused with 206 and a single message box, and the page count
    // stays at 15256.
    EXPECT_EQ(NImageFilePDF::AddImagePage(*document, 1, 1, 4, data), 206);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(text, u"Max Page Number (15256) for PDF.");
    EXPECT_EQ(document->pageCount, 15256u);
    // The handler refers to the local variables boxes and text, so the earlier one is put back
    // once both have been checked.
    SetMessageBoxHandler(previous);
    const uint64_t length = NImageFilePDF::WriteDocumentTail(*document, "20260101000000", "", "", "", "", "x");
    ASSERT_GT(length, 0u);
    std::vector<BYTE> buffer(static_cast<size_t>(length));
    // The size of the buffer is passed in through this variable. One byte less than the length
    // reported for the document must make the assembly fail, and the pages are expected to be
    // released even then.
    uint64_t copied = length - 1;
    EXPECT_FALSE(NImageFilePDF::AssembleDocument(*document, buffer.data(), copied)) << "a buffer one byte short";
    EXPECT_TRUE(document->pages.empty());
}

TEST_F(PdfWriter, Failures)
{
    NImageFilePDF file;
    // A null picture and one without contents both give 400, and the check below confirms that no
    // file is left behind by either.
    EXPECT_EQ(file.Save(U16("none.pdf").c_str(), nullptr, nullptr), 400);
    NImage invalid;
    EXPECT_EQ(file.Save(U16("none.pdf").c_str(), &invalid, nullptr), 400);
    EXPECT_FALSE(fs::exists(Path("none.pdf")));
    NImage image(4, 4, 24, 0);
    EXPECT_EQ(file.Save(U16("missing/x.pdf").c_str(), &image, nullptr), 104);
    EXPECT_EQ(file.BeginMultiPage(U16("missing/x.pdf").c_str(), nullptr), 104);
    // The BeginMultiPage above failed, so no document is open and the page is refused with 205.
    EXPECT_EQ(file.AddPage(&image), 205) << "no document";
    EXPECT_EQ(file.GetFileType(), 49);
    NImageFilePDF source;
    source.image.Create(8, 8, 24, 0x00FF00);
    EXPECT_EQ(file.SaveFrom(U16("from.pdf").c_str(), &source), 0);
    EXPECT_EQ(ReadBytes(Path("from.pdf")).substr(0, 8), "%PDF-1.4");
}

TEST_F(PdfWriter, QpdfPdfinfoAndPdfimagesAcceptOurFiles)
{
    REQUIRE_PROGRAM(kQpdf);
    REQUIRE_PROGRAM(kPdfInfo);
    REQUIRE_PROGRAM(kPdfImages);
    const std::pair<int, int> sizes[] = {{640, 480}, {17, 300}, {1200, 5}};
    NImageFilePDF file;
    ASSERT_EQ(file.BeginMultiPage(U16("three.pdf").c_str(), nullptr), 0);
    for (const auto& [w, h] : sizes)
    {
        auto image = MakeImage(w, h, 24, [](int x, int y) { return unsigned(x * 7) | unsigned(y * 3) << 8; });
        ASSERT_EQ(file.AddPage(image.get()), 0);
    }
    ASSERT_EQ(file.EndMultiPage(), 0);
    NImage one(33, 21, 8, 0, std::vector<BYTE>(768, 90).data());
    ASSERT_EQ(file.Save(U16("one.pdf").c_str(), &one, nullptr), 0);

    for (const char* name : {"three.pdf", "one.pdf"})
    {
        const CommandResult check = RunCommand(std::string(kQpdf) + " --check " + Quote(Path(name)) + " 2>&1");
        EXPECT_TRUE(check.ok) << check.out;
        EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;
    }
    // pdfinfo pads its columns with blanks, so the output is squeezed before the searches. The
    // page sizes in points equal the pixel sizes, because the media box uses the width and height
    // directly.
    const CommandResult info = RunCommand(std::string(kPdfInfo) + " -f 1 -l 3 " + Quote(Path("three.pdf")) + " 2>&1");
    ASSERT_TRUE(info.ok) << info.out;
    const std::string infoTable = Squeezed(info.out);
    EXPECT_NE(infoTable.find("\nPages: 3\n"), std::string::npos) << info.out;
    EXPECT_NE(infoTable.find("\nPDF version: 1.4\n"), std::string::npos) << info.out;
    EXPECT_NE(infoTable.find("Producer: NImageFilePDF 1.0\n"), std::string::npos) << info.out;
    int page = 1;
    for (const auto& [w, h] : sizes)
    {
        const std::string size = "Page " + std::to_string(page++) + " size: " + std::to_string(w) + " x " +
                                 std::to_string(h) + " pts";
        EXPECT_NE(infoTable.find(size), std::string::npos) << info.out;
    }
    const CommandResult images = RunCommand(std::string(kPdfImages) + " -list " + Quote(Path("three.pdf")));
    ASSERT_TRUE(images.ok);
    const std::string imageTable = Squeezed(images.out);
    page = 1;
    for (const auto& [w, h] : sizes)
    {
        // In this listing pages count from 1 and images from 0 through the whole document. With
        // one image on a page, the image number is page - 1.
        const std::string row = "\n " + std::to_string(page) + " " + std::to_string(page - 1) + " image " +
                                std::to_string(w) + " " + std::to_string(h) + " rgb 3 8 jpeg ";
        ++page;
        EXPECT_NE(imageTable.find(row), std::string::npos) << images.out;
    }
    // The pictures pdfimages takes out are the JPEG streams we wrote.
    ASSERT_TRUE(RunCommand(std::string(kPdfImages) + " -j " + Quote(Path("one.pdf")) + " " + Quote(Path("out"))).ok);
    const std::string pdf = ReadBytes(Path("one.pdf"));
    const std::string jpeg = ReadBytes(Path("out-000.jpg"));
    // An empty text is found in any string, so without this check the search below would pass even
    // if nothing had been extracted.
    ASSERT_FALSE(jpeg.empty());
    EXPECT_NE(pdf.find(jpeg), std::string::npos);
}

class PdfReader : public TempFolder
{
protected:
    // Returns the bytes of a JPEG of one colour. Each call overwrites the same p.jpg. The check is
    // an EXPECT because the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    std::string JpegOf(int width, int height, uint32_t color)
    {
        NImage image(width, height, 24, color);
        NImageFileJPG jpeg;
        EXPECT_EQ(jpeg.Save(U16("p.jpg").c_str(), &image, nullptr), 0);
        return ReadBytes(Path("p.jpg"));
    }
};

TEST_F(PdfReader, OurPagesOneByOne)
{
    const std::pair<int, int> sizes[] = {{40, 30}, {17, 9}, {64, 64}};
    const COLORREF colors[] = {0x0000FF, 0x00FF00, 0xFF0000};
    NImageFilePDF writer;
    ASSERT_EQ(writer.BeginMultiPage(U16("three.pdf").c_str(), nullptr), 0);
    for (int i = 0; i < 3; ++i)
    {
        NImage page(sizes[i].first, sizes[i].second, 24, colors[i]);
        ASSERT_EQ(writer.AddPage(&page), 0);
    }
    ASSERT_EQ(writer.EndMultiPage(), 0);
    NImageFilePDF reader;
    NImage picture;
    ASSERT_EQ(reader.Load(U16("three.pdf").c_str(), false, false, &picture), 0);
    EXPECT_EQ(reader.GetPageCount(), 3u);
    EXPECT_TRUE(reader.IsMultiPage());
    ASSERT_EQ(reader.jpegOffsets.size(), 3u);
    // The fill colours above carry red in the low byte, while ColorAt gives red in the high one:
    // 0x0000FF comes back as about 0xFF0000. JPEG is lossy, so the loop below allows a difference
    // of 3 in a channel.
    const uint32_t expected[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (uint32_t i = 0; i < 3; ++i)
    {
        reader.SetPage(i);
        ASSERT_EQ(reader.Load(U16("three.pdf").c_str(), false, false, &picture), 0) << i;
        EXPECT_EQ(picture.width, sizes[i].first);
        EXPECT_EQ(reader.originalHeight, sizes[i].second);
        const uint32_t c = ColorAt(picture, 2, 2);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((c >> shift) & 0xFF), int((expected[i] >> shift) & 0xFF), 3) << i;
    }
    // Pages count from 0, so 3 is the first number beyond a document of three pages.
    reader.SetPage(3);
    EXPECT_EQ(reader.Load(U16("three.pdf").c_str(), false, false, &picture), 205);
    // A thumbnail load decodes the first picture and counts no pages.
    NImageFilePDF thumbnail;
    ASSERT_EQ(thumbnail.Load(U16("three.pdf").c_str(), true, false, &picture), 0);
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(thumbnail.GetPageCount(), 0u);
}

TEST_F(PdfReader, AJpegThatHoldsAJpegIsTwoPages)
{
    // A small JPEG inside a comment of the page's JPEG, as an EXIF thumbnail would be.
    const std::string inner = JpegOf(8, 8, 0x00FF00);
    std::string outer = JpegOf(24, 16, 0x0000FF);
    // A comment segment has the marker 0xFF 0xFE and a big-endian length that includes its own two
    // bytes, hence size + 2. The inner JPEG must therefore stay below 64 KB. The segment goes in
    // at offset 2, right after the start marker of the outer JPEG.
    const std::string comment = "\xFF\xFE" + std::string{char((inner.size() + 2) >> 8), char((inner.size() + 2) & 0xFF)} + inner;
    outer.insert(2, comment);
    // There is no /Length, cross-reference table or trailer here, and the load must still succeed.
    // The outer picture starts first in the file, so it is page 0 and the inner one page 1.
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<</Subtype/Image /Width 24 /Height 16 /Filter/DCTDecode>>\nstream\n" + outer +
                            "\nendstream\nendobj\n%%EOF\n";
    WriteBytes(Path("nested.pdf"), pdf);
    NImageFilePDF reader;
    NImage picture;
    ASSERT_EQ(reader.Load(U16("nested.pdf").c_str(), false, false, &picture), 0);
    EXPECT_EQ(picture.width, 24);
    EXPECT_EQ(reader.GetPageCount(), 2u);
    reader.SetPage(1);
    ASSERT_EQ(reader.Load(U16("nested.pdf").c_str(), false, false, &picture), 0);
    EXPECT_EQ(picture.width, 8);
}

TEST_F(PdfReader, FilesOfImg2pdfAndImageMagick)
{
    const std::string jpegs[] = {JpegOf(30, 20, 0x0000FF), JpegOf(12, 40, 0xFF0000)};
    WriteBytes(Path("a.jpg"), jpegs[0]);
    WriteBytes(Path("b.jpg"), jpegs[1]);
    std::vector<std::string> made;
    // A program adds its file to the list only if it ran successfully, so the test needs just one
    // of the two and is skipped when neither gives a document.
    if (HaveProgram(kImg2Pdf) &&
        RunCommand(std::string(kImg2Pdf) + " " + Quote(Path("a.jpg")) + " " + Quote(Path("b.jpg")) + " -o " +
                   Quote(Path("img2pdf.pdf")) + " 2>&1").ok)
        made.push_back("img2pdf.pdf");
    // ImageMagick's security policy on Debian refuses to write PDF; Pillow embeds JPEG pages too.
    if (HavePillow() && RunPython(dir, "from PIL import Image\na = Image.open('a.jpg')\nb = Image.open('b.jpg')\n"
                                       "a.save('pillow.pdf', save_all=True, append_images=[b])\n").ok)
        made.push_back("pillow.pdf");
    if (made.empty())
        GTEST_SKIP() << "neither img2pdf nor python3-pil is installed";
    for (const std::string& name : made)
    {
        NImageFilePDF reader;
        NImage picture;
        ASSERT_EQ(reader.Load(U16(name).c_str(), false, false, &picture), 0) << name;
        EXPECT_EQ(reader.GetPageCount(), 2u) << name;
        EXPECT_EQ(picture.width, 30) << name;
        // The first JPEG was filled with 0x0000FF, which is red, and is read back with red in the
        // top byte. The second is blue and is checked in the low byte.
        EXPECT_NEAR(int(ColorAt(picture, 5, 5) >> 16), 255, 3) << name;
        reader.SetPage(1);
        ASSERT_EQ(reader.Load(U16(name).c_str(), false, false, &picture), 0) << name;
        EXPECT_EQ(picture.width, 12) << name;
        EXPECT_EQ(picture.height, 40) << name;
        EXPECT_NEAR(int(ColorAt(picture, 5, 5) & 0xFF), 255, 3) << name;
    }
}

// A PDF whose only picture is a Flate-compressed RGB image, its keyword lines ended as given.
std::string FlatePdf(int width, int height, const std::string& sizeText, const std::string& eol,
                     const std::string& before = "")
{
    // Red is x * 10, green the row number modulo 256 and blue 200, so a pixel tells where it came
    // from. The size stated in the file comes from sizeText alone and may differ from the real
    // one, which lets tests state impossible sizes.
    std::string rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb += std::string{char(x * 10), char(y), char(200)};
    // compressBound gives the largest possible result. compress then sets length to the size
    // really used, and the string is cut to that, so no padding ends up in the stream.
    uLongf length = compressBound(uLong(rgb.size()));
    std::string packed(length, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(rgb.data()), uLong(rgb.size()));
    packed.resize(length);
    return "%PDF-1.3\n" + before + "5 0 obj\n<</Type/XObject/Subtype/Image" + sizeText +
           "/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/FlateDecode/Length " + std::to_string(packed.size()) +
           ">>stream" + eol + packed + eol + "endstream\nendobj\n%%EOF\n";
}

TEST_F(PdfReader, TheFlateRoad)
{
    NImage picture;
    // Uses a new reader for each document, so nothing carries over but the picture. The page count
    // must be 1 for every document loaded here, even when the load fails.
    auto load = [&](const std::string& bytes)
    {
        WriteBytes(Path("f.pdf"), bytes);
        NImageFilePDF reader;
        const NImageFileResult result = reader.Load(U16("f.pdf").c_str(), false, false, &picture);
        EXPECT_EQ(reader.GetPageCount(), 1u);
        return result;
    };
    ASSERT_EQ(load(FlatePdf(20, 12000, "/Width 20/Height 12000", "\r\n")), 0);
    EXPECT_EQ(picture.width, 20);
    EXPECT_EQ(picture.height, 12000);
    // Pixel 3 of row 0 has red 30 (0x1E), green 0 and blue 200 (0xC8). In row 11999 green is 11999
    // & 0xFF = 223, giving 0x1EDFC8. The pair shows that rows arrive in order from the top and
    // that all 720000 bytes are unpacked.
    EXPECT_EQ(ColorAt(picture, 3, 0), 0x1E00C8u);
    EXPECT_EQ(ColorAt(picture, 3, 11999), uint32_t(0x1E00C8 | (11999 & 0xFF) << 8));
    // The data is taken to start two bytes after the stream keyword. With a single line feed the
    // first byte of the compressed data is lost, and unpacking fails with 302.
    EXPECT_EQ(load(FlatePdf(20, 7, "/Width 20/Height 7", "\n")), 302) << "one byte cut at the start";
    // The text "/Width" also matches the beginning of "/Widths", so the first hit lies in the font
    // object and gives no usable picture width.
    EXPECT_EQ(load(FlatePdf(20, 7, "/Width 20/Height 7", "\r\n", "1 0 obj\n<</Type/Font/Widths [500 600]>>\nendobj\n")), 205)
        << "a font's widths come first";
    // A width of 4 is refused with 205, while the width of 9 used below gets as far as the data.
    // At the other end 20001 is refused the same way, but 20000 by 20000 passes that check and
    // fails with 206 for its total size.
    EXPECT_EQ(load(FlatePdf(4, 7, "/Width 4/Height 7", "\r\n")), 205);
    EXPECT_EQ(load(FlatePdf(20, 7, "/Width 20001/Height 7", "\r\n")), 205);
    EXPECT_EQ(load(FlatePdf(20, 7, "/Width 20000/Height 20000", "\r\n")), 206) << "beyond the decoding limit";
    EXPECT_EQ(load("%PDF-1.3\nno pictures at all\n"), 205);
    EXPECT_EQ(load("%PDF-1.3\n/Subtype/Image/Width 9/Height 9/FlateDecode\n"), 205) << "no endstream";
    // Keywords closer than their line ends leave no data, never a negative length.
    EXPECT_EQ(load("%PDF-1.3\n/Subtype/Image/Width 9/Height 9/FlateDecode stream\nendstream"), 302);
    EXPECT_EQ(load("%PDF-1.3\n/Subtype/Image/Width 9/Height 9/FlateDecode streamendstream"), 302);
    EXPECT_EQ(load("%PDF-1.3\n/Subtype/Image/Width 9/Height 9/FlateDecode endstream"), 205)
        << "the stream keyword found inside endstream leaves none after it";
    NImageFilePDF reader;
    EXPECT_EQ(reader.Load(U16("missing.pdf").c_str(), false, false, &picture), 103);
    WriteBytes(Path("x.pdf"), "%PDX");
    EXPECT_EQ(reader.Load(U16("x.pdf").c_str(), false, false, &picture), 200);
}

TEST(PdfFind, FindsTextsAndReportsThePositionAfterThem)
{
    // The "/Widt" at 3 is a match that breaks off at the next "/", where the real one begins, so
    // the search must start again on that very character. "/Width" covers 8 to 13, and the
    // position after it is 14.
    const std::string text = "aab/Widt/Width 12";
    ByteReader in(reinterpret_cast<const BYTE*>(text.data()), text.size());
    EXPECT_EQ(NImageFilePDF::FindInStream(in, "/Width", 6), 14u);
    EXPECT_EQ(in.Position(), 14u);
    // Searching goes on from the current position, so a second call finds nothing. 0 can stand for
    // that, because the end of a real match is at least the length of the text.
    EXPECT_EQ(NImageFilePDF::FindInStream(in, "/Width", 6), 0u);
    in.Seek(0);
    EXPECT_EQ(NImageFilePDF::FindInStream(in, "aab", 3), 3u);
    // From 15 just the two bytes "12" remain, so a text of three must be reported as not found
    // without reading past the end.
    in.Seek(15);
    EXPECT_EQ(NImageFilePDF::FindInStream(in, "12x", 3), 0u) << "fewer bytes than the text";
}
} // namespace
