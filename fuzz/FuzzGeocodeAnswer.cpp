// Geocoding answers come from web services: any bytes must give fields, never a fault.
#include "exchange/GeocodingClient.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The client keeps at most its buffer less the terminator.
    const std::string answer(reinterpret_cast<const char*>(data), size < kGeocodingAnswerBytes ? size : kGeocodingAnswerBytes - 1);
    for (int service : {kGeocodingNominatim, kGeocodingOpenCage, kGeocodingLocationIq})
    {
        NString country, state, city, street, number;
        GeocodingClient::ReadReverseAnswer(answer.c_str(), service, country, state, city, street, number);
    }
    NString country, state, city, street, number;
    double latitude = 0, longitude = 0;
    GeocodingClient::ReadForwardAnswer(answer.c_str(), country, state, city, street, number, latitude, longitude);
    std::u16string text(answer.begin(), answer.end());
    ParseCoordinates(text.c_str(), latitude);
    return 0;
}
