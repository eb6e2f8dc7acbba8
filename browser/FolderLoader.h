#pragma once
// The folder loader: the worker that walks the opened folder behind the list in five passes. It
// makes every file's cache record current, resolves the records' GPS positions into places, writes
// the places into the group headers, classifies the pictures' content with the vision library and
// hashes them, and computes every file's checksum for the duplicate search; at its end it asks the
// main window to tidy the cache. Every pass skips what an earlier run finished, so a stopped loader
// leaves its remaining work to the next run.
#include "base/NString.h"
#include "browser/BrowserListView.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

class NImage;

// One session with the reverse-geocoding web service, as the loader uses it.
class LoaderGeocoder
{
public:
    virtual ~LoaderGeocoder() = default;
    // False when the web library could not be set up: the loader then makes no request.
    virtual bool Ready() const = 0;
    // A fresh connection before each request, released after it.
    virtual void RenewHandle() = 0;
    virtual void ReleaseHandle() = 0;
    // Country, state, city, street and house number of the position ("--" for a part the service
    // did not give); badAnswers counts the service's answers that were no well-formed reply.
    virtual bool ReverseGeocode(double latitude, double longitude, NString& country, NString& state, NString& city,
                                NString& street, NString& houseNumber, int service, unsigned& badAnswers) = 0;
};
using LoaderGeocoderFactory = std::function<std::unique_ptr<LoaderGeocoder>()>;
// The geocoder the program registers once at start-up (the main window's side); without one the
// places stay unresolved. Returns the factory registered before.
LoaderGeocoderFactory SetLoaderGeocoderFactory(LoaderGeocoderFactory factory);

// What the loader reaches outside the list, apart so that a test can follow or replace it.
struct FolderLoaderServices
{
    // The waits: between looks at the queue and the mouse button, after a wheel turn.
    std::function<void(DWORD)> pause;
    // Opens a geocoding session for pass 2; null or a null session skips the pass.
    LoaderGeocoderFactory geocoder;
    // Loads and frees the vision library of pass 4; a failed load skips the pass.
    std::function<bool(HMODULE*)> loadVision;
    std::function<void(HMODULE)> freeVision;
    // The photo-content class of a decoded picture; false leaves the class as it was.
    std::function<bool(HMODULE, NImage&, BYTE&)> classify;
    // Decodes a file at full size, its first frame only, turned upright by its EXIF orientation.
    std::function<bool(const WCHAR*, NImage&)> decode;
};
// The program's services: Sleep, the registered geocoder, the vision library beside the program.
FolderLoaderServices DefaultFolderLoaderServices();

// The loader's work on the list's folder; returns 1 (also for a stop).
int RunFolderLoader(BrowserListView& list, std::stop_token stop, const FolderLoaderServices& services);

// The record's location texts. The coordinates are written with six decimals and a point in any
// locale; a "|" inside a place name becomes a blank, so that the seven fields keep their places.
std::u16string FormatUnresolvedLocation(double latitude, double longitude);
std::u16string FormatResolvedLocation(double latitude, double longitude, const NString& country,
                                      const NString& state, const NString& city, const NString& street,
                                      const NString& houseNumber);
// The position of an unresolved text ("lat|lon|ResolveFirst"): false for any other text.
bool ParseUnresolvedLocation(const WCHAR* text, double& latitude, double& longitude);
// The city of a resolved text (the fifth of at least seven fields, longer than 30 characters in
// all); empty when there is none or it is "--".
std::u16string LocationCity(const WCHAR* text);
