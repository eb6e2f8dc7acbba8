/*
 * Tests the geocoding client on two levels: its text routines are called directly with prepared
 * answers, and whole requests go over HTTPS to a server inside the test process. The fixture
 * starts that server, points the process-wide settings at it with the server's own certificate as
 * the trusted one, and puts the settings back afterwards. A request test sets the server's answer
 * first, then calls the client, then compares the address fields, the counter and the requests the
 * server recorded. The text "--" stands for a field without a value throughout.
 */
#include "exchange/GeocodingClient.h"

#include "LoopbackHttpsServer.h"
#include "base/AppSettings.h"
#include "base/TextConversions.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program. posix_spawnp below takes it as the
// child's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace
{
std::string Utf8(const NString& text)
{
    std::string bytes;
    NStringToUtf8(text, bytes);
    return bytes;
}

NString Text(const std::string& bytes)
{
    NString text;
    Utf8ToNString(bytes, text);
    return text;
}

// Points all three services at one server.
void SetHosts(const std::string& host)
{
    AppSettings.GeocodingNominatimHost = AppSettings.GeocodingOpenCageHost = AppSettings.GeocodingLocationIqHost =
        Text(host);
}

// The five address fields in the order in which the client takes them. Texts returns them in the
// same order, so the expected lists must keep to country, state, city, street, house number.
struct Address
{
    NString country, state, city, street, houseNumber;
    std::vector<std::string> Texts() const
    {
        return {Utf8(country), Utf8(state), Utf8(city), Utf8(street), Utf8(houseNumber)};
    }
};

// A private server per test, with the client's settings pointed at it and the keys set.
class GeocodingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time in separate
        // folders.
        folder = fs::temp_directory_path() / ("tvq-geocode-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by an earlier run that broke off may bear
        // the same name.
        fs::remove_all(folder);
        fs::create_directories(folder);
        server = std::make_unique<LoopbackHttpsServer>(folder);
        // Both settings are global to the process, so they are saved before the first change.
        // TearDown restores them whole, which lets a test alter hosts, keys and time-outs freely.
        saved = GetGeocodingSettings();
        savedRecord = AppSettings;
        SetHosts(server->Host());
        AppSettings.GeocodingOpenCageKey = u"0123456789abcdef0123456789abcdef";
        AppSettings.GeocodingLocationIqKey = u"fedcba98765432";
        AppSettings.GeocodingContactEmail = u"maps@example.org";
        AppSettings.GeocodingReferer = u"https://www.orvanta.com/";
        // Naming the server's own certificate as the authority makes the client accept it while
        // its checks stay switched on.
        AppSettings.GeocodingCaFile = Text(server->CertificatePath());
        GeocodingSettings& settings = GetGeocodingSettings();
        // Short limits, so that a request that hangs fails after four seconds at the latest.
        settings.connectTimeoutMilliseconds = 2000;
        settings.totalTimeoutMilliseconds = 4000;
    }
    void TearDown() override
    {
        GetGeocodingSettings() = saved;
        AppSettings = savedRecord;
        server.reset();
        fs::remove_all(folder);
    }

    // Makes a new client for the call, so nothing carries over from an earlier request. count goes
    // in and out: the client adds to the value the caller passes.
    bool Reverse(int service, Address& address, unsigned& count, double lat = 48.8583, double lon = 2.2945)
    {
        GeocodingClient client;
        return client.ReverseGeocode(lat, lon, address.country, address.state, address.city, address.street,
                                     address.houseNumber, service, count);
    }

    // The request line of the only request the server saw.
    std::string RequestLine()
    {
        const auto requests = server->Requests();
        EXPECT_EQ(requests.size(), 1u);
        // EXPECT goes on after a failure, and back() on an empty list would be undefined.
        if (requests.empty())
            return std::string();
        return requests.back().substr(0, requests.back().find("\r\n"));
    }

    fs::path folder;
    std::unique_ptr<LoopbackHttpsServer> server;
    GeocodingSettings saved;
    AppSettingsRecord savedRecord;
};

// Wraps the parts in the surroundings of a Nominatim answer. The result element beside them holds
// text that must not reach a field.
std::string NominatimAnswer(const std::string& addressparts)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<reversegeocode timestamp=\"x\">"
           "<result place_id=\"1\">Somewhere</result><addressparts>" +
           addressparts + "</addressparts></reversegeocode>";
}

TEST_F(GeocodingTest, ReverseAnswersFillTheFieldsByTheirTags)
{
    // The cases fix the rules of reading. A village or town serves as the city, and a lone state
    // fills the city too. A footway serves as the street. A house number is dropped without a
    // street. A tag must match to its closing bracket, so one with an attribute is passed over. A
    // value ends at the next "<", which leaves "Fr" of the broken country. OpenCage values count
    // only inside the first result, so the road in the second is ignored.
    const struct
    {
        const char* name;
        int service;
        std::string answer;
        std::vector<std::string> expected; // country, state, city, street, house number
    } cases[] = {
        {"whole address", kGeocodingNominatim,
         NominatimAnswer("<house_number>5</house_number><road>Avenue Anatole France</road><city>Paris</city>"
                         "<state>\xC3\x8Ele-de-France</state><country>France</country>"),
         {"France", "\xC3\x8Ele-de-France", "Paris", "Avenue Anatole France", "5"}},
        {"village only", kGeocodingNominatim, NominatimAnswer("<village>Oberwil</village><country>Schweiz</country>"),
         {"Schweiz", "--", "Oberwil", "--", "--"}},
        {"state only", kGeocodingLocationIq, NominatimAnswer("<state>Bayern</state>"),
         {"--", "Bayern", "Bayern", "--", "--"}},
        {"house number without a road", kGeocodingNominatim,
         NominatimAnswer("<house_number>12</house_number><town>Ulm</town>"), {"--", "--", "Ulm", "--", "--"}},
        {"footway as the street", kGeocodingLocationIq, NominatimAnswer("<footway>Uferweg</footway>"),
         {"--", "--", "--", "Uferweg", "--"}},
        {"malformed XML", kGeocodingNominatim, "<country>Fr<<<ance</coun<city", {"Fr", "--", "--", "--", "--"}},
        {"empty answer", kGeocodingNominatim, "", {"--", "--", "--", "--", "--"}},
        {"an attribute on the tag does not match", kGeocodingNominatim, "<city lang=\"de\">Wien</city>",
         {"--", "--", "--", "--", "--"}},
        {"OpenCage reads inside the first result", kGeocodingOpenCage,
         "<response><results><result><components><city>Lyon</city><country>France</country></components>"
         "</result><result><road>Rue</road></result></results></response>",
         {"France", "--", "Lyon", "--", "--"}},
        {"OpenCage without a result", kGeocodingOpenCage, "<response><results></results></response>",
         {"--", "--", "--", "--", "--"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Address address;
        // ReadReverseAnswer leaves a field alone when its tag is missing, so the "--" expected in
        // the cases is the one set here.
        for (NString* field : {&address.country, &address.state, &address.city, &address.street, &address.houseNumber})
            *field = u"--";
        // True even for the empty and the malformed answer: finding nothing is not a failure at
        // this level.
        EXPECT_TRUE(GeocodingClient::ReadReverseAnswer(c.answer.c_str(), c.service, address.country, address.state,
                                                       address.city, address.street, address.houseNumber));
        EXPECT_EQ(address.Texts(), c.expected);
    }

    // Over the wire: one client for two photos, its handle renewed before each request, as a folder
    // pass does; a released client asks nothing.
    GeocodingClient client;
    for (const auto& c : {cases[0], cases[1]})
    {
        server->SetAnswer(c.answer);
        Address address;
        unsigned count = 0;
        // A handle serves from RenewHandle to ReleaseHandle. The request after the loop has no
        // renewal before it and must therefore fail.
        client.RenewHandle();
        EXPECT_TRUE(client.ReverseGeocode(48.8583, 2.2945, address.country, address.state, address.city,
                                          address.street, address.houseNumber, c.service, count));
        client.ReleaseHandle();
        EXPECT_EQ(address.Texts(), c.expected);
        // Answers that were read leave the counter alone. It counts malformed ones, as a later
        // test shows.
        EXPECT_EQ(count, 0u);
    }
    Address address;
    unsigned count = 0;
    EXPECT_FALSE(client.ReverseGeocode(48.8583, 2.2945, address.country, address.state, address.city, address.street,
                                       address.houseNumber, kGeocodingNominatim, count));
    // The fields went in empty, so the client sets them to "--" even when it sends nothing.
    EXPECT_EQ(address.Texts(), std::vector<std::string>(5, "--"));
    // The two requests of the loop and no third: the released client did not reach the server.
    EXPECT_EQ(server->Requests().size(), 2u);
}

TEST_F(GeocodingTest, ReverseRequestsCarryTheServicesQueriesAndHeaders)
{
    // Coordinates are written with six decimals, so -33.8688 becomes -33.868800. OpenCage takes
    // both in one query joined by an encoded comma, the other two as separate parameters. The "@"
    // of the mail address, sent to Nominatim alone, becomes %40.
    const struct
    {
        int service;
        std::string line;
    } cases[] = {
        {kGeocodingNominatim, "GET /reverse?format=xml&lat=-33.868800&lon=151.209300&zoom=18&email=maps%40example.org"
                              "&accept-language=en-us HTTP/1.1"},
        {kGeocodingOpenCage, "GET /geocode/v1/xml?query=-33.868800%2C151.209300&pretty=1"
                             "&key=0123456789abcdef0123456789abcdef&language=en-us&no_annotations=1 HTTP/1.1"},
        {kGeocodingLocationIq, "GET /v1/reverse.php?key=fedcba98765432&lat=-33.868800&lon=151.209300&format=xml"
                               "&accept-language=en-us HTTP/1.1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.service);
        // A new server for each service, so that its list holds this one request. It brings its
        // own port and certificate, so the host and the certificate path have to be set again.
        LoopbackHttpsServer fresh(folder);
        SetHosts(fresh.Host());
        AppSettings.GeocodingCaFile = Text(fresh.CertificatePath());
        // OpenCage needs a closed response element to accept an answer. The empty one also
        // satisfies the other two services.
        fresh.SetAnswer("<response></response>");
        Address address;
        unsigned count = 0;
        EXPECT_TRUE(Reverse(c.service, address, count, -33.8688, 151.2093));
        const auto requests = fresh.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), c.line);
        EXPECT_NE(requests[0].find("\r\nUser-Agent: Orvanta Vistrel Quelt 27\r\n"), std::string::npos);
        EXPECT_NE(requests[0].find("\r\nReferer: https://www.orvanta.com/\r\n"), std::string::npos);
    }
    // No request at all for a service that does not exist.
    Address address;
    unsigned count = 0;
    EXPECT_FALSE(Reverse(3, address, count));
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(GeocodingTest, MalformedOpenCageAnswerIsCountedAndLoggedWithoutTheKey)
{
    // A program folder of the test's own: the other suites of this executable log beside the real one at once.
    const fs::path log = folder / "_NLogMsg.txt";
    // The log is written beside the program file, so moving the program's name into the test
    // folder moves the log too.
    SetModuleFileNameForTesting(Utf8ToUtf16((folder / "tvq").string()));
    // The first answer holds a readable city but its response element is not closed, the second
    // has no such element. Both are refused whole, and the city is not taken over.
    for (const char* answer : {"<response><results><result><city>Lyon</city></result>", "<html>busy</html>"})
    {
        SCOPED_TRACE(answer);
        server->SetAnswer(answer);
        Address address;
        // Starting at 4 shows that the client raises the caller's number instead of setting it to
        // one. The log line has the number before the increase, hence Count 4 there and 5 here.
        unsigned count = 4;
        EXPECT_FALSE(Reverse(kGeocodingOpenCage, address, count));
        EXPECT_EQ(count, 5u);
        EXPECT_EQ(address.Texts(), std::vector<std::string>(5, "--"));
    }
    std::ifstream in(log, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Reset before the first ASSERT, which would leave the function on failure and let the changed
    // name reach later tests.
    SetModuleFileNameForTesting(u"");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[0].find("BogusXMLPacket: START Count 4 END"), std::string::npos);
    // The logged address keeps the key parameter but with nothing after it, although the request
    // itself was sent with the key.
    EXPECT_NE(lines[1].find("Calling query: START https://" + server->Host() +
                            "/geocode/v1/xml?query=48.858300%2C2.294500&pretty=1&key=&language=en-us"
                            "&no_annotations=1 END"),
              std::string::npos);
    EXPECT_NE(lines[5].find("Invalid Data: START <html>busy</html> END"), std::string::npos);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(Utf8(AppSettings.GeocodingOpenCageKey)), std::string::npos) << line;
}

TEST_F(GeocodingTest, AnAnswerLongerThanTheBufferIsCutAndStillRead)
{
    // 10241 bytes: the city lies within the kept part, the road only in the byte that is cut.
    std::string answer = "<city>Bern</city>";
    // One byte of the buffer is kept for the terminating zero. The padding ends six bytes before
    // the last kept one, so "<road>" just fits and the X behind it is the first byte to be cut.
    answer += std::string(kGeocodingAnswerBytes - 1 - answer.size() - 6, ' ');
    answer += "<road>X";
    answer += "</road>";
    // Cuts the text to one byte more than the buffer's size, which leaves the X and the "<" after
    // it as the surplus.
    answer.resize(kGeocodingAnswerBytes + 1, ' ');
    server->SetAnswer(answer);
    Address address;
    unsigned count = 0;
    EXPECT_TRUE(Reverse(kGeocodingNominatim, address, count));
    EXPECT_EQ(Utf8(address.city), "Bern");
    // Empty and not "--": the road's tag arrived whole, so it was found, with nothing left of its
    // value.
    EXPECT_EQ(Utf8(address.street), "");
    // A huge answer costs no more than the buffer.
    server->SetAnswer(std::string(200000, '<') + "<city>Far</city>");
    EXPECT_TRUE(Reverse(kGeocodingNominatim, address, count));
    // The city lies behind 200000 other bytes, far outside the buffer, so it is not found. The
    // call still succeeds, since a cut answer is no error.
    EXPECT_EQ(Utf8(address.city), "--");
}

TEST_F(GeocodingTest, TransferFailuresGiveFalse)
{
    // A server that never answers meets the time-out.
    GetGeocodingSettings().totalTimeoutMilliseconds = 300;
    server->SetAnswer("", LoopbackHttpsServer::Mode::NeverAnswer);
    Address address;
    unsigned count = 0;
    EXPECT_FALSE(Reverse(kGeocodingNominatim, address, count));
    EXPECT_EQ(address.Texts(), std::vector<std::string>(5, "--"));

    // A certificate the client does not trust.
    const fs::path other = folder / "other";
    fs::create_directories(other);
    // The folder of its own gives this server a different certificate, for which the fixture's
    // authority file does not vouch.
    LoopbackHttpsServer stranger(other);
    stranger.SetAnswer("<city>Trap</city>");
    AppSettings.GeocodingNominatimHost = Text(stranger.Host());
    EXPECT_FALSE(Reverse(kGeocodingNominatim, address, count));
    // The answer did hold a city. That it does not appear shows that the transfer ended before the
    // content was read.
    EXPECT_EQ(Utf8(address.city), "--");

    // The same server under a host name its certificate does not name.
    AppSettings.GeocodingCaFile = Text(stranger.CertificatePath());
    AppSettings.GeocodingNominatimHost = Text("localhost:" + std::to_string(stranger.Port()));
    EXPECT_FALSE(Reverse(kGeocodingNominatim, address, count));
    AppSettings.GeocodingNominatimHost = Text(stranger.Host());
    // The same server and certificate under the right name succeed, which proves that the name
    // alone caused the refusal above.
    EXPECT_TRUE(Reverse(kGeocodingNominatim, address, count));
    EXPECT_EQ(Utf8(address.city), "Trap");
}

TEST(Geocoding, ForwardQueryTexts)
{
    // The parts go in the order street and number, city, country, and those holding "--" are left
    // out. The separators the client adds are encoded as "%2C+", while a space typed inside a
    // field becomes %20, so typed text cannot pass for a separator or start a new parameter. A
    // house number without a street is dropped. A query of a single character is replaced by the
    // next part: X and Norge give Norge.
    const struct
    {
        const char* name;
        Address typed;
        std::string query;
    } cases[] = {
        {"city and country", {u"France", u"--", u"Paris", u"--", u"--"}, "Paris%2C+France"},
        {"street with number", {u"Deutschland", u"--", u"Berlin", u"Hauptstrasse", u"5"},
         "Hauptstrasse+5%2C+Berlin%2C+Deutschland"},
        {"a number without a street", {u"--", u"--", u"Ulm", u"--", u"7"}, "Ulm"},
        {"a single first character is replaced", {u"Norge", u"--", u"X", u"--", u"--"}, "Norge"},
        {"typed separators are encoded", {u"--", u"--", u"A&key=1#x", u"Rue de l'\u00C9glise", u"--"},
         "Rue%20de%20l%27%C3%89glise%2C+A%26key%3D1%23x"},
        {"nothing typed", {u"--", u"--", u"--", u"--", u"--"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildForwardQuery(c.typed.country, c.typed.state, c.typed.city, c.typed.street, c.typed.houseNumber),
                  c.query)
            << c.name;

    NString country, state, city, street, number;
    // 7 is in none of the answers, so a position that is still 7 was not written.
    double lat = 7, lon = 7;
    GeocodingClient::ReadForwardAnswer("<response><result><components><city>Lyon</city></components></result>"
                                       "<geometry><lat>1</lat></geometry></response>",
                                       country, state, city, street, number, lat, lon);
    EXPECT_EQ(Utf8(city), "Lyon");
    EXPECT_EQ(lat, 7); // a geometry outside the first result is not read
}

TEST_F(GeocodingTest, ForwardRequestsAndPosition)
{
    const struct
    {
        Address typed;
        std::string query;
    } cases[] = {
        {{u"France", u"--", u"Paris", u"--", u"--"}, "Paris%2C+France"},
        {{u"Deutschland", u"--", u"Berlin", u"Hauptstrasse", u"5"}, "Hauptstrasse+5%2C+Berlin%2C+Deutschland"},
    };
    server->SetAnswer("<response><results><result><geometry><lat>48.8566</lat><lng>2.3522</lng></geometry>"
                      "<components><country>France</country><city>Paris</city></components></result>"
                      "</results></response>");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        // A copy, because ForwardGeocode writes the address it finds back into the fields it was
        // given.
        Address a = c.typed;
        // Start values that differ from the answer, so that a position left unwritten would fail
        // below.
        double lat = 1, lon = 1;
        GeocodingClient client;
        EXPECT_TRUE(client.ForwardGeocode(a.country, a.state, a.city, a.street, a.houseNumber, lat, lon,
                                          kGeocodingOpenCage));
        // The client's text for the log must not hold even the first half of the key.
        EXPECT_EQ(client.GetLastRequestForLog().find("0123456789abcdef"), std::string::npos);
        const auto requests = server->Requests();
        ASSERT_FALSE(requests.empty());
        // The server keeps the requests of both passes, so the last one belongs to this case.
        EXPECT_EQ(requests.back().substr(0, requests.back().find("\r\n")),
                  "GET /geocode/v1/xml?query=" + c.query +
                      "&pretty=0&key=0123456789abcdef0123456789abcdef&no_annotations=1&language=en-us HTTP/1.1");
        EXPECT_DOUBLE_EQ(lat, 48.8566);
        EXPECT_DOUBLE_EQ(lon, 2.3522);
        EXPECT_EQ(Utf8(a.city), "Paris");
        EXPECT_EQ(Utf8(a.country), "France");
    }
}

TEST_F(GeocodingTest, ForwardWithoutResultOrTooLongAQuery)
{
    Address a{u"France", u"--", u"Nowhere", u"--", u"--"};
    double lat = 1, lon = 1;
    server->SetAnswer("<response><results></results></response>");
    {
        GeocodingClient client;
        // A well-formed answer without a result still returns true. The position is then 0, 0 and
        // the typed address stays, so a true return does not mean that a place was found.
        EXPECT_TRUE(client.ForwardGeocode(a.country, a.state, a.city, a.street, a.houseNumber, lat, lon,
                                          kGeocodingOpenCage));
        EXPECT_EQ(lat, 0);
        EXPECT_EQ(lon, 0);
        EXPECT_EQ(Utf8(a.city), "Nowhere");
        // Only OpenCage looks positions up.
        EXPECT_FALSE(client.ForwardGeocode(a.country, a.state, a.city, a.street, a.houseNumber, lat, lon,
                                           kGeocodingNominatim));
    }
    // A typed address that would make the URL too long is refused whole, never cut.
    a.street = NString(u'\u00E4', 400);
    GeocodingClient client;
    // The letter takes two bytes in UTF-8 and six characters when encoded, so 400 of them make
    // 2400 characters of query.
    EXPECT_FALSE(client.ForwardGeocode(a.country, a.state, a.city, a.street, a.houseNumber, lat, lon,
                                       kGeocodingOpenCage));
    // Just the first lookup went out. The wrong service and the overlong address were refused
    // before a request was made.
    EXPECT_EQ(server->Requests().size(), 1u);
}

// ReadTag is given a length and must not look beyond it, since the text need not end in a zero
// there.
TEST(Geocoding, ReadTagStaysInsideItsRange)
{
    NString field(u"--");
    const char text[] = "<city>Basel</city><road>";
    // Five bytes hold "<city" without its bracket, so the tag is not complete and does not count.
    EXPECT_FALSE(GeocodingClient::ReadTag(text, 5, "<city>", field));
    EXPECT_FALSE(GeocodingClient::ReadTag(text, 0, "<city>", field));
    // Eight bytes are "<city>Ba". A value without an end inside the range is taken as far as the
    // range goes.
    EXPECT_TRUE(GeocodingClient::ReadTag(text, 8, "<city>", field));
    EXPECT_EQ(Utf8(field), "Ba");
    // sizeof also counts the terminating zero, which is not part of the text. A tag at the very
    // end is found, with an empty value.
    EXPECT_TRUE(GeocodingClient::ReadTag(text, sizeof text - 1, "<road>", field));
    EXPECT_EQ(Utf8(field), "");
    const std::string longValue = "<city>" + std::string(400, 'a');
    EXPECT_TRUE(GeocodingClient::ReadTag(longValue.data(), longValue.size(), "<city>", field));
    // A longer value is cut to 259 characters and the call still succeeds.
    EXPECT_EQ(field.GetLength(), 259);
}

TEST(Geocoding, CoordinateTexts)
{
    NString hemisphere, text;
    // The sign goes into the hemisphere letter and the parts stay positive: -0.5 is W with 0
    // degrees, 30 minutes, 0 seconds. The flag is true for a latitude, giving N or S, and false
    // for a longitude, giving E or W.
    FormatCoordinates(-0.5, false, hemisphere, text);
    EXPECT_EQ(Utf8(hemisphere), "W");
    EXPECT_EQ(Utf8(text), "0.000000, 30.000000, 0.000000");
    FormatCoordinates(-33.8688, true, hemisphere, text);
    EXPECT_EQ(Utf8(hemisphere), "S");
    // 0.8688 * 60 = 52.128, so 52 minutes. The remaining 7.68 seconds are left out of the
    // comparison, as their last digits depend on rounding.
    EXPECT_EQ(Utf8(text).substr(0, 20), "33.000000, 52.000000");
    // Zero counts as positive, so it is N or E.
    FormatCoordinates(0, true, hemisphere, text);
    EXPECT_EQ(Utf8(hemisphere), "N");
    FormatCoordinates(0, false, hemisphere, text);
    EXPECT_EQ(Utf8(hemisphere), "E");

    // The value is degrees + minutes / 60 + seconds / 3600: 51 + 30 / 60 + 36 / 3600 = 51.51.
    // Plain quotes and the typographic minute and second marks are both read, and spaces at the
    // end do no harm. A capital S or W makes the value negative, a small s does not. Parts that
    // are no number give 0, and so does 1e999, which is too large for a double.
    const struct
    {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"51\u00B030'36\u2033 N", 51.51},   {u"0\u00B030\u20320\u2033 W", -0.5},
        {u"33\u00B052'7.68\" S  ", -33.8688}, {u"151\u00B012\u203233.48\u2033 E", 151.2093},
        {u"10\u00B0 s", 10},                  {u"\u00B0", 0},
        {u"abc\u00B0x'y\"S", 0},              {u"1e999\u00B0", 0},
    };
    for (const auto& c : cases)
    {
        // 99 is no expected result, so the cases that expect 0 prove that the value was written.
        double value = 99;
        ParseCoordinates(c.text, value);
        EXPECT_NEAR(value, c.value, 1e-9) << Utf8(c.text);
    }
}

// Number texts do not follow the process's locale: a comma locale changes nothing.
TEST_F(GeocodingTest, ACommaLocaleChangesNothing)
{
    // The test builds its own locale, because a machine need not have one with a decimal comma
    // installed. U002C is the comma and U002E the full stop.
    const fs::path definition = folder / "comma.def";
    std::ofstream(definition) << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                 "grouping 3;3\nEND LC_NUMERIC\n";
    // The output bears the name that setlocale is given below, since the C library looks for an
    // entry of that name in the LOCPATH folder.
    const std::string output = (folder / "de_DE.UTF-8").string();
    const std::string input = definition.string();
    // With -c localedef writes its output in spite of warnings, which this definition brings about
    // by describing nothing but the numbers.
    const char* argv[] = {"localedef", "-c", "-i", input.c_str(), "-f", "UTF-8", output.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's output and error text to /dev/null, so the warnings do not fill the test's
    // log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawnp(&child, "localedef", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waits until the locale is written. The exit status is not looked at, since warnings can
    // change it. Whether the locale works is shown by setlocale below.
    waitpid(child, &status, 0);
    setenv("LOCPATH", folder.c_str(), 1);
    // Copied into a string, because a later setlocale may overwrite the text the pointer refers
    // to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char probe[32];
    // Proves that the comma locale is really in force. Without it the checks below would pass and
    // say nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");

    NString hemisphere, text;
    FormatCoordinates(-0.5, false, hemisphere, text);
    EXPECT_EQ(Utf8(text), "0.000000, 30.000000, 0.000000");
    double value = 0;
    ParseCoordinates(u"51\u00B030'36\u2033 N", value);
    EXPECT_NEAR(value, 51.51, 1e-9);
    server->SetAnswer("<response></response>");
    Address address;
    unsigned count = 0;
    EXPECT_TRUE(Reverse(kGeocodingOpenCage, address, count, 51.51, -0.5));
    const std::string line = RequestLine();
    // Formatted by the locale, the latitude would read 51,510000 and the comma would split the
    // query in the wrong place.
    EXPECT_NE(line.find("query=51.510000%2C-0.500000&"), std::string::npos) << line;
    server->SetAnswer("<response><result><geometry><lat>51.5</lat><lng>-0.25</lng></geometry></result></response>");
    GeocodingClient client;
    double lat = 0, lon = 0;
    EXPECT_TRUE(client.ForwardGeocode(address.country, address.state, address.city, address.street,
                                      address.houseNumber, lat, lon, kGeocodingOpenCage));
    // Read by the locale's rules, the number would end at the full stop and give 51.
    EXPECT_DOUBLE_EQ(lat, 51.5);
    EXPECT_DOUBLE_EQ(lon, -0.25);

    // The locale and the variable belong to the whole process, so both are put back for the tests
    // that follow.
    std::setlocale(LC_NUMERIC, before.c_str());
    unsetenv("LOCPATH");
}
} // namespace
