#pragma once
// The basic information panel of the browser's photo view: the current file's name, where it was
// taken, its sizes, date and format, the camera's four exposure values with four setting icons,
// and the picture's red, green, blue and brightness histograms. Clicks open the file-information
// dialog, a web map at the picture's position, or the viewer with the adjustment panel.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NWindow.h"

#include <optional>
#include <string>

class FileInfoOwner;
class NExifBlock;
class NImageFile;

// "1/%0.0f sec" of the reciprocal for a time between 0 and 1, else "%0.0f sec".
std::u16string ExposureTimeText(double seconds);
// The icon-strip cells of the camera settings; -1 where no icon is drawn.
int WhiteBalanceCell(bool present, int value);
int FlashCell(bool present, int value);
int LightSourceCell(bool present, int value);
int MeteringModeCell(bool present, int value);
// The location line from the thumbnail cache's text (latitude|longitude|country|state|city|street|
// number, "--" for a missing part): "country, city, street number"; empty for a text of 10
// characters or fewer and for one not resolved yet (fewer than seven parts).
NString LocationLineFromCache(const NString& cached);
// The base address (scheme and host) of map service 0 to 3 ("GeoLocationOpenURL") from its setting
// "GeoLocationMapBase0" to "3", the default for one that is no web address; empty beyond.
std::u16string MapServiceBase(int service);
// The map page of the service at the position; none for a service other than 0 to 3.
std::optional<std::u16string> MapAddress(int service, const std::u16string& base, double latitude,
                                         double longitude);
// True when the shown file's EXIF directory holds an exposure time (33434) or ISO (34855) entry.
bool HasExifExposureData();
// The EXIF directory's value as the panel reads it: a rational as numerator / denominator (0 for
// another format or a missing entry); an integer by its format in the block's byte order (0 for
// another format or a missing entry).
double ExifRationalValue(const NExifBlock& exif, int tag);
bool ExifIntegerValue(const NExifBlock& exif, int tag, int& value);

class FileInfoBasic : public NWindow
{
public:
    FileInfoBasic() = default;
    ~FileInfoBasic() override;

    // The owner is kept as the window's user data; set it before the window is created.
    void SetOwner(FileInfoOwner* owner);
    FileInfoOwner* Owner();

    // The location and histograms of the current file anew, then an immediate repaint.
    void Refresh();
    // One cell (0-16) of the icon strip, unscaled with per-pixel alpha at (x, y).
    void DrawExifIcon(HDC dc, int x, int y, int cell);

    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // What the last Refresh and paint left, for the owner and the detail panel.
    const NString& LocationText() const { return location; }
    const RECT& LocationRect() const { return locationRect; }
    int HistogramCap() const { return cap; }
    // The information text of the layout (1 or 2) for the current file.
    std::u16string InformationText(int layout) const;

private:
    int Layout();
    bool HasCurrentFile();
    // What a click at the point does; the hand cursor shows over any of them.
    bool OverExposureBox(POINT p);
    bool OverLocation(POINT p);
    bool OverHistogram(POINT p);
    void OpenMap();
    void ReleaseResources();

    NImage exifBack, infoBack, icons;
    HFONT titleFont = nullptr, textFont = nullptr, exifFont = nullptr, locationFont = nullptr;
    int red[256] = {}, green[256] = {}, blue[256] = {}, luma[256] = {};
    int cap = 0;
    NString location;
    RECT locationRect{};
};
