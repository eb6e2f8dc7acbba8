// Problem reports: the multipart body byte for byte with a fixed boundary, the attachments'
// names and types, and the service's answers to the report.
#include "online/tests/ServiceTestSupport.h"

#include "online/ProblemReport.h"
#include "online/ProductContext.h"
#include "online/tests/OnlineTestSupport.h"

#include <fstream>
#include <stdexcept>

namespace servicetest
{
namespace
{
using fakeservice::Answer;
using fakeservice::HttpRequest;

// The boundary as the Content-Type header names it. In the body each part starts with two more
// dashes before it, and the end has two after it as well.
const std::string B = "----CubraNetReportBoundary0123456789ABCDEF";

std::string Field(const std::string& name, const std::string& value)
{
    // The empty line separates the part's headers from its value. The last line break belongs to
    // the delimiter that follows, not to the value.
    return "--" + B + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

std::string FilePart(const std::string& name, const std::string& file, const std::string& type, const std::string& content)
{
    return "--" + B + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file +
           "\"\r\nContent-Type: " + type + "\r\n\r\n" + content + "\r\n";
}

class ReportTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, since it creates the folder and resets the channel that the
        // tests rely on.
        ServiceTest::SetUp();
        app::ClearReportFiles();
        app::SetReportBoundaryForTesting(B);
        app::SetProductId(u"123");
        app::SetProductName(u"Orvanta Vistrel Quelt 27");
        app::SetProductVersion(u"27.0.3");
        app::SetProductLanguage(u"en-us");
        // Set last on purpose: setting the id or the name reads the edition from the registry
        // again, and a value found there would replace this one.
        app::SetProductEdition(u"Pro");
    }
    void TearDown() override
    {
        app::ClearReportFiles();
        app::SetReportBoundaryForTesting("");
        // Report files, boundary and product context live outside the fixture, so they are cleared
        // here or the next test would inherit them.
        app::ProductContext() = {};
        ServiceTest::TearDown();
    }
    std::u16string Write(const std::string& name, const std::string& bytes)
    {
        // Writing the same name again replaces the content, which the test of the body uses to
        // change a file after it was added.
        std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        std::string text = path.string();
        return std::u16string(text.begin(), text.end());
    }
    std::string Fields(bool withOwner = false)
    {
        return Field("productId", "123") + Field("productName", "Orvanta Vistrel Quelt 27") +
               Field("productVersion", "27.0.3") + Field("productEdition", "Pro") + Field("productLocale", "en-us") +
               (withOwner ? Field("parentHandle", "0x00000000001a0b2c") : "");
    }
    // Lives as long as the fixture, so a message box raised in any of these tests is recorded
    // instead of shown.
    CapturedCalls calls;
};

TEST_F(ReportTest, TheBodyByteForByte)
{
    // Without an owner window the parentHandle field is left out entirely, not sent as zero.
    EXPECT_EQ(app::BuildReportBody(nullptr).body, Fields() + "--" + B + "--\r\n");
    EXPECT_EQ(app::BuildReportBody(reinterpret_cast<HWND>(0x1A0B2C)).body, Fields(true) + "--" + B + "--\r\n");

    // The length 11 is given because the bytes begin with a NUL. The line break and dashes inside
    // must survive too, so content has to be copied by length and never treated as text.
    const std::string binary("\x00\xFF\r\n--x\x89PNG", 11);
    const std::u16string trace = Write("Trace.LOG", "line 1\r\nline 2");
    const std::u16string picture = Write("shot.png", binary);
    EXPECT_TRUE(app::AddReportText(u"hello", u"log.txt"));
    // An empty text with an empty name is still an attachment and gets its own part; only null is
    // refused, as the calls below show.
    EXPECT_TRUE(app::AddReportText(u"", u""));
    // The name given here replaces the file's own in the report. With null, as in the next call,
    // the last part of the path is used.
    EXPECT_TRUE(app::AddReportFile(trace.c_str(), u"notes.txt"));
    EXPECT_TRUE(app::AddReportFile(picture.c_str(), nullptr));
    // A refused attachment must leave no trace: the expected body has four parts for the eight
    // calls made.
    EXPECT_FALSE(app::AddReportFile((folder / "missing.txt").u16string().c_str(), nullptr));
    EXPECT_FALSE(app::AddReportFile(nullptr, nullptr));
    EXPECT_FALSE(app::AddReportText(nullptr, u"x"));
    EXPECT_FALSE(app::AddReportText(u"x", nullptr));
    // A file changed after adding is sent as it was.
    Write("shot.png", "changed");
    // Texts and files are numbered separately, each from 0. A text's name follows its number
    // without a separator, so "log.txt" becomes "attachment_0log.txt" and an empty name leaves
    // "attachment_1".
    const std::string expected = Fields() + FilePart("text_0", "attachment_0log.txt", "text/plain", "hello") +
                                 FilePart("text_1", "attachment_1", "text/plain", "") +
                                 FilePart("file_0", "notes.txt", "text/plain", "line 1\r\nline 2") +
                                 FilePart("file_1", "shot.png", "image/png", binary) + "--" + B + "--\r\n";
    EXPECT_EQ(app::BuildReportBody(nullptr).body, expected);
    EXPECT_EQ(app::BuildReportBody(nullptr).body, expected); // sending does not empty the lists
    app::ClearReportFiles();
    EXPECT_EQ(app::BuildReportBody(nullptr).body, Fields() + "--" + B + "--\r\n");
}

TEST_F(ReportTest, NamesCannotAddPartsOrHeaders)
{
    const std::u16string file = Write("a.txt", "x");
    // A raw quote would end the filename early, and a raw line break would start a header or,
    // doubled, the content.
    EXPECT_TRUE(app::AddReportText(u"t", u"n\"; name=\"evil\r\n\r\nX"));
    EXPECT_TRUE(app::AddReportFile(file.c_str(), u"q\".txt\r\nContent-Type: text/html"));
    const std::string body = app::BuildReportBody(nullptr).body;
    // Quotes become %22 and line breaks %0D%0A, while spaces, colons and semicolons stay. The
    // search includes the closing quote and line break, so it also proves where the header ends.
    EXPECT_NE(body.find("filename=\"attachment_0n%22; name=%22evil%0D%0A%0D%0AX\"\r\n"), std::string::npos);
    // The type that follows is the one derived from a.txt; the "text/html" in the name stays part
    // of the name.
    EXPECT_NE(body.find("filename=\"q%22.txt%0D%0AContent-Type: text/html\"\r\nContent-Type: text/plain\r\n"),
              std::string::npos);
}

TEST(ReportMimeTypes, TypesComeFromThePathsExtension)
{
    struct Case
    {
        const char16_t* path;
        const char* type;
    } cases[] = {
        {u"C:\\logs\\Trace.LOG", "text/plain"}, {u"/x/a.TXT", "text/plain"},       {u"a.csv", "text/csv"},
        {u"a.xml", "text/xml"},                 {u"a.json", "application/json"}, {u"a.HTM", "text/html"},
        {u"a.html", "text/html"},               {u"a.jpeg", "image/jpeg"},       {u"a.jpg", "image/jpeg"},
        {u"a.gif", "image/gif"},                {u"a.bmp", "image/bmp"},         {u"a.pdf", "application/pdf"},
        {u"a.zip", "application/zip"},          {u"a.exe", "application/octet-stream"},
        {u"a.dll", "application/octet-stream"}, {u"README", "application/octet-stream"},
        {u"/home/u/.profile", "application/octet-stream"}, {u"a.tar.png", "image/png"},
        {u"dir.txt/file", "application/octet-stream"},      {u"C:a.png", "image/png"},
        {u"a.txt:stream", "text/plain"},                    {u"..", "application/octet-stream"},
        {u"a.webp", "application/octet-stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::ReportMimeType(c.path), c.type) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
}

TEST_F(ReportTest, TheServicesAnswers)
{
    struct Case
    {
        const char* name;
        std::string answer;
        int result;       // 3 or the error text below
        const char* error; // the text of an exception, null when none
    } cases[] = {
        {"200 instead of 201", Answer(200, R"({"ticketId":"ab-12x"})"), 3, nullptr},
        {"empty ticket id", Answer(201, R"({"ticketId":""})"), 3, nullptr},
        {"no ticket id", Answer(201, "{}"), 3, nullptr},
        {"ticket id a number", Answer(201, R"({"ticketId":12})"), 0, "[json.exception.type_error.302]"},
        {"not JSON", Answer(201, "ticket"), 0, "[json.exception.parse_error.101]"},
        {"top-level array", Answer(201, R"(["x"])"), 0, "[json.exception.type_error.306]"},
    };
    std::string answer;
    StartService([&](const HttpRequest&) { return answer; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        try
        {
            EXPECT_EQ(app::SendProblemReport(nullptr), c.result);
            // Reached only when nothing was thrown, so a case that expects an exception fails
            // here.
            EXPECT_EQ(c.error, nullptr);
        }
        catch (const std::exception& error)
        {
            ASSERT_NE(c.error, nullptr) << error.what();
            // Only the beginning is compared, the part with the exception's kind and number; the
            // wording after it belongs to the JSON library.
            EXPECT_EQ(std::string(error.what()).substr(0, std::strlen(c.error)), c.error);
        }
    }
    // Whatever the answer was, each report must have gone out the same way, with the edition in
    // the query as well as in the body.
    for (const HttpRequest& r : Requests())
    {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/api/products/123/ticket-dialog?EditionId=Pro");
        EXPECT_EQ(r.headers.at("content-type"), "multipart/form-data; boundary=" + B);
        EXPECT_EQ(r.body, Fields() + "--" + B + "--\r\n");
    }
    // SendProblemReport lets its errors out as exceptions and shows no box of its own.
    EXPECT_TRUE(calls.boxes.empty());
}

TEST_F(ReportTest, WithoutAServiceOrAProductTheReportFails)
{
    try
    {
        // Called before StartService, so there is no socket to connect to.
        app::SendProblemReport(nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()), "Service not available: pipe not found");
    }
    StartService([](const HttpRequest&) { return Answer(201, R"({"ticketId":"x"})"); });
    // The service is running by now, so the missing id is the only reason left to fail. The
    // exception is an invalid_argument, which is not a runtime_error, so it cannot be confused
    // with the failure above.
    app::ProductContext().id.clear();
    EXPECT_THROW(app::SendProblemReport(nullptr), std::invalid_argument);
}

TEST(ReportBoundary, SixteenUpperCaseHexadecimalDigitsEachTime)
{
    const std::string prefix = "----CubraNetReportBoundary";
    std::string first = app::MakeReportBoundary();
    // Checked first and with ASSERT, so that the search for other characters below is known to
    // cover exactly 16 digits.
    ASSERT_EQ(first.size(), prefix.size() + 16) << first;
    EXPECT_EQ(first.compare(0, prefix.size(), prefix), 0) << first;
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF", prefix.size()), std::string::npos) << first;
    // Two calls in a row must differ, so a boundary made once and kept would fail here.
    EXPECT_NE(app::MakeReportBoundary(), first);
}
} // namespace
} // namespace servicetest
