#pragma once
// Addresses for positions and positions for addresses over the three web geocoding services, and
// single coordinates between signed decimal degrees and degree-minute-second texts. A client belongs
// to one thread; every request is synchronous on it.
#include "base/NString.h"
#include "imagefile/FileGpsPosition.h"

#include <string>

typedef void CURL;

// Where the services are and who asks. The keys and the contact address travel in query strings and
// are never written to the log. The CA file is for tests only: verification always stays on.
// The hosts, keys, contact, referer and CA file are the program's settings (AppSettings.Geocoding...);
// these are the time-outs of every transfer.
struct GeocodingSettings
{
    long connectTimeoutMilliseconds = 10000;
    long totalTimeoutMilliseconds = 20000;
};
// The process's time-outs; set before any client is made.
GeocodingSettings& GetGeocodingSettings();

enum GeocodingService : int
{
    kGeocodingNominatim = 0,
    kGeocodingOpenCage = 1,
    kGeocodingLocationIq = 2,
};

// The user agent of every request.
extern const char kGeocodingUserAgent[];
// Bytes of an answer that are kept; a longer answer is cut there.
constexpr size_t kGeocodingAnswerBytes = 10240;
// The longest request URL; a longer one is refused, never cut.
constexpr size_t kGeocodingMaxUrlBytes = 2048;

class GeocodingClient
{
public:
    GeocodingClient();
    ~GeocodingClient();
    GeocodingClient(const GeocodingClient&) = delete;
    GeocodingClient& operator=(const GeocodingClient&) = delete;

    void RenewHandle();
    void ReleaseHandle();
    bool IsReady() const { return ready && handle; }

    // The five fields are "--" where the answer has nothing. True when the transfer succeeded and,
    // for OpenCage, the answer was well formed; a malformed OpenCage answer raises badAnswerCount.
    bool ReverseGeocode(double latitude, double longitude, NString& country, NString& state, NString& city,
                        NString& street, NString& houseNumber, int service, unsigned& badAnswerCount);
    // OpenCage only. The fields are typed parts in ("--" for a part left out) and the answer's parts
    // out; the position is 0, 0 when the answer holds no result.
    bool ForwardGeocode(NString& country, NString& state, NString& city, NString& street, NString& houseNumber,
                        double& latitude, double& longitude, int service);

    // The value after the first occurrence of tag inside the range, up to the next "<" (at most 259
    // bytes), from UTF-8; false when the tag is not there.
    static bool ReadTag(const char* range, size_t length, const char* tag, NString& field);

    // The fields of a reverse answer (zero-terminated); false for an OpenCage answer without its
    // "<response>" and "</response>" (the fields are left as they are then).
    static bool ReadReverseAnswer(const char* answer, int service, NString& country, NString& state, NString& city,
                                  NString& street, NString& houseNumber);
    // The parts and the position of a forward answer (zero-terminated); parts without a tag and the
    // position without a "<geometry>" in the first result stay as they are.
    static void ReadForwardAnswer(const char* answer, NString& country, NString& state, NString& city,
                                  NString& street, NString& houseNumber, double& latitude, double& longitude);

    // The URL of the last request with the keys' values left out, for the log and for tests.
    const std::string& GetLastRequestForLog() const { return lastRequestForLog; }

private:
    static size_t WriteCallback(char* data, size_t size, size_t count, void* target);
    // Sets the options and runs the transfer into answer (zero-filled, always terminated).
    bool Transfer(const std::string& url, char (&answer)[kGeocodingAnswerBytes]);

    CURL* handle = nullptr;
    bool ready = false;
    std::string lastRequestForLog;
};

// A request URL of the services, from already formatted parts; empty for an unknown service.
std::string BuildReverseGeocodeUrl(int service, double latitude, double longitude, const std::string& language);
// The query text of a forward lookup: the parts that are not "--", each percent-encoded, joined by
// "%2C+" (street and house number by "+").
std::string BuildForwardQuery(const NString& country, const NString& state, const NString& city,
                              const NString& street, const NString& houseNumber);
// Every byte but the unreserved ones as %XX.
std::string PercentEncode(const std::string& text);

// Degrees, minutes and seconds with their marks and a trailing hemisphere letter to signed degrees.
void ParseCoordinates(const WCHAR* text, double& value);
// The hemisphere letter and the text "d, m, s" of one coordinate, always with a point.
void FormatCoordinates(double value, bool isLatitude, NString& hemisphere, NString& text);
// Decimal text to double in the "C" manner: leading blanks skipped, no number gives 0.
double TextToDouble(const char* text);
double TextToDouble(const WCHAR* text);
// "%f" in the "C" locale.
std::string FormatDegrees(double value);
