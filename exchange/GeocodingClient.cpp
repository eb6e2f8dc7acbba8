/*
 * Turns coordinates into address parts and address parts into coordinates by asking web geocoding
 * services over https with libcurl. A lookup builds a URL from the program's settings, Transfer
 * fetches the answer into a fixed, zero-terminated buffer on the caller's stack, and the readers
 * pick values out of it by plain text search for tags, with no XML parser. One curl handle serves
 * the lookups of a client, and the last request is kept with its keys blanked for the log. The
 * free functions at the end convert between decimal degrees and degree, minute and second text.
 */
#include "exchange/GeocodingClient.h"

#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "base/NLogMessage.h"
#include "base/TextConversions.h"

#include <curl/curl.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <thread>

const char kGeocodingUserAgent[] = "Orvanta Vistrel Quelt 27";

namespace
{
// ReverseGeocode writes this into the fields before a lookup, and IsMissing treats it like empty
// text, so a field that was never found does not end up in a forward query.
constexpr const char16_t kMissing[] = u"--";
// Counted in UTF-8 bytes, not characters; ReadTag cuts longer values here.
constexpr size_t kTagValueBytes = 259;

// The target WriteCallback fills. bytes points to an array of kGeocodingAnswerBytes, and used
// never passes that size minus one, so the subtraction for the free room cannot wrap.
struct AnswerBuffer
{
    char* bytes;
    size_t used;
};

// Falls back to en-us when there is no application object, its code is empty or the conversion
// yields nothing, so requests always carry a language.
std::string CurrentLanguageCode()
{
    std::string code;
    if (NAppServices* app = NGetApp(); app && !app->GetLanguage().code.IsEmpty())
        NStringToUtf8(app->GetLanguage().code, code);
    return code.empty() ? std::string("en-us") : code;
}

std::string Utf8(const NString& text)
{
    std::string bytes;
    NStringToUtf8(text, bytes);
    return bytes;
}

bool IsMissing(const NString& text) { return text.IsEmpty() || text.Compare(kMissing) == 0; }

// The bytes from the first "<result>" to the first "</result>"; empty when either is missing.
void ResultRange(const char* answer, const char*& start, size_t& length)
{
    start = answer;
    length = 0;
    const char* open = std::strstr(answer, "<result>");
    const char* close = std::strstr(answer, "</result>");
    // With a length of 0 ReadTag finds nothing, so callers can go on reading and the fields simply
    // keep what they held.
    if (!open || !close || close < open)
        return;
    start = open;
    length = static_cast<size_t>(close - open);
}

// The first of the tags that the range holds.
bool ReadFirstTag(const char* range, size_t length, std::initializer_list<const char*> tags, NString& field)
{
    // The order of the list decides, not the order in the answer: a town is taken only when the
    // range has no city tag. A tag with an empty value counts as found and ends the search.
    for (const char* tag : tags)
        if (GeocodingClient::ReadTag(range, length, tag, field))
            return true;
    return false;
}

// The request for the log: the value of every "key" parameter left out.
std::string WithoutKeys(const std::string& url)
{
    std::string result;
    size_t position = 0;
    while (position < url.size())
    {
        const size_t start = position;
        size_t end = url.find('&', start);
        if (end == std::string::npos)
            end = url.size();
        std::string parameter = url.substr(start, end - start);
        const size_t query = parameter.find('?');
        const size_t nameStart = query == std::string::npos ? 0 : query + 1;
        if (parameter.compare(nameStart, 4, "key=") == 0)
            parameter.erase(nameStart + 4);
        result += parameter;
        if (end < url.size())
            result += '&';
        position = end + 1;
    }
    return result;
}
} // namespace

GeocodingSettings& GetGeocodingSettings()
{
    // Created on the first call and shared by all clients. Transfer reads it anew each time, so a
    // change counts from the next request.
    static GeocodingSettings settings;
    return settings;
}

std::string PercentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // The unsigned type matters: a plain char may be negative for bytes from 0x80, and the shift
    // would then index outside the hex table. The two UTF-8 bytes C3 A9 become "%C3%A9", a space
    // "%20".
    for (unsigned char c : text)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
        {
            encoded += static_cast<char>(c);
        }
        else
        {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

std::string FormatDegrees(double value)
{
    char text[64];
    // to_chars ignores the locale, so the separator is a point even where a comma is usual, and
    // 45.5 gives "45.500000". A number too long for the buffer takes the error branch.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(text, result.ptr);
}

double TextToDouble(const char* text)
{
    if (!text)
        return 0;
    // from_chars accepts neither leading blanks nor a plus sign, so both are consumed by hand. "
    // -12.5abc" gives -12.5, as parsing stops at the first character that does not fit.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    double value = 0;
    const char* end = text + std::strlen(text);
    // No number, a value out of range, and the words for infinity and not-a-number, which
    // from_chars accepts, all come out as 0.
    if (std::from_chars(text, end, value, std::chars_format::general).ec != std::errc() || !std::isfinite(value))
        return 0;
    return negative ? -value : value;
}

double TextToDouble(const WCHAR* text)
{
    if (!text)
        return 0;
    // Only the characters of a plain decimal number matter; the rest ends it.
    std::string bytes;
    // A character outside ASCII becomes a question mark, which no number contains, so it ends the
    // parse instead of being cut down to a byte that might look like a digit.
    for (; *text && bytes.size() < 128; ++text)
        bytes += *text < 0x80 ? static_cast<char>(*text) : '?';
    return TextToDouble(bytes.c_str());
}

std::string BuildReverseGeocodeUrl(int service, double latitude, double longitude, const std::string& language)
{
    // Digits, point and minus need no encoding, so the coordinates go in as they are; only the
    // comma between them is written as %2C for OpenCage.
    const std::string lat = FormatDegrees(latitude), lon = FormatDegrees(longitude);
    const std::string lang = PercentEncode(language);
    switch (service)
    {
    case kGeocodingNominatim:
        return "https://" + Utf8(AppSettings.GeocodingNominatimHost) + "/reverse?format=xml&lat=" + lat +
               "&lon=" + lon + "&zoom=18&email=" + PercentEncode(Utf8(AppSettings.GeocodingContactEmail)) +
               "&accept-language=" + lang;
    case kGeocodingOpenCage:
        return "https://" + Utf8(AppSettings.GeocodingOpenCageHost) + "/geocode/v1/xml?query=" + lat + "%2C" +
               lon + "&pretty=1&key=" + PercentEncode(Utf8(AppSettings.GeocodingOpenCageKey)) + "&language=" +
               lang + "&no_annotations=1";
    case kGeocodingLocationIq:
        return "https://" + Utf8(AppSettings.GeocodingLocationIqHost) +
               "/v1/reverse.php?key=" + PercentEncode(Utf8(AppSettings.GeocodingLocationIqKey)) + "&lat=" + lat + "&lon=" + lon + "&format=xml&accept-language=" + lang;
    default:
        // An unknown service gives an empty URL, which Transfer refuses.
        return std::string();
    }
}

std::string BuildForwardQuery(const NString& country, const NString& state, const NString& city,
                              const NString& street, const NString& houseNumber)
{
    std::string query;
    // Parts run from the narrowest to the widest, joined by an encoded comma and a plus for the
    // space: street "Main St", number 5 and city "Rome" give "Main%20St+5%2C+Rome". A house number
    // is used only together with a street.
    const auto append = [&query](const std::string& part) {
        if (query.size() > 1)
            query += "%2C+" + part;
        else
            query = part;
    };
    if (!IsMissing(street))
    {
        std::string part = PercentEncode(Utf8(street));
        if (!IsMissing(houseNumber))
            part += "+" + PercentEncode(Utf8(houseNumber));
        append(part);
    }
    for (const NString* part : {&city, &state, &country})
        if (!IsMissing(*part))
            append(PercentEncode(Utf8(*part)));
    return query;
}

GeocodingClient::GeocodingClient()
{
    curl_global_init(CURL_GLOBAL_ALL);
    ready = true;
    handle = curl_easy_init();
}

GeocodingClient::~GeocodingClient()
{
    // The handle must go before the global cleanup, which releases what libcurl's handles depend
    // on.
    ReleaseHandle();
    if (ready)
    {
        curl_global_cleanup();
        ready = false;
    }
}

// Unlike the reset in Transfer, a new handle also drops the open connections and cached names of
// the old one.
void GeocodingClient::RenewHandle()
{
    ReleaseHandle();
    handle = curl_easy_init();
}

void GeocodingClient::ReleaseHandle()
{
    if (handle)
        curl_easy_cleanup(handle);
    handle = nullptr;
}

size_t GeocodingClient::WriteCallback(char* data, size_t size, size_t count, void* target)
{
    AnswerBuffer* answer = static_cast<AnswerBuffer*>(target);
    const size_t bytes = size * count;
    // The last byte stays 0; whatever does not fit is dropped, the chunk still counts as taken.
    const size_t room = kGeocodingAnswerBytes - 1 - answer->used;
    const size_t kept = bytes < room ? bytes : room;
    if (kept)
    {
        std::memcpy(answer->bytes + answer->used, data, kept);
        answer->used += kept;
    }
    // Returning fewer bytes than were offered would make libcurl abort with a write error, and an
    // overlong answer would then fail instead of being cut.
    return bytes;
}

bool GeocodingClient::Transfer(const std::string& url, char (&answer)[kGeocodingAnswerBytes])
{
    // The zeroed buffer supplies the terminator for the text searches later, since WriteCallback
    // adds none itself.
    std::memset(answer, 0, sizeof answer);
    // Set before the checks, so that it names the latest request even when that was refused.
    lastRequestForLog = WithoutKeys(url);
    if (url.empty() || url.size() > kGeocodingMaxUrlBytes || !handle)
        return false;
    const GeocodingSettings& settings = GetGeocodingSettings();
    AnswerBuffer target{answer, 0};
    // Clears the options of the previous request, including the pointer to its target, which lived
    // on the stack, but keeps live connections for reuse.
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    const std::string referer = Utf8(AppSettings.GeocodingReferer);
    const std::string caFile = Utf8(AppSettings.GeocodingCaFile);
    curl_easy_setopt(handle, CURLOPT_REFERER, referer.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kGeocodingUserAgent);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &GeocodingClient::WriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &target);
    // Keeps libcurl from using signals for timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // libcurl reads both timeouts as long through variable arguments, so the settings must keep
    // that type.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMilliseconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMilliseconds);
    // Without a file of its own the request uses libcurl's default certificates.
    if (!caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    // Only the transfer is judged: an HTTP error status also gives true, with the error page as
    // the answer.
    return curl_easy_perform(handle) == CURLE_OK;
}

// Takes the text after the first exact match of the tag up to the next "<", a zero byte, the end
// of the range or the size limit. The tag is passed with its brackets, so "<state>" does not match
// "<state_code>". When nothing is found the field stays untouched, which callers use for their
// defaults.
bool GeocodingClient::ReadTag(const char* range, size_t length, const char* tag, NString& field)
{
    const size_t tagLength = tag ? std::strlen(tag) : 0;
    if (!range || tagLength == 0 || length < tagLength)
        return false;
    for (size_t i = 0; i + tagLength <= length; ++i)
    {
        if (std::memcmp(range + i, tag, tagLength) != 0)
            continue;
        const char* value = range + i + tagLength;
        const char* end = range + length;
        size_t size = 0;
        while (value + size < end && size < kTagValueBytes && value[size] != '<' && value[size] != 0)
            ++size;
        Utf8ToNString(std::string(value, size), field);
        return true;
    }
    return false;
}

bool GeocodingClient::ReverseGeocode(double latitude, double longitude, NString& country, NString& state,
                                     NString& city, NString& street, NString& houseNumber, int service,
                                     unsigned& badAnswerCount)
{
    for (NString* field : {&country, &state, &city, &street, &houseNumber})
        *field = kMissing;
    if (!IsReady())
        return false;
    char answer[kGeocodingAnswerBytes];
    const std::string url = BuildReverseGeocodeUrl(service, latitude, longitude, CurrentLanguageCode());
    if (!Transfer(url, answer))
        return false;

    // Fails only for an OpenCage answer without a whole response element. The count is logged
    // before it goes up, so the first bad answer is number 0.
    if (ReadReverseAnswer(answer, service, country, state, city, street, houseNumber))
        return true;
    NString request, invalid;
    Utf8ToNString(lastRequestForLog, request);
    Utf8ToNString(std::string(answer), invalid);
    WriteNLogMessage(u"BogusXMLPacket: START Count %d END", static_cast<int>(badAnswerCount));
    WriteNLogMessage(u"Calling query: START %s END", static_cast<const WCHAR*>(request));
    WriteNLogMessage(u"Invalid Data: START %s END", static_cast<const WCHAR*>(invalid));
    ++badAnswerCount;
    return false;
}

bool GeocodingClient::ReadReverseAnswer(const char* answer, int service, NString& country, NString& state,
                                        NString& city, NString& street, NString& houseNumber)
{
    const char* range = answer;
    size_t length = std::strlen(answer);
    if (service == kGeocodingOpenCage)
    {
        if (!std::strstr(answer, "<response>") || !std::strstr(answer, "</response>"))
            return false;
        // Limits the reads to the first result. An answer with no result still counts as valid and
        // leaves the fields as they were.
        ResultRange(answer, range, length);
    }
    ReadTag(range, length, "<country>", country);
    ReadTag(range, length, "<state>", state);
    // The state stands in as the last choice for places without a city, town or village; the
    // forward reading has no such fallback.
    ReadFirstTag(range, length, {"<city>", "<town>", "<village>", "<state>"}, city);
    if (ReadFirstTag(range, length, {"<road>", "<path>", "<pedestrian>", "<footway>"}, street))
        ReadTag(range, length, "<house_number>", houseNumber);
    return true;
}

// The address fields go in as the query and come back as the service spells them; those the answer
// lacks keep the caller's text. True means only that the transfer went through: with no position
// in the answer both coordinates stay 0.
bool GeocodingClient::ForwardGeocode(NString& country, NString& state, NString& city, NString& street,
                                     NString& houseNumber, double& latitude, double& longitude, int service)
{
    latitude = 0;
    longitude = 0;
    if (!IsReady())
        return false;
    std::string url;
    // Only OpenCage gets a URL here; for other services it stays empty and Transfer returns false.
    if (service == kGeocodingOpenCage)
    {
        url = "https://" + Utf8(AppSettings.GeocodingOpenCageHost) + "/geocode/v1/xml?query=" +
              BuildForwardQuery(country, state, city, street, houseNumber) + "&pretty=0&key=" +
              PercentEncode(Utf8(AppSettings.GeocodingOpenCageKey)) + "&no_annotations=1&language=" +
              PercentEncode(CurrentLanguageCode());
    }
    char answer[kGeocodingAnswerBytes];
    if (!Transfer(url, answer))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ReadForwardAnswer(answer, country, state, city, street, houseNumber, latitude, longitude);
    return true;
}

void GeocodingClient::ReadForwardAnswer(const char* answer, NString& country, NString& state, NString& city,
                                        NString& street, NString& houseNumber, double& latitude, double& longitude)
{
    const char* range;
    size_t length;
    ResultRange(answer, range, length);
    ReadTag(range, length, "<country>", country);
    ReadTag(range, length, "<state>", state);
    ReadFirstTag(range, length, {"<city>", "<town>", "<village>"}, city);
    ReadFirstTag(range, length, {"<road>", "<path>", "<pedestrian>", "<footway>"}, street);
    ReadTag(range, length, "<house_number>", houseNumber);
    if (length == 0)
        return;
    // Starting from this element skips any latitude and longitude placed earlier in the result.
    // The search runs on to the end of the whole answer, so a match beyond the first result is
    // rejected.
    const char* geometry = std::strstr(range, "<geometry>");
    if (!geometry || geometry >= range + length)
        return;
    const size_t rest = std::strlen(geometry);
    NString lat(u"0"), lng(u"0");
    ReadTag(geometry, rest, "<lat>", lat);
    ReadTag(geometry, rest, "<lng>", lng);
    latitude = TextToDouble(static_cast<const WCHAR*>(lat));
    longitude = TextToDouble(static_cast<const WCHAR*>(lng));
}

// Reads text such as 48°51'30"N: 48 + 51/60 + 30/3600 = 48.858333. The degree sign is required,
// otherwise the value is 0; minutes and seconds may be absent.
void ParseCoordinates(const WCHAR* text, double& value)
{
    value = 0;
    if (!text)
        return;
    const std::u16string s(text);
    const size_t degreeSign = s.find(u'\u00B0');
    if (degreeSign == std::u16string::npos)
        return;
    const double degrees = TextToDouble(s.substr(0, degreeSign).c_str());
    const size_t minuteMark = s.find_first_of(u"'\u2032", degreeSign + 1);
    double minutes = 0, seconds = 0;
    // Without a minute mark all the rest is read as minutes, and parsing stops at the hemisphere
    // letter.
    minutes = TextToDouble(s.substr(degreeSign + 1, minuteMark == std::u16string::npos ? std::u16string::npos
                                                                                      : minuteMark - degreeSign - 1)
                               .c_str());
    if (minuteMark != std::u16string::npos)
    {
        const size_t secondMark = s.find_first_of(u"\"\u2033", minuteMark + 1);
        seconds = TextToDouble(s.substr(minuteMark + 1, secondMark == std::u16string::npos
                                                            ? std::u16string::npos
                                                            : secondMark - minuteMark - 1)
                                   .c_str());
    }
    // The hemisphere is the last character that is not blank, in upper case; S and W make the
    // value negative, so 33°30'S gives -33.5.
    size_t last = s.find_last_not_of(u" \t\r\n");
    const char16_t hemisphere = last == std::u16string::npos ? 0 : s[last];
    value = degrees + minutes / 60 + seconds / 3600;
    if (hemisphere == u'S' || hemisphere == u'W')
        value = -value;
}

void FormatCoordinates(double value, bool isLatitude, NString& hemisphere, NString& text)
{
    if (isLatitude)
        hemisphere = value < 0 ? u"S" : u"N";
    else
        hemisphere = value < 0 ? u"W" : u"E";
    // Truncating toward zero gives all three parts the sign of the value, which is dropped below
    // because the hemisphere carries it: latitude -33.5 gives S and "33.000000, 30.000000,
    // 0.000000".
    const double degrees = std::trunc(value);
    const double minuteProduct = (value - degrees) * 60;
    const double minutes = std::trunc(minuteProduct);
    const double seconds = (minuteProduct - minutes) * 60;
    const std::string formatted =
        FormatDegrees(std::fabs(degrees)) + ", " + FormatDegrees(std::fabs(minutes)) + ", " +
        FormatDegrees(std::fabs(seconds));
    Utf8ToNString(formatted, text);
}
