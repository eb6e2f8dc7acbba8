#pragma once
// The geotagging wizard's context and its run: one GPS position (and optionally the address that
// belongs to it) written into every chosen file, the file's own metadata kept, its times restored.
#include "base/NString.h"
#include "platform/kernel/WinTypes.h"

#include <vector>

class NIptcBlock;
class ProgressOverlay;
struct FileEntry;

// "GeoLocationTagEXIF" and "GeoLocationTagIPTC".
struct GeoTaggingFlags
{
    int tagExif = 1;
    int tagIptc = 0;
};
GeoTaggingFlags& GetGeoTaggingFlags();

// The wizard's context: the last lookup or history choice, carried from the options page to the run.
class GeoTaggingDlg
{
public:
    GeoTaggingDlg() = default;

    // The two flags and up to 30 history entries from the program's settings key.
    void LoadSettings();
    void LoadSettingsFrom(const WCHAR* keyPath);
    void SaveSettings() const;
    // The current address and position as a history entry at the front; an equal entry elsewhere goes.
    void SaveAddress();
    // The entry "country|state|city|street|house number|latitude|longitude" of the current texts.
    NString HistoryEntry() const;

    // Sets (or adds) one dataset of the block to the UTF-8 form of the text; false without a block.
    static bool SetIptcText(NIptcBlock& block, const WCHAR* text, int record, int dataset);

    bool cancel = false;
    bool idle = true;
    NString country, state, city, street, houseNumber;
    NString latitude, latitudeHemisphere, longitude, longitudeHemisphere;
    std::vector<NString> addressHistory;
};

// The two flags and up to 30 history entries of an older version's settings key, written under the
// current key (the welcome wizard's import).
void ImportGeoTaggingSettings(const WCHAR* keyPath);

// The three unsigned rationals (numerator, denominator pairs) of one coordinate in EXIF: whole
// degrees, whole minutes and seconds in millionths.
void GpsCoordinateRationals(double value, unsigned (&rationals)[6]);

// Writes the context's position (EXIF, JPEG and PNG) and address (IPTC, JPEG) into one file,
// keeping its times; false with the reason when the file could not be written whole.
bool WriteGeoTagsToFile(const GeoTaggingDlg& context, const WCHAR* path, bool tagExif, bool tagIptc,
                        NString* reason = nullptr);
// The run over the wizard's files: the overlay shows each path; stops after the file during which
// the cancel flag was set. False when any file could not be written; their paths go into failed.
bool WriteGeoTags(GeoTaggingDlg& context, ProgressOverlay* overlay, const std::vector<FileEntry>& files,
                  std::vector<NString>* failed = nullptr);

// The hosts of the four web maps (a path may follow the host); tests point them elsewhere.
NString* GetGeoMapHosts();
// The web map of "GeoLocationOpenURL" (0 to 3) at the typed position, the texts percent-encoded;
// empty for another value.
NString BuildGeoMapUrl(int service, const NString& latitude, const NString& longitude);
// Opens it with the shell's "open"; false when there is nothing to open or the opener fails.
bool ShowGeoMap(HWND owner, int service, const NString& latitude, const NString& longitude);
