// The verbs of positions and addresses: geocode and geotag.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "base/AppSettings.h"
#include "base/TextConversions.h"
#include "exchange/GeocodingClient.h"
#include "tools/organise/GeoTagging.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A decimal coordinate within the globe, the whole of the text.
bool ParseCoordinate(const char* text, double limit, double& value)
{
    // The value is set before the text is checked, so callers may use it only after a true return.
    value = TextToDouble(text);
    const std::string plain(text);
    // Only signs, points and digits are let through, which refuses empty text, "1e2", "nan",
    // "12,5" and a trailing "N".
    if (plain.empty() || plain.find_first_not_of("+-.0123456789") != std::string::npos)
        return false;
    // The limit itself is allowed and applies to both signs: with 90, both 90 and -90 pass, while
    // 90.5 does not.
    return std::fabs(value) <= limit;
}

void PrintField(const char* label, const NString& text)
{
    // An empty field still prints its label and the tab, so a successful geocode has the same five
    // lines every time.
    std::string bytes;
    NStringToUtf8(text, bytes);
    std::printf("%s\t%s\n", label, bytes.c_str());
}
} // namespace

int GeocodeVerb(VerbArguments arguments)
{
    long service = kGeocodingOpenCage;
    // Comes before the options are read, so that --host, --cafile and --key write over what it
    // puts into those settings.
    UseTextSettingDefaults(u"Geocoding");
    std::vector<const char*> rest;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--service" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 2, service))
                return Usage();
        }
        else if (option == "--host" && hasValue)
        {
            Utf8ToNString(arguments[++i], AppSettings.GeocodingNominatimHost);
            // The one host is stored for all three services, so it holds whichever --service is
            // chosen and wherever that option stands.
            AppSettings.GeocodingOpenCageHost = AppSettings.GeocodingLocationIqHost = AppSettings.GeocodingNominatimHost;
        }
        else if (option == "--cafile" && hasValue)
        {
            Utf8ToNString(arguments[++i], AppSettings.GeocodingCaFile);
        }
        else if (option == "--key" && hasValue)
        {
            Utf8ToNString(arguments[++i], AppSettings.GeocodingOpenCageKey);
            // The key is stored for two of the services, again so that the order of --key and
            // --service does not matter.
            AppSettings.GeocodingLocationIqKey = AppSettings.GeocodingOpenCageKey;
        }
        else
        {
            // Arguments with a leading dash cannot be refused here, because a southern or western
            // coordinate such as -33.9 begins with one. An unknown option lands in this list too
            // and is turned away by the count or by ParseCoordinate.
            rest.push_back(arguments[i]);
        }
    }
    double latitude = 0, longitude = 0;
    if (rest.size() != 2 || !ParseCoordinate(rest[0], 90, latitude) || !ParseCoordinate(rest[1], 180, longitude))
        return Usage();
    GeocodingClient client;
    NString country, state, city, street, houseNumber;
    unsigned badAnswers = 0;
    if (!client.ReverseGeocode(latitude, longitude, country, state, city, street, houseNumber,
                               static_cast<int>(service), badAnswers))
    {
        // The count of bad answers only changes the wording; the exit status is 1 either way and
        // no fields are printed.
        std::fprintf(stderr, "tvqimg: geocode: no answer%s\n", badAnswers ? " (malformed)" : "");
        return 1;
    }
    PrintField("country", country);
    PrintField("state", state);
    PrintField("city", city);
    PrintField("street", street);
    PrintField("house number", houseNumber);
    return 0;
}

int GeotagVerb(VerbArguments arguments)
{
    double latitude = 0, longitude = 0;
    // The arguments are FILE LATITUDE LONGITUDE, and both coordinates are checked before the file
    // is touched.
    if (arguments.size() != 3 || !ParseCoordinate(arguments[1], 90, latitude) ||
        !ParseCoordinate(arguments[2], 180, longitude))
        return Usage();
    GeoTaggingDlg context;
    // The context takes the coordinates as the text that was typed, not as text made again from
    // the parsed numbers.
    Utf8ToNString(std::string(arguments[1]), context.latitude);
    Utf8ToNString(std::string(arguments[2]), context.longitude);
    // The formatted text is not used afterwards, and the second call reuses the same string; the
    // calls are made for the hemisphere fields of the context.
    NString text;
    FormatCoordinates(latitude, true, context.latitudeHemisphere, text);
    FormatCoordinates(longitude, false, context.longitudeHemisphere, text);
    NString reason;
    if (!WriteGeoTagsToFile(context, Wide(arguments[0]).c_str(), true, false, &reason))
    {
        std::string why;
        NStringToUtf8(reason, why);
        std::fprintf(stderr, "tvqimg: geotag: %s: %s\n", arguments[0], why.c_str());
        return 1;
    }
    return 0;
}
