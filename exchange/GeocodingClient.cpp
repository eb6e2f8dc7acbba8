// The geocoder's least form: no web request is made.
#include "exchange/GeocodingClient.h"

GeocodingClient::GeocodingClient() = default;

GeocodingClient::~GeocodingClient()
{
    ReleaseHandle();
}

void GeocodingClient::RenewHandle()
{
    ReleaseHandle();
}

void GeocodingClient::ReleaseHandle()
{
    handle = nullptr;
}

bool GeocodingClient::ReverseGeocode(double, double, NString& country, NString& state, NString& city,
                                     NString& street, NString& houseNumber, int, unsigned&)
{
    for (NString* field : {&country, &state, &city, &street, &houseNumber})
        *field = u"--";
    return ready && handle;
}

bool GeocodingClient::ForwardGeocode(NString&, NString&, NString&, NString&, NString&, double& latitude,
                                     double& longitude, int)
{
    latitude = longitude = 0;
    return ready && handle;
}
