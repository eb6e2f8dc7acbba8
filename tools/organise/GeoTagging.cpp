/*
 * Writes a geographic position into the EXIF block of JPEG and PNG files and an address into the
 * IPTC block of JPEGs, and builds map links for a position. WriteGeoTags goes through the chosen
 * files and calls WriteGeoTagsToFile for each, which checks the position, picks the writer by file
 * type and puts the file's times back afterwards. The position and address come from a
 * GeoTaggingDlg, while the choice of EXIF and IPTC sits in one process-wide GeoTaggingFlags that
 * the settings functions load and save. The address history is kept in the registry with the
 * newest entry first.
 */
#include "tools/organise/GeoTagging.h"

#include "base/AppSettingsStore.h"
#include "base/NFile.h"
#include "base/NRegistry.h"
#include "base/ProgressOverlay.h"
#include "base/TextConversions.h"
#include "browser/FileEntry.h"
#include "exchange/GeocodingClient.h"
#include "fileops/MediaOpening.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/KeepFileTimes.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/NIptcBlock.h"
#include "imagefile/PngExifChunk.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/Message.h"
#include "ui/Overlays.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-dataset.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Bounds how many history entries are read back, whatever count the registry holds.
constexpr int kMaxHistoryRead = 30;
constexpr int kGpsVersion = 0, kGpsLatitudeRef = 1, kGpsLatitude = 2, kGpsLongitudeRef = 3, kGpsLongitude = 4;
constexpr int kSoftwareTag = 0x0131;
constexpr char kSoftware[] = "Orvanta Vistrel Quelt 27.0.3";
constexpr const char16_t kMissing[] = u"--";

bool ReadWholeFile(const WCHAR* path, std::vector<BYTE>& bytes)
{
    std::string name;
    NStringToUtf8(NString(path), name);
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Keeps a file without EXIF apart from one whose EXIF cannot be read: the first gets a new block,
// the second is refused.
enum class ExifFound
{
    None,
    Read,
    Broken
};

// The EXIF section of a JPEG's head: none, read into the block, or there but unreadable.
ExifFound ReadJpegExif(const std::vector<BYTE>& bytes, NExifBlock& exif)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return ExifFound::Broken;
    // The walk starts behind the two-byte start marker and needs four bytes for each segment:
    // 0xFF, the marker and a big-endian length.
    size_t at = 2;
    while (at + 4 <= bytes.size())
    {
        if (bytes[at] != 0xFF)
            return ExifFound::Broken;
        const BYTE marker = bytes[at + 1];
        // Extra 0xFF bytes before a marker are legal padding, so the walk moves on by one byte and
        // looks again.
        if (marker == 0xFF)
        {
            ++at;
            continue;
        }
        // Start of scan or end of image: the header segments are over and none of them held EXIF.
        if (marker == 0xDA || marker == 0xD9)
            return ExifFound::None;
        // The length counts its own two bytes but not the marker. A segment at offset 2 with
        // length 16 has 14 bytes of body from offset 6, and the next one starts at 2 + 2 + 16 =
        // 20.
        const size_t length = (static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size())
            return ExifFound::Broken;
        const BYTE* body = bytes.data() + at + 4;
        // APP1 segments also carry other data such as XMP, so the signature decides. The signature
        // is passed on with the body, since LoadFromBytes is given the block with its six-byte
        // prefix here and for PNG alike.
        if (marker == 0xE1 && length - 2 > 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
            return exif.LoadFromBytes(body, static_cast<unsigned>(length - 2)) ? ExifFound::Read : ExifFound::Broken;
        at += 2 + length;
    }
    return ExifFound::Broken;
}

bool SetAscii(NExifBlock& exif, int ifd, int tag, const NString& text)
{
    std::string bytes;
    NStringToUtf8(text, bytes);
    // EXIF ASCII values count their terminating zero, hence the extra byte: "N" is stored as two
    // bytes.
    return exif.SetTagBytes(reinterpret_cast<const BYTE*>(bytes.c_str()), static_cast<unsigned>(bytes.size() + 1),
                            EXIF_FORMAT_ASCII, ifd, tag);
}

// Stores degrees, minutes and seconds as three rationals of eight bytes each, 24 in all. They are
// written in the block's own byte order, so the block must have been loaded or created before this
// call.
bool SetCoordinate(NExifBlock& exif, int tag, double value)
{
    unsigned parts[6];
    GpsCoordinateRationals(value, parts);
    BYTE bytes[24];
    const ExifByteOrder order = exif_data_get_byte_order(exif.data);
    for (int i = 0; i < 3; ++i)
        exif_set_rational(bytes + i * 8, order, ExifRational{parts[i * 2], parts[i * 2 + 1]});
    return exif.SetTagBytes(bytes, sizeof bytes, EXIF_FORMAT_RATIONAL, kIfdGps, tag);
}

// The GPS entries of the block replaced by the context's position.
bool PutPosition(const GeoTaggingDlg& context, NExifBlock& exif, bool fresh)
{
    // A new block is created and given its software entry first; an existing one keeps its other
    // entries and only has its position replaced.
    if (fresh)
    {
        if (!exif.CreateEmpty() || !SetAscii(exif, kIfd0, kSoftwareTag, NString(u"Orvanta Vistrel Quelt 27.0.3")))
            return false;
    }
    for (int tag : {kGpsVersion, kGpsLatitude, kGpsLatitudeRef, kGpsLongitude, kGpsLongitudeRef})
        exif.RemoveTag(kIfdGps, tag);
    // The coordinates are stored without a sign, so the hemisphere texts alone tell north from
    // south and east from west.
    return SetCoordinate(exif, kGpsLatitude, TextToDouble(static_cast<const WCHAR*>(context.latitude))) &&
           SetCoordinate(exif, kGpsLongitude, TextToDouble(static_cast<const WCHAR*>(context.longitude))) &&
           SetAscii(exif, kIfdGps, kGpsLatitudeRef, context.latitudeHemisphere) &&
           SetAscii(exif, kIfdGps, kGpsLongitudeRef, context.longitudeHemisphere);
}

bool WriteJpegPosition(const GeoTaggingDlg& context, const WCHAR* path, NString& reason)
{
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes))
    {
        reason = u"The file cannot be read.";
        return false;
    }
    NExifBlock exif;
    const ExifFound found = ReadJpegExif(bytes, exif);
    // A block that cannot be read is not replaced by one that would lose its entries.
    if (found == ExifFound::Broken)
    {
        reason = u"The file's EXIF block cannot be read.";
        return false;
    }
    if (!PutPosition(context, exif, found == ExifFound::None) || !exif.WriteToJpeg(path))
    {
        reason = u"The EXIF block cannot be written.";
        return false;
    }
    return true;
}

bool WritePngPosition(const GeoTaggingDlg& context, const WCHAR* path, NString& reason)
{
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes))
    {
        reason = u"The file cannot be read.";
        return false;
    }
    NExifBlock exif;
    std::vector<BYTE> tiff;
    bool fresh = true;
    if (ReadPngExifChunk(bytes.data(), bytes.size(), tiff))
    {
        // The PNG chunk holds the bare TIFF data, while LoadFromBytes takes it behind the prefix a
        // JPEG uses, so the prefix is put in front here and cut off again before the chunk is
        // written.
        std::vector<BYTE> prefixed = {'E', 'x', 'i', 'f', 0, 0};
        prefixed.insert(prefixed.end(), tiff.begin(), tiff.end());
        if (!exif.LoadFromBytes(prefixed.data(), static_cast<unsigned>(prefixed.size())))
        {
            reason = u"The file's EXIF block cannot be read.";
            return false;
        }
        fresh = false;
    }
    std::vector<BYTE> block, out;
    // The order matters: the position must be in the block before it is serialised. A result of
    // six bytes or fewer would be a prefix with no data. The new image is built completely in
    // memory, so a failure up to here leaves the file untouched.
    if (!PutPosition(context, exif, fresh) || !exif.SaveToBytes(block) || block.size() <= 6 ||
        !ReplacePngExifChunk(bytes.data(), bytes.size(), block.data() + 6, block.size() - 6, out))
    {
        reason = u"The EXIF block cannot be written.";
        return false;
    }
    if (!NFile::SaveFileSafely(path, out.data(), out.size()))
    {
        reason = u"The file cannot be written.";
        return false;
    }
    return true;
}

bool WriteAddress(const GeoTaggingDlg& context, const WCHAR* path, NString& reason)
{
    NIptcBlock iptc;
    // A file without a readable IPTC block starts from an empty one.
    if (!iptc.ReadFromFile(path) && !iptc.CreateEmpty())
    {
        reason = u"The IPTC block cannot be made.";
        return false;
    }
    // A field the lookup left without a value is not written.
    const struct
    {
        // The texts are held by reference, which is fine because the table does not outlive the
        // context passed in.
        const NString& text;
        int dataset;
    } fields[] = {{context.country, 101}, {context.state, 95}, {context.city, 90}};
    // 101, 95 and 90 are the IPTC datasets for country, province or state, and city, all in record
    // 2.
    for (const auto& field : fields)
    {
        if (field.text.IsEmpty() || field.text.Compare(kMissing) == 0)
            continue;
        GeoTaggingDlg::SetIptcText(iptc, field.text, 2, field.dataset);
    }
    if (!iptc.WriteToJpeg(path))
    {
        reason = u"The IPTC block cannot be written.";
        return false;
    }
    return true;
}

void DispatchWaiting()
{
    MSG message;
    // At most 100 messages are handled per call, so a steady stream of them cannot hold up the
    // tagging loop.
    for (int i = 0; i < 100 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i)
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
} // namespace

GeoTaggingFlags& GetGeoTaggingFlags()
{
    static GeoTaggingFlags flags;
    return flags;
}

// The position in this array is the service number, and BuildGeoMapUrl has one address pattern for
// each, so the order of the two must agree. Callers get the array itself and can change a host.
NString* GetGeoMapHosts()
{
    static NString hosts[4] = {u"www.google.com/maps", u"www.openstreetmap.org", u"www.bing.com", u"wego.here.com"};
    return hosts;
}

void GeoTaggingDlg::LoadSettings()
{
    LoadSettingsFrom(kSettingsKeyPath);
}

void GeoTaggingDlg::LoadSettingsFrom(const WCHAR* keyPath)
{
    NRegistry registry(HKEY_CURRENT_USER);
    GeoTaggingFlags& flags = GetGeoTaggingFlags();
    // Without stored values, EXIF tagging is on and IPTC tagging is off.
    flags.tagExif = registry.ReadInt(keyPath, u"GeoLocationTagEXIF", 1);
    flags.tagIptc = registry.ReadInt(keyPath, u"GeoLocationTagIPTC", 0);
    int count = registry.ReadInt(keyPath, u"GeoLocationAddressCount", 0);
    if (count > kMaxHistoryRead)
        count = kMaxHistoryRead;
    // The value names count from 1. Entries are appended to the history, so loading twice into the
    // same object would list them twice; a count of zero or less adds nothing.
    for (int n = 1; n <= count; ++n)
    {
        NString name, entry;
        name.Format(u"GeoLocationAddress%d", n);
        registry.ReadString(keyPath, name, u"", entry);
        addressHistory.push_back(entry);
    }
}

void GeoTaggingDlg::SaveSettings() const
{
    NRegistry registry(HKEY_CURRENT_USER);
    const GeoTaggingFlags& flags = GetGeoTaggingFlags();
    registry.WriteInt(kSettingsKeyPath, u"GeoLocationTagEXIF", flags.tagExif);
    registry.WriteInt(kSettingsKeyPath, u"GeoLocationTagIPTC", flags.tagIptc);
    // The count decides what is read later, so entries with higher numbers left over from a longer
    // history are ignored.
    registry.WriteInt(kSettingsKeyPath, u"GeoLocationAddressCount", static_cast<int>(addressHistory.size()));
    for (size_t i = 0; i < addressHistory.size(); ++i)
    {
        NString name;
        name.Format(u"GeoLocationAddress%d", static_cast<int>(i + 1));
        registry.WriteString(kSettingsKeyPath, name, addressHistory[i]);
    }
}

// Copies the settings under another key to the current one by loading them into a temporary object
// and saving that. The shared flags take the imported values at once as well. A null path does
// nothing.
void ImportGeoTaggingSettings(const WCHAR* keyPath)
{
    if (!keyPath)
        return;
    GeoTaggingDlg older;
    older.LoadSettingsFrom(keyPath);
    older.SaveSettings();
}

NString GeoTaggingDlg::HistoryEntry() const
{
    NString entry;
    for (const NString* part : {&country, &state, &city, &street, &houseNumber, &latitude, &longitude})
    {
        // The comparison is by address, so only the first field goes without a bar. Empty fields
        // keep theirs, which gives six bars for seven fields and lets each one be found by its
        // position.
        if (part != &country)
            entry += u"|";
        entry += *part;
    }
    return entry;
}

void GeoTaggingDlg::SaveAddress()
{
    const NString entry = HistoryEntry();
    // An address used again is removed from its old place before it goes to the front, so it
    // appears once and the history stays ordered by latest use.
    std::erase_if(addressHistory, [&entry](const NString& other) { return other.Compare(entry) == 0; });
    addressHistory.insert(addressHistory.begin(), entry);
    SaveSettings();
}

// Changes the first dataset of this kind if the block has one and adds a new one otherwise, so
// tagging a file twice does not pile up entries.
bool GeoTaggingDlg::SetIptcText(NIptcBlock& block, const WCHAR* text, int record, int dataset)
{
    if (!block.data)
        return false;
    std::string bytes;
    NStringToUtf8(NString(text), bytes);
    if (IptcDataSet* found = iptc_data_get_next_dataset(block.data, nullptr, static_cast<IptcRecord>(record),
                                                        static_cast<IptcTag>(dataset)))
    {
        const int set = iptc_dataset_set_data(found, reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<unsigned>(bytes.size()), IPTC_DONT_VALIDATE);
        // The lookup hands out a reference of its own, which has to be released whether or not the
        // new data was accepted.
        iptc_dataset_unref(found);
        return set >= 0;
    }
    return block.AddText(text, record, dataset);
}

// Splits decimal degrees into degrees, minutes and seconds, each as numerator and denominator.
// 48.5125 leaves 0.5125 * 60 = 30.75 minutes and 0.75 * 60 = 45 seconds, stored as 48/1, 30/1 and
// 45000000/1000000. The sign is dropped: -12.75 gives 12, 45 and 0.
void GpsCoordinateRationals(double value, unsigned (&rationals)[6])
{
    const double whole = std::trunc(value);
    const double m = (value - whole) * 60;
    const double s = (m - std::trunc(m)) * 60;
    constexpr double kSecondsDenominator = 1000000;
    rationals[0] = static_cast<unsigned>(std::fabs(whole));
    rationals[1] = 1;
    rationals[2] = static_cast<unsigned>(std::trunc(std::fabs(m)));
    rationals[3] = 1;
    // Seconds are kept to a millionth; adding 0.5 before cutting rounds to the nearest step.
    rationals[4] = static_cast<unsigned>(std::trunc(std::fabs(s) * kSecondsDenominator + 0.5));
    rationals[5] = static_cast<unsigned>(kSecondsDenominator);
}

bool WriteGeoTagsToFile(const GeoTaggingDlg& context, const WCHAR* path, bool tagExif, bool tagIptc,
                        NString* reason)
{
    NString why;
    // A coordinate beyond the globe has no EXIF form; nothing is written.
    const double latitude = TextToDouble(static_cast<const WCHAR*>(context.latitude));
    const double longitude = TextToDouble(static_cast<const WCHAR*>(context.longitude));
    // Written as a negated "within range" so that a value that is not a number is refused too. The
    // check applies only when EXIF is to be written.
    if (tagExif && !(std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180))
    {
        if (reason)
            *reason = u"The position lies outside the globe.";
        return false;
    }
    // Has to be made before the first write, since it holds the times that are restored below,
    // after failure as well as success.
    const KeepFileTimes times(path);
    const NImageFileType type = FileNameToFileType(path);
    // Starts as true, so a file type that neither branch handles counts as done without being
    // changed.
    bool written = true;
    if (tagExif && type == kFileTypePNG)
        written = WritePngPosition(context, path, why);
    else if (tagExif && type == kFileTypeJPG)
        written = WriteJpegPosition(context, path, why);
    // The address is written only if the position went in, and only for JPEG files.
    if (written && tagIptc && type == kFileTypeJPG)
        written = WriteAddress(context, path, why);
    if (times.Taken())
        times.Restore();
    if (reason)
        *reason = why;
    return written;
}

// Tags the files one by one on the calling thread, handling waiting messages before and after
// each. One failure does not stop the rest; it is added to failed, if given, and makes the result
// false.
bool WriteGeoTags(GeoTaggingDlg& context, ProgressOverlay* overlay, const std::vector<FileEntry>& files,
                  std::vector<NString>* failed)
{
    const GeoTaggingFlags& flags = GetGeoTaggingFlags();
    bool whole = true;
    auto* shown = dynamic_cast<NProgressOverlay*>(overlay);
    const int count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i)
    {
        const FileEntry& file = files[static_cast<size_t>(i)];
        SetProgressOverlayText(overlay, file.Path);
        SetProgressOverlayValue(shown, 0, count, i);
        DispatchWaiting();
        if (!WriteGeoTagsToFile(context, file.Path, flags.tagExif != 0, flags.tagIptc != 0))
        {
            whole = false;
            if (failed)
                failed->push_back(NString(file.Path));
        }
        else if (MediaHost* host = CurrentMediaHost())
        {
            // The browser looks the address of the new position up again.
            NString location;
            location.Format(u"%s|%s|ResolveFirst", static_cast<const WCHAR*>(context.latitude),
                            static_cast<const WCHAR*>(context.longitude));
            host->SetThumbnailLocation(file.Path, file.LastWriteTime, file.Size, location);
        }
        SetProgressOverlayValue(shown, 0, count, i + 1);
        DispatchWaiting();
        // The cancel flag is looked at between files, so the current file is always finished. A
        // cancel alone does not turn the result false.
        if (context.cancel)
            break;
    }
    if (MediaHost* host = CurrentMediaHost())
        host->RestartBrowserLoader();
    return whole;
}

NString BuildGeoMapUrl(int service, const NString& latitude, const NString& longitude)
{
    std::string lat, lon;
    NStringToUtf8(latitude, lat);
    NStringToUtf8(longitude, lon);
    lat = PercentEncode(lat);
    lon = PercentEncode(lon);
    // This check guards the array index below. The empty result is what ShowGeoMap takes as a
    // failure.
    if (service < 0 || service > 3)
        return NString();
    std::string host;
    NStringToUtf8(GetGeoMapHosts()[service], host);
    std::string url;
    switch (service)
    {
    case 0:
        url = "https://" + host + "?q=" + lat + "," + lon + "&z=18&t=k";
        break;
    case 1:
        url = "https://" + host + "/#map=19/" + lat + "/" + lon + "&layers=H";
        break;
    case 2:
        url = "http://" + host + "/maps/default.aspx?cp=" + lat + "~" + lon + "&lvl=19&style=o";
        break;
    default:
        url = "http://" + host + "/?map=" + lat + "," + lon + ",19,satellite";
        break;
    }
    NString text;
    Utf8ToNString(url, text);
    return text;
}

bool ShowGeoMap(HWND owner, int service, const NString& latitude, const NString& longitude)
{
    const NString url = BuildGeoMapUrl(service, latitude, longitude);
    if (url.IsEmpty())
        return false;
    // ShellExecuteW reports success with a value above 32; smaller ones are error codes.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, u"open", url, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}
