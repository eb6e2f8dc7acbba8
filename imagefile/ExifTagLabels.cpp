/*
 * Turns EXIF tag numbers into display labels and EXIF date text into a calendar record. A label
 * lookup finds the tag's key in a fixed table and asks the language object for the text of that
 * key. The date parser does not use the table: it scans up to six numbers, reorders them when the
 * month comes first and fills the C record.
 */
#include "imagefile/ExifTagLabels.h"

#include "base/NLanguage.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{
struct TagKey
{
    int tag;
    const char16_t* key;
};

// GPS tags 0 to 30 and the tags from 256 up share this table, so the number alone picks the key.
// The search is linear and stops at the first match.
const TagKey kKeys[] = {
    {0, u"GPSVersionID"}, {1, u"GPSLatitudeRef"}, {2, u"GPSLatitude"}, {3, u"GPSLongitudeRef"},
    {4, u"GPSLongitude"}, {5, u"GPSAltitudeRef"}, {6, u"GPSAltitude"}, {7, u"GPSTimeStamp"},
    {8, u"GPSSatellites"}, {9, u"GPSStatus"}, {10, u"GPSMeasureMode"}, {11, u"GPSDOP"}, {12, u"GPSSpeedRef"},
    {13, u"GPSSpeed"}, {14, u"GPSTrackRef"}, {15, u"GPSTrack"}, {16, u"GPSImgDirectionRef"},
    {17, u"GPSImgDirection"}, {18, u"GPSMapDatum"}, {19, u"GPSDestLatitudeRef"}, {20, u"GPSDestLatitude"},
    {21, u"GPSDestLongitudeRef"}, {22, u"GPSDestLongitude"}, {23, u"GPSDestBearingRef"},
    {24, u"GPSDestBearing"}, {25, u"GPSDestDistanceRef"}, {26, u"GPSDestDistance"},
    {27, u"GPSProcessingMethod"}, {28, u"GPSAreaInformation"}, {29, u"GPSDateStamp"},
    {30, u"GPSDifferential"}, {256, u"ImageWidth"}, {257, u"ImageLength"}, {258, u"BitsPerSample"},
    {259, u"Compression"}, {262, u"PhotometricInterpretation"}, {266, u"FillOrder"}, {269, u"DocumentName"},
    {270, u"ImageDescription"}, {271, u"Make"}, {272, u"Model"}, {274, u"Orientation"},
    {277, u"SamplesPerPixel"}, {282, u"XResolution"}, {283, u"YResolution"}, {296, u"ResolutionUnit"},
    {305, u"Software"}, {306, u"DateTime"}, {315, u"Artist"}, {33423, u"BatteryLevel"},
    {33432, u"Copyright"}, {33434, u"ExposureTime"}, {33437, u"FNumber"}, {34850, u"ExposureProgram"},
    {34852, u"SpectralSensitivity"}, {34855, u"ISOSpeedRatings"}, {34858, u"TimeZoneOffset"},
    {36867, u"DateTimeOriginal"}, {36868, u"DateTimeDigitized"}, {37377, u"ShutterSpeedValue"},
    {37378, u"ApertureValue"}, {37379, u"BrightnessValue"}, {37380, u"ExposureBiasValue"},
    {37381, u"MaxApertureValue"}, {37382, u"SubjectDistance"}, {37383, u"MeteringMode"},
    {37384, u"LightSource"}, {37385, u"Flash"}, {37386, u"FocalLength"}, {37396, u"SubjectArea"},
    {37500, u"MakerNote"}, {37510, u"UserComment"}, {40091, u"XPTitle"}, {40092, u"XPComment"},
    {40093, u"XPAuthor"}, {40094, u"XPKeywords"}, {40095, u"XPSubject"}, {40962, u"PixelXDimension"},
    {40963, u"PixelYDimension"}, {40964, u"RelatedSoundFile"}, {41483, u"FlashEnergy"},
    {41484, u"SpatialFrequencyResponse"}, {41486, u"FocalPlaneXResolution"},
    {41487, u"FocalPlaneYResolution"}, {41488, u"FocalPlaneResolutionUnit"}, {41492, u"SubjectLocation"},
    {41493, u"ExposureIndex"}, {41495, u"SensingMethod"}, {41729, u"SceneType"}, {41985, u"CustomRendered"},
    {41986, u"ExposureMode"}, {41987, u"WhiteBalance"}, {41988, u"DigitalZoomRatio"},
    {41990, u"SceneCaptureType"}, {41991, u"GainControl"}, {41992, u"Contrast"}, {41993, u"Saturation"},
    {41994, u"Sharpness"}, {41995, u"DeviceSettingDescription"}, {41996, u"SubjectDistanceRange"},
    {42016, u"ImageUniqueID"}, {42240, u"Gamma"},
};
}  // namespace

bool GetExifTagLabel(NString& label, int tag, const NLanguage* language)
{
    if (language == nullptr)
        return false;
    // Set before the search, so a tag that is not in the table leaves this text behind along with
    // the result false.
    label = u"Unknown";
    for (const TagKey& entry : kKeys)
    {
        if (entry.tag == tag)
        {
            label = language->GetText(u"EXIF", entry.key, true);
            const WCHAR* text = label;
            // The null test comes first because a string_view cannot be built from a null pointer.
            return text == nullptr || std::u16string_view(text) != u"Unknown";
        }
    }
    return false;
}

bool ParseExifDateTime(struct tm& time, const char* text)
{
    // When parsing fails, only these two fields have changed; the rest keep the caller's values.
    time.tm_wday = -1;
    time.tm_sec = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Each %*c takes any one separator, so "2021:03:04 10:20:30" and "2021-03-04T10:20:30" both
    // parse. Five numbers are enough; without seconds, second stays 0.
    if (text == nullptr ||
        std::sscanf(text, "%d%*c%d%*c%d%*c%d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 5)
        return false;
    // "03.04.2021 10:20:30" scans as year 3, month 4, day 2021; the swap makes it year 2021, month
    // 3, day 4.
    if (year <= 12 && day > 2000 && std::strlen(text) > 2 && text[2] == '.')
    {
        const int m = year, d = month, y = day;
        year = y;
        month = m;
        day = d;
    }
    // The C record counts years from 1900 and months from 0, so 2021 and 3 become 121 and 2.
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    // A negative value leaves it to the C library to work out whether daylight saving applies.
    time.tm_isdst = -1;
    return true;
}
