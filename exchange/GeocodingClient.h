#pragma once
// The reverse and forward geocoder over the public web geocoding services. Until the web requests are
// built this is its least form: the client is never ready, so every lookup leaves the five address
// fields "--" and answers false, and callers keep their positions unresolved.
#include "base/NString.h"

// Service numbers.
inline constexpr int kGeocodingNominatim = 0;
inline constexpr int kGeocodingOpenCage = 1;
inline constexpr int kGeocodingLocationIQ = 2;

class GeocodingClient
{
public:
    GeocodingClient();
    ~GeocodingClient();
    GeocodingClient(const GeocodingClient&) = delete;
    GeocodingClient& operator=(const GeocodingClient&) = delete;

    // Whether the web library was set up for this client; no request is made without it.
    bool IsReady() const { return ready; }
    void RenewHandle();
    void ReleaseHandle();

    // Country, state, city, street and house number of the position; "--" for every part that is
    // not found. badAnswerCount counts the malformed answers of the OpenCage service.
    bool ReverseGeocode(double latitude, double longitude, NString& country, NString& state, NString& city,
                        NString& street, NString& houseNumber, int service, unsigned& badAnswerCount);
    // The position of an address; the fields that are found replace the ones given.
    bool ForwardGeocode(NString& country, NString& state, NString& city, NString& street, NString& houseNumber,
                        double& latitude, double& longitude, int service);

private:
    void* handle = nullptr;
    bool ready = false;
};
